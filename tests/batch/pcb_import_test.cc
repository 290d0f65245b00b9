/*
 * Runs whole batches on a temporary board and checks what they leave behind. A test puts uploads,
 * listings and settings in place, calls Run, then looks at the export listing, the summary counts,
 * the stop messages and the recorded archiver commands. Setup has to come before Run, and a second
 * Run on the same board sees the entries written by the first. The helpers at the top cut listing
 * lines at fixed columns: name at 0, size at 12, date at 21 and description at 33.
 */
#include "batch/pcb_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/batch/board_fixture.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::Board;
using testing::Lines;

// The words of an entry's description, joined by single blanks.
std::string Words(const std::vector<std::string>& lines) {
  // Column 33 is also where the text after a continuation bar starts, since the bar stands at
  // column 31. Lines of 33 characters or fewer add nothing. Joining with single blanks makes two
  // descriptions equal even when they are wrapped or spaced differently.
  std::string words;
  for (const std::string& line : lines) {
    std::istringstream in(line.size() > 33 ? line.substr(33) : "");
    std::string word;
    while (in >> word) words += (words.empty() ? "" : " ") + word;
  }
  return words;
}

// Entries of a listing by name: the first line and its continuation lines.
std::map<std::string, std::vector<std::string>> Entries(const std::vector<std::string>& lines) {
  // A line whose first 12 columns are blank goes to the name before it, and such lines ahead of
  // the first name are dropped. Two entries of the same name merge into one, and the map sorts by
  // name, so tests of order or of repeated entries must look at the lines themselves.
  std::map<std::string, std::vector<std::string>> entries;
  std::string current;
  for (const std::string& line : lines) {
    const std::string name(TrimRight(line.substr(0, std::min<std::size_t>(12, line.size()))));
    if (!name.empty()) current = name;
    if (!current.empty()) entries[current].push_back(line);
  }
  return entries;
}

// The size is right-aligned in the nine columns after the name. The line must have at least 12
// characters, or substr throws.
std::string Size(const std::string& first_line) {
  return std::string(TrimLeft(first_line.substr(12, 9)));
}

TEST(PcbImportTest, RealUploadsTakeTheirDescriptionsFromARealListing) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  Board board;
  board.verbose = true;
  board.tmp.CopyIn(corpus + "/walnut/LATEST", "UPLOAD");
  board.CopyFile(corpus + "/walnut/DIRS/DIR220", "LISTS/DIR220");
  const std::string start = board.dos.CurrentPath();

  const RunSummary summary = board.Run();

  EXPECT_TRUE(summary.ran);
  EXPECT_EQ(board.dos.CurrentPath(), start);
  EXPECT_TRUE(board.stop.messages().empty());
  const auto source = Entries(Lines(board.tmp.Read("LISTS/DIR220")));
  const auto written = Entries(board.Listing("NEWFILES.TXT"));
  int described = 0, not_found = 0;
  for (const auto& [name, lines] : written) {
    SCOPED_TRACE(name);
    const std::string first = lines.front();
    // Every entry carries the upload's own size and the run date.
    EXPECT_EQ(Size(first),
              std::to_string(std::filesystem::file_size(board.tmp.Path("UPLOAD/" + name))));
    // Two blanks, the eight characters of the date and two blanks fill columns 21 to 32.
    EXPECT_EQ(first.substr(21, 12), "  01-06-94  ");
    auto from = source.find(name);
    if (first.substr(33) == "** Description Not Found **") {
      // The marker is right only for an upload that the source listing does not name. In the other
      // branch the name must be there with the same words, so a missed match and a wrong one both
      // fail.
      EXPECT_EQ(from, source.end());
      ++not_found;
    } else {
      ASSERT_NE(from, source.end());
      EXPECT_EQ(Words(lines), Words(from->second));
      ++described;
    }
  }
  // 14 entries in the listing; FILES.PCB's has no text, so with the filter
  // off it gets no entry at all.
  EXPECT_EQ(described, 13);
  EXPECT_EQ(written.count("FILES.PCB"), 0u);
  EXPECT_EQ(summary.listed, 13);
  EXPECT_EQ(summary.not_found, not_found);
  // Uploads named like a board's own index files still get entries.
  for (const char* name : {"00-INDEX.TXT", "DESCRIPT.ION", "FILES.BBS", "WILDCAT.TXT"}) {
    EXPECT_EQ(written.count(name), 1u) << name;
  }
  EXPECT_NE(board.out.str().find("Checking for descriptions in C:\\LISTS\\DIR220\n"),
            std::string::npos);

  // A second run finds everything listed except FILES.PCB, which still has
  // no entry, and appends nothing.
  const std::string before = board.tmp.Read("LISTS/NEWFILES.TXT");
  const RunSummary again = board.Run();
  // The counts are summed, so one check covers all three ways an upload could be handled again.
  EXPECT_EQ(again.listed + again.not_found + again.moved, 0);
  EXPECT_EQ(board.tmp.Read("LISTS/NEWFILES.TXT"), before);
}

