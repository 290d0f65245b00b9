/*
 * Tests the help windows and the stop box, from reading the help file to what the operator sees.
 * LoadHelpWindow is checked directly, then through F1 inside Screen::ReadKey, and the shipped help
 * file is checked for its contents. Keys are queued on a scripted terminal before the call that
 * reads them. Since both kinds of box put the screen back when they close, the tests use Saw to
 * find text that was shown in between, and compare cells() to prove that the screen was restored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "process/program_exit.h"
#include "screen/form.h"
#include "screen/help_file.h"
#include "screen/screen.h"
#include "tests/support/screen/screen_support.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::ScreenRig;
using testing::ScreenText;

// Mixes the forms that the reader must accept: comments outside and inside a window, both kinds of
// line end, a tab, a blank line before the next header, and a window name in small letters.
constexpr const char* kHelp =
    "; comment before the first window\n"
    "[MAIN] Main menu\r\n"
    "Choose an item.\r\n"
    "; a comment inside\n"
    "\tIndented line\n"
    "\n"
    "[dirhlp] Directory\n"
    "List of files.\n";

TEST(HelpTest, ReadsOneWindowByName) {
  testing::TempDir dir;
  dir.Write("TIDYLIST.HLP", kHelp);
  const HelpText main = LoadHelpWindow(dir.Path("TIDYLIST.HLP"), "main");
  EXPECT_TRUE(main.file_found);
  EXPECT_TRUE(main.window_found);
  EXPECT_EQ(main.title, "Main menu");
  // The comment inside the window is left out, the carriage return is gone, the leading tab has
  // become four blanks, and the blank line before the next header is not kept.
  EXPECT_EQ(main.lines, (std::vector<std::string>{"Choose an item.", "    Indented line"}));
  // Names match without regard to case in both directions: "main" found [MAIN] above, and "DIRHLP"
  // finds [dirhlp] here.
  EXPECT_TRUE(LoadHelpWindow(dir.Path("TIDYLIST.HLP"), "DIRHLP").window_found);
  // A missing window and a missing file must stay distinguishable, because the screen shows a
  // different note for each.
  const HelpText none = LoadHelpWindow(dir.Path("TIDYLIST.HLP"), "MRHLP");
  EXPECT_TRUE(none.file_found);
  EXPECT_FALSE(none.window_found);
  EXPECT_FALSE(LoadHelpWindow(dir.Path("MISSING.HLP"), "MAIN").file_found);
}

TEST(HelpTest, F1ShowsTheWindowOfTheCurrentScreenAndRestoresIt) {
  testing::TempDir dir;
  dir.Write("TIDYLIST.HLP", kHelp);
  ScreenRig rig;
  // The places are tried in order, and a file that does not exist does not end the search.
  rig.screen.SetHelpFiles({dir.Path("NOT-HERE.HLP"), dir.Path("TIDYLIST.HLP")});
  // The last argument names the help window that F1 opens while this window is in use.
  Window w(rig.screen, colour::kScreen, "MAIN");
  w.Write(5, 5, "menu text");
  const CellGrid before = rig.screen.cells();
  // F1 opens the help, Esc closes it, and only the Enter reaches the caller, all within one
  // ReadKey call.
  rig.terminal.Key(kKeyF1).Key(kKeyEsc).Key(kKeyEnter);
  EXPECT_EQ(rig.screen.ReadKey(), kKeyEnter);  // the help's keys are not passed on
  EXPECT_TRUE(rig.screen.cells() == before);
  // What the terminal showed while the help window waited for Esc.
  EXPECT_TRUE(rig.terminal.Saw(" Main menu "));
  EXPECT_TRUE(rig.terminal.Saw("Choose an item."));
  EXPECT_TRUE(rig.terminal.Saw("    Indented line"));
}

TEST(HelpTest, MissingFileOrWindowGivesANote) {
  struct Case {
    const char* window;
    bool file;
    const char* note;
  } cases[] = {
      {"MRHLP", true, "No help for this screen (MRHLP)"},
      {"MAIN", false, "No help: the help file is missing"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    if (c.file) dir.Write("TIDYLIST.HLP", kHelp);
    ScreenRig rig;
    rig.screen.SetHelpFiles({dir.Path("TIDYLIST.HLP")});
    Window w(rig.screen, colour::kScreen, c.window);
    // The note is closed by the 'x', which is used up in doing so; ReadKey then returns the Enter.
    rig.terminal.Key(kKeyF1).Key('x').Key(kKeyEnter);
    EXPECT_EQ(rig.screen.ReadKey(), kKeyEnter);
    EXPECT_TRUE(rig.terminal.Saw(c.note)) << c.window;
  }
}

// The note for a missing help file names every place it was looked for.
TEST(HelpTest, AMissingFileSaysWhereItWasLookedFor) {
  testing::TempDir dir;
  ScreenRig rig;
  rig.screen.SetHelpFiles({dir.Path("BBS/TIDYLIST.HLP"), "/usr/share/tidylist/TIDYLIST.HLP"});
  Window w(rig.screen, colour::kScreen, "MAIN");
  rig.terminal.Key(kKeyF1).Key('x').Key(kKeyEnter);
  EXPECT_EQ(rig.screen.ReadKey(), kKeyEnter);
  EXPECT_TRUE(rig.terminal.Saw("It was looked for as:"));
  EXPECT_TRUE(rig.terminal.Saw(dir.Path("BBS/TIDYLIST.HLP")));
  EXPECT_TRUE(rig.terminal.Saw("/usr/share/tidylist/TIDYLIST.HLP"));
}

// A terminal that keeps column 80 of row 10 each time a key is read.
class Column80Terminal : public testing::ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  int ReadKey(int timeout_hundredths) override {
    // Row 10, column 80 counted from zero. It is taken before the key is handed on, so it shows
    // the screen as it stood while that key was awaited.
    seen.push_back(shown()[9 * 80 + 79].ch);
    return ScriptedTerminal::ReadKey(timeout_hundredths);
  }
  std::vector<std::uint8_t> seen;
};

// Nothing of the screen under the help window shows beside it.
TEST(HelpTest, TheHelpWindowCoversTheWholeWidth) {
  testing::TempDir dir;
  dir.Write("TIDYLIST.HLP", kHelp);
  testing::FakeClock clock;
  Column80Terminal terminal(clock);
  Screen screen(terminal, clock);
  screen.SetHelpFiles({dir.Path("TIDYLIST.HLP")});
  Window w(screen, colour::kScreen, "MAIN");
  w.Write(10, 80, "X");
  // Three keys mean three entries in seen: the X before F1, the frame while the help waits for
  // Esc, and the X again once the help has closed.
  terminal.Key(kKeyF1).Key(kKeyEsc).Key(kKeyEnter);
  EXPECT_EQ(screen.ReadKey(), kKeyEnter);
  // While the help waited for Esc, its frame stood in column 80.
  EXPECT_EQ(terminal.seen, (std::vector<std::uint8_t>{'X', 0xBA, 'X'}));
}

// An alert key takes precedence over help: once F1 is registered, ReadKey returns it like any
// other key.
TEST(HelpTest, F1AsAnAlertKeyIsPassedOn) {
  ScreenRig rig;
  rig.screen.Alert(kKeyF1);
  rig.terminal.Key(kKeyF1);
  EXPECT_EQ(rig.screen.ReadKey(), kKeyF1);
}

TEST(HelpTest, TheShippedFileExplainsEveryScreen) {
  const std::string path = std::string(TIDYLIST_SOURCE_DIR) + "/data/TIDYLIST.HLP";
  const std::vector<std::string> names = HelpWindowNames(path);
  for (const char* wanted : {"STATUS", "MAIN", "BROWSE", "KEYWORD", "CONFIG", "INTERACT", "DIRHLP",
                             "MRHLP", "DOSHLP", "KEYS"}) {
    // std::find compares exactly, so HelpWindowNames must give these names in capitals, although
    // LoadHelpWindow ignores case.
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    const HelpText text = LoadHelpWindow(path, wanted);
    EXPECT_FALSE(text.lines.empty()) << wanted;
    for (const std::string& line : text.lines)
      EXPECT_LE(line.size(), 74u) << wanted << ": " << line;
  }
}

// Most terminals cannot send Ctrl-Enter or Ctrl-Esc: wherever the help
// names one, the key that stands in for it is named beside it (on the same
// line or the next).
TEST(HelpTest, TheKeysThatWorkStandBesideCtrlEnterAndCtrlEsc) {
  const std::string path = std::string(TIDYLIST_SOURCE_DIR) + "/data/TIDYLIST.HLP";
  for (const std::string& name : HelpWindowNames(path)) {
    const std::vector<std::string> lines = LoadHelpWindow(path, name).lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string near = lines[i] + (i + 1 < lines.size() ? " " + lines[i + 1] : "");
      if (lines[i].find("Ctrl-Enter") != std::string::npos) {
        EXPECT_NE(near.find("F10"), std::string::npos) << name << ": " << lines[i];
      }
      if (lines[i].find("Ctrl-Esc") != std::string::npos) {
        EXPECT_NE(near.find("F12"), std::string::npos) << name << ": " << lines[i];
      }
    }
  }
}

TEST(StopBoxTest, EnterReturnsAndTheScreenIsRestored) {
  ScreenRig rig;
  // Counts the calls of the stop action, which here returns instead of ending the program.
  int stops = 0;
  ScreenStopBox box(rig.screen, [&] { ++stops; });
  Window w(rig.screen, colour::kScreen);
  // A key that the box itself never reads in this test: if the box let its own Enter show through
  // as the last key, the check below would fail.
  rig.screen.SetLastKey(kKeyCtrlB);
  const CellGrid before = rig.screen.cells();
  rig.terminal.Keys({'x', kKeyEnter});
  box.Show("NO FILES FOUND IN C:\\BBS\\UPLOAD");
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(rig.screen.cells() == before);
  EXPECT_EQ(rig.screen.LastKey(), kKeyCtrlB);
  EXPECT_EQ(rig.terminal.beeps(), 2);  // on showing, and for the wrong key
  EXPECT_TRUE(rig.terminal.Saw("NO FILES FOUND IN C:\\BBS\\UPLOAD"));
  EXPECT_TRUE(rig.terminal.Saw("ENTER to Continue    ESC to Stop"));
}

TEST(StopBoxTest, EscStops) {
  ScreenRig rig;
  int stops = 0;
  ScreenStopBox box(rig.screen, [&] { ++stops; });
  rig.terminal.Key(kKeyEsc);
  box.Show("Cannot Open ZEVUZOVE - Error: ACCESS DENIED");
  EXPECT_EQ(stops, 1);
}

// Esc ends the program by the end the box's owner gives it (the program's
// own, which puts the terminal back first), and the box does not return.
TEST(StopBoxTest, EscEndsTheProgramByTheEndItIsGiven) {
  // The block runs in a child process, so its exit does not end the test run. Code 1 can come only
  // from the stop action; if Show returned after Esc, the exit with 0 behind it would be reached
  // and the test would fail.
  EXPECT_EXIT(
      {
        ScreenRig rig;
        rig.terminal.set_expect_used_up(false);
        ScreenStopBox box(rig.screen, [] {
          RunProgramEndHooks();
          std::exit(1);
        });
        rig.terminal.Key(kKeyEsc);
        box.Show("stop");
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(StopBoxTest, ShowsTheFirst46CharactersWithLineBreaks) {
  ScreenRig rig;
  ScreenStopBox box(rig.screen, [] {});
  rig.terminal.Key(kKeyEnter);
  // 46 characters in all, LF CR included: the second line is cut.
  box.Show("Cause: COPY\n\rError: 5 - ACCESS DENIED and much more text");
  EXPECT_TRUE(rig.terminal.Saw("Cause: COPY"));
  // "Cause: COPY" takes 11 characters and LF CR 2, which leaves 46 - 13 = 33 for the second line:
  // exactly up to the end of "much".
  EXPECT_TRUE(rig.terminal.Saw("Error: 5 - ACCESS DENIED and much"));
  EXPECT_FALSE(rig.terminal.Saw("much m"));
}

TEST(StopBoxTest, WithoutATerminalTheMessageGoesToStandardError) {
  testing::FakeClock clock;
  // A Screen made from a clock alone has no terminal. The box must then neither wait for a key nor
  // call the stop action, which would fail the test.
  Screen screen(clock);
  ScreenStopBox box(screen, [] { ADD_FAILURE(); });
  EXPECT_FALSE(box.interactive());
  ::testing::internal::CaptureStderr();
  box.Show("NO FILES FOUND IN C:\\UP");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "NO FILES FOUND IN C:\\UP\n");
}

}  // namespace
}  // namespace tidylist
