/*
 * Plays whole sessions of SEL_FILE with scripted keys and checks the path returned, the screens
 * shown and the files left on disk. UtilityRig supplies the screen, shell and file system, with a
 * temporary directory as drive C. Where screens are recorded, one is taken at each wait for a key,
 * so screens[n] is the picture after the first n keys. The scripts therefore have to supply a key
 * for each wait, including the one that dismisses an error and the Esc that ends a session without
 * a choice. Several tests also check that the directory current at the start is current again.
 */
#include "dirutil/sel_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screen/key_codes.h"
#include "tests/dirutil/dirutil_fixture.h"
#include "tests/support/screen/screen_support.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::AreaAttributes;
using testing::AreaText;
using testing::MakeFile;
using testing::ScreenText;
using testing::SetDirTime;
using testing::TempDir;
using testing::UtilityRig;

// C:\BBS holds the parent entry, two sub-directories and three files:
//   ..  FILES  UPLOAD  README (no extension)  NOTES.TXT  FILE.ZIP
class SelFileTest : public ::testing::Test {
 protected:
  // NEW.ARJ keeps UPLOAD from being empty, while FILES stays empty; the deleting tests depend on
  // that difference. The directory times are set last because creating a file or directory inside
  // a directory changes its time.
  SelFileTest() {
    MakeFile(board_, "BBS/FILE.ZIP", 1234567, 1994, 1, 6, 9, 5);
    MakeFile(board_, "BBS/NOTES.TXT", 512, 2026, 3, 5, 13, 7);
    MakeFile(board_, "BBS/README", 80, 2000, 12, 31, 0, 15);
    MakeFile(board_, "BBS/UPLOAD/NEW.ARJ", 100, 2026, 3, 5, 13, 7);
    board_.MakeDir("BBS/FILES");
    for (const char* dir : {"", "BBS", "BBS/FILES", "BBS/UPLOAD"}) SetDirTime(board_, dir);
  }

