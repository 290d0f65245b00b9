/*
 * Exercises a file of fixed-length records sorted by a unique key and stored in an SQLite
 * database, with missing, damaged, foreign, read-only and shared files. Calls on an IndexedFile
 * leave their result in its ErrorState, so a code is read before the next call replaces it. A name
 * is set before OPEN, CREATE or BUILD, and SET goes before a scan. SqlExec and raw SQLite calls go
 * round the class to damage a file or hold its lock. Tests of sharing use a forked child, with
 * pipes to fix which side acts first.
 */
#include "store/indexed_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::SqlExec;
using testing::TempDir;

// Records of 8 bytes whose key is the first 3 bytes upper-cased.
IndexedFileLayout SmallLayout(std::size_t record_length = 8, std::string key_name = "K3") {
  // The parameters let a test make a file that differs in record length or key name alone.
  // Upper-casing the key makes "aaa2" and "AAA9" twins, both with the key AAA.
  IndexedFileLayout layout;
  layout.record_length = record_length;
  layout.key_name = std::move(key_name);
  layout.key_length = 3;
  layout.key = [](std::string_view r) { return Upper(r.substr(0, 3)); };
  return layout;
}

// Pads with blanks to the 8 bytes the layout calls for: "abc" is stored with five blanks after it.
std::string Rec(std::string_view text) { return Fit(text, 8); }

// The order of the members matters: path_ is built from dir_, and file_ from errors_, so each must
// be declared after the one it uses.
class IndexedFileTest : public ::testing::Test {
 protected:
  void SetUp() override { file_.set_name("C:\\DATA", path_); }

  // A file with records "aaa", "bbb", "ccc", closed again.
  void MakeFileWithThreeRecords() {
    file_.CREATE();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
    // Added out of key order, so a later scan that gives aaa, bbb, ccc shows the key's sorting and
    // not the order of arrival.
    for (const char* r : {"bbb1", "aaa2", "ccc3"}) {
      file_.ADD(Rec(r));
      ASSERT_EQ(errors_.ERRORCODE(), 0);
    }
    file_.CLOSE();
  }

  // Reads from the first record until NEXT reports an error, which is how the end shows. errors_
  // is therefore not ok afterwards, even when all went well, so the code of an earlier call has to
  // be checked before All() runs.
  std::vector<std::string> All() {
    std::vector<std::string> out;
    std::string r;
    file_.SET();
    for (file_.NEXT(&r); errors_.ok(); file_.NEXT(&r)) out.push_back(std::string(TrimRight(r)));
    return out;
  }

  TempDir dir_;
  std::string path_ = dir_.Path("DATA.DB");
  ErrorState errors_;
  IndexedFile file_{errors_, SmallLayout()};
};

TEST_F(IndexedFileTest, MissingFileGivesCode2ThenCreateMakesItEmptyAndOpen) {
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileNotFound);
  EXPECT_FALSE(file_.is_open());
  EXPECT_FALSE(dir_.Exists("DATA.DB")) << "a failed open creates nothing";

  // SQLite looks for the write-ahead log of DATA.DB under this name, so a stale one must not spoil
  // the new, empty table that CREATE makes.
  dir_.Write("DATA.DB-wal", "left from a table that is gone");
  file_.CREATE();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_TRUE(file_.is_open());
  EXPECT_EQ(file_.RECORDS(), 0);
  file_.ADD(Rec("abc"));
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(All(), (std::vector<std::string>{"abc"}));
  file_.CLOSE();
  for (const char* stray : {"DATA.DB.new", "DATA.DB-journal"}) EXPECT_FALSE(dir_.Exists(stray));
}

TEST_F(IndexedFileTest, CreateNeverReplacesAnExistingFile) {
  MakeFileWithThreeRecords();
  // The refused CREATE must not have emptied the file, which the count of 3 after the next OPEN
  // confirms.
  file_.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  file_.OPEN();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(file_.RECORDS(), 3);
}

