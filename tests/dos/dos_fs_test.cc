/*
 * Exercises a DOS-style file layer over temporary host directories: names and wildcards, path
 * resolving, searches, file operations, reserved files, and what is remembered while directories
 * are held. Tests put host files in place through the temporary directory, act on them through
 * DosFs by DOS path, and then check both the error code and the disk. A search is one SETDIR
 * followed by NEXTDIR calls until the code is nonzero. Outcomes land in the ErrorState given to
 * DosFs, so a code must be read before the next DOS call replaces it. Tests that need other
 * drives, or a host that fails or counts, build their own DosFs.
 */
#include "dos/dos_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/file_mover.h"
#include "dos/text_file.h"
#include "gtest/gtest.h"
#include "process/command_tail.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host/fault_host.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

// A board on drive C: with BBS\ as the start directory. Every test runs
// twice: as the menu uses the DOS layer, and as a run does, with each
// directory resolved once (DosFs::DirectoryHold).
class DosFsTest : public ::testing::TestWithParam<bool> {
 protected:
  // The order matters: making BBS/UPLOAD also makes BBS, so the start directory exists before
  // DosFs is given it, and the hold comes last because it needs a finished DosFs.
  DosFsTest() {
    t_.MakeDir("BBS/UPLOAD");
    t_.MakeDir("BBS/EMPTY");
    dos_ = std::make_unique<DosFs>(errors_, DriveMap{{'C', t_.path()}}, t_.Path("BBS"));
    if (GetParam()) hold_.emplace(*dos_);
  }
  // The hold refers to the DosFs, so it is let go first. Member order would do the same, but the
  // explicit reset keeps this true if the members are ever rearranged.
  ~DosFsTest() override { hold_.reset(); }

  // Every name a search delivers, in order, with the final code.
  std::vector<std::string> Walk(const std::string& pattern, int* final_code = nullptr) {
    std::vector<std::string> names;
    DirEntry e;
    // SETDIR already fills the entry with the first match, but that name is not collected here,
    // because the first NEXTDIR delivers it again. With A.ZIP and B.ZIP the calls give A (SETDIR),
    // A, B, then the final code. Collecting after SETDIR as well would list A twice.
    dos_->SETDIR(pattern, e);
    for (;;) {
      dos_->NEXTDIR(e);
      // Any nonzero code ends the walk, not just the normal end of a search. A SETDIR that failed
      // is repeated by the first NEXTDIR, so the result is then an empty list, and a caller that
      // must tell the two apart has to ask for the final code.
      if (errors_.ERRORCODE() != 0) break;
      names.emplace_back(e.Name());
    }
    if (final_code) *final_code = errors_.ERRORCODE();
    return names;
  }

  TempDir t_;
  // Declared before the DosFs that reports into it, so that it is destroyed after it.
  ErrorState errors_;
  std::unique_ptr<DosFs> dos_;
  std::optional<DosFs::DirectoryHold> hold_;
};

INSTANTIATE_TEST_SUITE_P(Ways, DosFsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The suffix shows in a failing test's name which of the two ways
                           // broke. A failure under DirectoriesHeld alone points at what is
                           // remembered between calls.
                           return info.param ? "DirectoriesHeld" : "Walked";
                         });

// The limits are eight characters, then at most one point and one to three more: 12345678.123 just
// fits, while nine letters or a four-letter extension do not. Lower case is refused here even
// though HostPath finds a host file readme.txt, because this function judges the upper-case DOS
// form.
TEST(DosNameTest, ValidNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"README.TXT", true},
      {"INSULTS", true},
      {"A", true},
      {"12345678.123", true},
      {"FILE_ID.DIZ", true},
      {"{A}@!#$.%&'", true},
      {"readme.txt", false},
      {"123456789", false},
      {"A.1234", false},
      {".PROFILE", false},
      {"A.B.C", false},
      {"A B", false},
      {"NAME.", false},
      {"", false},
      {"GOPHERMAP2", false},
      {"A*B", false},
      {"A+B", false},
      {"A\\B", false},
      {"A/B", false},
      {"\xB3"
       "BOX",
       true},
      {"A\tB", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDosName(c.name), c.valid) << c.name;
  // Every byte inside a name: no control code, lower-case letter,
  // separator or wildcard.
  const std::string_view forbidden = " \"*+,/:;<=>?[\\]|";
  // The counter is an int so that it can reach 256 and end the loop, and so that bytes from 128 up
  // stay positive in the comparisons below. Those high bytes are valid in a name, as the \xB3 case
  // above also shows.
  for (int b = 0; b < 256; ++b) {
    // A point would make "A..B.ZIP", which fails for having too many points and says nothing about
    // the byte itself.
    if (b == '.') continue;
    const char c = static_cast<char>(b);
    const bool valid = b >= 32 && b != 127 && !(b >= 'a' && b <= 'z') &&
                       forbidden.find(c) == std::string_view::npos;
    EXPECT_EQ(IsDosName(std::string("A") + c + "B.ZIP"), valid) << b;
  }
}

