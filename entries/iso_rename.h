// Renaming of uploads whose names hold punctuation that ISO 9660 file
// systems do not allow (codes 33 to 44: ! " # $ % & ' ( ) * + ,).
#ifndef TIDYLIST_ENTRIES_ISO_RENAME_H_
#define TIDYLIST_ENTRIES_ISO_RENAME_H_

#include <string_view>

#include "run/run_context.h"

namespace tidylist {

/// True when `name` holds none of the characters with codes 33 to 44.
bool IsIsoCompliant(std::string_view name);

/// `name` with every character of codes 33 to 44 replaced by "_"; all other
/// characters, the length and the padding stay.
FileName IsoName(const FileName& name);

/// Gives the current file (in the current directory) its ISO name on disk.
/// On success shows "Renamed OLD to NEW (ISO9660 Compliance)" and sets
/// `file.upload.name` (and `ctx.nodiz_record_name` when it named the same
/// file) to the new name. When the rename is refused (for instance the new
/// name exists) shows the warning through DISKERROR and keeps the old name.
/// Does nothing for a compliant name. The caller checks the ISO option.
void IsoRename(RunContext& ctx, CurrentFile& file);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_ISO_RENAME_H_