TEST_F(IndexedFileTest, CreateInMissingDirectoryGivesPathNotFound) {
  file_.set_name("C:\\NONE\\DATA", dir_.Path("none/DATA.DB"));
  file_.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
  EXPECT_FALSE(file_.is_open());
}

TEST_F(IndexedFileTest, UnusableKeyGivesCode46ThenBuildRestoresIt) {
  struct Case {
    const char* name;
    const char* damage;
  };
  // The records stay whole in each case. Just the index is missing, not unique or on the wrong
  // column, so BUILD has what it needs to restore it.
  const Case cases[] = {
      {"index dropped", "DROP INDEX records_key"},
      {"index not unique", "DROP INDEX records_key; CREATE INDEX records_key ON records(key)"},
      {"index on another column",
       "DROP INDEX records_key; CREATE UNIQUE INDEX records_key ON records(record)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ErrorState errors;
    IndexedFile file(errors, SmallLayout());
    file.set_name("C:\\DATA", dir.Path("DATA.DB"));
    file.CREATE();
    for (const char* r : {"bbb1", "aaa2", "ccc3"}) file.ADD(Rec(r));
    file.CLOSE();
    ASSERT_EQ(SqlExec(dir.Path("DATA.DB"), c.damage), "");

    file.OPEN();
    EXPECT_EQ(errors.ERRORCODE(), err::kKeyMustBeRebuilt);
    EXPECT_EQ(errors.ERROR(), "KEY FILE MUST BE REBUILT");
    EXPECT_FALSE(file.is_open());

    // BUILD starts from a file that is closed, since OPEN refused it, and leaves it open on
    // success.
    file.BUILD();
    ASSERT_EQ(errors.ERRORCODE(), 0);
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(file.RECORDS(), 3);
    // Its key is AAA, which "aaa2" already holds.
    file.ADD(Rec("AAA9"));
    EXPECT_EQ(errors.ERRORCODE(), err::kDuplicateKey) << "the key is unique again";
    file.CLOSE();
    file.OPEN();
    EXPECT_EQ(errors.ERRORCODE(), 0) << "the rebuilt key passes the next open";
  }
}

TEST_F(IndexedFileTest, DamagedIndexPagesGiveCode46ThenBuildRestoresThem) {
  file_.CREATE();
  for (int i = 0; i < 200; ++i) {
    char r[9];
    std::snprintf(r, sizeof r, "%03d", i);
    file_.ADD(Rec(r));
  }
  file_.CLOSE();
  // Scribble over the leaf cells of the key index.
  ASSERT_EQ(SqlExec(path_,
                    "CREATE TABLE probe AS SELECT rootpage AS r FROM sqlite_master "
                    "WHERE name = 'records_key'"),
            "");
  // Read the probe back through the file itself: the root page number.
  int root_page = 0;
  int page_size = 0;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT r FROM probe", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    root_page = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    page_size = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    // The probe has done its work and goes. The checkpoint moves pages from the write-ahead log
    // into the main file and empties the log; without it, SQLite could read a newer copy of the
    // page from the log and miss the bytes written below.
    sqlite3_exec(db, "DROP TABLE probe; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }
  ASSERT_GT(root_page, 0);
  {
    const int fd = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::string junk(page_size / 2, '\x7E');
    // SQLite numbers pages from 1, so page n starts at (n - 1) * page_size. With 4096-byte pages
    // and root page 5, the junk starts at 16384 + 1365 = 17749. It covers 2048 bytes and ends at
    // 3413 within the page, so neither the page's start nor the next page is hit.
    ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(),
                       static_cast<off_t>(root_page - 1) * page_size + page_size / 3),
              static_cast<ssize_t>(junk.size()));
    ::close(fd);
  }
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kKeyMustBeRebuilt);
  // Just the index page was overwritten, so all 200 records can still be read and keyed again.
  file_.BUILD();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(file_.RECORDS(), 200);
  EXPECT_EQ(All().size(), 200u);
}