TEST(DosNameTest, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true}, {"*.*", "INSULTS", true},   {"*", "INSULTS", true},
      {"*", "README.TXT", false},  {"DIR*", "DIR602", true},   {"DIR*", "DIR1.BAK", false},
      {"*.ZIP", "A.ZIP", true},    {"*.zip", "A.ZIP", true},   {"*.ZIP", "A.ZI", false},
      {"?.ZIP", "A.ZIP", true},    {"??.ZIP", "A.ZIP", true},  {"?.ZIP", "AB.ZIP", false},
      {"A*.Z*", "ABC.ZOO", true},  {"README", "README", true}, {"README", "README.TXT", false},
      {"*.*", ".", true},          {"*.*", "..", true},        {"*.ZIP", "..", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

TEST(DosDateTimeTest, PacksLocalTime) {
  std::tm tm{};
  tm.tm_year = 94;
  tm.tm_mon = 2;
  tm.tm_mday = 17;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 31;
  // A value of -1 lets mktime work out daylight saving itself, so the local hour stays 13 in
  // whatever time zone the test runs.
  tm.tm_isdst = -1;
  std::uint16_t date, time;
  DosDateTime(mktime(&tm), &date, &time);
  // The date holds years since 1980, month and day in 7, 4 and 5 bits. tm_mon counts from 0, so 2
  // is packed as 3: 14 * 512 + 3 * 32 + 17 = 7281.
  EXPECT_EQ(date, ((1994 - 1980) << 9) | (3 << 5) | 17);
  // Five bits are left for the seconds, so they are kept in steps of two: 31 becomes 15, and the
  // odd second is lost.
  EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
  DosDateTime(0, &date, &time);  // before 1980: the earliest DOS date
  // The earliest date is year 0, month 1, day 1, which packs to 33 and not to 0, since months and
  // days count from 1.
  EXPECT_EQ(date, (1 << 5) | 1);
}

TEST_P(DosFsTest, StartsInTheDosFormOfTheWorkingDirectory) {
  EXPECT_TRUE(dos_->started_on_drive());
  EXPECT_EQ(dos_->CurrentPath(), "C:\\BBS");
  EXPECT_EQ(dos_->CurrentHostDir(), t_.Path("BBS"));
  ErrorState e2;
  DosFs root(e2, DriveMap{{'C', t_.path()}}, t_.path());
  EXPECT_EQ(root.CurrentPath(), "C:\\");
  // Here C: is mapped on a directory below the start directory, so the start lies above the
  // drive's root and has no DOS path.
  DosFs outside(e2, DriveMap{{'C', t_.Path("BBS/UPLOAD")}}, t_.Path("BBS"));
  EXPECT_FALSE(outside.started_on_drive());
}

TEST_P(DosFsTest, AbsoluteResolvesRelativeDotsAndDrives) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"upload", "C:\\BBS\\UPLOAD"},
      {".\\upload\\", "C:\\BBS\\UPLOAD"},
      {"..", "C:\\"},
      {"..\\..\\..\\X", "C:\\X"},
      {"\\", "C:\\"},
      {"C:\\BBS\\..\\DOS", "C:\\DOS"},
      {"C:", "C:\\BBS"},
      {"D:\\A", "D:\\A"},
      {"d:x", "D:\\X"},
      {"C:/bbs/upload", "C:\\BBS\\UPLOAD"},
      {"C:\\\\BBS  ", "C:\\BBS"},
      // A name ending in its only point has no extension.
      {"C:\\BBS\\DIR1.", "C:\\BBS\\DIR1"},
      {"README.", "C:\\BBS\\README"},
      {"A.B.", "C:\\BBS\\A.B."},
      // Full paths, plain and each with one thing that resolving changes.
      {"c:\\areas\\games\\foo.zip", "C:\\AREAS\\GAMES\\FOO.ZIP"},
      {"C:\\", "C:\\"},
      {"C:\\.HIDDEN\\A.B.C", "C:\\.HIDDEN\\A.B.C"},
      {"C:\\AREAS\\", "C:\\AREAS"},
      {"C:\\AREAS\\.\\X", "C:\\AREAS\\X"},
      {"C:\\AREAS\\GAMES\\..", "C:\\AREAS"},
      {"C:\\AREAS\\X.\\Y", "C:\\AREAS\\X\\Y"},
      {"C:\\AREAS/X", "C:\\AREAS\\X"},
      {"C:\\AREAS\\\\X", "C:\\AREAS\\X"},
      {"C:\\A...", "C:\\A..."},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_->Absolute(c.in), c.out) << c.in;
}

TEST_P(DosFsTest, HostPathMatchesCaseInsensitively) {
  t_.Write("BBS/UPLOAD/readme.txt", "lower");
  t_.Write("BBS/UPLOAD/Mixed.Zip", "mixed");
  t_.Write("BBS/UPLOAD/gophermap", "long");
  t_.Write("BBS/UPLOAD/has blank", "x");
  EXPECT_EQ(dos_->HostPath("UPLOAD\\README.TXT"), t_.Path("BBS/UPLOAD/readme.txt"));
  EXPECT_EQ(dos_->HostPath("upload\\MIXED.ZIP"), t_.Path("BBS/UPLOAD/Mixed.Zip"));
  EXPECT_EQ(dos_->HostPath("UPLOAD\\mixed.zip"), t_.Path("BBS/UPLOAD/Mixed.Zip"));
  // The host name gophermap has nine letters, so it has no DOS form, and neither spelling reaches
  // it. An empty result thus means either that nothing is there or that what is there cannot be
  // named in DOS.
  EXPECT_FALSE(dos_->HostPath("UPLOAD\\GOPHERMAP"));
  EXPECT_FALSE(dos_->HostPath("UPLOAD\\gophermap"));
  EXPECT_FALSE(dos_->HostPath("UPLOAD\\has blank"));
  EXPECT_FALSE(dos_->HostPath("UPLOAD\\NONE.TXT"));
  EXPECT_FALSE(dos_->HostPath("D:\\X"));
  EXPECT_EQ(dos_->HostPath("C:\\"), t_.path());
  // ".." at the root never leaves the drive.
  EXPECT_EQ(dos_->HostPath("..\\..\\..\\BBS"), t_.Path("BBS"));
}

// Two host files whose names differ only in letter case are one DOS name:
// the first in byte order is that file for the search and for every
// operation, however the name is written; the other does not exist for the
// program, and the search says which names have such a twin.
TEST_P(DosFsTest, NamesThatDifferOnlyInCaseAreOneFile) {
  // Upper-case letters sort before lower-case ones in byte order, so Foo.zip is the chosen file.
  // The contents differ in length, 5 bytes against 27, so that a size alone tells which of the two
  // was reached.
  t_.Write("BBS/UPLOAD/foo.zip", "the lower-case file, longer");
  t_.Write("BBS/UPLOAD/Foo.zip", "mixed");
  t_.Write("BBS/UPLOAD/BAR.ZIP", "bar");
  const std::string chosen = t_.Path("BBS/UPLOAD/Foo.zip");
  DirEntry e;
  dos_->SETDIR("UPLOAD\\*.ZIP", e);
  dos_->NEXTDIR(e);
  ASSERT_EQ(e.Name(), "BAR.ZIP");
  dos_->NEXTDIR(e);
  ASSERT_EQ(e.Name(), "FOO.ZIP");
  EXPECT_EQ(e.size, 5u) << "the size of the file every other operation reaches";
  dos_->NEXTDIR(e);
  EXPECT_EQ(errors_.ERRORCODE(), err::kNoMoreFiles) << "one DOS name, one entry";
  // Twins are given by their shared DOS name, once, and BAR.ZIP is absent because nothing else
  // maps to it.
  EXPECT_EQ(dos_->SearchTwins(), std::vector<std::string>{"FOO.ZIP"});
  for (const char* spelling : {"UPLOAD\\FOO.ZIP", "UPLOAD\\foo.zip", "UPLOAD\\Foo.Zip"}) {
    EXPECT_EQ(dos_->HostPath(spelling), chosen) << spelling;
    // Creating goes to the chosen host file too. If the caller's spelling were used as it stands,
    // "foo.zip" would overwrite the file that the program cannot see.
    EXPECT_EQ(dos_->HostPathForCreate(spelling), chosen) << spelling;
  }
  DosFileInfo info;
  ASSERT_TRUE(dos_->Stat("UPLOAD\\foo.zip", &info));
  EXPECT_EQ(info.size, 5u);
  (void)dos_->Copy("UPLOAD\\foo.zip", "EMPTY\\COPY.ZIP");
  EXPECT_EQ(t_.Read("BBS/EMPTY/COPY.ZIP"), "mixed");
  // Once that file is gone, the other one is the file of that name.
  (void)dos_->Delete("UPLOAD\\foo.zip");
  EXPECT_FALSE(t_.Exists("BBS/UPLOAD/Foo.zip"));
  EXPECT_TRUE(t_.Exists("BBS/UPLOAD/foo.zip"));
  ASSERT_TRUE(dos_->Stat("UPLOAD\\FOO.ZIP", &info));
  EXPECT_EQ(info.size, 27u);
  // A new search starts its own list of twins, so the FOO.ZIP reported by the earlier search must
  // be gone now that one host file is left. SETDIR alone is enough to read the size.
  dos_->SETDIR("UPLOAD\\FOO.ZIP", e);
  EXPECT_EQ(e.size, 27u);
  EXPECT_TRUE(dos_->SearchTwins().empty());
}

