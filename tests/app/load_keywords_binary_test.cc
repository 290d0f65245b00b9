// tidylist --load-keywords as the built program: a progress line on a
// terminal, erased when the load is done, and none without one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace tidylist::testing {
namespace {

class LoadKeywordsBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text = "# PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|DEST_DIRECTO\r\n";
    for (int i = 0; i < 3000; ++i) {
      // Priorities wrap to stay within 0 to 255, so record 256 has priority 0 again, while the
      // number in WORD256 keeps each first word distinct. WORD_TWO stays empty.
      text +=
          std::to_string(i % 256) + "|WORD" + std::to_string(i) + "||C:\\LISTS\\L.TXT|C:\\A\r\n";
    }
    dir_.Write("KEYWORDS.TXT", text);
    // The places the records name are there: no warning.
    dir_.MakeDir("LISTS");
    dir_.MakeDir("A");
  }

  // The shell expands PATH and TERM before env -i clears the rest, so a drive mapping set by the
  // caller can't reach the program and move the table away from C:\ZEVUZOVE.
  std::string Load() const {
    return "cd " + ShellQuote(dir_.path()) + " && env -i PATH=\"$PATH\" TERM=\"$TERM\" " +
           "ASAN_OPTIONS=detect_leaks=0 " + std::string(TIDYLIST_BINARY) +
           " --load-keywords KEYWORDS.TXT";
  }

  TempDir dir_;
};

TEST_F(LoadKeywordsBinaryTest, OnATerminalTheProgressLineGivesWayToTheCount) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  // The echo marks the end of the load and shows its status; the sleep keeps the session open
  // while the pane is read.
  TmuxSession s(Load() + "; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.Pane();
  const std::string pane = s.Pane();
  EXPECT_NE(pane.find("tidylist: 3000 key-word records added to C:\\ZEVUZOVE"), std::string::npos)
      << pane;
  EXPECT_EQ(pane.find("adding key-word records"), std::string::npos) << pane;
}

TEST_F(LoadKeywordsBinaryTest, WithoutATerminalOnlyTheCountIsWritten) {
  // All three standard streams are redirected, so none of them is a terminal.
  const int status = std::system((Load() + " </dev/null >" + ShellQuote(dir_.Path("out.txt")) +
                                  " 2>" + ShellQuote(dir_.Path("err.txt")))
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Exact matches, so the heading line must not be counted and a stray progress line or warning
  // fails the test.
  EXPECT_EQ(dir_.Read("out.txt"), "tidylist: 3000 key-word records added to C:\\ZEVUZOVE\n");
  EXPECT_EQ(dir_.Read("err.txt"), "");
}

}  // namespace
}  // namespace tidylist::testing