TEST_F(IndexedFileTest, BuildRecomputesStoredKeys) {
  MakeFileWithThreeRecords();
  // A stored key that no longer matches its record sorts it wrongly.
  ASSERT_EQ(SqlExec(path_, "UPDATE records SET key = x'000000' WHERE hex(record) LIKE '636363%'"),
            "");
  // The index itself is sound here; OPEN has to notice that the zero key stored for "ccc3" is not
  // the one its record gives.
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kKeyMustBeRebuilt);
  file_.BUILD();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(All(), (std::vector<std::string>{"aaa2", "bbb1", "ccc3"}));
}

TEST_F(IndexedFileTest, BuildWithTwinRecordsRefusesAndChangesNothing) {
  MakeFileWithThreeRecords();
  // The unique index has to go first, or SQLite would refuse the insert: x'414141' is AAA, the key
  // "aaa2" already has.
  ASSERT_EQ(SqlExec(path_,
                    "DROP INDEX records_key;"
                    "INSERT INTO records(key, record) VALUES (x'414141', 'AAA7    ')"),
            "");
  file_.BUILD();
  EXPECT_EQ(errors_.ERRORCODE(), err::kDuplicateKey);
  EXPECT_FALSE(file_.is_open());
  // After the refusal the index is still missing, so OPEN gives the same code as before any BUILD.
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kKeyMustBeRebuilt) << "both twins are still there";
}

TEST_F(IndexedFileTest, ReadOnlyFileGivesCode67AndIsNotChanged) {
  MakeFileWithThreeRecords();
  const std::string before = dir_.Read("DATA.DB");
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileOpenedReadOnly);
  EXPECT_EQ(errors_.ERROR(), "FILE OPENED READ-ONLY");
  EXPECT_FALSE(file_.is_open());
  // BUILD would have to write, so it must refuse with the same code as OPEN and leave the bytes
  // alone.
  file_.BUILD();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileOpenedReadOnly);
  EXPECT_EQ(dir_.Read("DATA.DB"), before);
}

