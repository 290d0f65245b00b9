// The configuration screen: the values a run reads, editing and saving.
#include <gtest/gtest.h>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "menu/interactive.h"
#include "screen/key_codes.h"
#include "tests/menu/keyword_screens_fixture.h"
#include "tests/support/exec/recording_shell.h"

namespace tidylist::testing {
namespace {

class ConfigScreenTest : public KeywordScreensTest {
 protected:
  ConfigScreenTest()
      : dos_(errors_, {{'C', dir_.path()}}, dir_.path()),
        config_(dos_, "C:\\TIDYLIST.INI"),
        services_{{errors_, dos_, config_, shell_, stop_, table_, clock_},
                  screen_,
                  {},
                  "C:\\TIDYLIST.INI",
                  "C:\\",
                  {},
                  {}} {}

  DosFs dos_;
  Config config_;
  RecordingShell shell_;
  MenuServices services_;
};

constexpr char kIni[] =
    "; board settings\r\n"
    "d=c:\\up\r\n"
    "Remark: no key here\r\n"
    "E=C:\\NEW.DIR\r\n"
    "GONE="
    "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEEEEEEFFFFF\r\n"
    "D=C:\\SECOND\r\n";

TEST_F(ConfigScreenTest, ShowsEachValueAsARunReadsIt) {
  dir_.Write("TIDYLIST.INI", kIni);
  terminal_.Key(kKeyEsc);
  CONFIG(services_);
  const CellGrid& p = Picture(0);
  EXPECT_EQ(PictureRow(p, 1), "                         Configuration File Maintenance");
  EXPECT_EQ(PictureRow(p, 3),
            " D       C:\\UP                                           Upload directory");
  EXPECT_EQ(PictureRow(p, 4, 1, 56), " I");
  EXPECT_EQ(PictureRow(p, 5, 1, 56), " E       C:\\NEW.DIR");
  EXPECT_EQ(PictureRow(p, 13, 1, 57), " GONE    AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEE+");
  EXPECT_EQ(PictureRow(p, 18),
            " ISO                                                     9: ISO 9660 names");
  EXPECT_EQ(PictureRow(p, 19),
            " TEST                                                    YES: test archives");
  EXPECT_EQ(PictureRow(p, 20),
            " DUPES                                                   YES: hold duplicates");
  EXPECT_EQ(PictureRow(p, 21),
            " SDI                                                     YES: read DESC.SDI too");
  EXPECT_EQ(PictureRow(p, 22),
            " HOLD                                                    Damaged, duplicates");
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), kIni);  // leaving writes nothing
  EXPECT_FALSE(dir_.Exists("TIDYLIST.BAK"));
}

TEST_F(ConfigScreenTest, SavingChangesOnlyTheEditedLinesAndKeepsABackup) {
  dir_.Write("TIDYLIST.INI", kIni);
  // D becomes C:\BBS\UP, I is added; GONE, wider than its field, is passed
  // without a change; Ctrl-Enter saves.
  terminal_.Key(kKeyCtrlEnd)
      .Type("C:\\BBS\\UP")
      .Key(kKeyEnter)
      .Type("C:\\BBS\\*.DIR")
      .Key(kKeyEnter);
  for (int i = 0; i < 8; ++i) terminal_.Key(kKeyEnter);
  terminal_.Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"),
            "; board settings\r\n"
            "d=C:\\BBS\\UP\r\n"
            "Remark: no key here\r\n"
            "E=C:\\NEW.DIR\r\n"
            "GONE="
            "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEEEEEEFFFFF\r\n"
            "D=C:\\SECOND\r\n"
            "I=C:\\BBS\\*.DIR\r\n");
  EXPECT_EQ(dir_.Read("TIDYLIST.BAK"), kIni);
  EXPECT_EQ(config_.COMMAND("D"), "C:\\BBS\\UP");
  EXPECT_EQ(config_.COMMAND("I"), "C:\\BBS\\*.DIR");
}

