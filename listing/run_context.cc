#include "listing/run_context.h"

#include <string>

#include "dos/error_state.h"

namespace tidylist {

FixedText<19> SizeDateField(std::uint32_t size, const ListingDate& date) {
  // Nine columns hold at most 999,999,999; larger sizes would spill into
  // the date, so they are shown as stars instead.
  std::string digits = size >= 1'000'000'000u ? std::string(9, '*') : std::to_string(size);
  std::string field(9 - digits.size(), ' ');
  field += digits;
  field += "  ";
  field += date.view();
  return FixedText<19>(field);
}

const ListingDate& EntryDate(const RunOptions& options, const Upload& upload) {
  return options.real_date ? upload.date : options.run_date;
}

void ReportFailure(RunContext& ctx, std::string_view message, int host_errno) {
  ctx.messages.WarnBecause(message, HostErrorText(host_errno));
  ++ctx.summary.failures;
}

}  // namespace tidylist