TEST_F(IndexedFileTest, ForeignFileGivesSharedCodeAndIsNotTouched) {
  struct Case {
    const char* name;
    // Puts a file that is not a table of this layout at the given path; code is what both OPEN and
    // BUILD must then answer.
    std::function<void(const std::string&)> make;
    int code;
  };
  const Case cases[] = {
      {"text file",
       [](const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "w");
         std::fputs("[SMART]\r\nZIP=C:\\FILES\r\n", f);
         std::fclose(f);
       },
       err::kInvalidDataFile},
      {"empty file", [](const std::string& p) { std::fclose(std::fopen(p.c_str(), "w")); },
       err::kInvalidDataFile},
      {"other database",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         // The table and column names are those of a real file, so names alone must not be enough
         // to accept it.
         sqlite3_exec(db, "CREATE TABLE records(pointer, key, record)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       err::kInvalidDataFile},
      {"other record length",
       [](const std::string& p) {
         ErrorState errors;
         IndexedFile other(errors, SmallLayout(9));
         other.set_name("X", p);
         other.CREATE();
       },
       err::kInvalidDataFile},
      {"other key",
       [](const std::string& p) {
         ErrorState errors;
         // The record length agrees and the key name does not, which gives a code of its own,
         // apart from the one for a wrong length.
         IndexedFile other(errors, SmallLayout(8, "OTHER"));
         other.set_name("X", p);
         other.CREATE();
       },
       err::kKeyFileMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Path("DATA.DB");
    c.make(path);
    const std::string before = dir.Read("DATA.DB");
    ErrorState errors;
    IndexedFile file(errors, SmallLayout());
    file.set_name("C:\\DATA", path);
    file.OPEN();
    EXPECT_EQ(errors.ERRORCODE(), c.code);
    EXPECT_FALSE(file.is_open());
    // BUILD must not take a foreign file for a damaged one of its own and rewrite it. CREATE is
    // refused merely because something stands at the path.
    file.BUILD();
    EXPECT_EQ(errors.ERRORCODE(), c.code);
    file.CREATE();
    EXPECT_EQ(errors.ERRORCODE(), err::kAccessDenied);
    EXPECT_EQ(dir.Read("DATA.DB"), before);
  }
}

TEST_F(IndexedFileTest, DirectoryInPlaceOfFileIsRefused) {
  dir_.MakeDir("DATA.DB");
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
}

// Records whose key is the whole record.
IndexedFileLayout WholeKeyLayout() {
  // With the whole record as key, records collide only when they are identical, so two writers
  // using different letters cannot meet a duplicate.
  IndexedFileLayout layout;
  layout.record_length = 8;
  layout.key_name = "ALL";
  layout.key_length = 8;
  layout.key = [](std::string_view r) { return std::string(r); };
  return layout;
}

// Numbered('C', 7) gives "C0000007": 8 characters, which with the closing zero fill the buffer
// exactly.
std::string Numbered(char side, int i) {
  char r[9];
  std::snprintf(r, sizeof r, "%c%07d", side, i);
  return r;
}

TEST(IndexedFileSharingTest, TwoProcessesWritingAtOnceLoseNothing) {
  TempDir dir;
  const std::string path = dir.Path("DATA.DB");
  ErrorState errors;
  IndexedFile file(errors, WholeKeyLayout());
  file.set_name("C:\\DATA", path);
  file.CREATE();
  ASSERT_EQ(errors.ERRORCODE(), 0);

  constexpr int kEach = 150;
  // The child blocks on this pipe until the parent sends a byte, so that both write during the
  // same stretch of time.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    // The child opens a connection of its own, because an SQLite connection must not be carried
    // across a fork. The parent's file object stays unused here.
    ErrorState child_errors;
    IndexedFile child_file(child_errors, WholeKeyLayout());
    child_file.set_name("C:\\DATA", path);
    child_file.OPEN();
    char byte;
    // The exit codes tell the parent which step failed: 3 before the start, 4 an add, 5 a scan.
    // _exit ends the child without running destructors or exit handlers, which belong to the
    // parent's copy of the test.
    if (!child_errors.ok() || ::read(go[0], &byte, 1) != 1) ::_exit(3);
    for (int i = 0; i < kEach; ++i) {
      child_file.ADD(Numbered('C', i));
      if (!child_errors.ok()) ::_exit(4);
      // Scans between the writes see a consistent table.
      child_file.SET();
      std::string r;
      child_file.NEXT(&r);
      if (!child_errors.ok()) ::_exit(5);
    }
    ::_exit(0);
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::close(go[1]);
  // Failures are counted instead of asserted, since a fatal assertion in the loop would return
  // before the child has been waited for.
  int failures = 0;
  for (int i = 0; i < kEach; ++i) {
    file.ADD(Numbered('P', i));
    if (!errors.ok()) ++failures;
    file.SET();
    std::string r;
    file.PREVIOUS(&r);
    if (!errors.ok()) ++failures;
  }
  int status = 0;
  // The child must have ended before the records are counted, or its last ones could be missing.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(failures, 0);

  EXPECT_EQ(file.RECORDS(), 2 * kEach);
  std::set<std::string> seen;
  std::string r;
  file.SET();
  for (file.NEXT(&r); errors.ok(); file.NEXT(&r)) seen.insert(r);
  // A set drops repeats, so 300 distinct records here together with RECORDS() of 300 rule out both
  // losses and doubles.
  ASSERT_EQ(seen.size(), 2u * kEach);
  for (int i = 0; i < kEach; ++i) {
    EXPECT_TRUE(seen.count(Numbered('C', i)) && seen.count(Numbered('P', i))) << i;
  }
}

TEST(IndexedFileSharingTest, WriterWaitsForTheOtherProcessInsteadOfFailing) {
  TempDir dir;
  const std::string path = dir.Path("DATA.DB");
  ErrorState errors;
  IndexedFile file(errors, WholeKeyLayout());
  file.set_name("C:\\DATA", path);
  file.CREATE();
  ASSERT_EQ(errors.ERRORCODE(), 0);

  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(held[0]);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ::_exit(3);
    }
    // BEGIN IMMEDIATE takes SQLite's write lock at once. The byte is sent after it, so the
    // parent's ADD is bound to meet a held lock and has to wait for the COMMIT.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(4);
    if (::write(held[1], "x", 1) != 1) ::_exit(5);
    ::usleep(400 * 1000);  // the other side must wait this long
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ::_exit(0);
  }
  ::close(held[1]);
  char byte;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ::close(held[0]);
  file.ADD(Numbered('P', 1));
  EXPECT_EQ(errors.ERRORCODE(), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file.RECORDS(), 1);
}

