/*
 * Covers the directory table from reading to use: ReadDirectory collects the entries through
 * DosFs, SortDirTable fixes their order, FormatListRow with FormatCount and FormatSize makes the
 * visible rows, and FilePath and DirectoryPath turn a chosen entry back into a path. The reading
 * tests use real files in a temporary directory; the others build entries by hand.
 * ParseCopyCommand, which splits a typed COPY line, is checked on text alone. Throughout, a
 * directory's name carries its leading backslash and its extension field is empty, even when the
 * name contains a point.
 */
#include "dirutil/dir_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "tests/dirutil/dirutil_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::MakeFile;
using testing::TempDir;

// The DOS date word holds the years since 1980 above bit 9, the month from bit 5 and the day in
// the low five bits. 6 January 1994 gives 14 * 512 + 1 * 32 + 6 = 7206. Years before 1980 do not
// fit.
std::uint16_t PackDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
// The hour starts at bit 11 and the minute at bit 5; the low five bits, for the seconds, stay
// zero. 9:05 gives 9 * 2048 + 5 * 32 = 18592.
std::uint16_t PackTime(int hour, int minute) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5));
}

// Names of a table, with the directory type or the extension, in order.
std::vector<std::string> Names(const DirReading& reading) {
  std::vector<std::string> names;
  for (const DirTableEntry& e : reading.entries) {
    std::string n = e.name;
    // A file gets its point even when the extension is empty, so README appears as "README." and
    // cannot be mistaken for a directory entry.
    if (e.kind == EntryKind::kFile) n += "." + std::string(e.ext.trimmed());
    names.push_back(n);
  }
  return names;
}

class ReadDirectoryTest : public ::testing::Test {
 protected:
  // Names are created out of order so that the expected lists prove a sort. The two root files add
  // up to 2010 bytes and the five in BBS to 300 + 40 + 5 + 6 + 7 = 358. OLD.DIR is there for a
  // directory whose name has a point.
  ReadDirectoryTest() {
    MakeFile(board_, "B.TXT", 10, 1994, 1, 6, 9, 5);
    MakeFile(board_, "A.ZIP", 2000, 1994, 1, 6, 9, 5);
    MakeFile(board_, "BBS/ZED.ZIP", 300, 2026, 3, 5, 13, 7);
    MakeFile(board_, "BBS/ALPHA.ZIP", 40, 2026, 3, 5, 13, 7);
    MakeFile(board_, "BBS/README", 5, 2026, 3, 5, 13, 7);
    MakeFile(board_, "BBS/NOTES.TXT", 6, 2026, 3, 5, 13, 7);
    MakeFile(board_, "BBS/AAA.TXT", 7, 2026, 3, 5, 13, 7);
    board_.MakeDir("BBS/UPLOAD");
    board_.MakeDir("BBS/FILES");
    board_.MakeDir("BBS/OLD.DIR");
  }
  TempDir board_;
  ErrorState errors_;
};

TEST_F(ReadDirectoryTest, AtARootThereIsNoParentEntry) {
  DosFs dos(errors_, DriveMap{{'C', board_.path()}}, board_.path());
  const DirReading reading = ReadDirectory(dos);
  EXPECT_EQ(reading.pattern, "C:\\*.*");
  EXPECT_TRUE(reading.root);
  // B.TXT comes before A.ZIP because the extension is compared before the name.
  EXPECT_EQ(Names(reading), (std::vector<std::string>{"\\BBS", "B.TXT", "A.ZIP"}));
  EXPECT_EQ(reading.directories, 1);
  EXPECT_EQ(reading.files(), 2);
  // The total includes the size recorded for the \BBS entry, which can depend on the host, so it
  // is taken from the entry and not written as a number.
  EXPECT_EQ(reading.total_bytes, 2010u + reading.entries[0].size);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
}

TEST_F(ReadDirectoryTest, BelowARootTheParentComesFirstThenDirectoriesThenFiles) {
  DosFs dos(errors_, DriveMap{{'C', board_.path()}}, board_.Path("BBS"));
  const DirReading reading = ReadDirectory(dos);
  EXPECT_EQ(reading.pattern, "C:\\BBS\\*.*");
  EXPECT_FALSE(reading.root);
  // Files by extension, then by name; the one without extension first.
  EXPECT_EQ(Names(reading),
            (std::vector<std::string>{"\\..", "\\FILES", "\\OLD.DIR", "\\UPLOAD", "README.",
                                      "AAA.TXT", "NOTES.TXT", "ALPHA.ZIP", "ZED.ZIP"}));
  EXPECT_EQ(reading.entries[0].kind, EntryKind::kParent);
  EXPECT_EQ(reading.entries[1].kind, EntryKind::kSubdir);
  EXPECT_EQ(reading.entries[4].kind, EntryKind::kFile);
  EXPECT_EQ(reading.directories, 4);  // ".." counts, "." does not appear
  EXPECT_EQ(reading.files(), 5);
  // Directories are left out of this sum, which keeps it independent of the host.
  std::uint64_t file_bytes = 0;
  for (const auto& e : reading.entries) {
    if (e.kind == EntryKind::kFile) file_bytes += e.size;
  }
  EXPECT_EQ(file_bytes, 358u);
}

