/*
 * Trims, pads, compares and formats byte strings in which only the space counts as blank; a tab is
 * text. The trimming functions return views into the caller's bytes, which must outlive them,
 * while the padding and formatting functions return new strings.
 */
#include "text/text.h"

#include <algorithm>
#include <cstring>

namespace tidylist {

std::string_view TrimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

bool IsBlank(std::string_view text) { return TrimRight(text).empty(); }

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string Fit(std::string_view text, std::size_t width) {
  std::string out(width, ' ');
  text.copy(out.data(), std::min(text.size(), width));
  return out;
}

int CompareText(std::string_view a, std::string_view b) {
  // Both sides count as padded with blanks to the longer width: the common
  // length compares byte by byte, and the rest of the longer side against
  // blanks.
  const std::size_t n = std::min(a.size(), b.size());
  // Keeps the possibly null data pointer of an empty view away from memcmp.
  if (n > 0) {
    if (const int c = std::memcmp(a.data(), b.data(), n); c != 0) return c < 0 ? -1 : 1;
  }
  const bool a_longer = a.size() > n;
  for (const char ch : (a_longer ? a : b).substr(n)) {
    if (ch == ' ') continue;
    const bool above = static_cast<unsigned char>(ch) > static_cast<unsigned char>(' ');
    // "ab" against "ab" plus a tab gives 1, as the tab sorts below the blank.
    return above == a_longer ? 1 : -1;
  }
  return 0;
}

bool EqualText(std::string_view a, std::string_view b) { return TrimRight(a) == TrimRight(b); }

std::string Centre(std::string_view text, std::size_t width) {
  text = text.substr(0, std::min(text.size(), width));
  // The cut above keeps this from wrapping; an odd blank goes right.
  const std::size_t left = (width - text.size()) / 2;
  std::string out(left, ' ');
  out += text;
  out.resize(width, ' ');
  return out;
}

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Working leftwards keeps i valid after each insertion: 1234567 becomes 1234,567, then
  // 1,234,567.
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

}  // namespace tidylist