TEST_P(DosFsTest, MixedCaseNamesInALargeUnchangedDirectory) {
  // Thousands of uploads with mixed-case host names, looked up by their DOS
  // names: the directory is read once, not once per name.
  const int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) t_.Write("BBS/UPLOAD/Up" + std::to_string(i) + ".Zip", "");
  const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  // This has to follow the writes, because each new file moves the directory's own modification
  // time. Set far back, the time makes the directory look long unchanged during the look-ups.
  ASSERT_EQ(utimensat(AT_FDCWD, t_.Path("BBS/UPLOAD").c_str(), old_times, 0), 0);
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(dos_->HostPath("UPLOAD\\UP" + n + ".ZIP"), t_.Path("BBS/UPLOAD/Up" + n + ".Zip"));
  }
  // A file added later is seen, and a removed one is gone.
  t_.Write("BBS/UPLOAD/NewOne.Zip", "");
  // Adding and removing a file changes the directory behind the DOS layer's back, so a listing
  // remembered from the 3000 look-ups above must not answer these two.
  EXPECT_EQ(dos_->HostPath("UPLOAD\\NEWONE.ZIP"), t_.Path("BBS/UPLOAD/NewOne.Zip"));
  std::filesystem::remove(t_.Path("BBS/UPLOAD/Up7.Zip"));
  EXPECT_FALSE(dos_->HostPath("UPLOAD\\UP7.ZIP"));
}

// A file that exists keeps its host spelling, so OLD.TXT leads to old.txt instead of making a
// second file of the same DOS name. A new name keeps the caller's letter case. There is no path
// when the parent directory is missing or the name does not fit DOS, as with the twelve letters of
// LONGFILENAME.
TEST_P(DosFsTest, HostPathForCreateKeepsTheNameAsGiven) {
  t_.Write("BBS/UPLOAD/old.txt", "x");
  EXPECT_EQ(dos_->HostPathForCreate("UPLOAD\\New.Txt"), t_.Path("BBS/UPLOAD/New.Txt"));
  EXPECT_EQ(dos_->HostPathForCreate("UPLOAD\\OLD.TXT"), t_.Path("BBS/UPLOAD/old.txt"));
  EXPECT_FALSE(dos_->HostPathForCreate("NOWHERE\\NEW.TXT"));
  EXPECT_FALSE(dos_->HostPathForCreate("UPLOAD\\LONGFILENAME.TXT"));
}

