#include "text/log_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/utf8_check.h"

namespace tidylist {
namespace {

std::string EveryByte() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

// In UTF-8 every byte is its code-page character: the control bytes show
// as the PC's glyphs, the bytes 128-255 as the PC's letters and frames; no
// C0 or C1 control and no DEL is ever written.
TEST(LogCharsetTest, Utf8ShowsEveryByteAsItsCharacter) {
  const LogCharset utf8("UTF-8");
  EXPECT_TRUE(utf8.utf8());
  EXPECT_TRUE(LogCharset("utf8").utf8());
  const std::string shown = utf8.Show(EveryByte());
  EXPECT_EQ(testing::Utf8Problem(shown), "");
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"HELLO.ZIP", "HELLO.ZIP"},
      {"\x1B[2J", "\u2190[2J"},                      // a terminal clear: an arrow and text
      {"\x1B]0;owned\x07", "\u2190]0;owned\u2022"},  // an OSC title, BEL
      {"ab\b\bX", "ab\u25D8\u25D8X"},                // backspaces
      {"\x9B"
       "2J",
       "\u00A22J"},                  // a C1 CSI: the PC's cent sign
      {"\xC2\x9B", "\u252C\u00A2"},  // the same CSI as UTF-8 bytes
      {std::string(1, '\0') + "\x7F", " \u2302"},
      {"\x82t\xE9", "\u00E9t\u0398"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8.Show(c.bytes), c.shown) << c.bytes;
}

// In a charset other than UTF-8 a character the charset has is written in
// it, any other as "?"; still no control byte is written.
TEST(LogCharsetTest, OtherCharsetsShowWhatTheyHaveAndAQuestionMarkForTheRest) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"ISO-8859-1", "CAF\x90 caf\x82", "CAF\xC9 caf\xE9"},
      {"ISO-8859-1", "\x1B[2J\x07\xC4", "?[2J??"},
      {"ANSI_X3.4-1968", "caf\x82\x1B[2J", "caf??[2J"},
      {"ANSI_X3.4-1968", std::string(1, '\0'), " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    const LogCharset charset(c.charset);
    EXPECT_FALSE(charset.utf8());
    EXPECT_EQ(charset.Show(c.bytes), c.shown);
    for (const char ch : charset.Show(EveryByte())) {
      const auto u = static_cast<unsigned char>(ch);
      EXPECT_FALSE(u < 32 || u == 127 || (u >= 0x80 && u < 0xA0)) << static_cast<int>(u);
    }
  }
}

}  // namespace
}  // namespace tidylist