TEST_F(ReadDirectoryTest, AMissingDirectoryLeavesTheSearchError) {
  DosFs dos(errors_, DriveMap{{'C', board_.path()}}, board_.Path("BBS/UPLOAD"));
  // The directory has to exist while DosFs is set up in it; removing it afterwards makes the
  // search itself fail. The result is an empty table plus an error code, which is how a caller
  // tells failure from an empty directory.
  std::filesystem::remove(board_.Path("BBS/UPLOAD"));
  const DirReading reading = ReadDirectory(dos);
  EXPECT_TRUE(reading.entries.empty());
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
}

TEST(SortDirTableTest, TypeThenExtensionThenName) {
  // The kind is left at its default, which the expected order treats as a file.
  auto file = [](const std::string& name, const std::string& ext) {
    DirTableEntry e;
    e.name = name;
    e.ext = ext;
    return e;
  };
  auto dir = [](const std::string& name, EntryKind kind) {
    DirTableEntry e;
    e.kind = kind;
    e.name = name;
    return e;
  };
  std::vector<DirTableEntry> table = {file("B", "ARJ"), dir("\\Z", EntryKind::kSubdir),
                                      file("A", "ZIP"), dir("\\..", EntryKind::kParent),
                                      file("A", "ARJ"), dir("\\A", EntryKind::kSubdir),
                                      file("C", "")};
  SortDirTable(table);
  std::vector<std::string> got;
  got.reserve(table.size());
  // The point is added to every entry, so the parent "\.." reads "\..." and the directory A reads
  // "\A." in the list below.
  for (const auto& e : table) got.push_back(e.name + "." + std::string(e.ext.trimmed()));
  EXPECT_EQ(got,
            (std::vector<std::string>{"\\...", "\\A.", "\\Z.", "C.", "A.ARJ", "B.ARJ", "A.ZIP"}));
}

// The rows share fixed columns, 52 characters in all. Attribute bits 1, 2 and 4 show as R, H and
// S, packed together in the order S, R, H; 16 and 32 add no letter. Sizes have nine places:
// 9,999,999 fits with separators, 123456789 fits without them, and 4294967295 has ten digits and
// becomes 4194304K.
TEST(FormatListRowTest, Rows) {
  struct Case {
    const char* what;
    DirTableEntry entry;
    const char* want;  // without trailing blanks
  };
  auto file = [](const char* name, const char* ext, std::uint32_t size, std::uint16_t date,
                 std::uint16_t time, std::uint8_t attr) {
    DirTableEntry e;
    e.name = name;
    e.ext = ext;
    e.size = size;
    e.date = date;
    e.time = time;
    e.attribute = attr;
    return e;
  };
  DirTableEntry parent = file("\\..", "", 0, PackDate(1995, 5, 17), PackTime(14, 30), 16);
  parent.kind = EntryKind::kParent;
  // With its backslash this name has 13 characters, so it runs on through the columns where a
  // file's extension stands.
  DirTableEntry subdir = file("\\LONGNAME.DIR", "", 0, PackDate(1995, 5, 17), PackTime(14, 30), 16);
  subdir.kind = EntryKind::kSubdir;
  const Case cases[] = {
      {"a file in 1994", file("FILE", "ZIP", 1234567, PackDate(1994, 1, 6), PackTime(9, 5), 1),
       " FILE       ZIP  1,234,567  01/06/94   9:05am  R"},
      {"a file from 2026 in the afternoon",
       file("NEW", "TXT", 512, PackDate(2026, 3, 5), PackTime(13, 7), 32),
       " NEW        TXT        512  03/05/26   1:07pm"},
      {"noon is pm", file("A", "", 0, PackDate(2000, 12, 31), PackTime(12, 0), 0),
       " A                       0  12/31/00  12:00pm"},
      {"midnight is 12am", file("A", "", 0, PackDate(2000, 12, 31), PackTime(0, 59), 0),
       " A                       0  12/31/00  12:59am"},
      {"the letters in order S, R, H",
       file("SYS", "COM", 9999999, PackDate(1980, 1, 1), PackTime(23, 0), 1 | 2 | 4),
       " SYS        COM  9,999,999  01/01/80  11:00pm  SRH"},
      {"a size too wide for separators",
       file("BIG", "ISO", 123456789, PackDate(1999, 9, 9), PackTime(10, 10), 0),
       " BIG        ISO  123456789  09/09/99  10:10am"},
      {"a size beyond nine digits in kilobytes",
       file("HUGE", "IMG", 4294967295u, PackDate(1999, 9, 9), PackTime(10, 10), 0),
       " HUGE       IMG   4194304K  09/09/99  10:10am"},
      {"the parent", parent, " \\..              <PARENT>  05/17/95   2:30pm"},
      {"a directory name with an extension", subdir,
       " \\LONGNAME.DIR    <SUBDIR>  05/17/95   2:30pm"},
  };
  for (const Case& c : cases) {
    const std::string row = FormatListRow(c.entry);
    // The full width is checked before the blanks are trimmed, because the expected texts leave
    // them out.
    EXPECT_EQ(row.size(), 52u) << c.what;
    EXPECT_EQ(std::string(TrimRight(row)), c.want) << c.what;
  }
}