TEST(IndexedFileSharingTest, WriterHeldOffTooLongGetsCode32AndNothingChanges) {
  TempDir dir;
  const std::string path = dir.Path("DATA.DB");
  ErrorState errors;
  IndexedFile file(errors, WholeKeyLayout());
  file.set_name("C:\\DATA", path);
  // A short timeout keeps the test quick; the child holds its lock until told, so the wait is sure
  // to run out.
  file.set_busy_timeout_ms(100);
  file.CREATE();
  ASSERT_EQ(errors.ERRORCODE(), 0);
  file.ADD(Numbered('P', 1));
  ASSERT_EQ(errors.ERRORCODE(), 0);

  // held tells the parent that the lock is taken; done tells the child to let it go.
  int held[2], done[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ::_exit(3);
    }
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(4);
    char byte = 'x';
    if (::write(held[1], &byte, 1) != 1) ::_exit(5);
    if (::read(done[0], &byte, 1) != 1) ::_exit(6);  // hold until told
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ::_exit(0);
  }
  char byte;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  file.ADD(Numbered('P', 2));
  EXPECT_EQ(errors.ERRORCODE(), err::kFileAlreadyLocked);
  // Reading still works under the other side's lock. It supplies the current record that PUT and
  // DELETE act on, so they fail for the lock and not for want of a record.
  file.SET();
  std::string r;
  file.NEXT(&r);
  file.PUT(Numbered('P', 3));
  EXPECT_EQ(errors.ERRORCODE(), err::kFileAlreadyLocked);
  file.DELETE();
  EXPECT_EQ(errors.ERRORCODE(), err::kFileAlreadyLocked);
  EXPECT_EQ(file.RECORDS(), 1) << "reads go on while the other side writes";
  ASSERT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child makes sure its ROLLBACK is through before the next ADD, which would
  // otherwise race it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  file.ADD(Numbered('P', 2));
  EXPECT_EQ(errors.ERRORCODE(), 0);
  EXPECT_EQ(file.RECORDS(), 2);
  for (int fd : {held[0], held[1], done[0], done[1]}) ::close(fd);
}

// The stamp moves with every committed change to the records, made here or
// through another connection, and with nothing else.
TEST_F(IndexedFileTest, ChangeStampFollowsCommittedRecordChanges) {
  MakeFileWithThreeRecords();
  file_.OPEN();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  IndexedFile::ChangeStamp seen = file_.Changes();
  // Reports whether the stamp differs from the last one taken and then keeps the new one, so each
  // call covers just the steps since the call before.
  auto moved = [&](const char* what) {
    const IndexedFile::ChangeStamp now = file_.Changes();
    const bool changed = !(now == seen);
    seen = now;
    EXPECT_EQ(errors_.ERRORCODE(), 0) << what;
    return changed;
  };
  std::string r;
  file_.SET();
  file_.NEXT(&r);
  (void)file_.RECORDS();
  EXPECT_FALSE(moved("reads"));
  file_.PUT(Rec("aaa9"));
  EXPECT_TRUE(moved("a rewrite"));
  file_.ADD(Rec("ddd4"));
  EXPECT_TRUE(moved("an add"));
  file_.DELETE();
  EXPECT_TRUE(moved("a delete"));
  // An id of 0 asks for a new entry; the id returned is not 0 unless the write failed.
  EXPECT_NE(file_.JournalWrite(0, "a note"), 0);
  EXPECT_FALSE(moved("a journal entry"));
  // The operator's menu in another process.
  ErrorState other_errors;
  IndexedFile other(other_errors, SmallLayout());
  other.set_name("C:\\DATA", path_);
  other.OPEN();
  other.SET();
  other.NEXT(&r);
  other.PUT(Rec("eee8"));
  ASSERT_EQ(other_errors.ERRORCODE(), 0);
  EXPECT_TRUE(moved("a rewrite by another connection"));
  EXPECT_FALSE(moved("nothing since"));
  other.CLOSE();
}

