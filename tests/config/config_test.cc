/*
 * Checks how settings are read from an INI file: which line answers a key, how its value is
 * cleaned up, which lines earn a warning, and how a number is converted. The fixture puts the file
 * on a drive C: that maps to a temporary directory, so lookups take the same DOS path as in the
 * program. Tests rewrite the file between lookups on one Config, which must answer from the
 * current content each time. Lookups and warnings are separate: a warning never alters the value
 * that COMMAND returns.
 */
#include "config/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

class ConfigTest : public ::testing::Test {
 protected:
  // The file doesn't exist yet; a Config can be made before it. Each test writes its own through
  // Ini or leaves it missing.
  ConfigTest()
      : dos_(errors_, DriveMap{{'C', t_.path()}}, t_.Path("BBS")),
        config_(dos_, "C:\\BBS\\TIDYLIST.INI") {
    t_.MakeDir("BBS");
  }
  void Ini(const std::string& text) { t_.Write("BBS/TIDYLIST.INI", text); }

  TempDir t_;
  ErrorState errors_;
  DosFs dos_;
  Config config_;
};

// Some expected values are counted in columns. A line is cut at 132: "E=" takes two, so 130 of the
// 200 letters remain. A tab runs to the next multiple of eight: "DIZ=" fills four columns, so four
// blanks precede the Y. In the Ctrl-Z case the string is split after \x1A, because the B that
// follows is a hex digit and would be read as part of the escape.
TEST_F(ConfigTest, MatchingRules) {
  struct Case {
    const char* what;
    std::string file;
    std::string key;
    std::string value;
  } cases[] = {
      {"small letters on both sides", "diz=y\r\n", "diz", "Y"},
      {"leading blank never matches", " DIZ=Y\r\n", "DIZ", ""},
      {"blank before = ignored", "DIZ =Y\r\n", "DIZ", "Y"},
      {"leading blank of value kept", "DIZ= Y\r\n", "DIZ", " Y"},
      {"value may hold =", "MSG=A=B\r\n", "MSG", "A=B"},
      {"first line wins", "ISO=9\r\nISO=N\r\n", "ISO", "9"},
      {"line without = skipped", "DIZ\r\nDIZ=Y\r\n", "DIZ", "Y"},
      {"tab before = ignored", "DIZ\t=Y\r\n", "DIZ", "Y"},
      {"tab after = gives leading blanks", "DIZ=\tY\r\n", "DIZ", "    Y"},
      {"empty value", "MSG=\r\n", "MSG", ""},
      {"absent key", "DIZ=Y\r\n", "MSG", ""},
      {"trailing blanks of value dropped", "E=C:\\PCB\\DIR1   \r\n", "E", "C:\\PCB\\DIR1"},
      {"value in capitals", "SPEC=made on a pc\r\n", "SPEC", "MADE ON A PC"},
      {"requested key trimmed", "I=X\r\n", "I   ", "X"},
      {"remark with = is a key line", "Note: a=b\r\nNOTE: A=C\r\n", "note: a", "B"},
      {"LF line ends, no final end", "A=1\nB=2", "B", "2"},
      {"high bytes kept, a-z only", "GONE=\xE4x~y\r\n", "GONE", "\xE4X~Y"},
      {"value cut at column 132", "E=" + std::string(200, 'x') + "\r\n", "E",
       std::string(130, 'X')},
      {"= beyond column 132 is no =", std::string(140, 'k') + "=v\r\nK=1\r\n",
       std::string(140, 'k'), ""},
      {"Ctrl-Z ends the file",
       "A=1\r\n\x1A"
       "B=2\r\n",
       "B", ""},
      {"empty file", "", "DIZ", ""},
  };
  for (const auto& c : cases) {
    Ini(c.file);
    // A new Config for each case, so nothing read from the file of the case before can answer.
    Config fresh(dos_, "C:\\BBS\\TIDYLIST.INI");
    EXPECT_EQ(fresh.COMMAND(c.key), c.value) << c.what;
  }
}

// A lookup is a side matter for the caller, who may still have to examine the error of an earlier
// operation. The code set here must survive both a failed read and a successful one.
TEST_F(ConfigTest, MissingFileMakesEveryKeyBlankAndKeepsTheErrorCode) {
  errors_.Set(err::kEndOfFile);
  EXPECT_EQ(config_.COMMAND("E"), "");
  EXPECT_EQ(errors_.ERRORCODE(), err::kEndOfFile);
  Ini("E=DIR1\r\n");
  EXPECT_EQ(config_.COMMAND("E"), "DIR1");
  EXPECT_EQ(errors_.ERRORCODE(), err::kEndOfFile);
}

// Covers the ways a file changes under a running program: written in place, replaced by a rename,
// and deleted. Any content kept from an earlier lookup must be dropped in each case.
TEST_F(ConfigTest, SeesAnEditAtTheNextLookup) {
  Ini("LIMIT=5\r\n");
  EXPECT_EQ(config_.COMMAND("LIMIT"), "5");
  // Asked again without a change, the answer must be the same, whether the file is read anew or
  // not.
  EXPECT_EQ(config_.COMMAND("LIMIT"), "5");
  // Same size, same second: only the nanoseconds or the inode tell.
  Ini("LIMIT=7\r\n");
  EXPECT_EQ(config_.COMMAND("LIMIT"), "7");
  // Replaced by an editor that writes a new file and renames it.
  t_.Write("BBS/NEW.INI", "LIMIT=9\r\n");
  ASSERT_EQ(rename(t_.Path("BBS/NEW.INI").c_str(), t_.Path("BBS/TIDYLIST.INI").c_str()), 0);
  EXPECT_EQ(config_.COMMAND("LIMIT"), "9");
  unlink(t_.Path("BBS/TIDYLIST.INI").c_str());
  // After deletion the last value, 9, must not linger; the key is blank as if the file had never
  // been there.
  EXPECT_EQ(config_.COMMAND("LIMIT"), "");
}

