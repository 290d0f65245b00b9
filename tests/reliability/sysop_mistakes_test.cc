// The built program run headless on the mistakes a new sysop makes in the
// first week: each one meets a message that says what is wrong and where,
// in the log a cron job keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/board_run.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

// A board whose uploads are described from the check listing C:\LISTS\DIR1
// (no archive is opened): GAME1.TXT and GAME2.TXT are games, NOTE.TXT is not.
class SysopMistakesTest : public testing::BoardRunTest {
 protected:
  SysopMistakesTest() {
    t_.Write("BOARD/LISTS/DIR1",
             "GAME1.TXT          5  01-01-94  A game of hello\r\n"
             "GAME2.TXT          5  01-01-94  Another game\r\n"
             "NOTE.TXT           5  01-01-94  A note\r\n");
    for (const char* name : {"GAME1.TXT", "GAME2.TXT", "NOTE.TXT"}) {
      t_.Write(std::string("BOARD/UPLOAD/") + name, "hello");
    }
  }
  static constexpr const char* kIni =
      "D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\n";

  // The log's lines between the options line and the first upload's line.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> lines = testing::Lines(out_);
    const auto options = std::find_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Options:"); });
    if (options == lines.end()) return {};
    const auto first = std::find_if(
        options + 1, lines.end(), [](const std::string& l) { return l.starts_with("GAME1.TXT "); });
    return {options + 1, first};
  }
};

// Settings that switch off without a word are named once, under the
// options line, and the rules that read them stay as they are.
TEST_F(SysopMistakesTest, TheLogNamesTheLinesThatSwitchSettingsOff) {
  Ini(std::string(kIni) + "S = YES\r\nSKIPEX=Y\r\nFILTER= OFF\r\n");
  DryThenReal(0);
  EXPECT_EQ(Warnings(),
            (std::vector<std::string>{
                "TIDYLIST.INI line 5: the value of S starts with a blank, so it reads as off",
                "TIDYLIST.INI line 6: SKIPEX is no setting; the line is ignored",
                "TIDYLIST.INI line 7: the value of FILTER starts with a blank, so it reads as on",
            }))
      << out_;
  // Smart is off, as the rules say: every upload is in the export listing.
  EXPECT_NE(out_.find("GAME1.TXT    listed"), std::string::npos) << out_;
}

// Smart on with an empty key-word table lists every upload in the export
// listing, where it stays: said once.
TEST_F(SysopMistakesTest, SmartWithAnEmptyTableIsSaidOnce) {
  Ini(std::string(kIni) + "S=Y\r\n");
  DryThenReal(0);
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Smart is on but the key-word table holds no "
                                                 "records: nothing will be moved"})
      << out_;
}

// A record whose DEST_DIRECTO is not there fails every upload it matches:
// each failure is shown as ever, and the summary counts them and names the
// directory once.
TEST_F(SysopMistakesTest, AMissingDestinationIsCountedAndNamedOnce) {
  Ini(std::string(kIni) + "S=Y\r\n");
  t_.Write("BOARD/KEYS.TXT", "10|GAME||C:\\LISTS\\GAMES.DIR|C:\\GAMES\r\n");
  ASSERT_EQ(Run({}, {"--load-keywords", "KEYS.TXT"}), 0) << err_;
  EXPECT_EQ(err_,
            "tidylist: KEYS.TXT line 1: warning: DEST_DIRECTO C:\\GAMES does not exist yet\n");
  EXPECT_EQ(Run(), 1) << err_;
  const std::vector<std::string> errors = testing::Lines(err_);
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& l) { return l.starts_with("Error Copying "); }),
            2)
      << err_;
  EXPECT_EQ(testing::Lines(out_).back(),
            "tidylist: 3 listed, 0 moved, 0 without description, 2 could not be moved (no "
            "directory C:\\GAMES)")
      << out_;
  EXPECT_TRUE(t_.Exists("BOARD/UPLOAD/GAME1.TXT"));
}