TEST_P(DosFsTest, SymlinksOutsideTheDrivesAreNotFollowed) {
  TempDir outside;
  outside.Write("SECRET.TXT", "secret");
  ASSERT_EQ(symlink(outside.Path("SECRET.TXT").c_str(), t_.Path("BBS/UPLOAD/LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), t_.Path("BBS/OUT").c_str()), 0);
  ASSERT_EQ(symlink(t_.Path("BBS/EMPTY").c_str(), t_.Path("BBS/INSIDE").c_str()), 0);
  // This target does not exist, but creating a file through the link would make it outside the
  // drive, so HostPathForCreate has to look at the link itself and not just find that nothing is
  // there.
  ASSERT_EQ(symlink(outside.Path("NEW.TXT").c_str(), t_.Path("BBS/UPLOAD/DANGLE.TXT").c_str()), 0);
  EXPECT_FALSE(dos_->HostPath("UPLOAD\\LINK.TXT"));
  EXPECT_FALSE(dos_->HostPath("OUT\\SECRET.TXT"));
  EXPECT_FALSE(dos_->HostPathForCreate("OUT\\NEW.TXT"));
  EXPECT_FALSE(dos_->HostPathForCreate("UPLOAD\\DANGLE.TXT"));
  // A link is followed when its target lies under a mapped drive.
  EXPECT_TRUE(dos_->HostPath("INSIDE"));
  // The search hides the links that the other calls refuse, so the program is not shown a name it
  // cannot open.
  EXPECT_EQ(Walk("UPLOAD\\*.*"), (std::vector<std::string>{".", ".."}));
  // Code 2 is the DOS code for file not found: the link counts as absent, not as forbidden.
  EXPECT_EQ(dos_->Copy("UPLOAD\\LINK.TXT", "UPLOAD\\GOT.TXT").code, 2);
}

TEST_P(DosFsTest, DosPathOf) {
  EXPECT_EQ(dos_->DosPathOf(t_.Path("BBS/UPLOAD")), "C:\\BBS\\UPLOAD");
  EXPECT_EQ(dos_->DosPathOf(t_.path()), "C:\\");
  // The host root lies above the root of C:, so no drive covers it.
  EXPECT_FALSE(dos_->DosPathOf("/"));
  t_.MakeDir("Long Name");
  // The directory is on the drive, but its name holds a blank and has no DOS form.
  EXPECT_FALSE(dos_->DosPathOf(t_.Path("Long Name")));
}

TEST_P(DosFsTest, SearchDeliversEachMatchOnceWithDotsFirst) {
  t_.Write("BBS/UPLOAD/b.zip", "12345");
  t_.Write("BBS/UPLOAD/A.ZIP", "1");
  t_.Write("BBS/UPLOAD/TWELVECH.ZIP", "");
  t_.Write("BBS/UPLOAD/NOEXT", "");
  t_.Write("BBS/UPLOAD/.hidden", "");
  t_.Write("BBS/UPLOAD/long file name.zip", "");
  t_.MakeDir("BBS/UPLOAD/SUB");
  int code = 0;
  // After the dots, entries come in the order of their upper-case DOS names, so the host's b.zip
  // follows A.ZIP. The directory SUB is sorted in among the files. .hidden and the long name have
  // no DOS form and are left out.
  EXPECT_EQ(Walk("UPLOAD\\*.*", &code), (std::vector<std::string>{".", "..", "A.ZIP", "B.ZIP",
                                                                  "NOEXT", "SUB", "TWELVECH.ZIP"}));
  EXPECT_EQ(code, err::kNoMoreFiles);
  EXPECT_EQ(Walk("UPLOAD\\*.ZIP"), (std::vector<std::string>{"A.ZIP", "B.ZIP", "TWELVECH.ZIP"}));
  EXPECT_EQ(Walk("C:\\*.*"), (std::vector<std::string>{"BBS"}));  // no dots at a root
}

TEST_P(DosFsTest, SearchRecordFields) {
  t_.Write("BBS/UPLOAD/TWELVECH.ZIP", "12345");
  t_.MakeDir("BBS/UPLOAD/SUB");
  // Without write permission on the host, the file shows the DOS read-only attribute.
  chmod(t_.Path("BBS/UPLOAD/TWELVECH.ZIP").c_str(), 0444);
  DirEntry e;
  // Filling the record with a known byte first makes it visible which bytes the search writes and
  // which it leaves alone.
  std::memset(&e, 'x', sizeof(e));
  dos_->SETDIR("UPLOAD\\TWELVECH.ZIP", e);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  // The name field is padded with blanks to 13 characters: the twelve of TWELVECH.ZIP and one
  // blank. Name() gives the name without the padding.
  EXPECT_EQ(std::string(e.name, 13), "TWELVECH.ZIP ");
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.attribute, kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(std::string(e.spare, 9), "xxxxxxxxx");  // untouched
  struct stat st;
  stat(t_.Path("BBS/UPLOAD/TWELVECH.ZIP").c_str(), &st);
  std::uint16_t date, time;
  DosDateTime(st.st_mtime, &date, &time);
  EXPECT_EQ(e.date, date);
  EXPECT_EQ(e.time, time);
  dos_->NEXTDIR(e);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(e.Name(), "TWELVECH.ZIP");
  dos_->NEXTDIR(e);
  EXPECT_EQ(errors_.ERRORCODE(), err::kNoMoreFiles);
  dos_->SETDIR("UPLOAD\\S*", e);
  EXPECT_EQ(e.Name(), "SUB");
  EXPECT_EQ(e.attribute, kAttrDirectory);
}

// The code depends on how far the search got. A wildcard that matches nothing gives "no more
// files", a plain name that is absent gives "file not found", and a missing directory, an unmapped
// drive or an overlong name gives "path not found". EMPTY\*.* succeeds because the dots count as
// matches.
TEST_P(DosFsTest, SearchFailures) {
  struct Case {
    std::string pattern;
    int code;
  } cases[] = {
      {"EMPTY\\*.*", 0},  // . and ..
      {"UPLOAD\\*.ZIP", err::kNoMoreFiles},
      {"UPLOAD\\NONE.ZIP", err::kFileNotFound},
      {"MISSING\\*.*", err::kPathNotFound},
      {"Q:\\*.*", err::kPathNotFound},
      {"UPLOAD\\" + std::string(130, 'A'), err::kPathNotFound},
  };
  for (const auto& c : cases) {
    DirEntry e;
    dos_->SETDIR(c.pattern, e);
    EXPECT_EQ(errors_.ERRORCODE(), c.code) << c.pattern;
    dos_->NEXTDIR(e);  // the first NEXTDIR repeats SETDIR's outcome
    EXPECT_EQ(errors_.ERRORCODE(), c.code) << c.pattern;
  }
}

TEST_P(DosFsTest, FileSizeOver4GiBIsCappedNotWrapped) {
  const std::string big = t_.Path("BBS/UPLOAD/BIG.ISO");
  t_.Write("BBS/UPLOAD/BIG.ISO", "");
  // The 64-bit constant is needed, as 1 << 32 does not fit an int. Kept in 32 bits, this size
  // would wrap to 10, and a huge file would pass for a tiny one.
  ASSERT_EQ(truncate(big.c_str(), (1ll << 32) + 10), 0);  // sparse
  DosFileInfo info;
  ASSERT_TRUE(dos_->Stat("UPLOAD\\BIG.ISO", &info));
  EXPECT_EQ(info.size, 0xFFFFFFFFu);
  DirEntry e;
  dos_->SETDIR("UPLOAD\\BIG.ISO", e);
  EXPECT_EQ(e.size, 0xFFFFFFFFu);
}

// The cases form one journey, each starting where the one before it ended, so their order must
// stay. "upload" fails because the current directory is then EMPTY, which has no such entry. A
// failed change leaves the directory as it was, and ".." at the root succeeds without moving.
// Blanks and line ends after the path are ignored.
TEST_P(DosFsTest, ChangePathRules) {
  struct Case {
    const char* path;
    int code;
    const char* after;
  } cases[] = {
      {"C:\\BBS\\UPLOAD\\", 0, "C:\\BBS\\UPLOAD"},
      {"..", 0, "C:\\BBS"},
      {"C:\\", 0, "C:\\"},
      {"..", 0, "C:\\"},
      {"\\BBS\\EMPTY  \r\n", 0, "C:\\BBS\\EMPTY"},
      {"\\NOWHERE", err::kPathNotFound, "C:\\BBS\\EMPTY"},
      {"Q:\\", err::kInvalidDrive, "C:\\BBS\\EMPTY"},
      {"upload", err::kPathNotFound, "C:\\BBS\\EMPTY"},
      {"\\bbs", 0, "C:\\BBS"},
  };
  for (const auto& c : cases) {
    dos_->ChangePath(c.path);
    EXPECT_EQ(errors_.ERRORCODE(), c.code) << c.path;
    EXPECT_EQ(dos_->CurrentPath(), c.after) << c.path;
  }
}

TEST_P(DosFsTest, CurrentDirectoryPerDrive) {
  TempDir d;
  d.MakeDir("FILES");
  ErrorState e;
  // A DosFs of its own is needed for the second drive, with its own ErrorState so that the
  // fixture's codes stay apart.
  DosFs dos(e, DriveMap{{'C', t_.path()}, {'D', d.path()}}, t_.Path("BBS"));
  dos.ChangePath("D:\\FILES");
  EXPECT_EQ(e.ERRORCODE(), 0);
  EXPECT_EQ(dos.CurrentPath(), "D:\\FILES");
  EXPECT_EQ(dos.Absolute("C:X"), "C:\\BBS\\X");  // C: keeps its own directory
  dos.ChangePath("C:");
  EXPECT_EQ(dos.CurrentPath(), "C:\\BBS");
  // After the change back to C:, D: still remembers FILES, so a path with a drive letter but no
  // leading backslash resolves there.
  EXPECT_EQ(dos.Absolute("D:Y"), "D:\\FILES\\Y");
  EXPECT_EQ(dos.Drives(), (std::vector<char>{'C', 'D'}));
}

// The scratch drive is there only for the work that opens it: to anything
// else it is a letter no drive is mapped on.
TEST_P(DosFsTest, ScratchDriveExistsOnlyWhileOpen) {
  TempDir scratch;
  scratch.Write("FILE_ID.DIZ", "unpacked");
  // Mapping only gives the directory a letter. The drive stays closed until a ScratchOpen exists,
  // which is why the first round of checks below expects nothing on Z:.
  const char z = dos_->MapScratchDrive(scratch.path());
  ASSERT_EQ(z, 'Z');
  EXPECT_EQ(dos_->MapScratchDrive(scratch.path()), 'Z') << "one scratch drive";
  auto unmapped = [&](const char* when) {
    EXPECT_FALSE(dos_->HostPath("Z:\\FILE_ID.DIZ")) << when;
    EXPECT_FALSE(dos_->HostPathForCreate("Z:\\NEW.TXT")) << when;
    EXPECT_EQ(dos_->MissingCode("Z:\\X.ZIP"), err::kPathNotFound) << when;
    EXPECT_EQ(dos_->DriveRoot('Z'), "") << when;
    EXPECT_EQ(dos_->Drives(), std::vector<char>{'C'}) << when;
    EXPECT_FALSE(dos_->DosPathOf(scratch.path())) << when;
    // The source is written afresh so that the copy can fail only on account of its target.
    // Without it, the path-not-found code might come from the source side.
    t_.Write("BBS/UPLOAD/UP.ZIP", "upload");
    EXPECT_EQ(dos_->Copy("UPLOAD\\UP.ZIP", "Z:\\UP.ZIP").code, err::kPathNotFound) << when;
    dos_->ChangePath("Z:\\");
    EXPECT_EQ(errors_.ERRORCODE(), err::kInvalidDrive) << when;
    EXPECT_EQ(dos_->CurrentPath(), "C:\\BBS") << when;
  };
  unmapped("closed");
  {
    // The guard opens the drive for the length of its scope. Its destructor closes it again, and
    // the checks after the block rely on that.
    const DosFs::ScratchOpen open(*dos_);
    EXPECT_EQ(dos_->HostPath("Z:\\FILE_ID.DIZ"), scratch.Path("FILE_ID.DIZ"));
    EXPECT_EQ(dos_->Drives(), (std::vector<char>{'C', 'Z'}));
    dos_->ChangePath("Z:\\");
    EXPECT_EQ(errors_.ERRORCODE(), 0);
    EXPECT_EQ(dos_->CurrentHostDir(), scratch.path());
    // The current directory has to leave Z: before the checks inside the next block, which expect
    // a refused change to leave it at C:\BBS.
    dos_->ChangePath("C:\\BBS");
    {
      // Work that must never reach it shuts it even inside an open one.
      const DosFs::ScratchShut shut(*dos_);
      unmapped("shut inside open");
    }
    // The end of the shut guard brings back the open state that it found, and does not leave the
    // drive closed.
    EXPECT_TRUE(dos_->HostPath("Z:\\FILE_ID.DIZ"));
  }
  unmapped("closed again");
  // Once the letter is unmapped, the guard below has nothing to open, so opening cannot bring the
  // drive back.
  dos_->UnmapDrive('Z');
  const DosFs::ScratchOpen open(*dos_);
  EXPECT_FALSE(dos_->HostPath("Z:\\FILE_ID.DIZ")) << "unmapped";
}

// The program's own files, reserved for a run, are neither listed nor
// deleted, renamed, replaced or moved, by whatever drive or path they are
// named; reading them stays possible.
TEST_P(DosFsTest, ReservedFilesAreNeitherListedNorTouched) {
  t_.Write("BBS/TIDYLIST.INI", "D=\r\n");
  t_.Write("BBS/UPLOAD/X.ZIP", "upload");
  ErrorState e;
  // D: is the same host directory as C:\BBS, so each file there has two DOS paths. Files are
  // reserved through C: and then tried through D:, which shows that the reservation belongs to the
  // file and not to the path it was given by.
  DosFs dos(e, DriveMap{{'C', t_.path()}, {'D', t_.Path("BBS")}}, t_.Path("BBS"));
  dos.ReserveFile("C:\\BBS\\TIDYLIST.INI");
  // The name is reserved before any file has it, so the rename onto it and the CREATE further down
  // must be refused as well.
  dos.ReserveFile("C:\\BBS\\TIDYLIST.BAK");  // not there yet
  EXPECT_TRUE(dos.IsReserved("D:\\tidylist.ini"));
  EXPECT_FALSE(dos.IsReserved("C:\\BBS\\UPLOAD\\TIDYLIST.INI"));
  auto names = [&](const char* pattern) {
    std::vector<std::string> out;
    DirEntry entry;
    dos.SETDIR(pattern, entry);
    // The loop condition reads the code that the latest NEXTDIR left, so nothing may call dos
    // between that call and the test. A failed SETDIR yields an empty list, as in Walk.
    for (dos.NEXTDIR(entry); e.ok(); dos.NEXTDIR(entry)) out.emplace_back(entry.Name());
    return out;
  };
  EXPECT_EQ(names("C:\\BBS\\*.*"), (std::vector<std::string>{".", "..", "EMPTY", "UPLOAD"}));
  EXPECT_EQ(names("D:\\TIDYLIST.*"), std::vector<std::string>{});
  EXPECT_EQ(dos.Delete("D:\\TIDYLIST.INI").code, err::kAccessDenied);
  EXPECT_EQ(dos.Rename("C:\\BBS\\TIDYLIST.INI", "C:\\BBS\\OLD.INI").code, err::kAccessDenied);
  EXPECT_EQ(dos.Rename("UPLOAD\\X.ZIP", "TIDYLIST.BAK").code, err::kAccessDenied);
  EXPECT_EQ(dos.Copy("UPLOAD\\X.ZIP", "D:\\tidylist.ini").code, err::kAccessDenied);
  FileMove move;
  FileMover mover(dos);
  // A move is already refused while it is planned, before anything on the disk is touched, and the
  // reason is left in the ErrorState.
  EXPECT_FALSE(mover.PlanMove("UPLOAD\\X.ZIP", "D:\\TIDYLIST.INI", &move));
  EXPECT_EQ(e.ERRORCODE(), err::kAccessDenied);
  TextFile bak(dos, 80);
  bak.set_name("C:\\BBS\\TIDYLIST.BAK");
  bak.CREATE();
  EXPECT_EQ(e.ERRORCODE(), err::kAccessDenied);
  EXPECT_FALSE(t_.Exists("BBS/TIDYLIST.BAK"));
  // The contents are compared after all the refused calls, so a call that reports access denied
  // but has already changed the file is caught here.
  EXPECT_EQ(t_.Read("BBS/TIDYLIST.INI"), "D=\r\n");
  TextFile ini(dos, 80);
  ini.set_name("D:\\TIDYLIST.INI");
  ini.OPEN();
  EXPECT_EQ(e.ERRORCODE(), 0) << "a reserved file can still be read";
  ini.CLOSE();
  // Releasing makes the file an ordinary one again, and the same search that found nothing above
  // now lists it.
  dos.ReleaseReservedFiles();
  EXPECT_EQ(names("D:\\TIDYLIST.*"), std::vector<std::string>{"TIDYLIST.INI"});
}

TEST_P(DosFsTest, DriveKeysAndRootsAreNormalised) {
  ErrorState e;
  const std::string cwd = std::filesystem::current_path().string();
  // The root "BBS" is relative and is resolved against the process's working directory when the
  // DosFs is built. The directory is changed just for that moment and put back before the checks,
  // since other tests in the process share it.
  std::filesystem::current_path(t_.path());
  DosFs dos(e, DriveMap{{'c', "BBS"}, {'1', "/"}, {'D', ""}}, t_.Path("BBS/UPLOAD"));
  std::filesystem::current_path(cwd);
  // The key 'c' becomes C. The key '1' is no letter and D has an empty root, so both are dropped.
  EXPECT_EQ(dos.Drives(), (std::vector<char>{'C'}));
  EXPECT_EQ(dos.DriveRoot('C'), t_.Path("BBS"));  // absolute, for child programs too
  EXPECT_EQ(dos.CurrentPath(), "C:\\UPLOAD");
}

TEST_P(DosFsTest, RemoveDirCodes) {
  t_.Write("BBS/UPLOAD/F.TXT", "x");
  t_.MakeDir("BBS/GONE");
  // BBS is not empty either, but being the current directory decides the code. Checking for
  // contents first would give access denied, as it does for UPLOAD.
  dos_->REMOVEDIR("C:\\BBS");  // current directory of C:
  EXPECT_EQ(errors_.ERRORCODE(), err::kCantDeleteCurrentDirectory);
  dos_->REMOVEDIR("UPLOAD");
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  dos_->REMOVEDIR("MISSING");
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
  dos_->REMOVEDIR("C:\\");
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  // Lower case reaches the directory GONE, and being empty and not current, it goes.
  dos_->REMOVEDIR("gone");
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_FALSE(t_.Exists("BBS/GONE"));
}

// One blank goes before each argument, so two empty ones and X give three blanks and X. Blanks at
// the end are cut. The whole tail holds at most 127 characters: the leading blank and 126 of the
// 200 letters.
TEST_P(DosFsTest, CommandLineTail) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  } cases[] = {
      {{}, ""},
      {{"/NONE"}, " /NONE"},
      {{"/NONE", "more", "words"}, " /NONE more words"},
      {{"", "", "X"}, "   X"},
      {{"X  "}, " X"},
      {{std::string(200, 'A')}, " " + std::string(126, 'A')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandTail(c.args), c.tail);
  }
}

TEST_P(DosFsTest, DeleteRenameCopy) {
  t_.Write("BBS/UPLOAD/A.ZIP", "archive");
  t_.Write("BBS/UPLOAD/B.ZIP", "other");
  // Rename refuses a target that exists, unlike Copy, which replaces it further down. The target's
  // contents are read as well, to show that the refusal came before any change.
  EXPECT_EQ(dos_->Rename("UPLOAD\\A.ZIP", "UPLOAD\\B.ZIP").code, err::kAccessDenied);
  EXPECT_EQ(t_.Read("BBS/UPLOAD/B.ZIP"), "other");
  EXPECT_EQ(dos_->Rename("UPLOAD\\A.ZIP", "EMPTY\\C.ZIP").code, 0);
  EXPECT_EQ(t_.Read("BBS/EMPTY/C.ZIP"), "archive");
  EXPECT_FALSE(t_.Exists("BBS/UPLOAD/A.ZIP"));
  EXPECT_EQ(dos_->Rename("UPLOAD\\A.ZIP", "UPLOAD\\D.ZIP").code, err::kFileNotFound);
  EXPECT_EQ(dos_->Rename("EMPTY\\C.ZIP", "NOWHERE\\C.ZIP").code, err::kPathNotFound);

  // A copy keeps the date and replaces the target; nothing temporary stays.
  struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  // The source gets an old time first. A copy made just now with a fresh time would otherwise be
  // hard to tell from one that kept the date.
  ASSERT_EQ(utimensat(AT_FDCWD, t_.Path("BBS/EMPTY/C.ZIP").c_str(), old_times, 0), 0);
  EXPECT_EQ(dos_->Copy("EMPTY\\C.ZIP", "UPLOAD\\B.ZIP").code, 0);
  EXPECT_EQ(t_.Read("BBS/UPLOAD/B.ZIP"), "archive");
  struct stat st;
  stat(t_.Path("BBS/UPLOAD/B.ZIP").c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000000000);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(t_.Path("BBS/UPLOAD"))) {
    (void)e;
    ++entries;
  }
  // A.ZIP has been moved away, so B.ZIP alone is left, and a temporary file left by the copy would
  // make this 2.
  EXPECT_EQ(entries, 1);
  // Both names are the same file in different case. Copying it onto itself is refused, so its
  // contents cannot be lost by replacing the file while reading it.
  EXPECT_EQ(dos_->Copy("UPLOAD\\B.ZIP", "upload\\b.zip").code, err::kAccessDenied);
  EXPECT_EQ(dos_->Copy("UPLOAD\\NONE.ZIP", "UPLOAD\\X.ZIP").code, err::kFileNotFound);
  EXPECT_EQ(dos_->Copy("UPLOAD\\B.ZIP", "NOWHERE\\X.ZIP").code, err::kPathNotFound);
  EXPECT_TRUE(dos_->SameFile("UPLOAD\\B.ZIP", "C:\\BBS\\upload\\b.zip"));
  EXPECT_FALSE(dos_->SameFile("UPLOAD\\B.ZIP", "EMPTY\\C.ZIP"));

  EXPECT_EQ(dos_->Delete("UPLOAD\\B.ZIP").code, 0);
  EXPECT_EQ(dos_->Delete("UPLOAD\\B.ZIP").code, err::kFileNotFound);
  // Delete is for files: a directory gives access denied and has to go through REMOVEDIR.
  EXPECT_EQ(dos_->Delete("UPLOAD").code, err::kAccessDenied);
  EXPECT_EQ(dos_->Delete("NOWHERE\\X").code, err::kPathNotFound);
}

