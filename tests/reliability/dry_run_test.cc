// tidylist --dry-run, run headless on boards that use everything a run can
// change: the board is byte for byte what it was afterwards, nothing new is
// anywhere on it, and the real run that follows logs the same lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/board_run.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveMember;
using testing::Format;
using testing::Lines;
using testing::MakeArchive;

// The number of rows a query of the database `path` counts.
int Count(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      n = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return n;
}

class DryRunTest : public testing::BoardRunTest {};

// Smart on, key words that move uploads (one record's directory without
// its final backslash), ISO renames, message files added to every archive,
// FILE_NFO.DIZ for an archive described from a check listing, a listing
// that the run must create and a target that replaces an older file.
TEST_F(DryRunTest, ChangesNothingAndTellsWhatTheRealRunDoes) {
  ASSERT_TRUE(testing::HaveProgram("zip") && testing::HaveProgram("unzip"))
      << "zip and unzip make the board's archives";
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nS=Y\r\nR=Y\r\nISO=9660\r\n"
      "DIZ=Y\r\nSPEC=Uploaded to the test board\r\nMSG=C:\\BBS\\AD.TXT\r\nREADME=YES\r\n");
  t_.Write("BOARD/KEYS.TXT",
           "10|GAME||C:\\LISTS\\GAMES.DIR|C:\\GAMES\n"
           "20|UTIL|DISK|C:\\LISTS\\UTILS.DIR|C:\\UTILS\\\n");
  t_.Write("BOARD/BBS/AD.TXT", "Call the test board!\r\n");
  t_.MakeDir("BOARD/GAMES");
  t_.Write("BOARD/UTILS/DISKFIX.ZIP", "an older DISKFIX");
  t_.Write("BOARD/LISTS/UTILS.DIR", "DISKFIX.ZIP      16  01-01-94  An older disk fixer\r\n");
  t_.Write("BOARD/LISTS/DIR1",
           "TOOL.ZIP        300  01-01-94  A handy tool for every day\r\n"
           "NOTES.TXT        20  01-01-94  Notes on the GAME of go\r\n");
  t_.Write("BOARD/LISTS/NEW.DIR", "OLD.ZIP           5  01-01-94  Listed before\r\n");
  const std::string up = t_.Path("BOARD/UPLOAD/");
  ASSERT_TRUE(MakeArchive(Format::kZip, up + "GAME!.ZIP",
                          {{"FILE_ID.DIZ", "Space GAME with lasers\r\n", ""}}));
  ASSERT_TRUE(MakeArchive(Format::kZip, up + "DISKFIX.ZIP",
                          {{"FILE_ID.DIZ", "UTIL to repair a DISK\r\n", ""}}));
  ASSERT_TRUE(MakeArchive(Format::kZip, up + "TOOL.ZIP", {{"TOOL.EXE", "MZ tool", ""}}));
  t_.Write("BOARD/UPLOAD/NOTES.TXT", "notes on go");
  t_.Write("BOARD/UPLOAD/HELLO#.TXT", "hello");
  t_.Write("BOARD/UPLOAD/OLD.ZIP", "old");
  ASSERT_EQ(Run({}, {"--load-keywords", "KEYS.TXT"}), 0) << err_;
  const std::string db = t_.Path("BOARD/ZEVUZOVE.DB");
  const std::string normalised =
      "SELECT count(*) FROM records WHERE instr(CAST(record AS TEXT), 'C:\\GAMES\\ ') > 0";
  ASSERT_EQ(Count(db, normalised), 0);

  DryThenReal(0);
  const std::string options =
      "Options: Smart AddSpec AddMsg AddDiz Filter ReadMe Recheck ISO9660 C:\\UPLOAD "
      "C:\\LISTS\\DIR* C:\\LISTS\\NEW.DIR";
  const std::vector<std::string> expected = {
      options,
      std::string("DISKFIX.ZIP  moved     C:\\LISTS\\UTILS.DIR C:\\UTILS\\DISKFIX.ZIP ") +
          "FILE_ID.DIZ - \"UTIL\" & \"DISK\"",
      "Renamed GAME!.ZIP to GAME_.ZIP (ISO9660 Compliance)",
      std::string("GAME!.ZIP    moved     C:\\LISTS\\GAMES.DIR C:\\GAMES\\GAME_.ZIP ") +
          "FILE_ID.DIZ GAME_.ZIP \"GAME\"",
      "TOOL.ZIP     listed    C:\\LISTS\\NEW.DIR - C:\\LISTS\\DIR1 - -",
      "NOTES.TXT    moved     C:\\LISTS\\GAMES.DIR C:\\GAMES\\NOTES.TXT C:\\LISTS\\DIR1 - \"GAME\"",
      "Renamed HELLO#.TXT to HELLO_.TXT (ISO9660 Compliance)",
      "HELLO#.TXT   not-found C:\\LISTS\\NEW.DIR - - HELLO_.TXT -",
      "tidylist: 1 listed, 3 moved, 1 without description",
  };
  EXPECT_EQ(testing::RunLogLines(out_), expected) << out_;
  // What the dry run held back, the real run did.
  EXPECT_TRUE(t_.Exists("BOARD/GAMES/GAME_.ZIP"));
  EXPECT_TRUE(t_.Exists("BOARD/GAMES/NOTES.TXT"));
  EXPECT_NE(t_.Read("BOARD/LISTS/GAMES.DIR").find("GAME_.ZIP"), std::string::npos);
  EXPECT_EQ(ArchiveMember(Format::kZip, t_.Path("BOARD/UTILS/DISKFIX.ZIP"), "AD.TXT"),
            "Call the test board!\r\n");
  EXPECT_NE(ArchiveMember(Format::kZip, up + "TOOL.ZIP", "FILE_NFO.DIZ")
                .find("UPLOADED TO THE TEST BOARD"),
            std::string::npos);
  EXPECT_EQ(Count(db, normalised), 1) << "the record's directory got its final backslash";
  EXPECT_FALSE(t_.Exists("BOARD/UPLOAD/HELLO#.TXT"));
  EXPECT_TRUE(t_.Exists("BOARD/UPLOAD/TIDYLIST.$$$"));

  // Over what the real run left (its lock file, the table's WAL files, a
  // not-found entry that Recheck tries again), a dry run finds what the
  // next real run does.
  t_.Write("BOARD/UPLOAD/LATE.TXT", "a late upload");
  DryThenReal(0);
  EXPECT_EQ(testing::RunLogLines(out_), (std::vector<std::string>{
                                            expected[0],
                                            "HELLO_.TXT   not-found C:\\LISTS\\NEW.DIR - - - -",
                                            "LATE.TXT     not-found C:\\LISTS\\NEW.DIR - - - -",
                                            "tidylist: 0 listed, 0 moved, 2 without description",
                                        }));
}