TEST(FormatCountTest, SeparatorsWhileTheyFit) {
  EXPECT_EQ(FormatCount(0, 3), "  0");
  EXPECT_EQ(FormatCount(999, 3), "999");
  EXPECT_EQ(FormatCount(1000, 3), "1000");  // wider than asked rather than wrong
  EXPECT_EQ(FormatCount(123456789, 11), "123,456,789");
  // With separators this would take 13 places, so the ten digits stand alone behind one blank. The
  // value is kept whole even where, as with twelve digits in 11 places, it overruns the width.
  EXPECT_EQ(FormatCount(1234567890, 11), " 1234567890");
  EXPECT_EQ(FormatCount(1234, 11), "      1,234");
  EXPECT_EQ(FormatCount(123456789012ull, 11), "123456789012");
  EXPECT_EQ(FormatSize(9999999, 9), "9,999,999");
  EXPECT_EQ(FormatSize(999999999, 9), "999999999");
  // Ten digits do not fit in nine places, so the size is divided by 1024: 976562.5 becomes 976,563
  // and the K fills the eighth place.
  EXPECT_EQ(FormatSize(1000000000, 9), " 976,563K");
}

TEST(EntryPathTest, FilesAndDirectories) {
  auto entry = [](EntryKind kind, const char* name, const char* ext) {
    DirTableEntry e;
    e.kind = kind;
    e.name = name;
    e.ext = ext;
    return e;
  };
  EXPECT_EQ(FilePath("C:\\BBS", entry(EntryKind::kFile, "FILE", "ZIP")), "C:\\BBS\\FILE.ZIP");
  // A root path already ends in a backslash, so no second one may be added.
  EXPECT_EQ(FilePath("C:\\", entry(EntryKind::kFile, "FILE", "ZIP")), "C:\\FILE.ZIP");
  EXPECT_EQ(FilePath("C:\\BBS", entry(EntryKind::kFile, "README", "")), "C:\\BBS\\README.");
  EXPECT_EQ(DirectoryPath("C:\\BBS", entry(EntryKind::kSubdir, "\\UPLOAD", "")), "C:\\BBS\\UPLOAD");
  // Here both sides bring a backslash, the root at its end and the name at its start, and one has
  // to go.
  EXPECT_EQ(DirectoryPath("C:\\", entry(EntryKind::kSubdir, "\\UPLOAD", "")), "C:\\UPLOAD");
  // The parent is left as ".." and not resolved to C:\.
  EXPECT_EQ(DirectoryPath("C:\\BBS", entry(EntryKind::kParent, "\\..", "")), "C:\\BBS\\..");
}

// A target that names a directory or a bare drive gets the source's file name added, without the
// source's own path. "D:" becomes "D:A.TXT" with no backslash, which keeps it relative to that
// drive's current directory. Wildcards, a missing target and anything but the separate word COPY
// give no result.
TEST(ParseCopyCommandTest, WhichCommandsTheProgramCopiesItself) {
  struct Case {
    const char* command;
    bool done_here;
    const char* source;
    const char* target;
  };
  const Case cases[] = {
      {"COPY A.TXT D:\\TMP", true, "A.TXT", "D:\\TMP\\A.TXT"},
      {"COPY A.TXT D:\\TMP\\", true, "A.TXT", "D:\\TMP\\A.TXT"},
      {"COPY A.TXT B.TXT", true, "A.TXT", "B.TXT"},
      {"COPY C:\\BBS\\A.TXT D:\\", true, "C:\\BBS\\A.TXT", "D:\\A.TXT"},
      {"COPY C:A.TXT D:", true, "C:A.TXT", "D:A.TXT"},
      {"COPY   A.TXT    B.TXT", true, "A.TXT", "B.TXT"},
      {"copy a.txt b.txt", true, "a.txt", "b.txt"},
      {"COPY *.TXT D:\\", false, "", ""},
      {"COPY A.TXT", false, "", ""},
      {"COPYA.TXT B.TXT", false, "", ""},
      {"XCOPY A.TXT B.TXT", false, "", ""},
      {"DEL *.BAK", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto copy = ParseCopyCommand(c.command);
    ASSERT_EQ(copy.has_value(), c.done_here) << c.command;
    // Without a result there is nothing to compare, and reading through the empty optional would
    // be undefined.
    if (!copy) continue;
    EXPECT_EQ(copy->source, c.source) << c.command;
    EXPECT_EQ(copy->target, c.target) << c.command;
  }
}

}  // namespace
}  // namespace tidylist
