// The fixed-width text of every setting, record field and listing column.
#ifndef TIDYLIST_TEXT_FIXED_TEXT_H_
#define TIDYLIST_TEXT_FIXED_TEXT_H_

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/text.h"

namespace tidylist {

/// A text of exactly `N` bytes. Assigning a longer value cuts it on the
/// right, a shorter one is padded with blanks. Comparisons ignore trailing
/// blanks and order bytes by their codes. Columns are counted from 1 in the
/// program's rules; `operator[]` is 0-based like any C++ container.
template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kWidth = N;

  FixedText() { bytes_.fill(' '); }
  FixedText(std::string_view value) { Assign(value); }  // NOLINT: implicit by design
  FixedText(const char* value) : FixedText(std::string_view(value)) {}         // NOLINT
  FixedText(const std::string& value) : FixedText(std::string_view(value)) {}  // NOLINT

  template <std::size_t M>
  explicit FixedText(const FixedText<M>& other) : FixedText(other.view()) {}

  FixedText& operator=(std::string_view value) {
    Assign(value);
    return *this;
  }
  FixedText& operator=(const char* value) { return *this = std::string_view(value); }
  FixedText& operator=(const std::string& value) { return *this = std::string_view(value); }

  /// All N bytes, trailing blanks included (what a join uses).
  std::string_view view() const { return std::string_view(bytes_.data(), N); }
  std::string str() const { return std::string(view()); }
  /// The value without trailing blanks.
  std::string_view trimmed() const { return TrimRight(view()); }
  bool blank() const { return trimmed().empty(); }
  void clear() { bytes_.fill(' '); }

  char operator[](std::size_t i) const { return bytes_[i]; }
  char& operator[](std::size_t i) { return bytes_[i]; }
  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return N; }

  // Two texts of one width are padded alike: their bytes compare as they
  // stand, which is what the rules for texts of other widths come to.
  friend bool operator==(const FixedText& a, const FixedText& b) {
    return Compare(a.bytes_.data(), b.bytes_.data()) == 0;
  }
  friend bool operator==(const FixedText& a, std::string_view b) { return EqualText(a.view(), b); }
  friend bool operator==(const FixedText& a, const char* b) { return EqualText(a.view(), b); }
  friend bool operator==(const FixedText& a, const std::string& b) {
    return EqualText(a.view(), b);
  }
  friend std::strong_ordering operator<=>(const FixedText& a, const FixedText& b) {
    return Compare(a.bytes_.data(), b.bytes_.data()) <=> 0;
  }
  friend std::strong_ordering operator<=>(const FixedText& a, std::string_view b) {
    return CompareText(a.view(), b) <=> 0;
  }
  friend std::strong_ordering operator<=>(const FixedText& a, const char* b) {
    return CompareText(a.view(), b) <=> 0;
  }

 private:
  // The N bytes at `a` against those at `b`, by their codes; eight at a
  // time while they are equal (the names of a sorted queue share most of
  // their bytes with their neighbours).
  static int Compare(const char* a, const char* b) {
    std::size_t i = 0;
    for (; i + sizeof(std::uint64_t) <= N; i += sizeof(std::uint64_t)) {
      std::uint64_t x = 0;
      std::uint64_t y = 0;
      std::memcpy(&x, a + i, sizeof x);
      std::memcpy(&y, b + i, sizeof y);
      if (x != y) break;
    }
    for (; i < N; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return 0;
  }

  void Assign(std::string_view value) {
    const std::size_t n = value.size() < N ? value.size() : N;
    for (std::size_t i = 0; i < n; ++i) bytes_[i] = value[i];
    for (std::size_t i = n; i < N; ++i) bytes_[i] = ' ';
  }

  std::array<char, N> bytes_;
};

}  // namespace tidylist

#endif  // TIDYLIST_TEXT_FIXED_TEXT_H_
