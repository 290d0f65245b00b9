// The built program run headless on a board whose upload names and
// descriptions hold every byte: its log, default and verbose, in a UTF-8
// locale and in the C locale, is valid UTF-8 and holds no control code a
// terminal would act on; the listing gets the bytes as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/board_run.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/utf8_check.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Format;
using testing::MakeArchive;

class LogTextTest : public testing::BoardRunTest {};

TEST_F(LogTextTest, EveryByteOfANameOrDescriptionIsShownNeverSent) {
  ASSERT_TRUE(testing::HaveProgram("zip"));
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nFILTER=OFF\r\n");
  // A description of every byte but the line ends and Ctrl-Z, among them a
  // terminal clear, an OSC title, BEL and backspaces.
  std::string diz = "\x1B[2J\x1B]0;owned\x07\b\b\r\n";
  for (int b = 1; b < 256; ++b) {
    if (b == '\n' || b == '\r' || b == 26) continue;
    diz.push_back(static_cast<char>(b));
    if (b % 40 == 0) diz += "\r\n";
  }
  // Names of the bytes 128 to 255, eight to a name.
  std::vector<std::string> names;
  for (int first = 0x80; first < 0x100; first += 8) {
    std::string name;
    for (int b = first; b < first + 8; ++b) name.push_back(static_cast<char>(b));
    names.push_back(name + ".ZIP");
    const std::string made = t_.Path("made.zip");
    ASSERT_TRUE(MakeArchive(Format::kZip, made, {{"FILE_ID.DIZ", diz, ""}}));
    fs::rename(made, t_.Path("BOARD/UPLOAD/") + names.back());
  }
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> args;
  } cases[] = {
      {"UTF-8", {"LC_ALL=C.UTF-8"}, {}},
      {"UTF-8, verbose", {"LC_ALL=C.UTF-8"}, {"--verbose"}},
      {"C", {"LC_ALL=C"}, {}},
      {"C, verbose", {"LC_ALL=C"}, {"--verbose"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(t_.Path("BOARD/LISTS/NEW.DIR"));
    EXPECT_EQ(Run(c.env, c.args), 0) << err_;
    EXPECT_EQ(testing::Utf8Problem(out_), "");
    EXPECT_EQ(testing::Utf8Problem(err_), "");
    EXPECT_GE(testing::Lines(out_).size(), names.size() + 2);
    // The listing holds the names and the description as they were.
    const std::string listing = t_.Read("BOARD/LISTS/NEW.DIR");
    for (const std::string& name : names) EXPECT_EQ(listing.find(name), listing.rfind(name));
    EXPECT_NE(listing.find("\x1B[2J"), std::string::npos);
  }
  // In UTF-8 a name reads as the PC's characters.
  fs::remove(t_.Path("BOARD/LISTS/NEW.DIR"));
  ASSERT_EQ(Run({"LC_ALL=C.UTF-8"}, {"--dry-run"}), 0) << err_;
  EXPECT_NE(out_.find("\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7.ZIP"), std::string::npos)
      << out_;
}

}  // namespace
}  // namespace tidylist
