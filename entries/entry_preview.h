// What the entry writer would do with a description, worked out without
// writing anything: for the operator's preview before an entry is written.
#ifndef TIDYLIST_ENTRIES_ENTRY_PREVIEW_H_
#define TIDYLIST_ENTRIES_ENTRY_PREVIEW_H_

#include <string>

#include "run/run_context.h"

namespace tidylist {

struct EntryPreview {
  DescLines lines;        ///< the description after the clean-up
  std::string listing;    ///< the DIR listing that would get the entry
  std::string directory;  ///< where the file would move; "" when it stays
};

/// The cleaned lines and the destination that WriteEntry(ctx, file, lines)
/// would give now. Reads the configuration and the key-word table; writes
/// no file, no table record and no message.
EntryPreview PreviewEntry(RunContext& ctx, const CurrentFile& file, const DescLines& lines);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_ENTRY_PREVIEW_H_
