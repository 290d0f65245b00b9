/*
 * Chooses an entry's date and turns a host failure into a warning plus a count in the run summary.
 */
#include "run/run_context.h"

#include <string>

#include "dos/error_state.h"

namespace tidylist {

const ListingDate& EntryDate(const RunOptions& options, const Upload& upload) {
  return options.real_date ? upload.date : options.run_date;
}

void ReportFailure(RunContext& ctx, std::string_view message, int host_errno) {
  ctx.messages.WarnBecause(message, HostErrorText(host_errno));
  ++ctx.summary.failures;
}

}  // namespace tidylist