TEST_F(ConfigScreenTest, EscWithChangesWarnsOnceThenLeavesWithoutSaving) {
  dir_.Write("TIDYLIST.INI", kIni);
  terminal_.Key(kKeyCtrlEnd)
      .Type("X")
      .Key(kKeyEsc)   // back past the first: warning
      .Key(kKeyEsc);  // leaves
  CONFIG(services_);
  EXPECT_EQ(PictureRow(Picture(-1), 23),
            " Changes not saved: Esc again leaves without them, F10 (Ctrl-Enter) saves");
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), kIni);
}

TEST_F(ConfigScreenTest, MissingFileIsCreatedOnSave) {
  terminal_.Key(kKeyEnter).Key(kKeyEnter).Type("C:\\OUT.DIR").Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), "E=C:\\OUT.DIR\r\n");
  EXPECT_FALSE(dir_.Exists("TIDYLIST.BAK"));
}

TEST_F(ConfigScreenTest, F2PicksTheUploadDirectoryWithTheUtility) {
  dir_.Write("TIDYLIST.INI", kIni);
  dir_.Write("BBS/UPLOAD/NEW.ZIP", "x");
  std::string caption;
  services_.select_file = [&](std::string_view c, bool) {
    caption = std::string(c);
    return std::string("C:\\BBS\\UPLOAD\\NEW.ZIP");
  };
  terminal_.Key(FunctionKey(2)).Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_EQ(caption, "Choose Upload directory (F10: the one shown)");
  EXPECT_EQ(config_.COMMAND("D"), "C:\\BBS\\UPLOAD");
  EXPECT_EQ(dos_.CurrentPath(), "C:\\");
}