// A stop message that names no file, or a path the sysop gave in the wrong
// form, is followed in the log by where on the host it looked and why.
TEST_F(SysopMistakesTest, StopMessagesSayWhereAndWhy) {
  t_.MakeDir("BOARD/LISTS/SUB");
  t_.Write("BOARD/LISTS/RO.DIR", "OLD.ZIP  1  01-01-94  old\r\n");
  ASSERT_EQ(chmod(t_.Path("BOARD/LISTS/RO.DIR").c_str(), 0444), 0);
  const std::string board = t_.Path("BOARD");
  const std::string drive = "drive C: is " + board;
  struct Case {
    std::string d, e;
    std::string message, detail;
  } cases[] = {
      {"C:\\UPLOAD", "C:\\LISTS\\SUB", "ACCESS DENIED OPENING EXPORT FILE",
       "the export listing C:\\LISTS\\SUB is " + board + "/LISTS/SUB: is a directory"},
      {"C:\\UPLOAD", "C:\\LISTS\\RO.DIR", "FILE ALREADY OPEN OPENING EXPORT FILE",
       "the export listing C:\\LISTS\\RO.DIR is " + board +
           "/LISTS/RO.DIR: it is marked read-only"},
      {"C:\\UPLOAD", "C:\\NOWHERE\\NEW.DIR", "PATH NOT FOUND OPENING EXPORT FILE",
       "the export listing C:\\NOWHERE\\NEW.DIR: there is no C:\\NOWHERE (" + drive + ")"},
      // A host path where a DOS path belongs reads as a path on drive C:.
      {"/SRV/BBS/UPLOAD", "C:\\LISTS\\NEW.DIR", "PATH NOT FOUND /SRV/BBS/UPLOAD\\",
       "C:\\SRV\\BBS\\UPLOAD: there is no C:\\SRV; settings take DOS paths (" + drive + ")"},
      {"Q:\\UPLOAD", "C:\\LISTS\\NEW.DIR", "INVALID DRIVE Q:",
       "Q:\\UPLOAD: no drive Q: is mapped; settings take DOS paths (" + drive + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Ini("D=" + c.d + "\r\nI=C:\\LISTS\\DIR*\r\nE=" + c.e + "\r\nNODIZ=YES\r\n");
    EXPECT_EQ(Run(), 1) << err_;
    EXPECT_EQ(err_, c.message + "\ntidylist: " + c.detail + "\n");
  }
  EXPECT_TRUE(t_.Exists("BOARD/UPLOAD/GAME1.TXT"));
}

// A file the DOS view cannot show is named in the log every run, so that the
// sysop can rename it; the host's hidden files and directories are not.
TEST_F(SysopMistakesTest, NamesThatAreNoDosNamesAreWarnedOf) {
  Ini(kIni);
  for (const char* name : {"long file name.zip", "Setup-2.0.tar.gz", ".listing"}) {
    t_.Write(std::string("BOARD/UPLOAD/") + name, "x");
  }
  t_.MakeDir("BOARD/UPLOAD/Long Directory");
  DryThenReal(0);
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "Setup-2.0.tar.gz: not a DOS 8.3 name: ignored",
                            "long file name.zip: not a DOS 8.3 name: ignored",
                        }))
      << out_;
  EXPECT_TRUE(t_.Exists("BOARD/UPLOAD/long file name.zip"));
  // Alone in the upload directory they still are named, on a quiet night.
  for (const char* name : {"GAME1.TXT", "GAME2.TXT", "NOTE.TXT"}) {
    std::filesystem::remove(t_.Path(std::string("BOARD/UPLOAD/") + name));
  }
  EXPECT_EQ(Run(), 0) << err_;
  EXPECT_NE(out_.find("long file name.zip: not a DOS 8.3 name: ignored"), std::string::npos)
      << out_;
  EXPECT_EQ(err_, "NO FILES FOUND IN C:\\UPLOAD\n");
}

}  // namespace
}  // namespace tidylist