// The directory is not really empty: a subdirectory, NEWFILES.$$$ and SETUP.RUN are in it, and
// none of them counts as an upload.
TEST(PcbImportTest, EmptyUploadDirectoryStopsBeforeTheExportListing) {
  Board board;
  board.tmp.MakeDir("UPLOAD/SUB");
  board.Upload("NEWFILES.$$$");
  board.Upload("SETUP.RUN");
  const std::string start = board.dos.CurrentPath();
  const RunSummary summary = board.Run();
  EXPECT_FALSE(summary.ran);
  // Nothing to do is no failure.
  EXPECT_TRUE(summary.no_uploads);
  EXPECT_EQ(summary.failures, 0);
  ASSERT_EQ(board.stop.messages().size(), 1u);
  EXPECT_EQ(board.stop.messages()[0], "NO FILES FOUND IN C:\\UPLOAD");
  EXPECT_FALSE(board.tmp.Exists("LISTS/NEWFILES.TXT"));
  EXPECT_EQ(board.dos.CurrentPath(), start);
}

// Mode 0444 lets an ordinary user read the listing but not open it for writing. The run must stop
// with the old entry and the upload both untouched.
TEST(PcbImportTest, ReadOnlyExportListingStopsTheRun) {
  Board board;
  board.Upload("NEW.ZIP");
  board.tmp.Write("LISTS/NEWFILES.TXT", "OLD.ZIP  1  01-01-94  old\r\n");
  chmod(board.tmp.Path("LISTS/NEWFILES.TXT").c_str(), 0444);
  const RunSummary summary = board.Run();
  EXPECT_FALSE(summary.ran);
  ASSERT_EQ(board.stop.messages().size(), 1u);
  EXPECT_EQ(board.stop.messages()[0], "FILE ALREADY OPEN OPENING EXPORT FILE");
  EXPECT_EQ(board.tmp.Read("LISTS/NEWFILES.TXT"), "OLD.ZIP  1  01-01-94  old\r\n");
  EXPECT_TRUE(board.tmp.Exists("UPLOAD/NEW.ZIP"));
}

TEST(PcbImportTest, MissingExportListingIsCreatedAndListedUploadsSkipped) {
  Board board;
  board.Ini("FILTER=OFF\r\n");  // archivers are asked, through the recording shell
  board.Upload("OLD.ZIP");
  board.Upload("NEW.EXE", 1234);
  const RunSummary first = board.Run();
  EXPECT_EQ(first.not_found, 2);
  EXPECT_EQ(
      board.Listing("NEWFILES.TXT"),
      (std::vector<std::string>{"NEW.EXE          1234  01-06-94  ** Description Not Found **",
                                "OLD.ZIP           100  01-06-94  ** Description Not Found **"}));

  // Listed uploads are dropped before any archiver runs on them.
  board.recording.clear();
  board.Upload("THIRD.ZIP");
  const RunSummary second = board.Run();
  EXPECT_EQ(second.not_found, 1);
  for (const std::string& line : board.recording.lines()) {
    EXPECT_EQ(line.find("OLD.ZIP"), std::string::npos) << line;
  }
  EXPECT_EQ(board.Listing("NEWFILES.TXT").size(), 3u);
}

