// The ncurses terminal and the key decoder together on a real terminal: a
// small screen program runs in a detached tmux session of 80 x 25, keys are
// sent with send-keys and the pane is read back with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace tidylist {
namespace {

using testing::HaveTmux;
using testing::RunShell;
using testing::ShellQuote;
using testing::TmuxSession;

class TerminalTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    dir_.Write("TIDYLIST.HLP", "[DEMO] Demo help\nThis is the demo help window.\n");
  }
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
  tmux.Keys("-H 1b 5b 32 37 3b 35 3b 31 33 7e");  // xterm's Ctrl-Enter
  ASSERT_TRUE(tmux.WaitFor("FIELD 3 KEY 280")) << tmux.Pane();

  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitFor("This is the demo help window.")) << tmux.Pane();
  tmux.Keys("Escape");
  for (int i = 0; i < 100 && tmux.Pane().find("demo help window") != std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(tmux.Pane().find("demo help window"), std::string::npos);

  // Esc on the menu goes back to the text field; Esc there leaves.
  tmux.Keys("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Pane();
  pane = tmux.Pane();
  EXPECT_NE(pane.find("DEMO END 256"), std::string::npos) << pane;
  EXPECT_NE(pane.find("TTY=SAME"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Screen demo"), std::string::npos) << "screen not restored";
}

// The keypad stays in its numeric mode: the program never switches it to
// application mode, and the grey keys type their characters.
TEST_F(TerminalTmuxTest, KeypadStaysNumericAndGreyKeysTypeTheirCharacters) {
  // The program waits for the file "go" so that the pane's output is
  // recorded from its first byte.
  TmuxSession tmux("cd " + ShellQuote(dir_.path()) + "; while [ ! -e go ]; do sleep 0.05; done; " +
                   Command());
  tmux.Tmux("pipe-pane -o -t test " + ShellQuote("cat >> " + ShellQuote(dir_.Path("out"))));
  dir_.Write("go", "");
  ASSERT_TRUE(tmux.WaitFor("Screen demo")) << tmux.Pane();
  const std::string mode =
      RunShell("tmux -L " + tmux.socket() + " display-message -p -t test '#{keypad_flag}'");
  EXPECT_EQ(mode, "0\n");
  tmux.Keys("KP* KP- KP+ Enter");
  ASSERT_TRUE(tmux.WaitFor("TEXT [*-+]")) << tmux.Pane();
  tmux.Keys("F12");
  ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Pane();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string out = dir_.Read("out");
  EXPECT_NE(out.find("Screen demo"), std::string::npos);
  EXPECT_EQ(out.find("\x1b="), std::string::npos) << "the keypad was switched to application mode";
}

TEST_F(TerminalTmuxTest, TerminalIsRestoredOnSigterm) {
  TmuxSession tmux(Command());
  ASSERT_TRUE(tmux.WaitFor("Screen demo")) << tmux.Pane();
  const std::string pid = dir_.Read("pid");
  ASSERT_FALSE(pid.empty());
  RunShell("kill -TERM " + pid);
  ASSERT_TRUE(tmux.WaitFor("EXIT=143")) << tmux.Pane();
  EXPECT_TRUE(tmux.WaitFor("TTY=SAME")) << tmux.Pane();
}

// Row and column (from 1) where `text` starts in the pane, 0 0 when not
// there; the pane's rows as tmux shows them, whole characters counted.
std::pair<int, int> Where(const std::string& pane, const std::string& text) {
  int row = 1;
  std::size_t start = 0;
  while (start <= pane.size()) {
    const std::size_t end = pane.find('\n', start);
    const std::string line = pane.substr(start, end == std::string::npos ? end : end - start);
    if (const std::size_t at = line.find(text); at != std::string::npos) {
      int col = 1;
      for (std::size_t i = 0; i < at; ++i) {
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
      }
      return {row, col};
    }
    if (end == std::string::npos) break;
    start = end + 1;
    ++row;
  }
  return {0, 0};
}

// On a terminal larger than 80 x 25 the screen stands in its middle.
TEST_F(TerminalTmuxTest, TheScreenIsCentredOnALargerTerminal) {
  TmuxSession small(Command());
  ASSERT_TRUE(small.WaitFor("Screen demo")) << small.Pane();
  const auto [row, col] = Where(small.Pane(), "Screen demo");
  ASSERT_EQ(row, 1);
  TmuxSession large(Command(), 120, 40);
  ASSERT_TRUE(large.WaitFor("Screen demo")) << large.Pane();
  EXPECT_EQ(Where(large.Pane(), "Screen demo"), std::make_pair(row + 7, col + 20)) << large.Pane();
  EXPECT_EQ(Where(large.Pane(), "Code page:"), std::make_pair(22 + 7, 2 + 20)) << large.Pane();
  // Made larger still while it runs, it moves to the new middle.
  large.Tmux("resize-window -t test -x 140 -y 45");
  for (int i = 0; i < 100 && Where(large.Pane(), "Screen demo").second != col + 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Where(large.Pane(), "Screen demo"), std::make_pair(row + 10, col + 30)) << large.Pane();
}

// A terminal that cannot address the cursor is refused, with a message.
TEST_F(TerminalTmuxTest, ATerminalThatCannotMoveTheCursorIsRefused) {
  const std::string command = "export ASAN_OPTIONS=detect_leaks=0 TERM=dumb; " +
                              std::string(TIDYLIST_SCREEN_DEMO) + "; echo EXIT=$?; sleep 60";
  TmuxSession tmux(command);
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("\"dumb\" cannot move the cursor"), std::string::npos) << pane;
  EXPECT_NE(pane.find("EXIT=2"), std::string::npos) << pane;
}

TEST_F(TerminalTmuxTest, TooSmallTerminalIsRefusedWithAMessage) {
  const std::string command = "export ASAN_OPTIONS=detect_leaks=0; " +
                              std::string(TIDYLIST_SCREEN_DEMO) + "; echo EXIT=$?; sleep 60";
  TmuxSession tmux(command, 60, 20);
  ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  EXPECT_NE(pane.find("needs at least 80 columns by 25 rows"), std::string::npos) << pane;
  EXPECT_NE(pane.find("EXIT=2"), std::string::npos) << pane;
}

}  // namespace
}  // namespace tidylist
