// The menu through the real terminal: tidylist started with a command tail
// in a detached tmux session of 80 x 25; a key word is added in the form,
// seen in the browse, and the program is left with Esc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace tidylist::testing {
namespace {

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Session {
 public:
  explicit Session(const std::string& command)
      : socket_("tidylist-menu-" + std::to_string(getpid())) {
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s menu " + Quote(command));
  }
  ~Session() { Tmux("kill-server"); }
  void Tmux(const std::string& args) const {
    RunShell("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  void Keys(const std::string& keys) const { Tmux("send-keys -t menu " + keys); }
  std::string Pane() const {
    return RunShell("tmux -L " + socket_ + " capture-pane -p -t menu 2>/dev/null");
  }
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(MenuTmuxTest, AddAKeyWordSeeItInTheBrowseAndLeave) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  TempDir dir;
  dir.Write("TIDYLIST.INI", "E=C:\\NEW.DIR\r\n");
  Session s("cd " + Quote(dir.path()) + " && ASAN_OPTIONS=detect_leaks=0 " +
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
