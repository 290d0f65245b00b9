// Runs both listing readers over every line of an arbitrary listing and
// checks that a line split into its fields formats back to 80 columns and
// that the names they return keep their widths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "listing/dir_listing.h"

namespace tidylist {
namespace {

void OneLine(std::string_view line) {
  for (bool recheck : {false, true}) {
    if (IsExportEntryLine(line, recheck)) {
      if (ExportEntryName(line).view().size() != kFileNameWidth) std::abort();
    }
  }
  const bool first = IsFirstLine(line);
  const bool continuation = IsContinuationLine(line);
  if (first && continuation) std::abort();
  if (first && ListingName(line).blank()) std::abort();
  if (ListingDescription(line).view().size() != kDescWidth) std::abort();
  const DIR_LINE parsed = DIR_LINE::Parse(line);
  const std::string formatted = parsed.Format();
  if (formatted.size() != kDirLineWidth) std::abort();
  // A line of 80 columns or fewer survives the round trip (blank-padded).
  if (line.size() <= kDirLineWidth && formatted.compare(0, line.size(), line) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    OneLine(line);
    start = end + 1;
  }
  return 0;
}

}  // namespace tidylist