// Mode 0444 permits no writing, so for an ordinary user the lookup works only if it opens the file
// for reading alone.
TEST_F(ConfigTest, ReadOnlyFileIsStillRead) {
  Ini("E=DIR1\r\n");
  chmod(t_.Path("BBS/TIDYLIST.INI").c_str(), 0444);
  EXPECT_EQ(config_.COMMAND("E"), "DIR1");
}

// The Config asks for TIDYLIST.INI, while the host file system may tell capitals from small
// letters; the DOS layer has to find the file under either spelling.
TEST_F(ConfigTest, FoundCaseInsensitivelyOnTheHost) {
  t_.Write("BBS/tidylist.ini", "E=DIR1\r\n");
  EXPECT_EQ(config_.COMMAND("E"), "DIR1");
}

// What switches a setting off or away without a word is told once, line by
// line; the rules that read the values stay as they are.
TEST_F(ConfigTest, WarningsNameTheLinesThatSaySomethingElse) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a good file", "D=C:\\UP\r\nS=Y\r\nLIMIT=10\r\nRemarks without equals\r\n", {}},
      {"a switch with a blank after =",
       "D=C:\\UP\r\n\r\nSKIPEXT= Y\r\n",
       {"TIDYLIST.INI line 3: the value of SKIPEXT starts with a blank, so it reads as off"}},
      {"a blank on either side of =",
       "S = YES\r\n",
       {"TIDYLIST.INI line 1: the value of S starts with a blank, so it reads as off"}},
      {"FILTER stays on",
       "FILTER= OFF\r\n",
       {"TIDYLIST.INI line 1: the value of FILTER starts with a blank, so it reads as on"}},
      {"a path",
       "D = C:\\UP\r\n",
       {"TIDYLIST.INI line 1: the value of D starts with a blank, so the path begins with that "
        "blank"}},
      {"a tab after = is blanks",
       "GONE=\tCALL~BBS\r\n",
       {"TIDYLIST.INI line 1: the value of GONE starts with a blank, so the text begins with "
        "that blank"}},
      {"LIMIT and MSG read past the blank", "LIMIT= 10\r\nMSG= C:\\AD.TXT\r\n", {}},
      {"an empty value", "MSG=\r\nDIZ= \r\n", {}},
      {"an unknown key",
       "D=C:\\UP\r\nskipex=Y\r\n",
       {"TIDYLIST.INI line 2: SKIPEX is no setting; the line is ignored"}},
      {"a remark holding =",
       "Note: a=b\r\n",
       {"TIDYLIST.INI line 1: NOTE: A is no setting; the line is ignored"}},
      {"an indented key",
       " DIZ=Y\r\n",
       {"TIDYLIST.INI line 1: the key DIZ is indented, so no setting reads the line"}},
      {"no key",
       "=Y\r\n",
       {"TIDYLIST.INI line 1: the line starts with \"=\", so no setting reads it"}},
      {"a later line of a key is never read", "ISO=9\r\nISO= 9\r\n", {}},
      {"several, in file order",
       "S= Y\r\nX=1\r\nR= Y\r\n",
       {"TIDYLIST.INI line 1: the value of S starts with a blank, so it reads as off",
        "TIDYLIST.INI line 2: X is no setting; the line is ignored",
        "TIDYLIST.INI line 3: the value of R starts with a blank, so it reads as off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ini(c.file);
    // The complete list is compared, so a surplus warning fails as much as a missing one. That is
    // what the cases with an empty list are for.
    EXPECT_EQ(config_.Warnings(), c.warnings);
  }
  // The values read as they always did.
  Ini("S = YES\r\n");
  // This line draws a warning in the table above, yet its value still comes back with the leading
  // blank.
  EXPECT_EQ(config_.COMMAND("S"), " YES");
  unlink(t_.Path("BBS/TIDYLIST.INI").c_str());
  // A missing file is no reason for a warning; present() is what tells it from an empty one.
  EXPECT_TRUE(config_.Warnings().empty());
  EXPECT_FALSE(config_.present());
}

// The result is the leading number modulo 256: 300 - 256 = 44, and -1 becomes 255. Leading blanks
// are passed over and reading stops at the first character that is no digit, so "12 LINES" is 12,
// while in "- 3" the blank after the sign ends it at 0. The twenty nines are 10^20 - 1; as 256
// divides 10^20, the remainder is 255.
TEST(LimitValueTest, Conversion) {
  struct Case {
    const char* value;
    int limit;
  } cases[] = {
      {"12", 12},   {"12 LINES", 12},
      {"X", 0},     {"300", 44},
      {"-1", 255},  {"", 0},
      {"   7", 7},  {"+3", 3},
      {"- 3", 0},   {"256", 0},
      {"0012", 12}, {"99999999999999999999", 255},  // modulo 256, never overflowing
  };
  for (const auto& c : cases) EXPECT_EQ(LimitValue(c.value), c.limit) << c.value;
}

}  // namespace
}  // namespace tidylist
