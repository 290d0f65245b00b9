// The menu through the real terminal: tidylist started with a command tail
// in a detached tmux session of 80 x 25, keys sent as a terminal sends them
// and the pane read back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace tidylist::testing {
namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class MenuTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "no tmux";
    dir_.Write("TIDYLIST.INI", "E=C:\\NEW.DIR\r\n");
  }
  // The menu in the board directory; the shell then reports the exit
  // status and whether the terminal settings came back as they were.
  std::string Menu() const {
    return "cd " + ShellQuote(dir_.path()) +
           " && export ASAN_OPTIONS=detect_leaks=0; s=$(stty -g); " +
           std::string(TIDYLIST_BINARY) +
           " X; echo EXIT=$?; [ \"$(stty -g)\" = \"$s\" ] && echo TTY=SAME; sleep 60";
  }
  // Waits until the pane no longer shows `text`.
  static bool WaitGone(const TmuxSession& s, const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (s.Pane().find(text) == std::string::npos) return true;
      Pause(50);
    }
    return false;
  }
  TempDir dir_;
};

TEST_F(MenuTmuxTest, AddAKeyWordSeeItInTheBrowseAndLeave) {
  TmuxSession s(Menu());
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  s.Keys("Enter");  // item 1: the table is empty, so the form opens at once
  ASSERT_TRUE(s.WaitFor("Update Re-direction Key Words")) << s.Pane();
  s.Keys("1 2 Enter");
  Pause(200);
  s.Keys("-l games");
  s.Keys("Enter Enter");
  Pause(200);
  s.Keys("-l 'C:\\GAMES.DIR'");
  s.Keys("Enter Enter");
  ASSERT_TRUE(s.WaitFor("│  12 games                           C:\\GAMES.DIR")) << s.Pane();
  EXPECT_EQ(s.Pane().find("Update Re-direction"), std::string::npos);
  Pause(700);
  s.Keys("Escape");  // leave the browse
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  Pause(700);
  s.Keys("Escape");  // leave the menu
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.Pane();
}

// While the terminal is too small for the screen, keys must not act on
// what the operator cannot see: Enter on the hidden menu opens nothing.
TEST_F(MenuTmuxTest, KeysAreIgnoredWhileTheTerminalIsTooSmall) {
  TmuxSession s(Menu());
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  s.Tmux("resize-window -t test -x 60 -y 20");
  ASSERT_TRUE(s.WaitFor("Terminal too small: 60 x 20")) << s.Pane();
  EXPECT_NE(s.Pane().find("Ctrl-C ends TIDYLIST."), std::string::npos) << s.Pane();
  s.Keys("Enter");
  Pause(300);
  s.Keys("-l 7");
  s.Keys("Enter");
  Pause(500);
  s.Tmux("resize-window -t test -x 80 -y 25");
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  Pause(300);
  const std::string pane = s.Pane();
  EXPECT_EQ(pane.find("Update Re-direction Key Words"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Select Action:"), std::string::npos) << pane;
  s.Keys("Escape");  // the menu takes keys again
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.Pane();
  EXPECT_TRUE(s.WaitFor("TTY=SAME")) << s.Pane();
}

TEST_F(MenuTmuxTest, CtrlCEndsTheProgramWhileTheTerminalIsTooSmall) {
  TmuxSession s(Menu());
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  s.Tmux("resize-window -t test -x 60 -y 20");
  ASSERT_TRUE(s.WaitFor("Terminal too small: 60 x 20")) << s.Pane();
  s.Keys("C-c");
  ASSERT_TRUE(s.WaitFor("EXIT=1")) << s.Pane();
  EXPECT_TRUE(s.WaitFor("TTY=SAME")) << s.Pane();
  EXPECT_TRUE(WaitGone(s, "Terminal too small")) << s.Pane();
}

// Started on a terminal that is too small, the menu says so once.
TEST_F(MenuTmuxTest, TooSmallAtStartIsSaidOnce) {
  TmuxSession s(Menu(), 60, 20);
  ASSERT_TRUE(s.WaitFor("EXIT=2")) << s.Pane();
  const std::string pane = s.Pane();
  EXPECT_NE(pane.find("tidylist: cannot open the menu: the terminal is 60 x 20; TIDYLIST needs "
                      "at least 80 columns by 25 rows"),
            std::string::npos)
      << pane;
  EXPECT_EQ(pane.find("80 x 25"), std::string::npos) << pane;
}

}  // namespace
}  // namespace tidylist::testing
