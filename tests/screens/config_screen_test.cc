// The configuration screen: the values a run reads, editing and saving.
#include <gtest/gtest.h>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "screen/key_codes.h"
#include "screens/interactive.h"
#include "tests/screens/keyword_screens_fixture.h"
#include "tests/support/exec/recording_shell.h"

namespace tidylist::testing {
namespace {

// Sets up what CONFIG needs over a temporary directory mapped to drive C, so a file written
// through dir_ is the one the screen reads as C:\TIDYLIST.INI. services_ is declared last because
// it is built from the members above it, and members are built in declared order.
class ConfigScreenTest : public KeywordScreensTest {
 protected:
  ConfigScreenTest()
      : dos_(errors_, {{'C', dir_.path()}}, dir_.path()),
        config_(dos_, "C:\\TIDYLIST.INI"),
        services_{errors_, dos_,   config_, screen_, stop_,
                  table_,  shell_, clock_,  {},      "C:\\TIDYLIST.INI",
                  "C:\\",  {}} {}

  DosFs dos_;
  Config config_;
  RecordingShell shell_;
  MenuServices services_;
};

// The sample mixes a lower-case key and value, a line without an equals sign, a value wider than
// its field and a second D line. The first D is the one shown and edited.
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
  // CONFIG runs until a key leaves it, so the whole key script is queued beforehand.
  terminal_.Key(kKeyEsc);
  CONFIG(services_);
  const CellGrid& p = Picture(0);
  EXPECT_EQ(PictureRow(p, 1), "                         Configuration File Maintenance");
  EXPECT_EQ(PictureRow(p, 4),
            " D       C:\\UP                                           Upload directory");
  EXPECT_EQ(PictureRow(p, 5, 1, 56), " I");
  EXPECT_EQ(PictureRow(p, 6, 1, 56), " E       C:\\NEW.DIR");
  EXPECT_EQ(PictureRow(p, 14, 1, 57), " GONE    AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEE+");
  EXPECT_EQ(PictureRow(p, 19),
            " ISO                                                     9: ISO 9660 names");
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
  // An edited line keeps its place and the spelling of its key (d=), the second D stays, and I,
  // which had no line, is added at the end.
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
            " Changes not saved: Esc again leaves without them, Ctrl-Enter saves");
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), kIni);
}

TEST_F(ConfigScreenTest, MissingFileIsCreatedOnSave) {
  // Two Enters pass D and I, so the path goes into E. Fields left empty get no line, and without
  // an old file there is nothing to back up.
  terminal_.Key(kKeyEnter).Key(kKeyEnter).Type("C:\\OUT.DIR").Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_EQ(dir_.Read("TIDYLIST.INI"), "E=C:\\OUT.DIR\r\n");
  EXPECT_FALSE(dir_.Exists("TIDYLIST.BAK"));
}

TEST_F(ConfigScreenTest, F2PicksTheUploadDirectoryWithTheUtility) {
  dir_.Write("TIDYLIST.INI", kIni);
  dir_.Write("BBS/UPLOAD/NEW.ZIP", "x");
  std::string caption;
  services_.select_file = [&](std::string_view c) {
    caption = std::string(c);
    // The callback returns a file, but the screen stores just its directory: C:\BBS\UPLOAD\NEW.ZIP
    // becomes C:\BBS\UPLOAD.
    return std::string("C:\\BBS\\UPLOAD\\NEW.ZIP");
  };
  terminal_.Key(FunctionKey(2)).Key(kKeyCtrlEnter);
  CONFIG(services_);
  EXPECT_EQ(caption, "Choose Upload directory");
  EXPECT_EQ(config_.COMMAND("D"), "C:\\BBS\\UPLOAD");
  EXPECT_EQ(dos_.CurrentPath(), "C:\\");
}

}  // namespace
}  // namespace tidylist::testing
