// The menu through the real terminal: tidylist started with a command tail
// in a detached tmux session of 80 x 25; a key word is added in the form,
// seen in the browse, and the program is left with Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace tidylist::testing {
namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(MenuTmuxTest, AddAKeyWordSeeItInTheBrowseAndLeave) {
  if (!HaveTmux()) GTEST_SKIP() << "no tmux";
  TempDir dir;
  dir.Write("TIDYLIST.INI", "E=C:\\NEW.DIR\r\n");
  TmuxSession s("cd " + ShellQuote(dir.path()) + " && ASAN_OPTIONS=detect_leaks=0 " +
                std::string(TIDYLIST_BINARY) + " X; echo EXIT=$?; sleep 60");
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

}  // namespace
}  // namespace tidylist::testing