TEST_P(DosFsTest, CopyThatCannotBeWrittenLeavesTheOldTarget) {
  // At 64 KiB the source is far over the limit of 1000 bytes set below, so the copy fails after it
  // has begun to write and not before.
  t_.Write("BBS/UPLOAD/A.ZIP", std::string(std::size_t{64} * 1024, 'n'));
  t_.Write("BBS/EMPTY/A.ZIP", "old");
  {
    // Writes past 1000 bytes fail, as on a full disk.
    testing::FileSizeLimit limit(1000);
    (void)dos_->Copy("UPLOAD\\A.ZIP", "EMPTY\\A.ZIP");
  }
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  // The old contents survive, so the copy cannot have written straight into the target: that would
  // have cut "old" off or overwritten it.
  EXPECT_EQ(t_.Read("BBS/EMPTY/A.ZIP"), "old");
  // The names are collected, not just counted, so that a failure shows what a broken copy left
  // behind.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(t_.Path("BBS/EMPTY"))) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, (std::vector<std::string>{"A.ZIP"}));
}

TEST_P(DosFsTest, MakeDirectoryAndStat) {
  dos_->MakeDirectory("UPLOAD\\New");
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_TRUE(t_.Exists("BBS/UPLOAD/New"));
  // The directory made above is New on the host, which is the same DOS name, so a second one
  // beside it is refused.
  dos_->MakeDirectory("UPLOAD\\NEW");
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  dos_->MakeDirectory("NOWHERE\\NEW");
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
  DosFileInfo info;
  EXPECT_TRUE(dos_->Stat("UPLOAD\\NEW", &info));
  EXPECT_TRUE(info.is_dir);
  // The parent exists and the last part does not, which gives "file not found". When the parent
  // itself is missing, as in NOWHERE\X, the code is "path not found".
  EXPECT_FALSE(dos_->Stat("UPLOAD\\NEW\\X", &info));
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileNotFound);
  EXPECT_FALSE(dos_->Stat("NOWHERE\\X", &info));
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
}