TEST_F(IndexedFileTest, JournalRemoveTakesExactlyTheIdsGiven) {
  MakeFileWithThreeRecords();
  file_.OPEN();
  std::vector<std::int64_t> ids;
  ids.reserve(12);
  for (int i = 0; i < 12; ++i) ids.push_back(file_.JournalWrite(0, "note " + std::to_string(i)));
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  // Out of order, with a twin, runs of several and single ids, and an id
  // that was never written just past the last.
  file_.JournalRemove(
      {ids[9], ids[2], ids[3], ids[4], ids[0], ids[4], ids[11], ids[11] + 1, ids[7]});
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  // Taking out 0, 2, 3, 4, 7, 9 and 11 leaves 1, 5, 6, 8 and 10. The repeated id and the unknown
  // one are passed over without an error.
  std::vector<std::int64_t> left;
  for (const auto& entry : file_.JournalRead()) left.push_back(entry.first);
  EXPECT_EQ(left, (std::vector<std::int64_t>{ids[1], ids[5], ids[6], ids[8], ids[10]}));
  EXPECT_EQ(All(), (std::vector<std::string>{"aaa2", "bbb1", "ccc3"})) << "records untouched";
  file_.CLOSE();
}

TEST_F(IndexedFileTest, JournalEntriesAreKeptUntilRemoved) {
  MakeFileWithThreeRecords();
  // A file made before the journal existed gets it with its first entry.
  ASSERT_EQ(SqlExec(path_, "DROP TABLE journal"), "");
  file_.OPEN();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_TRUE(file_.JournalRead().empty());
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  // The length is given because a plain C string would end at the zero byte and keep 5 of the 11
  // bytes.
  const std::int64_t a = file_.JournalWrite(0, std::string("first\0bytes", 11));
  const std::int64_t b = file_.JournalWrite(0, "second");
  ASSERT_NE(a, 0);
  ASSERT_GT(b, a);
  // An id other than 0 rewrites that entry and comes back unchanged. When no entry has it, the
  // result is 0 and nothing is added.
  EXPECT_EQ(file_.JournalWrite(a, "first, again"), a);
  EXPECT_EQ(file_.JournalWrite(b + 10, "none"), 0);
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotFound);
  file_.CLOSE();
  file_.OPEN();
  using Entries = std::vector<std::pair<std::int64_t, std::string>>;
  EXPECT_EQ(file_.JournalRead(), (Entries{{a, "first, again"}, {b, "second"}}));
  file_.JournalRemove({a});
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(file_.JournalRead(), (Entries{{b, "second"}}));
  file_.JournalRemove({b});
  EXPECT_TRUE(file_.JournalRead().empty());
  EXPECT_EQ(All(), (std::vector<std::string>{"aaa2", "bbb1", "ccc3"})) << "records untouched";
  file_.CLOSE();
  // A read-only file keeps no journal entry, and says so.
  chmod(path_.c_str(), 0444);
  file_.OPEN();
  // The OPEN before it was refused, so the caller must look at the returned 0 or the error code.
  EXPECT_EQ(file_.JournalWrite(0, "x"), 0);
  EXPECT_NE(errors_.ERRORCODE(), 0);
  file_.CLOSE();
  chmod(path_.c_str(), 0644);
}