// F2 on D opens the utility where the value points (or the nearest
// directory on its way that is there), and the directory shown may be
// chosen itself, empty or not.
TEST_F(ConfigScreenTest, F2OnDOpensWhereTheValuePointsAndTakesADirectory) {
  dir_.MakeDir("BBS/EMPTY");
  struct Case {
    const char* d;       // the value of D when F2 is pressed
    const char* opened;  // where the utility opened
    std::string chosen;  // what it returned
    const char* saved;   // D afterwards
  } cases[] = {
      {"C:\\BBS\\EMPTY", "C:\\BBS\\EMPTY", "C:\\BBS\\EMPTY\\", "C:\\BBS\\EMPTY"},
      {"C:\\BBS\\EMPTY\\", "C:\\BBS\\EMPTY", "C:\\BBS\\", "C:\\BBS"},
      {"C:\\BBS\\GONE\\UP", "C:\\BBS", "C:\\", "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    dir_.Write("TIDYLIST.INI", std::string("D=") + c.d + "\r\nE=C:\\NEW.DIR\r\n");
    std::string opened;
    bool directory = false;
    services_.select_file = [&](std::string_view, bool dir) {
      opened = dos_.CurrentPath();
      directory = dir;
      return c.chosen;
    };
    terminal_.Key(FunctionKey(2)).Key(kKeyCtrlEnter);
    CONFIG(services_);
    EXPECT_EQ(opened, c.opened);
    EXPECT_TRUE(directory);
    EXPECT_EQ(config_.COMMAND("D"), c.saved);
  }
}

// A DOS path of exactly `length` characters, ending in NEWFILES.TXT.
std::string PathOfLength(std::size_t length) {
  std::string path = "C:\\BOARD";
  const std::string name = "\\NEWFILES.TXT";
  int n = 0;
  while (path.size() + 9 + name.size() <= length) path += "\\AREA000" + std::to_string(++n % 10);
  path += "\\" + std::string(length - path.size() - name.size() - 1, 'X') + name;
  return path;
}

// D may hold 60 characters and I and E 64: values that long are edited in a
// field that scrolls and saved whole.
TEST_F(ConfigScreenTest, LongestValuesAreSavedWhole) {
  dir_.Write("TIDYLIST.INI", kIni);
  const std::string d = PathOfLength(60).substr(0, 60 - 4) + "\\UP1";
  const std::string e = PathOfLength(64);
  ASSERT_EQ(d.size(), 60u);
  ASSERT_EQ(e.size(), 64u);
  terminal_.Key(kKeyCtrlEnd).Type(d).Key(kKeyEnter);  // D
  terminal_.Key(kKeyEnter);                           // I
  terminal_.Key(kKeyCtrlEnd).Type(e).Key(kKeyEnter);  // E
  terminal_.Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_EQ(config_.COMMAND("D"), d);
  EXPECT_EQ(config_.COMMAND("E"), e);
  EXPECT_NE(dir_.Read("TIDYLIST.INI").find("E=" + e + "\r\n"), std::string::npos);
  // While E was typed the field showed the end of the value, the cursor in
  // view; once left it shows the beginning and "+" after it.
  const int before_enter_on_e = (1 + 60 + 1) + 1 + (1 + 64);
  const CellGrid& typing = Picture(before_enter_on_e);
  EXPECT_EQ(PictureRow(typing, 5, 10, 46), e.substr(64 - 45, 45));
  EXPECT_EQ(PictureRow(Picture(-1), 5, 10, 47), e.substr(0, 46) + "+");
  EXPECT_EQ(PictureRow(Picture(-1), 3, 10, 47), d.substr(0, 46) + "+");
}

TEST_F(ConfigScreenTest, F2PathLongerThanTheFieldIsSavedWhole) {
  dir_.Write("TIDYLIST.INI", kIni);
  const std::string e = PathOfLength(64);
  services_.select_file = [&](std::string_view, bool) { return std::string(e); };
  terminal_.Keys({kKeyEnter, kKeyEnter, FunctionKey(2), kKeyCtrlEnter});
  CONFIG(services_);
  EXPECT_EQ(config_.COMMAND("E"), e);
}

// A value longer than a run takes for its key is refused with a message,
// whether typed (on leaving the field, and on saving) or picked with F2;
// nothing is saved cut.
TEST_F(ConfigScreenTest, ValueLongerThanItsKeyTakesIsRefused) {
  dir_.Write("TIDYLIST.INI", kIni);
  const std::string e = PathOfLength(65);
  terminal_.Keys({kKeyEnter, kKeyEnter, kKeyCtrlEnd}).Type(e).Key(kKeyEnter);
  terminal_.Key(kKeyCtrlEnter);                         // still in E: saving is refused too
  terminal_.Keys({kKeyEnd, kKeyBackspace, kKeyEnter});  // 64 characters are taken
  terminal_.Key(kKeyCtrlEsc);                           // and left unsaved
  CONFIG(services_);
  const std::string refused = " E takes at most 64 characters; this value has 65: shorten it";
  const auto& pictures = terminal_.pictures();
  const std::size_t after_enter = 3 + 65 + 1;  // the picture before Ctrl-Enter
  EXPECT_EQ(PictureRow(pictures.at(after_enter), 23), refused);
  EXPECT_EQ(PictureRow(pictures.at(after_enter + 1), 23), refused);
  // The cursor stayed in E, after its last character.
  EXPECT_EQ(terminal_.cursors().at(after_enter + 1).row, 5);
  EXPECT_EQ(PictureRow(Picture(-1), 23), "");
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), kIni);
  EXPECT_GE(terminal_.beeps(), 2);

  // Picked with F2: the field keeps its value.
  services_.select_file = [&](std::string_view, bool) { return std::string(e); };
  const std::size_t before = terminal_.pictures().size();
  terminal_.Keys({kKeyEnter, kKeyEnter, FunctionKey(2), kKeyCtrlEnter});
  CONFIG(services_);
  EXPECT_EQ(PictureRow(terminal_.pictures().at(before + 3), 23),
            " The path picked has 65 characters; E takes at most 64");
  EXPECT_EQ(PictureRow(terminal_.pictures().at(before + 3), 5, 1, 56), " E       C:\\NEW.DIR");
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), kIni);  // nothing changed, nothing written
}

// A value in the file longer than a run reads is shown whole with a note;
// saving another key leaves its line as it was.
TEST_F(ConfigScreenTest, OverlongValueInTheFileIsNotedAndNotCut) {
  const std::string long_d = PathOfLength(70);
  dir_.Write("TIDYLIST.INI", "D=" + long_d + "\r\nE=C:\\NEW.DIR\r\n");
  terminal_.Keys({kKeyEnter, kKeyEnter, kKeyEnter}).Type("Y").Key(kKeyCtrlEnter);  // S
  CONFIG(services_);
  EXPECT_EQ(PictureRow(Picture(0), 23), " D holds 70 characters; a run reads only the first 60");
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), "D=" + long_d + "\r\nE=C:\\NEW.DIR\r\nS=Y\r\n");
}