// A rename is a link and an unlink: when the old name cannot go, the new
// one is taken back, so that the file never stands under both (it would be
// listed twice, once under each).
TEST(DosFsRenameFaultTest, AnOldNameThatCannotGoKeepsTheFileUnderItAlone) {
  TempDir t;
  t.Write("A!.ZIP", "data");
  testing::FaultHost host(DefaultHost());
  ErrorState errors;
  DosFs dos(errors, host, DriveMap{{'C', t.path()}}, t.path());
  // The failure is used up by the unlink of the old name. Taking the new name back is an unlink
  // too, and it has to get through for A_.ZIP to be gone.
  host.FailNext(testing::HostCall::kUnlink, EIO);
  // The DOS code for this failure is the general one, so the host's own reason is kept beside it
  // for a message to the user.
  EXPECT_EQ(dos.Rename("A!.ZIP", "A_.ZIP").code, err::kUnknownDosError);
  EXPECT_EQ(errors.HostReason(), HostErrorText(EIO));
  EXPECT_EQ(t.Read("A!.ZIP"), "data");
  EXPECT_FALSE(t.Exists("A_.ZIP"));
  DosFileInfo info;
  EXPECT_FALSE(dos.Stat("A_.ZIP", &info));
  EXPECT_TRUE(dos.Stat("A!.ZIP", &info));
}

