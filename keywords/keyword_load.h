// Key-word records from a plain text file, one record a line, so that a
// table can be set up from a script (the sample board does) or kept under
// version control beside the board's other settings:
//
//   # PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|DEST_DIRECTO
//   10|Z-Node||C:\LISTS\ZSYSTEM.TXT|C:\ZSYSTEM
//
// A line that is blank or begins with "#" is a remark.
#ifndef TIDYLIST_KEYWORDS_KEYWORD_LOAD_H_
#define TIDYLIST_KEYWORDS_KEYWORD_LOAD_H_

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "keywords/keyword_table.h"

namespace tidylist {

class DosFs;

/// Reads one record line: five fields separated by "|". PRIORITY is a
/// number from 0 to 255 (blanks around it allowed); the key words are taken
/// as written, a leading blank included (it makes the word match only after
/// a blank), trailing blanks dropped; the paths lose the blanks around
/// them. WORD_ONE, DEST_LISTING and DEST_DIRECTO must not be blank, and no
/// field may be longer than its record field (15 and 40 characters).
/// Returns "" and fills `record`, or tells what is wrong with the line.
std::string ParseKeywordLine(std::string_view line, SMA& record);

/// The lines of a key-word file's bytes as a DOS text file holds them: LF
/// ends a line (a CR before it is dropped), Ctrl-Z ends the text, tabs go
/// to the next multiple of 8, and a UTF-8 byte-order mark at the start (an
/// editor's) is skipped. Each line is cut after `width` characters.
std::vector<std::string> KeywordFileLines(std::string_view bytes, std::size_t width);

/// Adds the records of the key-word file `host_path` (a path on the host,
/// relative to the working directory, as a file named on the command line
/// is) to the open `table`. A file with any line that cannot be read adds
/// nothing; a record the table refuses (a key it holds already) is reported
/// and the others are added. The records are added in one transaction, on
/// disk together when the closing count is written: an interrupted load
/// adds nothing. A record whose directories do not exist yet is added with
/// a warning (MissingDestinations). Problems and warnings go to `err`, one
/// line each, the closing count to `out`. With `progress` (a terminal), a
/// line there tells how many records have been added so far, written over
/// itself and erased before any other line. True when every record was
/// added.
bool LoadKeywordFile(DosFs& dos, KeywordTable& table, const std::string& host_path,
                     std::ostream& out, std::ostream& err, std::ostream* progress = nullptr);

}  // namespace tidylist

#endif  // TIDYLIST_KEYWORDS_KEYWORD_LOAD_H_
