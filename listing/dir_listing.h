// The DIR listing: one plain-text file per file area, an entry per file made
// of a first line (name, size, date, first description line) and any number
// of "|" continuation lines. This file holds the line layout, the two
// writers (export listing, destination listing) and the two readers (the
// export pre-scan and the entry scan of a check listing).
//
// Columns (1-based):  1-12 FILE_NAME  13-31 SIZE_DATE  32 CONT_MARK
//                     33 GAP          34-80 DESCRIPTION
//
//   EXAMPLE.ZIP       512  01-06-94  Text of the first description line
//                                  | text of the second line
#ifndef TIDYLIST_LISTING_DIR_LISTING_H_
#define TIDYLIST_LISTING_DIR_LISTING_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "listing/upload_entry.h"
#include "text/fixed_text.h"

namespace tidylist {

class DosFs;
class ErrorState;
class TextFile;

/// Width of a listing line, and the 0-based offset and width of each field.
inline constexpr std::size_t kDirLineWidth = 80;
inline constexpr std::size_t kFileNameOffset = 0;
inline constexpr std::size_t kFileNameWidth = 12;
inline constexpr std::size_t kSizeDateOffset = 12;
inline constexpr std::size_t kSizeDateWidth = 19;
inline constexpr std::size_t kContMarkOffset = 31;
inline constexpr std::size_t kGapOffset = 32;
inline constexpr std::size_t kDescriptionOffset = 33;
inline constexpr std::size_t kDescriptionWidth = 47;

/// The description of an upload for which none was found.
inline constexpr std::string_view kDescriptionNotFound = "** Description Not Found **";

/// One 80-column line of a DIR listing, split into its fields.
struct DIR_LINE {
  FixedText<kFileNameWidth> FILE_NAME;
  FixedText<kSizeDateWidth> SIZE_DATE;
  FixedText<1> CONT_MARK;
  FixedText<1> GAP;
  FixedText<kDescriptionWidth> DESCRIPTION;

  /// Splits a line as read (shorter lines count as blank-padded).
  static DIR_LINE Parse(std::string_view line);
  /// The 80 columns, trailing blanks included.
  std::string Format() const;
};

/// The first line of `file`'s entry: name, `size_date`, blank mark and gap,
/// `description`.
std::string FirstLine(const CurrentFile& file, std::string_view description);
/// A continuation line: blank name and size/date, "|", blank gap, `description`.
std::string ContinuationLine(std::string_view description);

/// The export writer: appends `file`'s entry (one line per description line,
/// each left-justified) to the export listing. Nothing is written for empty
/// `lines`. `errors` is the ErrorState of the listing's DosFs. Returns
/// false, with the error code left in `errors`, at the first line that could
/// not be written.
[[nodiscard]] bool AppendExportEntry(ErrorState& errors, TextFile& listing, const CurrentFile& file,
                                     const DescLines& lines);

/// The destination writer: opens the listing at `dos_path` (creating it
/// empty when missing), appends `file`'s entry with the description lines
/// unchanged, and closes it. Returns false, with the error in the DosFs
/// ErrorState, when the listing could not be opened, created or written.
[[nodiscard]] bool AppendDestinationEntry(DosFs& dos, std::string_view dos_path,
                                          const CurrentFile& file, const DescLines& lines);

/// The lines of `file`'s entry as a writer appends them (`left_justify`:
/// the export writer's way): the first line, then a continuation line for
/// every further description line.
std::vector<std::string> EntryRecords(const CurrentFile& file, const DescLines& lines,
                                      bool left_justify);

/// Either writer, for callers that hold the open file: appends the entry,
/// left-justifying each line when `left_justify`.
[[nodiscard]] bool AppendEntry(ErrorState& errors, TextFile& listing, const CurrentFile& file,
                               const DescLines& lines, bool left_justify);

/// Reader A: true when `line` of the export listing names a listed file.
/// With `recheck`, a line whose description begins with "**" never counts.
bool IsExportEntryLine(std::string_view line, bool recheck);

/// Reader A's name: FILE_NAME exactly as written (letter case kept).
FileName ExportEntryName(std::string_view line);

/// Reader B: true when `line` of a check listing is a first line (its
/// FILE_NAME is not blank).
bool IsFirstLine(std::string_view line);

/// Reader B: FILE_NAME of a first line, upper-cased and left-justified.
FileName ListingName(std::string_view line);

/// Reader B: true when `line` (read without error) continues the entry
/// above it: blank name and size/date, and "|" or some description text.
bool IsContinuationLine(std::string_view line);

/// DESCRIPTION of a listing line, left-justified, cut to 46 characters.
DescLine ListingDescription(std::string_view line);

}  // namespace tidylist

#endif  // TIDYLIST_LISTING_DIR_LISTING_H_