// A watched directory tells which names changed since it was read: a name
// nothing happened to is known to be there without a look-up; one that was
// made, removed or renamed (by the program or another), or any name once
// the watch can no longer tell, is left to a look-up.
TEST(DirectoryWatchTest, OnlyANameNothingHappenedToSinceTheReadIsUntouched) {
  if (!testing::HostCanWatch()) GTEST_SKIP() << "this machine gives no directory watch";
  TempDir t;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) {
    t.Write(std::string("UPLOAD/") + name, name);
  }
  ErrorState errors;
  DosFs dos(errors, DefaultHost(), DriveMap{{'C', t.path()}}, t.path());
  dos.ChangePath("C:\\UPLOAD");
  EXPECT_FALSE(dos.WatchDirectory("C:\\UPLOAD")) << "only while a run holds its directories";
  const DosFs::DirectoryHold hold(dos);
  ASSERT_TRUE(dos.WatchDirectory("C:\\UPLOAD"));
  // The watch reports changes from now on, but says nothing about which names were there to begin
  // with. Until the directory has been read, the answer has to be no.
  EXPECT_FALSE(dos.Untouched("A.ZIP")) << "not read since the watch began";
  // The Stat is made for its side effect: looking up one name reads the whole directory, after
  // which all five names are known. The null argument means that no details are wanted.
  ASSERT_TRUE(dos.Stat("A.ZIP", nullptr));
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) {
    EXPECT_TRUE(dos.Untouched(name)) << name;
  }
  // An untouched name is one that was seen in the listing, so a name that was never there is not
  // vouched for, though nothing happened to it.
  EXPECT_FALSE(dos.Untouched("NEW.ZIP")) << "a name the directory did not have";

  std::filesystem::remove(t.Path("UPLOAD/A.ZIP"));
  std::filesystem::rename(t.Path("UPLOAD/B.ZIP"), t.Path("UPLOAD/B2.ZIP"));
  // Writing to a file changes neither its name nor its presence, so C.ZIP still counts as
  // untouched. The answer says nothing about contents, size or time.
  t.Write("UPLOAD/C.ZIP", "written over");  // the same file, written
  // The program's own rename goes through the same rule as one made by another program: both D.ZIP
  // and D2.ZIP need a look-up afterwards.
  ASSERT_TRUE(dos.Rename("D.ZIP", "D2.ZIP").ok());
  const struct Case {
    const char* name;
    bool untouched;
  } cases[] = {{"A.ZIP", false}, {"B.ZIP", false},  {"B2.ZIP", false}, {"C.ZIP", true},
               {"D.ZIP", false}, {"D2.ZIP", false}, {"E.ZIP", true}};
  for (const Case& c : cases) EXPECT_EQ(dos.Untouched(c.name), c.untouched) << c.name;

  // The directory itself moved away: the watch can no longer tell.
  std::filesystem::rename(t.Path("UPLOAD"), t.Path("MOVED"));
  // A new, empty directory now stands at the watched path, while E.ZIP lies under MOVED. A watch
  // that followed the old directory would still vouch for E.ZIP, so the answer must turn to no.
  std::filesystem::create_directory(t.Path("UPLOAD"));
  EXPECT_FALSE(dos.Untouched("E.ZIP"));
}