// The screen names the lines that switch a setting off without a word, as a
// run's log does: one whole, several by their count, all of them on F3.
TEST_F(ConfigScreenTest, WarnsOfTheLinesARunReadsOtherwise) {
  dir_.Write("TIDYLIST.INI", "E=C:\\NEW.DIR\r\nS = YES\r\n");
  terminal_.Key(kKeyCtrlEsc);
  CONFIG(services_);
  EXPECT_EQ(PictureRow(Picture(0), 24),
            " TIDYLIST.INI line 2: the value of S starts with a blank, so it reads as off");

  dir_.Write("TIDYLIST.INI", "E=C:\\NEW.DIR\r\nS = YES\r\nSKIPEX=Y\r\n");
  terminal_.Keys({FunctionKey(3), kKeyEnter, kKeyCtrlEsc});
  CONFIG(services_);
  EXPECT_EQ(PictureRow(Picture(-3), 24),
            " 2 lines of the file read otherwise than they may mean: F3 lists them");
  const std::string list = PictureRows(Picture(-2), 5, 6);
  EXPECT_EQ(
      list,
      "\xBA TIDYLIST.INI line 2: the value of S starts with a blank, so it reads as off  \xBA\n"
      "\xBA TIDYLIST.INI line 3: SKIPEX is no setting; the line is ignored               \xBA")
      << PictureRows(Picture(-2), 1, 25);
  EXPECT_EQ(PictureRow(Picture(-1), 4, 1, 56), " I");  // the list is gone again
}

// The field shows what a run reads: letters in capitals, as typed.
TEST_F(ConfigScreenTest, TypedLettersShowAndAreSavedInCapitals) {
  dir_.Write("TIDYLIST.INI", kIni);
  terminal_.Keys({kKeyEnter, kKeyEnter, kKeyCtrlEnd}).Type("c:\\new.dir").Key(kKeyEnter);
  terminal_.Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_EQ(PictureRow(Picture(-1), 5, 1, 56), " E       C:\\NEW.DIR");
  EXPECT_NE(dir_.Read("TIDYLIST.INI").find("E=C:\\NEW.DIR\r\n"), std::string::npos);
}

TEST_F(ConfigScreenTest, HintsNameTheKeysAsTheyAct) {
  terminal_.Key(kKeyCtrlEsc);
  CONFIG(services_);
  EXPECT_EQ(PictureRow(Picture(0), 25),
            " F1 help  F2 pick a path  F10/Ctrl-Enter save  Esc back  F12/Ctrl-Esc quit");
}

TEST_F(ConfigScreenTest, F1HelpNamesF2AndTheLengths) {
  screen_.SetHelpFiles({std::string(TIDYLIST_SOURCE_DIR) + "/data/TIDYLIST.HLP"});
  terminal_.Keys({kKeyF1, kKeyEnd, kKeyEsc, kKeyCtrlEsc});
  CONFIG(services_);
  const std::string help = PictureRows(Picture(1), 1, 25);
  EXPECT_NE(help.find("F2                   on D, I, E or HOLD"), std::string::npos) << help;
  const std::string end = PictureRows(Picture(2), 1, 25);
  EXPECT_NE(end.find("64 of I and E"), std::string::npos) << end;
}

// HOLD, the last setting, is a directory that F2 picks like D.
TEST_F(ConfigScreenTest, HoldIsPickedAsADirectoryAndSaved) {
  dir_.Write("TIDYLIST.INI", kIni);
  services_.select_file = [](std::string_view, bool) { return std::string("C:\\HOLD\\ANY.ZIP"); };
  terminal_.Key(kKeyCtrlEnd);
  for (int i = 0; i < 19; ++i) terminal_.Key(kKeyEnter);
  terminal_.Key(FunctionKey(2)).Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_NE(dir_.Read("TIDYLIST.INI").find("HOLD=C:\\HOLD\r\n"), std::string::npos)
      << dir_.Read("TIDYLIST.INI");
}

}  // namespace
}  // namespace tidylist::testing
