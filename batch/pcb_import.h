// The unattended batch run: finds a description for every new upload and
// appends its entry to the export listing (or, by key words, moves the file
// and its entry into a file area).
#ifndef TIDYLIST_BATCH_PCB_IMPORT_H_
#define TIDYLIST_BATCH_PCB_IMPORT_H_

#include <iosfwd>

#include "run/run_context.h"

namespace tidylist {

class BatchLog;
class Screen;

/// The services a batch run is started with. `screen` is null without a
/// terminal: the run's log then goes to `log` (batch/headless_log.h), or,
/// when that is null, as lines to `out`, with every status message as well
/// when `verbose` is set.
struct BatchServices : RunServices {
  Screen* screen;
  std::ostream& out;
  bool verbose = false;
  BatchLog* log = nullptr;
  /// Without a terminal: how many uploads are written and moved at a time
  /// (entries/entry_batch.h); 0: the program's own number.
  std::size_t batch_uploads = 0;
};

/// Runs one batch over the upload directory of `settings`: reads the run's
/// own options through `services.config`, shows its status screen on
/// `services.screen` (or, when that is null, writes each message as a line
/// to `services.out`), scans the uploads and check listings, drops uploads
/// already in the export listing, and gives every other upload an entry:
/// from its FILE_ID.DIZ, from a check listing, from a README inside it, or
/// "** Description Not Found **". The current DOS directory is the same on
/// return as on entry. The summary tells what was written; `ran` is false
/// when the run stopped early (no uploads, export listing unusable).
RunSummary PCB_IMPORT(BatchServices& services, const BatchSettings& settings);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_PCB_IMPORT_H_
