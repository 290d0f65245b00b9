// FILE_NFO.DIZ: the description an upload got from a check listing, put
// into the archive so that it travels with the file from now on.
#ifndef TIDYLIST_ENTRIES_FILE_NFO_H_
#define TIDYLIST_ENTRIES_FILE_NFO_H_

#include "listing/run_context.h"

namespace tidylist {

/// With the DIZ switch "Y" and a ZIP, ARJ or LZH upload still in the upload
/// directory (`lines` not empty), writes `lines` and the spec line into
/// FILE_NFO.DIZ and has the archiver move it into the archive. Called by
/// the check-listing search right after the entry writer. Does not change
/// `lines`. FILE_NFO.DIZ is written in the run's scratch directory, so an
/// upload of that name is never touched.
void AddFileNfo(RunContext& ctx, const CurrentFile& file, const DescLines& lines);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_FILE_NFO_H_
