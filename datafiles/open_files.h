// Opening the program's data files at start-up: the key-word table is
// opened, created when missing, its key rebuilt when needed; any other
// failure stops the program.
#ifndef TIDYLIST_DATAFILES_OPEN_FILES_H_
#define TIDYLIST_DATAFILES_OPEN_FILES_H_

#include <string_view>

#include "dos/dos_fs.h"
#include "keywords/keyword_table.h"
#include "screen/screen.h"
#include "screen/stop_box.h"

namespace tidylist {

/// Names `table` `name` (start directory + "\ZEVUZOVE") with its database
/// file KeywordDatabaseName(name) on the host. False (code set in the
/// table's ErrorState) when the directory cannot be resolved.
bool NameKeywordTable(KeywordTable& table, const DosFs& dos, std::string_view name);

/// Opens every data file of the program (the key-word table), then clears
/// the screen. True when the table is open; false when it cannot be and no
/// operator can answer (the program must then end, with status 1).
[[nodiscard]] bool G_OPENFILES(KeywordTable& table, StopBox& stop, Screen* screen);

/// Opens `table`: shows "OPENING FILE: " + name on row 25; a missing table
/// is created empty, a key that must be rebuilt is rebuilt (with the
/// "REBUILDING KEY FILES FOR " line); any other failure shows the "Cannot
/// Open / Create / Build" stop box again and again until Esc ends the
/// program. Without an operator (StopBox::interactive() false) the message
/// is given once and false is returned: the program cannot go on. `screen`
/// may be null (no screen lines are drawn).
[[nodiscard]] bool G_OPENFILES2(KeywordTable& table, StopBox& stop, Screen* screen);

}  // namespace tidylist

#endif  // TIDYLIST_DATAFILES_OPEN_FILES_H_
