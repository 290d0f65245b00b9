// The menu through the real terminal: tidylist started with a command tail
// in a detached tmux session of 80 x 25, keys sent as a terminal sends them
// and the pane read back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
           " && export ASAN_OPTIONS=detect_leaks=0; s=$(stty -g); " + std::string(TIDYLIST_BINARY) +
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

// Under TERM=dumb the menu cannot be drawn: the program says why and ends
// with status 2, instead of leaving a blank screen with stray characters.
TEST_F(MenuTmuxTest, ATerminalThatCannotMoveTheCursorGetsNoMenu) {
  TmuxSession s("cd " + ShellQuote(dir_.path()) +
                " && export TERM=dumb ASAN_OPTIONS=detect_leaks=0; " +
                std::string(TIDYLIST_BINARY) + " X; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(s.WaitFor("EXIT=")) << s.Pane();
  const std::string pane = s.Pane();
  EXPECT_NE(pane.find("tidylist: cannot open the menu: the terminal type \"dumb\" cannot move the "
                      "cursor"),
            std::string::npos)
      << pane;
  EXPECT_NE(pane.find("EXIT=2"), std::string::npos) << pane;
}

// F2 on E picks an export listing whose path has 64 characters, longer
// than the field is wide: it is saved whole.
TEST_F(MenuTmuxTest, AnExportListingOf64CharactersPickedWithF2IsSavedWhole) {
  const std::string dir = "BOARD/AREA0001/AREA0002/AREA0003/AREA0004/XXXXXX";
  const std::string dos_dir = "C:\\BOARD\\AREA0001\\AREA0002\\AREA0003\\AREA0004\\XXXXXX";
  const std::string picked = dos_dir + "\\NEWFILES.TXT";
  ASSERT_EQ(picked.size(), 64u);
  dir_.Write(dir + "/NEWFILES.TXT", "");
  dir_.Write("TIDYLIST.INI", "E=" + dos_dir + "\\OLD.DIR\r\n");
  TmuxSession s(Menu());
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  s.Keys("Down Enter");
  ASSERT_TRUE(s.WaitFor("Configuration File Maintenance")) << s.Pane();
  ASSERT_TRUE(s.WaitFor("What it does")) << s.Pane();
  s.Keys("Enter");  // D
  Pause(100);
  s.Keys("Enter");  // I
  Pause(100);
  s.Keys("F2");  // E: the utility opens in the directory of its value
  ASSERT_TRUE(s.WaitFor("NEWFILES   TXT")) << s.Pane();
  s.Keys("Down");
  Pause(100);
  s.Keys("Enter");
  ASSERT_TRUE(WaitGone(s, "DOS Directory Utilities")) << s.Pane();
  // The field shows the path's first 46 characters and "+" for the rest.
  EXPECT_TRUE(s.WaitFor(" E       " + picked.substr(0, 46) + "+")) << s.Pane();
  s.Keys("C-w");  // Ctrl-Enter: save
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  EXPECT_NE(dir_.Read("TIDYLIST.INI").find("E=" + picked + "\r\n"), std::string::npos)
      << dir_.Read("TIDYLIST.INI");
  Pause(300);
  s.Keys("Escape");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.Pane();
}

// Del in the directory utility on a read-only file (R in the list): the
// confirmed delete is refused with ACCESS DENIED and the file stays.
TEST_F(MenuTmuxTest, DelInTheDirectoryUtilityRefusesAReadOnlyFile) {
  dir_.Write("FILES/LOCKED.TXT", "keep me");
  std::filesystem::permissions(dir_.Path("FILES/LOCKED.TXT"),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  dir_.Write("TIDYLIST.INI", "D=C:\\FILES\r\nE=C:\\NEW.DIR\r\n");
  TmuxSession s(Menu());
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  s.Keys("Down Enter");
  ASSERT_TRUE(s.WaitFor("What it does")) << s.Pane();
  s.Keys("F2");  // on D: the utility opens in C:\FILES
  ASSERT_TRUE(s.WaitFor("LOCKED     TXT")) << s.Pane();
  EXPECT_NE(s.Pane().find(" R "), std::string::npos) << s.Pane();
  s.Keys("Down");
  Pause(100);
  s.Keys("DC");  // Del
  ASSERT_TRUE(s.WaitFor("Press ENTER to Confirm")) << s.Pane();
  s.Keys("Enter");
  ASSERT_TRUE(s.WaitFor("ACCESS DENIED - Press any key")) << s.Pane();
  EXPECT_EQ(dir_.Read("FILES/LOCKED.TXT"), "keep me");
  s.Keys("Space");
  ASSERT_TRUE(WaitGone(s, "ACCESS DENIED")) << s.Pane();
  EXPECT_NE(s.Pane().find("LOCKED     TXT"), std::string::npos) << s.Pane();
  Pause(300);
  s.Keys("Escape");  // leaves the utility
  ASSERT_TRUE(WaitGone(s, "DOS Directory Utilities")) << s.Pane();
  s.Keys("C-q");  // Ctrl-Esc: leaves the configuration screen
  ASSERT_TRUE(s.WaitFor("Select Action:")) << s.Pane();
  Pause(300);
  s.Keys("Escape");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.Pane();
  EXPECT_EQ(dir_.Read("FILES/LOCKED.TXT"), "keep me");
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
