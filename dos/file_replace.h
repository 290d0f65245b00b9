// Whole-file reads and the safe replacement of a small file (such as the
// configuration file) that the operator edits from a screen.
#ifndef TIDYLIST_DOS_FILE_REPLACE_H_
#define TIDYLIST_DOS_FILE_REPLACE_H_

#include <string>
#include <string_view>

namespace tidylist {

class DosFs;

/// Reads all bytes of the file `dos_path` into `*bytes`. Sets the error
/// code of `dos`: 0, or 2 / 3 when missing, 5 when it cannot be read.
bool ReadFileBytes(DosFs& dos, std::string_view dos_path, std::string* bytes);

/// Replaces the file `dos_path` by `bytes`. The new contents are written to
/// a fresh file in the same directory and synced; the old file, when there
/// is one, is then kept as `backup_dos_path` (an older backup is replaced)
/// and the fresh file is renamed over `dos_path`, so that at every moment
/// either the old or the complete new file stands under the name. Sets the
/// error code of `dos`; on failure `dos_path` is unchanged and no scratch
/// file is left behind.
void ReplaceFileKeepingBackup(DosFs& dos, std::string_view dos_path,
                              std::string_view backup_dos_path, std::string_view bytes);

}  // namespace tidylist

#endif  // TIDYLIST_DOS_FILE_REPLACE_H_