// A dry run's table: opened read-only, whether the WAL file and its index
// stand beside it (as every run leaves them) or the file stands alone (a
// backup put back); a write fails in the library, and nothing beside the
// file is made or changed.
TEST_F(IndexedFileTest, ReadOnlyOpenReadsAndWritesNothing) {
  for (const bool journals : {true, false}) {
    SCOPED_TRACE(journals ? "with its WAL files" : "alone");
    // Removes the directory itself along with its files, so it has to be made again before the
    // second round.
    std::filesystem::remove_all(dir_.path());
    dir_.MakeDir("");
    // The round before left the object read-only, and in that state CREATE would not make a file
    // on disk.
    file_.set_read_only(false);
    MakeFileWithThreeRecords();
    ASSERT_EQ(dir_.Exists("DATA.DB-wal"), true);
    // The log and its shared-memory index can go because the records are already in the main file,
    // as the scan below shows by finding all three.
    if (!journals) {
      std::filesystem::remove(dir_.Path("DATA.DB-wal"));
      std::filesystem::remove(dir_.Path("DATA.DB-shm"));
    }
    const auto before = testing::Snapshot(dir_.path());
    file_.set_read_only(true);
    file_.OPEN();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
    EXPECT_EQ(All(), (std::vector<std::string>{"aaa2", "bbb1", "ccc3"}));
    file_.ADD(Rec("ddd4"));
    EXPECT_EQ(errors_.ERRORCODE(), err::kFileOpenedReadOnly);
    std::string r;
    file_.SET();
    file_.NEXT(&r);
    file_.PUT(Rec("aaa9"));
    EXPECT_EQ(errors_.ERRORCODE(), err::kFileOpenedReadOnly);
    EXPECT_EQ(file_.JournalWrite(0, "note"), 0);
    EXPECT_EQ(errors_.ERRORCODE(), err::kFileOpenedReadOnly);
    EXPECT_EQ(file_.RECORDS(), 3);
    file_.CLOSE();
    // Taken after CLOSE, so that files made or removed while closing would show as well.
    EXPECT_EQ(testing::SnapshotChanges(before, testing::Snapshot(dir_.path())), "");
  }
}

// Beside a dry run, the menu commits changes in another process: the
// read-only table sees them.
TEST_F(IndexedFileTest, ReadOnlyOpenSeesAnotherProcesssCommits) {
  MakeFileWithThreeRecords();
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  // The fork comes while no table is open, so the child inherits no SQLite connection.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    char byte;
    if (::read(go[0], &byte, 1) != 1) ::_exit(3);
    ErrorState child_errors;
    IndexedFile other(child_errors, SmallLayout());
    other.set_name("C:\\DATA", path_);
    other.OPEN();
    other.ADD(Rec("ddd4"));
    ::_exit(child_errors.ok() ? 0 : 4);
  }
  ::close(go[0]);
  file_.set_read_only(true);
  file_.OPEN();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  // Taken before the child is told to write, or its commit might already be part of the stamp.
  const IndexedFile::ChangeStamp before = file_.Changes();
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::close(go[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(file_.Changes(), before);
  EXPECT_EQ(file_.RECORDS(), 4);
  file_.CLOSE();
}

// A missing table is made in memory and exists nowhere on disk; a key that
// must be rebuilt is rebuilt in a copy in memory, the file left as it was.
TEST_F(IndexedFileTest, ReadOnlyCreateAndBuildHappenInMemory) {
  file_.set_read_only(true);
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileNotFound);
  file_.CREATE();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(file_.RECORDS(), 0);
  file_.ADD(Rec("abc"));
  EXPECT_EQ(errors_.ERRORCODE(), 0) << "an in-memory table takes what is written";
  // The in-memory table ends with the close; nothing of it may have reached the directory.
  file_.CLOSE();
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

  file_.set_read_only(false);
  MakeFileWithThreeRecords();
  ASSERT_EQ(SqlExec(path_, "DROP INDEX records_key"), "");
  const auto before = testing::Snapshot(dir_.path());
  file_.set_read_only(true);
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kKeyMustBeRebuilt);
  file_.BUILD();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(All(), (std::vector<std::string>{"aaa2", "bbb1", "ccc3"}));
  file_.CLOSE();
  EXPECT_EQ(testing::SnapshotChanges(before, testing::Snapshot(dir_.path())), "");
  // The rebuilt copy went with the close, so OPEN looks at the file on disk again.
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kKeyMustBeRebuilt) << "the file still lacks its index";
  // A file without write permission answers as a read-write open would.
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  file_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileOpenedReadOnly);
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
}

