// Checks of text a log writes: that it is valid UTF-8 and holds no control
// character but the line ends.
#ifndef TIDYLIST_TESTS_SUPPORT_UTF8_CHECK_H_
#define TIDYLIST_TESTS_SUPPORT_UTF8_CHECK_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tidylist::testing {

/// "" when `text` is valid UTF-8 whose only C0 control is LF and which holds
/// no DEL and no C1 control (U+0080 to U+009F); otherwise what is wrong,
/// and where.
inline std::string Utf8Problem(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3;
      cp = b & 0x07;
    } else {
      return "not UTF-8 at byte " + std::to_string(i);
    }
    if (i + more >= text.size() && more > 0) {
      return "a cut sequence at byte " + std::to_string(i);
    }
    for (std::size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return "not UTF-8 at byte " + std::to_string(i + k);
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((cp < 0x20 && cp != '\n') || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      return "control character " + std::to_string(static_cast<unsigned>(cp)) + " at byte " +
             std::to_string(i);
    }
    i += more + 1;
  }
  return {};
}

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_UTF8_CHECK_H_
