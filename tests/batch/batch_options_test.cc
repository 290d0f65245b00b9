/*
 * Turns INI text and batch settings into run options and checks both results of LoadRunOptions:
 * the one-line summary and the option values themselves. A Board supplies the configuration that
 * Ini writes, the batch settings with their three paths, and the record count passed as the last
 * argument decides whether Smart may show. The remaining tests are plain tables over small
 * helpers: the run date from a fixed clock, the upload path, the directory part of a search
 * pattern, and the key that skip-extension matching compares.
 */
#include "batch/batch_options.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/batch/board_fixture.h"

namespace tidylist {
namespace {

using testing::Board;
using testing::FakeClock;

struct OptionsCase {
  const char* ini;
  long records;
  const char* line;
};

TEST(OptionsLineTest, ListsEnabledOptionsInTheirFixedOrder) {
  // LIMIT=300 comes out as 44 because the value is kept in eight bits (300 - 256), and LIMIT=0
  // shows no Limit at all. README and NODIZ need the whole word: a single Y leaves them off, while
  // yes with trailing blanks counts. ISO=9660 switches ISO on but ISO=ON does not, and GONE shows
  // nothing once FILTER is off.
  const OptionsCase cases[] = {
      {"", 0, " Filter C:\\UPLOAD C:\\LISTS\\DIR* C:\\LISTS\\NEWFILES.TXT"},
      {"FILTER=off\r\nGONE=SHAREWARE\r\n", 0,
       " C:\\UPLOAD C:\\LISTS\\DIR* C:\\LISTS\\NEWFILES.TXT"},
      {"GONE=SHAREWARE~BBS\r\nLIMIT=5\r\nSKIPEXT=Yes\r\nDATE=real\r\n", 0,
       " Filter (Gone) Limit=5 SkipExt RealDate C:\\UPLOAD C:\\LISTS\\DIR* "
       "C:\\LISTS\\NEWFILES.TXT"},
      {"LIMIT=0\r\nREADME=Y\r\nNODIZ=yes  \r\nISO=9660\r\n", 0,
       " Filter NoDiz ISO9660 C:\\UPLOAD C:\\LISTS\\DIR* C:\\LISTS\\NEWFILES.TXT"},
      {"README=yes\r\nNODIZ=Y\r\nISO=ON\r\nSKIPEXT=N\r\n", 0,
       " Filter ReadMe C:\\UPLOAD C:\\LISTS\\DIR* C:\\LISTS\\NEWFILES.TXT"},
      {"LIMIT=300\r\n", 0, " Filter Limit=44 C:\\UPLOAD C:\\LISTS\\DIR* C:\\LISTS\\NEWFILES.TXT"},
  };
  for (const OptionsCase& c : cases) {
    Board board;
    board.Ini(c.ini);
    const LoadedOptions loaded = LoadRunOptions(board.config, board.settings, c.records);
    EXPECT_EQ(loaded.line, c.line) << c.ini;
  }
}

TEST(OptionsLineTest, BatchSettingsAddTheirTexts) {
  Board board;
  board.Ini("FILTER=OFF\r\n");
  // The two switches are given as Y and y on purpose, since either case must turn its text on.
  board.settings.smart_switch = 'Y';
  board.settings.spec_line = "From our board";
  board.settings.message_files = "C:\\BBS\\AD.TXT";
  board.settings.diz_switch = 'y';
  board.settings.recheck = 1;
  const std::string tail = " C:\\UPLOAD C:\\LISTS\\DIR* C:\\LISTS\\NEWFILES.TXT";
  EXPECT_EQ(LoadRunOptions(board.config, board.settings, 3).line,
            " Smart AddSpec AddMsg AddDiz Recheck" + tail);
  // Smart shows only when the key-word table holds a record.
  EXPECT_EQ(LoadRunOptions(board.config, board.settings, 0).line,
            " AddSpec AddMsg AddDiz Recheck" + tail);
}

TEST(OptionsLineTest, FlagsFollowTheirValues) {
  Board board;
  board.Ini(
      "LIMIT=7\r\nFILTER=OFFICE\r\nSKIPEXT=YES\r\nDATE=R\r\nISO=9\r\n"
      "README=YES\r\nNODIZ=NO\r\nDIZ=Y\r\n");
  const RunOptions o = LoadRunOptions(board.config, board.settings, 0).options;
  // Short values are enough for some keys: DATE=R gives the real date and ISO=9 gives ISO names.
  EXPECT_EQ(o.limit, 7);
  EXPECT_FALSE(o.filter);  // "OFFICE" begins with OFF
  EXPECT_TRUE(o.skip_ext);
  EXPECT_TRUE(o.real_date);
  EXPECT_TRUE(o.iso);
  EXPECT_TRUE(o.readme);
  EXPECT_FALSE(o.nodiz);
  EXPECT_EQ(o.upload_dir, "C:\\UPLOAD");
}

TEST(OptionsLineTest, GoneIsReadOnceWithTheFilter) {
  Board board;
  board.Ini("GONE=freeware~demo\r\n");
  // The value is kept in upper case with its ~ separator; with the filter off, GONE is given but
  // gone stays empty.
  EXPECT_EQ(LoadRunOptions(board.config, board.settings, 0).options.gone, "FREEWARE~DEMO");
  board.Ini("FILTER=OFF\r\nGONE=freeware\r\n");
  EXPECT_EQ(LoadRunOptions(board.config, board.settings, 0).options.gone, "");
}

struct DateCase {
  CalendarDate today;
  const char* run_date;
};

TEST(RunDateTest, IsTomorrowAsMonthDayYear) {
  // The dates cross a month end, a leap day (1996 has 02-29, 1995 goes straight to 03-01) and a
  // century, where the year shrinks to 00.
  const DateCase cases[] = {
      {{1994, 1, 5}, "01-06-94"},  {{1994, 1, 31}, "02-01-94"},  {{1996, 2, 28}, "02-29-96"},
      {{1995, 2, 28}, "03-01-95"}, {{1999, 12, 31}, "01-01-00"}, {{2026, 9, 30}, "10-01-26"},
  };
  for (const DateCase& c : cases) {
    FakeClock clock(c.today);
    EXPECT_EQ(RunDate(clock), c.run_date) << c.run_date;
  }
}

TEST(UploadPathTest, AppendsABackslashUnlessARoot) {
  EXPECT_EQ(UploadPath("C:\\"), "C:\\");
  EXPECT_EQ(UploadPath("C:\\BBS\\UPLOAD"), "C:\\BBS\\UPLOAD\\");
  EXPECT_EQ(UploadPath("C:\\BBS\\UP\\"), "C:\\BBS\\UP\\\\");
  EXPECT_EQ(UploadPath(""), "\\");
  EXPECT_EQ(UploadPath("UPL"), "UPL");
}

TEST(PatternDirectoryTest, KeepsUpToTheLastBackslash) {
  EXPECT_EQ(PatternDirectory("C:\\BBS\\LISTS\\DIR*"), "C:\\BBS\\LISTS\\");
  // Without a backslash the directory is empty, which leaves the search to the current directory.
  EXPECT_EQ(PatternDirectory("DIR*.*"), "");
  EXPECT_EQ(PatternDirectory("C:\\*.LST"), "C:\\");
}

struct KeyCase {
  const char* name;
  const char* key;
};

TEST(SkipExtKeyTest, CutsNamesToEightCharacterKeys) {
  // The extension is replaced by ZIP and the result cut to eight characters: ABCDEFG.LZH becomes
  // ABCDEFG.ZIP, then "ABCDEFG.". A name without a dot gets no extension, so README and README.ZIP
  // have different keys, while ABCDEFGH and ABCDEFGH.ZIP share one.
  const KeyCase cases[] = {
      {"FOO.ARJ", "FOO.ZIP"},       {"ABCDEFG.LZH", "ABCDEFG."},
      {"ABCDEFGH.ZIP", "ABCDEFGH"}, {"ABCDEFGH", "ABCDEFGH"},
      {"README", "README"},         {"README.ZIP", "README.Z"},
      {"  foo.lzh", "FOO.ZIP"},     {"A.B", "A.ZIP"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(SkipExtKey(c.name), c.key) << c.name;
}

}  // namespace
}  // namespace tidylist
