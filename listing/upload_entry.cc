#include "listing/upload_entry.h"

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

}  // namespace tidylist