// The export listing is compared by exact spelling, so lower.zip does not cover LOWER.ZIP. With
// recheck on, the not-found entry of MISSING.ZIP does not count as done either, while DONE.ZIP is
// skipped. New entries are appended and the old ones stay: 3 + 2 = 5 lines.
TEST(PcbImportTest, ExportNamesCountAsWrittenAndRecheckRedoesNotFound) {
  Board board;
  board.Upload("LOWER.ZIP");
  board.Upload("MISSING.ZIP");
  board.Upload("DONE.ZIP");
  board.tmp.Write("LISTS/NEWFILES.TXT",
                  "lower.zip         100  01-01-94  spelled in small letters\r\n"
                  "MISSING.ZIP       100  01-01-94  ** Description Not Found **\r\n"
                  "DONE.ZIP          100  01-01-94  described\r\n");
  board.settings.recheck = 1;
  const RunSummary summary = board.Run();
  EXPECT_EQ(summary.not_found, 2);
  const std::vector<std::string> lines = board.Listing("NEWFILES.TXT");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "LOWER.ZIP         100  01-06-94  ** Description Not Found **");
  EXPECT_EQ(lines[4], "MISSING.ZIP       100  01-06-94  ** Description Not Found **");
}

// With SKIPEXT the entry of FOO.ZIP describes both FOO.ARJ and FOO.LZH. Each gets an entry under
// its own name, with its own size and the run date, and takes just the text from the old one.
TEST(PcbImportTest, SkipExtSiblingsShareOneListingEntry) {
  Board board;
  board.Ini("NODIZ=YES\r\nFILTER=OFF\r\nSKIPEXT=YES\r\n");
  board.Upload("FOO.LZH", 20);
  board.Upload("FOO.ARJ", 10);
  board.Upload("BAR.ZIP", 30);
  board.tmp.Write("LISTS/DIR1",
                  "FOO.ZIP          5000  03-03-93  Foo tool\r\n"
                  "                               | second line\r\n"
                  "OTHER.ZIP           1  03-03-93  other\r\n");
  const RunSummary summary = board.Run();
  EXPECT_EQ(summary.listed, 2);
  EXPECT_EQ(summary.not_found, 1);
  const std::vector<std::string> lines = board.Listing("NEWFILES.TXT");
  const auto entries = Entries(lines);
  // OTHER.ZIP has no upload, so its entry is not copied.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at("FOO.ARJ")[0].substr(0, 33), "FOO.ARJ            10  01-06-94  ");
  EXPECT_EQ(entries.at("FOO.LZH")[0].substr(0, 33), "FOO.LZH            20  01-06-94  ");
  EXPECT_EQ(Words(entries.at("FOO.ARJ")), "Foo tool second line");
  EXPECT_EQ(Words(entries.at("FOO.LZH")), "Foo tool second line");
  // In name order: the first pass queues them so, the search keeps it.
  EXPECT_TRUE(lines[0].starts_with("FOO.ARJ"));
  // BAR.ZIP sorts first by name but comes last, because not-found entries are written after those
  // that the search described.
  EXPECT_EQ(lines.back(), "BAR.ZIP            30  01-06-94  ** Description Not Found **");
}

// A check listing matches foo.zip to FOO.ZIP despite the small letters, unlike the export listing.
// FOO.ARJ shares just the stem and stays without a description; it follows FOO.ZIP although it
// sorts before it.
TEST(PcbImportTest, ExactNamesOnlyWithoutSkipExt) {
  Board board;
  board.Upload("FOO.ARJ");
  board.Upload("FOO.ZIP");
  board.tmp.Write("LISTS/DIR1", "foo.zip          5000  03-03-93  Foo tool\r\n");
  board.Run();
  EXPECT_EQ(
      board.Listing("NEWFILES.TXT"),
      (std::vector<std::string>{"FOO.ZIP           100  01-06-94  Foo tool",
                                "FOO.ARJ           100  01-06-94  ** Description Not Found **"}));
}

