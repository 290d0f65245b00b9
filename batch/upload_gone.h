// Uploads can vanish while a run works on others (the sysop or another
// program removes one, a caller's upload is withdrawn). Such an upload must
// get no entry: the listing would name a file the board does not have.
#ifndef TIDYLIST_BATCH_UPLOAD_GONE_H_
#define TIDYLIST_BATCH_UPLOAD_GONE_H_

#include "run/run_context.h"

namespace tidylist {

/// True when `upload` is no longer a file in the current (upload)
/// directory; then "<name> is gone from the upload directory" is shown.
/// Leaves the error code cleared.
bool UploadGone(RunContext& ctx, const Upload& upload);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_UPLOAD_GONE_H_
