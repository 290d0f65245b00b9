#include "listing/upload_entry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

namespace tidylist {

FixedText<19> SizeDateField(std::uint32_t size, const ListingDate& date) {
  constexpr std::size_t kSizeColumns = 9;
  static_assert(kSizeColumns + 2 + ListingDate::kWidth == 19);
  // Nine columns hold at most 999,999,999; larger sizes would spill into
  // the date, so they are shown as stars instead.
  std::array<char, kSizeColumns> digits{};
  std::size_t count = kSizeColumns;
  if (size >= 1'000'000'000u) {
    digits.fill('*');
  } else {
    count = static_cast<std::size_t>(
        std::to_chars(digits.data(), digits.data() + digits.size(), size).ptr - digits.data());
  }
  FixedText<19> field;  // all blanks
  std::copy_n(digits.begin(), count, field.data() + (kSizeColumns - count));
  std::copy_n(date.view().begin(), ListingDate::kWidth, field.data() + kSizeColumns + 2);
  return field;
}

}  // namespace tidylist
