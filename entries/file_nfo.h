// FILE_NFO.DIZ: the description an upload got from a check listing, put
// into the archive so that it travels with the file from now on.
#ifndef TIDYLIST_ENTRIES_FILE_NFO_H_
#define TIDYLIST_ENTRIES_FILE_NFO_H_

#include "run/run_context.h"

namespace tidylist {

/// With the DIZ switch "Y" and a ZIP, ARJ or LZH upload still in the upload
/// directory (`lines` not empty), writes `lines` and the spec line into
/// FILE_NFO.DIZ and has the archiver move it into the archive. Called by
/// the entry writer for a description from a check listing, once it knows
/// that the entry goes to the export listing and before it writes it, so
/// that the entry carries the size of the archive with FILE_NFO.DIZ in it.
/// Does not change `lines`. FILE_NFO.DIZ is written in the run's scratch
/// directory, so an upload of that name is never touched.
enum class NfoOutcome {
  kNotAdded,  ///< nothing to add (no archive, no lines, the switch off)
  kAdded,     ///< the archiver was run: the upload may have changed
  kFailed,    ///< a write of the program's own failed (reported): the upload waits
};
NfoOutcome AddFileNfo(RunContext& ctx, const CurrentFile& file, const DescLines& lines);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_FILE_NFO_H_