// A blank name column continues an entry, with or without a bar, and a bar alone is an empty line
// of it. An empty line ends the entry, so the bar line after it belongs to nobody. For B, the 5 at
// column 12 means the line is no continuation, although its bar stands at column 31.
TEST(PcbImportTest, ContinuationRulesAndEndsOfTheListing) {
  Board board;
  board.Upload("A.ZIP");
  board.Upload("B.ZIP");
  board.Upload("C.ZIP");
  board.Upload("D.ZIP");
  const std::string bar = std::string(31, ' ') + "|";
  board.tmp.Write("LISTS/DIR1",
                  "A.ZIP               1  01-01-90  first of A\r\n" + std::string(33, ' ') +
                      "no bar but text\r\n" + bar + "\r\n" +  // empty line of the entry
                      "\r\n" +                                // ends A
                      bar +
                      " not A's\r\n"
                      "B.ZIP               1  01-01-90  first of B\r\n"
                      "            5" +
                      std::string(18, ' ') +
                      "| stops B\r\n"
                      "C.ZIP               1  01-01-90  first of C\r\n" +
                      bar + " runs to the end\r\n" + bar + " without a final line end");
  // Neither listing ends with a line end. The last line of each must still count, and C's entry
  // must not run on into this file.
  board.tmp.Write("LISTS/DIR2", "D.ZIP               1  01-01-90  last line only");
  board.Run();
  const auto entries = Entries(board.Listing("NEWFILES.TXT"));
  EXPECT_EQ(entries.at("A.ZIP")[0].substr(0, 33), "A.ZIP             100  01-06-94  ");
  EXPECT_EQ(Words(entries.at("A.ZIP")), "first of A no bar but text");
  EXPECT_EQ(Words(entries.at("B.ZIP")), "first of B");
  EXPECT_EQ(Words(entries.at("C.ZIP")), "first of C runs to the end without a final line end");
  EXPECT_EQ(entries.at("D.ZIP"),
            (std::vector<std::string>{"D.ZIP             100  01-06-94  last line only"}));
}

// The time is set after the upload is made, since writing the file would change it. tm_year counts
// from 1900 and tm_mon from 0, so 93, 6 and 15 mean 07-15-93. Noon keeps the day the same if
// daylight saving time shifts the hour.
TEST(PcbImportTest, RealDateUsesTheFilesOwnDate) {
  Board board;
  board.Ini("NODIZ=YES\r\nDATE=REAL\r\n");
  board.Upload("OLD.EXE");
  struct timespec times[2] = {{0, 0}, {0, 0}};
  struct tm when {};
  when.tm_year = 93;
  when.tm_mon = 6;
  when.tm_mday = 15;
  when.tm_hour = 12;
  times[0].tv_sec = times[1].tv_sec = mktime(&when);
  ASSERT_EQ(utimensat(AT_FDCWD, board.tmp.Path("UPLOAD/OLD.EXE").c_str(), times, 0), 0);
  board.Run();
  EXPECT_EQ(
      board.Listing("NEWFILES.TXT"),
      (std::vector<std::string>{"OLD.EXE           100  07-15-93  ** Description Not Found **"}));
}

// The pattern makes the export listing a check listing as well. NEW.ZIP behind the end mark must
// be unseen in both roles: it neither marks the upload as listed nor describes it. The new entry
// still goes at the very end of the file, with the mark and the bytes behind it kept.
TEST(PcbImportTest, EntriesGoAfterACtrlZWhichEndsReading) {
  Board board;
  board.settings.check_pattern = "C:\\LISTS\\*.TXT";
  board.Upload("NEW.ZIP");
  board.tmp.Write("LISTS/NEWFILES.TXT",
                  "OLD.ZIP           100  01-01-94  old\r\n\x1a"
                  "NEW.ZIP           100  01-01-94  hidden behind the end mark\r\n");
  board.Run();
  const std::string text = board.tmp.Read("LISTS/NEWFILES.TXT");
  EXPECT_NE(text.find('\x1a'), std::string::npos);
  EXPECT_TRUE(
      text.ends_with("hidden behind the end mark\r\n"
                     "NEW.ZIP           100  01-06-94  ** Description Not Found **\r\n"))
      << text;
}