// A host that cannot watch (a dry run, which keeps its changes to itself,
// among them) leaves every name to a look-up.
TEST(DirectoryWatchTest, AHostThatCannotWatchLeavesEveryNameToALookUp) {
  TempDir t;
  t.Write("UPLOAD/A.ZIP", "a");
  testing::FaultHost host(DefaultHost());
  host.set_watches(false);
  ErrorState errors;
  DosFs dos(errors, host, DriveMap{{'C', t.path()}}, t.path());
  dos.ChangePath("C:\\UPLOAD");
  const DosFs::DirectoryHold hold(dos);
  EXPECT_FALSE(dos.WatchDirectory("C:\\UPLOAD"));
  // The directory has now been read, as in the test above, so the refusal below comes from the
  // missing watch and not from a missing listing.
  ASSERT_TRUE(dos.Stat("A.ZIP", nullptr));
  EXPECT_FALSE(dos.Untouched("A.ZIP"));
}

}  // namespace
}  // namespace tidylist

namespace tidylist {
namespace {

// A host that counts the stat calls (stat and lstat) passed to the disk.
class StatCountingHost : public testing::FaultHost {
 public:
  using FaultHost::FaultHost;
  // Counts before handing on, so calls that fail are counted too.
  HostStatus Stat(const HostPath& path, HostStat* stat) override {
    ++stats_;
    return FaultHost::Stat(path, stat);
  }
  HostStatus Lstat(const HostPath& path, HostStat* stat) override {
    ++stats_;
    return FaultHost::Lstat(path, stat);
  }
  // Returns the count and sets it back to 0 in one step, so each call measures what happened since
  // the one before it.
  int TakeStats() { return std::exchange(stats_, 0); }

 private:
  int stats_ = 0;
};

// While a run holds its directories, a path is walked once: a later look-up
// of a file in the same directory costs one stat. What changes the
// directories (the program itself, or another program) is still seen.
TEST(DirectoryHoldTest, ADirectoryIsWalkedOnceAndEveryChangeIsSeen) {
  TempDir t;
  t.Write("AREA/GAMES/SUB/F.TXT", "f");
  t.Write("AREA/GAMES/SUB/G.TXT", "g");
  StatCountingHost host(DefaultHost());
  ErrorState errors;
  DosFs dos(errors, host, DriveMap{{'C', t.path()}}, t.path());
  auto there = [&](const char* path) { return dos.Stat(path, nullptr); };

  ASSERT_TRUE(there("C:\\AREA\\GAMES\\SUB\\F.TXT"));
  // The count of the first look-up is thrown away, so that the next figure covers a repeated
  // look-up in a directory already visited.
  host.TakeStats();
  ASSERT_TRUE(there("C:\\AREA\\GAMES\\SUB\\G.TXT"));
  // Without a hold, the path is walked again for the second file, which costs more than one stat.
  // This is the figure that the hold is measured against.
  const int walked = host.TakeStats();
  {
    const DosFs::DirectoryHold hold(dos);
    // The first look-up under the hold still has to resolve the directory, so its stats are thrown
    // away as well. The single stat expected for G.TXT is the one for the file itself.
    ASSERT_TRUE(there("C:\\AREA\\GAMES\\SUB\\F.TXT"));
    host.TakeStats();
    ASSERT_TRUE(there("C:\\AREA\\GAMES\\SUB\\G.TXT"));
    EXPECT_EQ(host.TakeStats(), 1) << "the directory was resolved already";
    EXPECT_GT(walked, 1);

    // Removed and made again by another program.
    std::filesystem::remove_all(t.Path("AREA/GAMES"));
    // The removal did not go through dos, so the remembered directory has to be found stale by
    // this look-up. The code is "path not found" because GAMES and SUB are gone, not just the
    // file.
    EXPECT_FALSE(there("C:\\AREA\\GAMES\\SUB\\F.TXT"));
    EXPECT_EQ(errors.ERRORCODE(), err::kPathNotFound);
    // The directories come back as new ones under the old names, so the earlier failure must not
    // be remembered either.
    t.Write("AREA/GAMES/SUB/F.TXT", "again");
    EXPECT_TRUE(there("C:\\AREA\\GAMES\\SUB\\F.TXT"));

    // Renamed and removed by the program itself.
    ASSERT_TRUE(dos.Rename("C:\\AREA\\GAMES", "C:\\AREA\\PLAY").ok());
    // Renaming GAMES also moves all that lies below it, so a directory remembered under the old
    // path, such as GAMES\SUB, has to be forgotten along with GAMES itself.
    EXPECT_TRUE(there("C:\\AREA\\PLAY\\SUB\\F.TXT"));
    EXPECT_FALSE(there("C:\\AREA\\GAMES\\SUB\\F.TXT"));
    ASSERT_TRUE(dos.Delete("C:\\AREA\\PLAY\\SUB\\F.TXT").ok());
    // The file was deleted just before because REMOVEDIR refuses a directory that still holds
    // something.
    ASSERT_TRUE(dos.REMOVEDIR("C:\\AREA\\PLAY\\SUB").ok());
    EXPECT_FALSE(there("C:\\AREA\\PLAY\\SUB\\F.TXT"));
    ASSERT_TRUE(dos.MakeDirectory("C:\\AREA\\PLAY\\SUB").ok());
    // The file is written by way of the host, into the directory the program has just made, so the
    // look-up must resolve SUB anew after having found it missing.
    t.Write("AREA/PLAY/SUB/F.TXT", "made");
    EXPECT_TRUE(there("C:\\AREA\\PLAY\\SUB\\F.TXT"));
  }
}

}  // namespace
}  // namespace tidylist