  // A line of the screen's text, rows from 1.
  static std::string Line(const std::string& screen, int row) {
    // Each step moves past one line break, so row 1 starts at 0. The last row may have no break
    // after it, and then runs to the end of the text.
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
    const std::size_t end = screen.find('\n', start);
    return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  TempDir board_;
};

// The main window as the operator first sees it, with the bar on the
// parent entry.
TEST_F(SelFileTest, MainWindowGolden) {
  UtilityRig rig(board_, "BBS");
  std::string text;
  std::string colours;
  // The window is gone once SEL_FILE returns, so text and colours have to be copied while it waits
  // for its one key.
  rig.terminal.on_read = [&] {
    text = AreaText(rig.screen, 1, 14, 25, 54);
    // Each attribute gets a letter, which lets the colours be compared as a picture of the same
    // shape as the text. The area is the whole window: 25 rows of 54 columns from column 14.
    colours = AreaAttributes(rig.screen, 1, 14, 25, 54,
                             {{0x0F, '.'},
                              {0x0E, 'y'},
                              {0x0D, 'm'},
                              {0x0A, 'g'},
                              {0x0B, 'c'},
                              {0x03, 'a'},
                              {0xF0, 'B'},
                              {0x30, 'A'}});
  };
  rig.terminal.Keys({kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Choose the upload directory"), "");
  // The heading's total is the three files together: 1,234,567 + 512 + 80 = 1,235,159. README's
  // time of 0:15 appears as 12:15am.
  EXPECT_EQ(text,
            "┌────────────────────────────────────────────────────┐\n"
            "│               DOS Directory Utilities              │\n"
            "│                       C:\\BBS                       │\n"
            "│   3 files                         1,235,159 bytes  │\n"
            "├────────────────────────────────────────────────────┤\n"
            "│ \\..              <PARENT>  05/17/95   2:30pm       │\n"
            "│ \\FILES           <SUBDIR>  05/17/95   2:30pm       │\n"
            "│ \\UPLOAD          <SUBDIR>  05/17/95   2:30pm       │\n"
            "│ README                 80  12/31/00  12:15am       │\n"
            "│ NOTES      TXT        512  03/05/26   1:07pm       │\n"
            "│ FILE       ZIP  1,234,567  01/06/94   9:05am       │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "│                                                    │\n"
            "├────────────────────────────────────────────────────┤\n"
            "│            Choose the upload directory             │\n"
            "│  DEL to Delete         CTRL-D to Change Dir/Drive  │\n"
            "│  ESC to Exit              CTRL-X to Run a Command  │\n"
            "└────────────────────────────────────────────────────┘");
  const std::string frame_row(54, 'y');
  const std::string list_row = "y" + std::string(52, '.') + "y";
  // Inside the two borders lie 52 columns: 47 for name, size, date and time, three in a colour of
  // their own for the attribute letters, and two more. Directory rows are coloured the same way.
  const std::string file_row = "y" + std::string(47, '.') + "aaa" + std::string(2, '.') + "y";
  // The bar reverses every cell under it, the letters' colour too.
  const std::string bar_row = "y" + std::string(47, 'B') + "AAA" + std::string(2, 'B') + "y";
  // Line breaks go between the rows and not after the last, as in the text that AreaAttributes
  // returns.
  auto rows = [](std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
  };
  EXPECT_EQ(colours, rows({frame_row,
                           list_row,
                           "y" + std::string(52, 'm') + "y",
                           "y" + std::string(52, 'g') + "y",
                           frame_row,
                           bar_row,
                           file_row,
                           file_row,
                           file_row,
                           file_row,
                           file_row,
                           list_row,
                           list_row,
                           list_row,
                           list_row,
                           list_row,
                           list_row,
                           list_row,
                           list_row,
                           list_row,
                           frame_row,
                           "y" + std::string(52, 'c') + "y",
                           "y" + std::string(52, 'c') + "y",
                           "y" + std::string(52, 'c') + "y",
                           frame_row}));
  // Everything the utility covered is back.
  EXPECT_EQ(rig.screen.At(1, 14).attr, 0x07);
  EXPECT_EQ(rig.screen.At(1, 14).ch, ' ');
}

TEST_F(SelFileTest, EnterOnAFileWithoutExtensionReturnsItWithAFinalPoint) {
  UtilityRig rig(board_, "BBS");
  // The bar starts on "..", so three presses pass FILES and UPLOAD and reach README, the fourth
  // entry.
  rig.terminal.Keys({kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "C:\\BBS\\README.");
  EXPECT_EQ(rig.dos.CurrentPath(), "C:\\BBS");
}

// Where a directory may be chosen, Ctrl-Enter (F10's code) takes the one
// shown, empty or not; elsewhere the key does nothing.
TEST_F(SelFileTest, CtrlEnterChoosesTheDirectoryShownWhereAllowed) {
  {
    UtilityRig rig(board_, "BBS");
    rig.terminal.Keys({kKeyDown, kKeyDown, kKeyEnter, kKeyCtrlEnter});  // into UPLOAD
    // The closing backslash marks the result as a directory. It is the directory walked into, not
    // the one the call started from, which is nevertheless current again afterwards.
    EXPECT_EQ(SEL_FILE(rig.services, "Pick", {.directory = true}), "C:\\BBS\\UPLOAD\\");
    EXPECT_EQ(rig.dos.CurrentPath(), "C:\\BBS");
  }
  {
    UtilityRig rig(board_, "BBS");
    // The first key must leave the session running; the Esc after it is what ends it with a blank
    // result.
    rig.terminal.Keys({kKeyCtrlEnter, kKeyEsc});
    EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  }
}

TEST_F(SelFileTest, EnterWalksIntoASubDirectoryAndEscReturnsToTheEntryDirectory) {
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  rig.terminal.Keys({kKeyDown, kKeyDown, kKeyEnter, kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  ASSERT_EQ(rig.screens.size(), 4u);
  // Three keys lead here: two Downs to UPLOAD and the Enter that opens it. The fourth key, Esc,
  // ends the session from inside.
  const std::string& inside = rig.screens[3];
  EXPECT_NE(Line(inside, 3).find("C:\\BBS\\UPLOAD"), std::string::npos);
  EXPECT_NE(Line(inside, 4).find("1 files"), std::string::npos);
  EXPECT_NE(Line(inside, 6).find("\\..              <PARENT>"), std::string::npos);
  EXPECT_NE(Line(inside, 7).find("NEW        ARJ        100"), std::string::npos);
  EXPECT_EQ(rig.dos.CurrentPath(), "C:\\BBS");
}

TEST_F(SelFileTest, TheParentEntryLeadsToTheRootWhereAFileIsChosen) {
  MakeFile(board_, "TOP.TXT", 3, 2026, 3, 5, 13, 7);
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  // Enter on "..", then at the root: \BBS, then TOP.TXT.
  rig.terminal.Keys({kKeyEnter, kKeyDown, kKeyEnter});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "C:\\TOP.TXT");
  ASSERT_EQ(rig.screens.size(), 3u);
  // A root has no parent entry, so \BBS takes the first list row, screen row 6, and one Down
  // reaches TOP.TXT.
  EXPECT_NE(Line(rig.screens[1], 6).find("\\BBS             <SUBDIR>"), std::string::npos);
  EXPECT_EQ(rig.dos.CurrentPath(), "C:\\BBS");
}

// A sub-directory that cannot be entered (here: removed after the list was
// read) shows the error, and the directory is read again, so the entry
// that is gone leaves the list. The parent entry, by contrast, keeps the
// list as it was (below).
TEST_F(SelFileTest, EnterOnASubDirectoryThatFailsShowsTheErrorAndReadsAgain) {
  UtilityRig rig(board_, "BBS");
  int reads = 0;
  rig.terminal.on_read = [&] {
    // The first wait comes after the list has been read and drawn, so FILES is still offered
    // although it no longer exists. Removing it before the call would just leave it out of the
    // list.
    if (reads++ == 0) std::filesystem::remove(board_.Path("BBS/FILES"));
    rig.screens.push_back(ScreenText(rig.screen));
  };
  rig.terminal.Keys({kKeyDown, kKeyEnter, ' ', kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  ASSERT_EQ(rig.screens.size(), 4u);
  // The blank in the script answers this window; without it the Esc would be used up here.
  EXPECT_NE(Line(rig.screens[2], 24).find("PATH NOT FOUND - Press any key"), std::string::npos);
  const std::string& after = rig.screens[3];
  EXPECT_EQ(after.find("\\FILES"), std::string::npos);
  // UPLOAD has moved up to row 7, where FILES stood, which proves a new reading and not a redrawn
  // old list.
  EXPECT_NE(Line(after, 7).find("\\UPLOAD"), std::string::npos);
  EXPECT_EQ(rig.dos.CurrentPath(), "C:\\BBS");
}

TEST_F(SelFileTest, DelOnTheParentAsksAndShowsWhyItCannotBeRemoved) {
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  // Enter confirms the deletion, the blank dismisses the error and Esc leaves. Confirming alone
  // must not be enough to remove the parent.
  rig.terminal.Keys({kKeyDel, kKeyEnter, ' ', kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  ASSERT_EQ(rig.screens.size(), 4u);
  // The confirmation names the parent directory.
  const std::string& confirm = rig.screens[1];
  EXPECT_NE(Line(confirm, 10).find("Deleting/Removing"), std::string::npos);
  EXPECT_NE(Line(confirm, 11).find("C:\\BBS\\.."), std::string::npos);
  EXPECT_NE(Line(confirm, 13).find("Press ENTER to Confirm"), std::string::npos);
  // The error window gives the reason, and a tone.
  EXPECT_NE(Line(rig.screens[2], 24).find("ACCESS DENIED - Press any key"), std::string::npos);
  EXPECT_EQ(rig.screen.At(24, 27).attr, 0x07);  // restored afterwards
  EXPECT_EQ(rig.terminal.beeps(), 1);
  // Back to the same list, not read again.
  EXPECT_NE(Line(rig.screens[3], 6).find("\\.."), std::string::npos);
  EXPECT_TRUE(board_.Exists("BBS"));
}

TEST_F(SelFileTest, DelRemovesAFileOnlyWhenConfirmed) {
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  // NOTES.TXT is on row 5: refuse once (Esc), then confirm. The list is
  // read again after the refusal, with the bar back on row 1.
  rig.terminal.Keys({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDel, kKeyEsc});
  rig.terminal.Keys({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDel, kKeyEnter, kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  ASSERT_GE(rig.screens.size(), 7u);
  // Six keys have gone by, the last of them the Esc in the confirmation. NOTES.TXT is the fifth
  // entry and so still stands on screen row 10.
  EXPECT_NE(Line(rig.screens[6], 10).find("NOTES      TXT"), std::string::npos);  // refused
  EXPECT_FALSE(board_.Exists("BBS/NOTES.TXT"));
  EXPECT_TRUE(board_.Exists("BBS/FILE.ZIP"));
  const std::string& after = rig.screens.back();
  EXPECT_NE(Line(after, 4).find("2 files"), std::string::npos);
  EXPECT_EQ(after.find("NOTES"), std::string::npos);
}

// A file marked read-only (R in the list) is not deleted: as in DOS, the
// confirmed delete ends in the error window with ACCESS DENIED.
TEST_F(SelFileTest, DelOnAReadOnlyFileIsRefusedWithAccessDenied) {
  // These rights replace the old ones and leave no write permission, which the list shows as R.
  std::filesystem::permissions(board_.Path("BBS/NOTES.TXT"),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  rig.terminal.Keys({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDel, kKeyEnter, ' ', kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  EXPECT_TRUE(board_.Exists("BBS/NOTES.TXT"));
  // Eight keys give eight screens: the first list, four after the Downs, the confirmation at 5,
  // the error at 6 and the list again at 7.
  ASSERT_EQ(rig.screens.size(), 8u);
  EXPECT_NE(Line(rig.screens[0], 10).find("NOTES      TXT"), std::string::npos);
  // The window's border in column 14 takes three bytes in UTF-8, so a later column c starts at
  // byte c + 1. The R in column 62 is byte 63, and the slice takes one blank on each side of it.
  EXPECT_EQ(Line(rig.screens[0], 10).substr(62, 3), " R ");
  EXPECT_NE(Line(rig.screens[6], 24).find("ACCESS DENIED - Press any key"), std::string::npos);
  EXPECT_EQ(rig.terminal.beeps(), 1);
  // Back to the list as it was, the bar still on the file.
  EXPECT_NE(Line(rig.screens[7], 10).find("NOTES      TXT"), std::string::npos);
  EXPECT_EQ(rig.errors.ERRORCODE(), 0);  // the entry directory is current again
}

TEST_F(SelFileTest, DelRemovesAnEmptyDirectoryButNotAFullOne) {
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  // \FILES (row 2) is empty; after the new reading \UPLOAD is on row 2.
  rig.terminal.Keys({kKeyDown, kKeyDel, kKeyEnter, kKeyDown, kKeyDel, kKeyEnter, ' ', kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  EXPECT_FALSE(board_.Exists("BBS/FILES"));
  EXPECT_TRUE(board_.Exists("BBS/UPLOAD/NEW.ARJ"));
  // The refusal is looked for in all screens, which spares this test from counting the waits
  // before it.
  bool refused = false;
  for (const std::string& s : rig.screens) {
    refused = refused || Line(s, 24).find("ACCESS DENIED - Press any key") != std::string::npos;
  }
  EXPECT_TRUE(refused);
}

TEST_F(SelFileTest, CtrlDChangesDriveAndShowsTheNewDirectory) {
  TempDir d;
  MakeFile(d, "ON_D.TXT", 1, 2026, 3, 5, 13, 7);
  UtilityRig rig(board_, "BBS");
  // The rig maps drive C alone, and its services were set up with this very object. Building the
  // new DosFs in the same storage lets them reach drive D without being set up again; the old one
  // has to be destroyed first, and the rig later destroys the new one.
  rig.dos.~DosFs();
  new (&rig.dos)
      DosFs(rig.errors, DriveMap{{'C', board_.path()}, {'D', d.path()}}, board_.Path("BBS"));
  rig.WatchScreens();
  rig.terminal.Keys({kKeyCtrlD});
  rig.terminal.Type("d:");
  // The first Enter ends the input of the name. The second takes the entry under the bar, which is
  // ON_D.TXT at once because the root of D has no parent entry.
  rig.terminal.Keys({kKeyEnter, kKeyEnter});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "D:\\ON_D.TXT");
  ASSERT_GE(rig.screens.size(), 2u);
  EXPECT_NE(Line(rig.screens[1], 9).find("You can change to parent"), std::string::npos);
  EXPECT_NE(Line(rig.screens[1], 16).find("Enter Directory name:"), std::string::npos);
  const std::string& on_d = rig.screens.back();
  EXPECT_NE(Line(on_d, 3).find("D:\\"), std::string::npos);
  // The drive has to be restored as well as the directory, even though the file returned lies on
  // D.
  EXPECT_EQ(rig.dos.CurrentPath(), "C:\\BBS");
}

TEST_F(SelFileTest, CtrlDToAnUnknownDriveShowsTheErrorAndEscLeavesTheWindow) {
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  rig.terminal.Keys({kKeyCtrlD});
  rig.terminal.Type("Q:");
  // The blank dismisses the error. Ctrl-D then opens the window again so that the next Esc can be
  // seen to close just that window, and the last Esc ends the session.
  rig.terminal.Keys({kKeyEnter, ' ', kKeyCtrlD, kKeyEsc, kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  bool shown = false;
  for (const std::string& s : rig.screens) {
    shown = shown || Line(s, 24).find("INVALID DRIVE - Press any key") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(rig.dos.CurrentPath(), "C:\\BBS");
}

TEST_F(SelFileTest, CtrlDIntoASubDirectoryByName) {
  UtilityRig rig(board_, "BBS");
  rig.terminal.Keys({kKeyCtrlD});
  rig.terminal.Type("upload");
  // The name typed in lower case comes back as UPLOAD in the result. Inside, the bar starts on
  // "..", so one Down is needed to reach NEW.ARJ.
  rig.terminal.Keys({kKeyEnter, kKeyDown, kKeyEnter});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "C:\\BBS\\UPLOAD\\NEW.ARJ");
}

// Ctrl-X: which commands the program copies itself and which go to the
// command interpreter as typed.
TEST_F(SelFileTest, CtrlXCopiesOrRunsTheCommand) {
  struct Case {
    const char* command;
    const char* copied_to;  // host path below the board, or "" for none
    bool shell;
  };
  // A target that is a directory, by name or as the bare root, receives the file under its own
  // name. A wildcard or a source that does not exist sends the line to the interpreter, which can
  // then report on it in its own way.
  const Case cases[] = {
      {"COPY NOTES.TXT C:\\BBS\\FILES", "BBS/FILES/NOTES.TXT", false},
      {"COPY NOTES.TXT OTHER.TXT", "BBS/OTHER.TXT", false},
      {"COPY NOTES.TXT \\", "NOTES.TXT", false},
      {"COPY *.TXT C:\\", "", true},
      {"COPY MISSING.TXT B.TXT", "", true},
      {"DIR /W", "", true},
  };
  for (const Case& c : cases) {
    // Each case gets its own copy of BBS, so a file made by one COPY cannot change the list or the
    // result of the next.
    TempDir board;
    board.CopyIn(board_.path() + "/BBS", "BBS");
    UtilityRig rig(board, "BBS");
    rig.WatchScreens();
    rig.terminal.Keys({kKeyCtrlX});
    rig.terminal.Type(c.command);
    rig.terminal.Keys({kKeyEnter});
    if (c.shell) rig.terminal.Key(' ');  // the shell screen waits for a key
    rig.terminal.Key(kKeyEsc);
    EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "") << c.command;
    if (*c.copied_to != '\0') {
      // NOTES.TXT was made of 512 letters x, so this compares the content of the copy and not
      // merely its presence.
      EXPECT_EQ(board.Read(c.copied_to), std::string(512, 'x')) << c.command;
    }
    if (c.shell) {
      // The line must arrive once and exactly as typed, with no path completed and no letter
      // changed.
      EXPECT_EQ(rig.shell.lines(), std::vector<std::string>{c.command}) << c.command;
      std::string shell_screen;
      for (const std::string& screen : rig.screens) {
        if (screen.find("Shelling to DOS") != std::string::npos) shell_screen = screen;
      }
      EXPECT_NE(Line(shell_screen, 1).find("Shelling to DOS"), std::string::npos);
      EXPECT_NE(Line(shell_screen, 25).find(c.command), std::string::npos) << c.command;
    } else {
      EXPECT_TRUE(rig.shell.lines().empty()) << c.command;
    }
    // Whether copied here or handed on, the source has to stay as it was.
    EXPECT_EQ(board.Read("BBS/NOTES.TXT"), std::string(512, 'x')) << c.command;
  }
}

TEST_F(SelFileTest, ACopyShowsTheNewFileInTheList) {
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  rig.terminal.Keys({kKeyCtrlX});
  rig.terminal.Type("COPY NOTES.TXT AAA.TXT");
  rig.terminal.Keys({kKeyEnter, kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  const std::string& after = rig.screens.back();
  EXPECT_NE(Line(after, 4).find("4 files"), std::string::npos);
  // AAA.TXT sorts just before NOTES.TXT and takes its row, after "..", FILES, UPLOAD and README.
  // That place shows that the directory was read and sorted again, not merely added to.
  EXPECT_NE(Line(after, 10).find("AAA        TXT        512"), std::string::npos);
  EXPECT_NE(Line(after, 22).find("Pick"), std::string::npos);
}

// Runs the command at once and counts the calls, so a test can tell that the shell was reached
// through the escape.
class RecordingEscape : public ShellEscape {
 public:
  void RunOutside(const std::function<void()>& run) override {
    ++calls;
    run();
  }
  int calls = 0;
};

TEST_F(SelFileTest, ACommandRunsOutsideTheFullScreenWhenTheTerminalAllowsIt) {
  UtilityRig rig(board_, "BBS");
  RecordingEscape escape;
  rig.services.escape = &escape;
  // The command's own output is left behind on the plain terminal: here it
  // makes a file, which the list then shows.
  rig.shell.set_action([&](const std::string&) { board_.Write("BBS/MADE.LOG", "x"); });
  rig.WatchScreens();
  rig.terminal.Keys({kKeyCtrlX});
  rig.terminal.Type("LS > MADE.LOG");
  // No blank is needed after the command: with an escape set, no shell screen waits for a key, and
  // Esc already answers the list.
  rig.terminal.Keys({kKeyEnter, kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  EXPECT_EQ(escape.calls, 1);
  EXPECT_EQ(rig.shell.lines(), std::vector<std::string>{"LS > MADE.LOG"});
  EXPECT_NE(rig.screens.back().find("MADE       LOG"), std::string::npos);
}

// The line runs through COMSPEC or, without it, the host's shell: the
// window is named for neither, and its help names both.
TEST_F(SelFileTest, TheCommandWindowAndItsHelpNameWhatRunsTheLine) {
  UtilityRig rig(board_, "BBS");
  // The help text comes from the program's own data file, so its wording is checked together with
  // the window.
  rig.screen.SetHelpFiles({std::string(TIDYLIST_SOURCE_DIR) + "/data/TIDYLIST.HLP"});
  rig.WatchScreens();
  // F1 opens the help from the command window. The three Escs close the help, the command window
  // and the session, in that order, which makes five waits.
  rig.terminal.Keys({kKeyCtrlX, kKeyF1, kKeyEsc, kKeyEsc, kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  ASSERT_EQ(rig.screens.size(), 5u);
  const std::string window_row = Line(rig.screens[1], 23);
  EXPECT_NE(window_row.find("│        Command: "), std::string::npos) << window_row;
  EXPECT_EQ(window_row.find("DOS"), std::string::npos) << window_row;
  const std::string& help = rig.screens[2];
  EXPECT_NE(help.find("COMSPEC /C"), std::string::npos) << help;
  EXPECT_NE(help.find("/bin/sh -c"), std::string::npos) << help;
  EXPECT_NE(help.find("═ Command ═"), std::string::npos) << help;  // its title
}

TEST_F(SelFileTest, EscInTheCommandWindowRunsNothing) {
  UtilityRig rig(board_, "BBS");
  // A letter is typed first so that Esc has a started line to throw away; the second Esc ends the
  // session.
  rig.terminal.Keys({kKeyCtrlX, 'D', kKeyEsc, kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  EXPECT_TRUE(rig.shell.lines().empty());
}

TEST_F(SelFileTest, PagesThroughALongDirectory) {
  for (int i = 1; i <= 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "BBS/F%02d.DAT", i);
    MakeFile(board_, name, 1, 2026, 3, 5, 13, 7);
  }
  // 46 entries: .., FILES, UPLOAD, README, F01..F40.DAT, NOTES.TXT, FILE.ZIP.
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  // PgDn brings the top from 1 to 16, which is F12 after four entries and eleven files. Ctrl-PgDn
  // goes to 46 - 15 + 1 = 32, which is F28, with FILE.ZIP as entry 46 on the bottom row.
  rig.terminal.Keys({kKeyPgDn, kKeyCtrlPgDn, kKeyUp, kKeyEnter});
  // The bar ends on the last row; Up there moves it one row up, onto the
  // second last entry of the last page.
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "C:\\BBS\\NOTES.TXT");
  ASSERT_EQ(rig.screens.size(), 4u);
  EXPECT_NE(Line(rig.screens[1], 6).find("F12        DAT"), std::string::npos);
  EXPECT_NE(Line(rig.screens[2], 6).find("F28        DAT"), std::string::npos);
  EXPECT_NE(Line(rig.screens[2], 20).find("FILE       ZIP"), std::string::npos);
}

TEST_F(SelFileTest, TheCallersAlertKeysAreKept) {
  UtilityRig rig(board_, "BBS");
  // Some alert keys are set before the call, one alone and one range. SEL_FILE needs keys of its
  // own while it runs; afterwards the caller's must be back and its own, such as Del and Esc,
  // gone.
  ASSERT_TRUE(rig.screen.Alert(kKeyF1 + 1));
  ASSERT_TRUE(rig.screen.Alert(kKeyCtrlEsc, kKeyCtrlEnter));
  rig.terminal.Keys({kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  EXPECT_TRUE(rig.screen.IsAlert(kKeyF1 + 1));
  EXPECT_TRUE(rig.screen.IsAlert(kKeyCtrlEsc));
  EXPECT_TRUE(rig.screen.IsAlert(kKeyCtrlEnter));
  EXPECT_FALSE(rig.screen.IsAlert(kKeyDel));
  EXPECT_FALSE(rig.screen.IsAlert(kKeyEsc));
}

// Paths longer than the 30 columns of the title row are returned whole; the
// title shows their end.
TEST_F(SelFileTest, ALongPathIsReturnedWholeAndShownByItsEnd) {
  MakeFile(board_, "BBS/UPLOAD/DEEPER01/DEEPER02/DEEPER03/X.TXT", 1, 2026, 3, 5, 13, 7);
  UtilityRig rig(board_, "BBS/UPLOAD/DEEPER01/DEEPER02/DEEPER03");
  rig.WatchScreens();
  rig.terminal.Keys({kKeyDown, kKeyEnter});
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "C:\\BBS\\UPLOAD\\DEEPER01\\DEEPER02\\DEEPER03\\X.TXT");
  ASSERT_FALSE(rig.screens.empty());
  // The three dots and the last three directories, nine characters each with their backslash, fill
  // the 30 columns exactly: 3 + 27.
  EXPECT_NE(Line(rig.screens[0], 3).find("...\\DEEPER01\\DEEPER02\\DEEPER03"), std::string::npos);
}

TEST(SelFileEmptyRootTest, AnEmptyRootReturnsBlankAtOnce) {
  TempDir empty;
  UtilityRig rig(empty);
  // No key is scripted: with neither a file nor a parent entry to put the bar on, the call has to
  // return without waiting for one.
  EXPECT_EQ(SEL_FILE(rig.services, "Pick"), "");
  EXPECT_EQ(rig.dos.CurrentPath(), "C:\\");
}

}  // namespace
}  // namespace tidylist
