// Byte-string helpers with the program's text rules: upper-casing touches
// only a-z, comparisons ignore trailing blanks and order bytes by code.
#ifndef TIDYLIST_TEXT_TEXT_H_
#define TIDYLIST_TEXT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tidylist {

/// Longest value a text expression may hold.
inline constexpr std::size_t kMaxExpression = 255;

/// `text` without trailing blanks.
inline std::string_view TrimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}
/// `text` without leading blanks.
std::string_view TrimLeft(std::string_view text);
/// True when `text` holds only blanks (or nothing).
bool IsBlank(std::string_view text);
/// Upper-cases the letters a to z only; every other byte is kept.
std::string Upper(std::string_view text);
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
/// Cuts `text` on the right, or pads it with blanks, to exactly `width`.
std::string Fit(std::string_view text, std::size_t width);
/// Byte comparison ignoring trailing blanks: <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);
bool EqualText(std::string_view a, std::string_view b);
/// The text centred in `width` columns (cut when longer).
std::string Centre(std::string_view text, std::size_t width);
/// A count with its thousands set apart by commas ("12,345").
std::string GroupedNumber(std::uint64_t value);

}  // namespace tidylist

#endif  // TIDYLIST_TEXT_TEXT_H_