// A board without the program's own files: no key-word table, no export
// listing, no lock file. The dry run makes none of them.
TEST_F(DryRunTest, MakesNoneOfTheFilesARunWouldMake) {
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\nS=Y\r\n");
  t_.Write("BOARD/UPLOAD/HELLO.TXT", "hello");
  DryThenReal(0);
  EXPECT_TRUE(t_.Exists("BOARD/ZEVUZOVE.DB"));
  EXPECT_TRUE(t_.Exists("BOARD/LISTS/NEW.DIR"));
}

// The run lock in a dry run: another run holding it stops the dry run as it
// stops a real one, and a lock that cannot be taken is named; the dry run
// itself never keeps a real run out.
TEST_F(DryRunTest, TheLockIsLookedAtNotTaken) {
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\n");
  t_.Write("BOARD/UPLOAD/HELLO.TXT", "hello");
  const std::string lock = t_.Path("BOARD/UPLOAD/TIDYLIST.$$$");
  const int fd = open(lock.c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  DryThenReal(0);
  EXPECT_NE(dry_err_.find("ANOTHER RUN IS ACTIVE IN C:\\UPLOAD"), std::string::npos) << dry_err_;
  close(fd);
  fs::remove(lock);
  ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0);
  DryThenReal(1);
  EXPECT_NE(dry_err_.find("CANNOT LOCK C:\\UPLOAD\\TIDYLIST.$$$ - ACCESS DENIED"),
            std::string::npos)
      << dry_err_;
}

}  // namespace
}  // namespace tidylist