// A group of writes reaches the file whole at its commit: another
// connection sees none of it before, a close before the commit keeps none
// of it, and a twin refused inside the group leaves the others standing.
TEST_F(IndexedFileTest, GroupedWritesCommitTogetherOrNotAtAll) {
  MakeFileWithThreeRecords();
  file_.OPEN();
  ErrorState other_errors;
  IndexedFile other(other_errors, SmallLayout());
  other.set_name("C:\\DATA", path_);
  other.OPEN();
  ASSERT_EQ(other_errors.ERRORCODE(), 0);

  file_.CommitWrites();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable) << "no group open";
  file_.BeginWrites();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  // A second start is refused without ending the first group: the adds that follow still belong to
  // it and reach the file with its commit.
  file_.BeginWrites();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileAlreadyOpen);
  file_.ADD(Rec("ddd4"));
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  file_.ADD(Rec("AAA5"));
  EXPECT_EQ(errors_.ERRORCODE(), err::kDuplicateKey);
  file_.ADD(Rec("eee6"));
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  // Three records from before plus ddd4 and eee6; the refused twin adds nothing.
  EXPECT_EQ(file_.RECORDS(), 5) << "the group reads its own writes";
  EXPECT_EQ(other.RECORDS(), 3) << "others see nothing before the commit";
  file_.CommitWrites();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(other.RECORDS(), 5);

  file_.BeginWrites();
  file_.ADD(Rec("fff7"));
  file_.SET();
  std::string r;
  file_.NEXT(&r);
  file_.DELETE();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  file_.CLOSE();  // the group is never committed
  EXPECT_EQ(other.RECORDS(), 5);
  file_.OPEN();
  // One add and one delete would leave the count at 5 even if they had been kept. The list settles
  // it: aaa2 is back and fff7 is absent.
  EXPECT_EQ(All(), (std::vector<std::string>{"aaa2", "bbb1", "ccc3", "ddd4", "eee6"}));
  other.CLOSE();
}

// A group that another process holds off longer than the busy timeout is
// refused at its start with 32, before any write of it.
TEST(IndexedFileSharingTest, GroupHeldOffTooLongGetsCode32) {
  TempDir dir;
  const std::string path = dir.Path("DATA.DB");
  ErrorState errors;
  IndexedFile file(errors, WholeKeyLayout());
  file.set_name("C:\\DATA", path);
  file.set_busy_timeout_ms(100);
  file.CREATE();
  ASSERT_EQ(errors.ERRORCODE(), 0);
  ASSERT_EQ(SqlExec(path, "PRAGMA journal_mode=WAL"), "");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // A second connection in the same process takes the write lock, so no child is needed:
  // BeginWrites runs into it and gives up after 100 ms.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  file.BeginWrites();
  EXPECT_EQ(errors.ERRORCODE(), err::kFileAlreadyLocked);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // The refused start must leave no group half open, or this one would fail too.
  file.BeginWrites();
  EXPECT_EQ(errors.ERRORCODE(), 0);
  file.ADD(Numbered('P', 1));
  file.CommitWrites();
  EXPECT_EQ(errors.ERRORCODE(), 0);
  EXPECT_EQ(file.RECORDS(), 1);
}

}  // namespace
}  // namespace tidylist