TEST(PcbImportTest, HeadlessOutputShowsTheOptionsOnceAndEveryMessage) {
  Board board;
  board.Upload("ONE.EXE");
  board.Upload("TWO.EXE");
  board.Ini("NODIZ=YES\r\nLIMIT=3\r\n");
  board.Run();
  const std::vector<std::string> out = Lines(board.out.str());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0],
            "Options: Filter Limit=3 NoDiz C:\\UPLOAD C:\\LISTS\\DIR* "
            "C:\\LISTS\\NEWFILES.TXT");
  int options = 0;
  // The comparison adds 1 for a line that starts with the prefix and 0 otherwise.
  for (const std::string& line : out) options += line.starts_with("Options:");
  EXPECT_EQ(options, 1);
}

}  // namespace
}  // namespace tidylist

namespace tidylist {
namespace {

TEST(PcbImportTest, UploadDirectoryWithATrailingBackslashOrAtTheRoot) {
  for (const char* dir : {"C:\\UPLOAD\\", "C:\\UPLOAD"}) {
    // A fresh board for each spelling; on a shared one the second run would find ONE.EXE already
    // listed.
    Board board;
    board.settings.upload_dir = dir;
    board.Upload("ONE.EXE");
    const RunSummary summary = board.Run();
    EXPECT_EQ(summary.not_found, 1) << dir;
    EXPECT_TRUE(board.stop.messages().empty()) << dir;
  }
  Board root;
  root.settings.upload_dir = "C:\\";
  // Written directly, because Upload puts its files into the UPLOAD directory.
  root.tmp.Write("ROOT.EXE", "x");
  const RunSummary summary = root.Run();
  // The root holds TIDYLIST.INI and the key-word file too: the program's
  // own files are never uploads.
  EXPECT_EQ(summary.not_found, 1);
  const std::string listing = root.tmp.Read("LISTS/NEWFILES.TXT");
  EXPECT_NE(listing.find("ROOT.EXE"), std::string::npos);
  EXPECT_EQ(listing.find("TIDYLIST"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("ZEVUZOVE"), std::string::npos) << listing;
}

// These names are ones an unpacked archive might also yield. All five uploads must get their
// not-found entries and still exist afterwards, so unpacking and cleaning up may not touch the
// upload directory.
TEST(PcbImportTest, UploadsNamedLikeScratchFilesSurviveTheRun) {
  Board board;
  board.Ini("FILTER=OFF\r\nREADME=YES\r\n");  // archivers asked, README tried
  board.Upload("FILE_ID.DIZ", 10);
  board.Upload("README.1ST", 11);
  board.Upload("READ.ME", 12);
  board.Upload("FOO.ZIP", 13);
  board.Upload("FOO.DOC", 14);
  const RunSummary summary = board.Run();
  EXPECT_EQ(summary.not_found, 5);
  for (const char* name : {"FILE_ID.DIZ", "README.1ST", "READ.ME", "FOO.ZIP", "FOO.DOC"}) {
    EXPECT_TRUE(board.tmp.Exists(std::string("UPLOAD/") + name)) << name;
  }
  // Proves that archivers were really called; otherwise the files would survive without having
  // been at risk.
  EXPECT_FALSE(board.recording.lines().empty());
}

}  // namespace
}  // namespace tidylist

namespace tidylist {
namespace {

// Once the last upload without a description has one, the listings after
// it are not opened.
TEST(PcbImportTest, ListingsAfterTheLastMatchAreNotOpened) {
  Board board;
  board.verbose = true;
  board.Upload("FOO.ZIP");
  board.tmp.Write("LISTS/DIR1", "FOO.ZIP             1  01-01-90  Foo tool\r\n");
  board.tmp.Write("LISTS/DIR2", "FOO.ZIP             1  01-01-90  never read\r\n");
  const RunSummary summary = board.Run();
  EXPECT_EQ(summary.listed, 1);
  const std::string out = board.out.str();
  // Finding the message for DIR1 shows that the output carries such messages, which gives its
  // absence for DIR2 a meaning.
  EXPECT_NE(out.find("Checking for descriptions in C:\\LISTS\\DIR1\n"), std::string::npos);
  EXPECT_EQ(out.find("Checking for descriptions in C:\\LISTS\\DIR2"), std::string::npos) << out;
  EXPECT_EQ(board.Listing("NEWFILES.TXT"),
            std::vector<std::string>{"FOO.ZIP           100  01-06-94  Foo tool"});
}

// The export listing is one of the check listings: the entries the run
// appends to it are read later in the same scan and passed over, so no
// upload is listed twice; siblings with the same key share the old entry.
TEST(PcbImportTest, ExportListingScannedWhileItGrows) {
  Board board;
  board.Ini("NODIZ=YES\r\nFILTER=OFF\r\nSKIPEXT=YES\r\n");
  board.settings.check_pattern = "C:\\LISTS\\*.TXT";
  board.Upload("FOO.LZH", 20);
  board.Upload("FOO.ARJ", 10);
  board.Upload("BAR.EXE", 30);
  // No upload is called FOO.ZIP. Its entry does not mark the siblings as listed, since that check
  // uses full names, but it matches their shared key FOO and so describes them.
  board.tmp.Write("LISTS/NEWFILES.TXT",
                  "FOO.ZIP          5000  03-03-93  Foo tool\r\n"
                  "                               | second line\r\n");
  const RunSummary summary = board.Run();
  // A count of 4 would mean that the two appended entries had been matched again.
  EXPECT_EQ(summary.listed, 2);
  EXPECT_EQ(summary.not_found, 1);
  EXPECT_EQ(
      board.Listing("NEWFILES.TXT"),
      (std::vector<std::string>{"FOO.ZIP          5000  03-03-93  Foo tool",
                                "                               | second line",
                                "FOO.ARJ            10  01-06-94  Foo tool second line",
                                "FOO.LZH            20  01-06-94  Foo tool second line",
                                "BAR.EXE            30  01-06-94  ** Description Not Found **"}));
}

}  // namespace
}  // namespace tidylist

namespace tidylist {
namespace {

// TMPDIR set to `value` while the object lives.
class TmpDirSetting {
 public:
  // The old value is copied into a string before setenv, which may invalidate the pointer that
  // getenv returned.
  explicit TmpDirSetting(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  // Runs at the end of the scope even when a failed ASSERT leaves the test early, so later tests
  // in this process get their own TMPDIR back.
  ~TmpDirSetting() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  // Empty when TMPDIR was not set at all; the destructor then removes the variable, which is not
  // the same as setting it to an empty string.
  std::optional<std::string> old_;
};

// Without a place to unpack archives the run stops before its passes, so
// no archive is listed as without description; a run that opens no
// archive goes on.
TEST(PcbImportTest, NoScratchDirectoryStopsARunThatUnpacks) {
  // Either turning the filter off or asking for README files makes a run need the scratch
  // directory, the latter even with NODIZ. NODIZ alone opens no archive.
  struct Case {
    const char* ini;
    bool stops;
  } cases[] = {
      {"FILTER=OFF\r\n", true},
      {"NODIZ=YES\r\nREADME=YES\r\n", true},
      {"NODIZ=YES\r\n", false},
  };
  for (const Case& c : cases) {
    Board board;
    // Lies inside the board's own temporary directory, so it is sure to be missing, and the board
    // must be made first.
    const std::string missing = board.tmp.Path("NO/SUCH/DIR");
    TmpDirSetting tmpdir(missing);
    board.Ini(c.ini);
    board.Upload("FOO.ZIP");
    const std::string start = board.dos.CurrentPath();
    const RunSummary summary = board.Run();
    EXPECT_EQ(summary.ran, !c.stops) << c.ini;
    EXPECT_EQ(board.dos.CurrentPath(), start) << c.ini;
    EXPECT_TRUE(board.tmp.Exists("UPLOAD/FOO.ZIP")) << c.ini;
    if (c.stops) {
      EXPECT_EQ(board.stop.messages(),
                std::vector<std::string>{"CANNOT MAKE SCRATCH DIRECTORY IN " + missing})
          << c.ini;
      // A not-found entry written here would make the next run skip FOO.ZIP as already listed,
      // unless recheck is on.
      EXPECT_TRUE(board.Listing("NEWFILES.TXT").empty()) << c.ini;
      EXPECT_TRUE(board.recording.lines().empty()) << c.ini;
    } else {
      EXPECT_TRUE(board.stop.messages().empty()) << c.ini;
      EXPECT_EQ(summary.not_found, 1) << c.ini;
    }
  }
}

}  // namespace
}  // namespace tidylist
