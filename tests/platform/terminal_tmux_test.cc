// The ncurses terminal and the key decoder together on a real terminal: a
// small screen program runs in a detached tmux session of 80 x 25, keys are
// sent with send-keys and the pane is read back with capture-pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

// Starts a program in a tmux server of its own, types into it and looks for expected text in the
// pane. A test builds a shell command line, hands it to a session, then alternates keys with
// waits. The waits matter because the program runs in another process and draws in its own time,
// so a key goes out once the screen it acts on has shown. Session commands go through one shell
// helper that returns only their standard output, so a failed command shows up later as text that
// never appears.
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

// Owns one tmux server from constructor to destructor; killing the server also ends the shell
// still sleeping in the pane. The process id in the socket name keeps test processes running side
// by side apart, but two sessions alive at once in one process would share a server.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& command)
      : socket_("tidylist-test-" + std::to_string(getpid())) {
    // The empty configuration keeps the user's own tmux settings out of the test. The command is
    // quoted because the shell under popen reads this line first and must pass it to tmux as one
    // argument.
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s demo " + Quote(command));
  }
  ~TmuxSession() { Tmux("kill-server"); }

  void Tmux(const std::string& args) const {
    RunShell("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  // The keys reach the shell unquoted, so "Down Enter" is two keys and "-l abc" is an option with
  // literal text.
  void Keys(const std::string& keys) const { Tmux("send-keys -t demo " + keys); }
  std::string Pane() const {
    // -J joins wrapped lines, so a search also finds text that runs past the pane's right edge.
    return RunShell("tmux -L " + socket_ + " capture-pane -p -J -t demo 2>/dev/null");
  }
  /// Waits up to 10 seconds for `text` to show in the pane.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  static std::string Quote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one and
    // reopens: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

 private:
  std::string socket_;
};

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    dir_.Write("TIDYLIST.HLP", "[DEMO] Demo help\nThis is the demo help window.\n");
  }
  // The final sleep keeps the pane open after the program ends, so its last output can still be
  // read. A tail runs just before it and must bring its own separator.
  std::string Command(const std::string& tail = "") const {
    // The shell reports the exit status and whether the terminal settings
    // came back as they were.
    return "export ASAN_OPTIONS=detect_leaks=0; s=$(stty -g); " +
           std::string(TIDYLIST_SCREEN_DEMO) + " " + dir_.Path("TIDYLIST.HLP") + " " +
           dir_.Path("pid") + "; echo EXIT=$?; [ \"$(stty -g)\" = \"$s\" ] && echo TTY=SAME;" +
           tail + " sleep 60";
  }
  testing::TempDir dir_;
};

TEST_F(TerminalTmuxTest, KeysAndGlyphsOnARealTerminal) {
  TmuxSession tmux(Command());
  ASSERT_TRUE(tmux.WaitFor("Screen demo")) << tmux.Pane();
  std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("┌──────"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Code page: é ░▒▓ █ ↑↓"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Second item"), std::string::npos);

  tmux.Keys("-l abc");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("FIELD 2 KEY 257")) << tmux.Pane();
  EXPECT_TRUE(tmux.WaitFor("TEXT [abc]"));

  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitFor("CHOICE 2")) << tmux.Pane();

  // After the menu the focus goes round to the text field.
  tmux.Keys("C-w");  // the Ctrl-Enter alternative, an alert key
  ASSERT_TRUE(tmux.WaitFor("FIELD 2 KEY 280")) << tmux.Pane();
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("FIELD 2 KEY 257")) << tmux.Pane();
  // -H sends these bytes as they are, so the decoder has to recognise the sequence itself.
  tmux.Keys("-H 1b 5b 32 37 3b 35 3b 31 33 7e");  // xterm's Ctrl-Enter
  ASSERT_TRUE(tmux.WaitFor("FIELD 3 KEY 280")) << tmux.Pane();

  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("This is the demo help window.")) << tmux.Pane();
  tmux.Keys("Escape");
  // WaitFor can only await text that appears; this polls up to 5 seconds for the help window to
  // go.
  for (int i = 0; i < 100 && tmux.Pane().find("demo help window") != std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(tmux.Pane().find("demo help window"), std::string::npos);

  // Esc on the menu goes back to the text field; Esc there leaves.
  tmux.Keys("Escape");
  // No new text marks the return to the field, so a fixed pause separates the two Esc keys.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Pane();
  pane = tmux.Pane();
  EXPECT_NE(pane.find("DEMO END 256"), std::string::npos) << pane;
  EXPECT_NE(pane.find("TTY=SAME"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Screen demo"), std::string::npos) << "screen not restored";
}

TEST_F(TerminalTmuxTest, TerminalIsRestoredOnSigterm) {
  TmuxSession tmux(Command());
  ASSERT_TRUE(tmux.WaitFor("Screen demo")) << tmux.Pane();
  const std::string pid = dir_.Read("pid");
  ASSERT_FALSE(pid.empty());
  RunShell("kill -TERM " + pid);
  // 143 is 128 + 15, the status a shell gives for SIGTERM.
  ASSERT_TRUE(tmux.WaitFor("EXIT=143")) << tmux.Pane();
  EXPECT_TRUE(tmux.WaitFor("TTY=SAME")) << tmux.Pane();
}

TEST_F(TerminalTmuxTest, TooSmallTerminalIsRefusedWithAMessage) {
  const std::string command = "export ASAN_OPTIONS=detect_leaks=0; " +
                              std::string(TIDYLIST_SCREEN_DEMO) + "; echo EXIT=$?; sleep 60";
  // The session class always opens 80 x 25, so this test runs its own server under another socket
  // name.
  const std::string socket = "tidylist-small-" + std::to_string(getpid());
  RunShell("tmux -L " + socket + " -f /dev/null new-session -d -x 60 -y 20 -s demo " +
      TmuxSession::Quote(command));
  std::string pane;
  for (int i = 0; i < 200; ++i) {
    pane = RunShell("tmux -L " + socket + " capture-pane -p -J -t demo 2>/dev/null");
    // Any exit status ends the wait, so a wrong one fails below without using up the time limit.
    if (pane.find("EXIT=") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // No destructor ends this server, so it is killed before the checks.
  RunShell("tmux -L " + socket + " kill-server 2>/dev/null");
  EXPECT_NE(pane.find("needs at least 80 columns by 25 rows"), std::string::npos) << pane;
  EXPECT_NE(pane.find("EXIT=2"), std::string::npos) << pane;
}

}  // namespace
}  // namespace tidylist
