// The batch settings as a batch run reads them from TIDYLIST.INI; the
// menu's interactive processing reads them the same way.
#ifndef TIDYLIST_BATCH_RUN_SETTINGS_H_
#define TIDYLIST_BATCH_RUN_SETTINGS_H_

#include "run/run_context.h"

namespace tidylist {

class Config;

/// DIZ, MSG, SPEC, D, I and E as they stand; the smart switch "Y" when S
/// begins with "Y" or "ON", else "N"; recheck 1 when R begins with "Y" or
/// "ON", else 0.
BatchSettings ReadBatchSettings(Config& config);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_RUN_SETTINGS_H_
