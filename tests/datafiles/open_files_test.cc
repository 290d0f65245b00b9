/*
 * Opens the keyword table through G_OPENFILES and G_OPENFILES2 in each state it can be found in:
 * missing, closed, already open, without its key, damaged or read-only. Success is judged in this
 * process by the table, the error code and screen row 25. Failure ends the program, so those cases
 * run as gtest exit tests, in a child process whose standard error and exit code are matched. What
 * the child does to files on disk stays visible here, while its changes to objects in memory do
 * not.
 */
#include "datafiles/open_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "process/program_exit.h"
#include "tests/support/screen/screen_support.h"
#include "tests/support/sql_fixture.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::RowBytes;
using testing::TempDir;

// Counts the boxes and writes each to standard error. With `enters`
// presses of Enter left it returns; after them it answers Esc.
class CountingStopBox : public StopBox {
 public:
  // `enters` counts down only when interactive. With 2, the first two boxes find 2 and 1 and
  // return; the third finds 0 and exits, having been counted already, so "shown 3 times" is
  // printed.
  CountingStopBox(bool interactive, int enters) : interactive_(interactive), enters_(enters) {}
  void Show(std::string_view message) override {
    ++shown_;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    if (interactive_ && enters_-- == 0) {
      // Esc: the program ends, as its own stop box ends it.
      std::fprintf(stderr, "shown %d times\n", shown_);
      RunProgramEndHooks();
      std::exit(static_cast<int>(ExitStatus::kStopped));
    }
  }
  bool interactive() const override { return interactive_; }
  int shown() const { return shown_; }

 private:
  bool interactive_;
  int enters_;
  int shown_ = 0;
};

class OpenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { table_.set_name("C:\\BBS\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB")); }

  // Makes a table with two records and closes it.
  void MakeTable() {
    // CREATE leaves the table open for ADD. The priorities go in as 2, 1, against key order, so
    // that reading by key can be told apart from reading in the order of insertion.
    table_.CREATE();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
    for (int p : {2, 1}) {
      table_.record() = SMA{};
      table_.record().PRIORITY = static_cast<std::uint8_t>(p);
      table_.record().WORD_ONE = "ZIP";
      table_.ADD();
    }
    table_.CLOSE();
  }

  // Ends the program after the headless box, as the program does when the
  // table cannot be opened: prints how often the box showed.
  void OpenHeadlessExpectingStop() {
    CountingStopBox stop(false, 0);
    // The hook refers to the local box, so the hooks have to run before this function returns;
    // std::exit does not unwind the stack, and the box still exists when its count is printed.
    AddProgramEndHook([&stop] { std::fprintf(stderr, "shown %d times\n", stop.shown()); });
    if (!G_OPENFILES2(table_, stop, nullptr)) {
      RunProgramEndHooks();
      std::exit(static_cast<int>(ExitStatus::kStopped));
    }
  }

  TempDir dir_;
  ErrorState errors_;
  // Members are built in the order declared: errors_ has to stand before the table that reports
  // into it, and clock_ before screen_.
  KeywordTable table_{errors_};
  testing::FakeClock clock_;
  Screen screen_{clock_};  // headless: cells in memory only
};

TEST_F(OpenFilesTest, MissingTableIsCreatedEmptyWithoutAMessage) {
  CountingStopBox stop(false, 0);
  ASSERT_TRUE(G_OPENFILES2(table_, stop, &screen_));
  EXPECT_EQ(stop.shown(), 0);
  EXPECT_TRUE(table_.is_open());
  EXPECT_EQ(table_.RECORDS(), 0);
  EXPECT_TRUE(dir_.Exists("ZEVUZOVE.DB"));
  const std::string line = "OPENING FILE: C:\\BBS\\ZEVUZOVE";
  // G_OPENFILES2 leaves its progress line on row 25 after a plain opening; G_OPENFILES, in the
  // next test, ends with that row blank.
  EXPECT_EQ(RowBytes(screen_, 25), Centre(line, 80));
}

TEST_F(OpenFilesTest, OpenFilesClearsTheScreenAfterwards) {
  MakeTable();
  CountingStopBox stop(false, 0);
  ASSERT_TRUE(G_OPENFILES(table_, stop, &screen_));
  EXPECT_TRUE(table_.is_open());
  EXPECT_EQ(table_.RECORDS(), 2);
  EXPECT_EQ(RowBytes(screen_, 25), std::string(80, ' '));
}

TEST_F(OpenFilesTest, TableOpenedBeforeStaysOpen) {
  // The table is still open from CREATE here. Opening it again has to count as success and leave
  // no error code behind.
  table_.CREATE();
  CountingStopBox stop(false, 0);
  ASSERT_TRUE(G_OPENFILES2(table_, stop, nullptr));
  EXPECT_EQ(stop.shown(), 0);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_TRUE(table_.is_open());
}

TEST_F(OpenFilesTest, KeyThatMustBeRebuiltIsRebuiltAndRowIsCleared) {
  MakeTable();
  // The table file itself stays valid; without this index the opening has to take the rebuilding
  // path. An empty string from SqlExec means the statement succeeded.
  ASSERT_EQ(testing::SqlExec(dir_.Path("ZEVUZOVE.DB"), "DROP INDEX records_key"), "");
  CountingStopBox stop(false, 0);
  ASSERT_TRUE(G_OPENFILES2(table_, stop, &screen_));
  EXPECT_EQ(stop.shown(), 0);
  ASSERT_TRUE(table_.is_open());
  EXPECT_EQ(table_.RECORDS(), 2);
  // SET starts the reading in key order, so NEXT yields priority 1 although the record with 2 was
  // added first. This shows that the rebuilt key orders the records and does not merely exist.
  table_.SET();
  table_.NEXT();
  EXPECT_EQ(table_.record().PRIORITY, 1);
  EXPECT_EQ(RowBytes(screen_, 25), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(screen_.At(25, col).attr, 0x07) << col;
}

TEST_F(OpenFilesTest, HeadlessCannotOpenIsShownOnceAndEndsTheProgram) {
  dir_.Write("ZEVUZOVE.DB", "not a table");
  // The pattern is a regular expression matched against the child's standard error, which is why
  // the box writes there. The dots in the path match the backslashes.
  EXPECT_EXIT(OpenHeadlessExpectingStop(), ::testing::ExitedWithCode(1),
              "Cannot Open C:.BBS.ZEVUZOVE - Error: INVALID DATA FILE\nshown 1 times");
  // The bad file must not be taken for a missing one and created anew over its contents.
  EXPECT_EQ(dir_.Read("ZEVUZOVE.DB"), "not a table");
}

TEST_F(OpenFilesTest, ReadOnlyTableCannotBeOpened) {
  MakeTable();
  ASSERT_EQ(::chmod(dir_.Path("ZEVUZOVE.DB").c_str(), 0444), 0);
  EXPECT_EXIT(OpenHeadlessExpectingStop(), ::testing::ExitedWithCode(1),
              "Cannot Open C:.BBS.ZEVUZOVE - Error: FILE OPENED READ-ONLY\nshown 1 times");
}

TEST_F(OpenFilesTest, FailedCreateAndBuildHaveTheirOwnMessages) {
  // The directory NONE does not exist, so the table is missing and creating it fails too. The
  // child's failure leaves table_ in this process untouched, and it can be named anew below.
  table_.set_name("C:\\NONE\\ZEVUZOVE", dir_.Path("NONE/ZEVUZOVE.DB"));
  EXPECT_EXIT(OpenHeadlessExpectingStop(), ::testing::ExitedWithCode(1),
              "Cannot Create C:.NONE.ZEVUZOVE - Error: PATH NOT FOUND\nshown 1 times");

  table_.set_name("C:\\BBS\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
  MakeTable();
  // Twins slipped in while the key was gone: the rebuild cannot make it.
  ASSERT_EQ(testing::SqlExec(dir_.Path("ZEVUZOVE.DB"),
                             "DROP INDEX records_key;"
                             "INSERT INTO records(key, record) SELECT key, record FROM records"),
            "");
  EXPECT_EXIT(OpenHeadlessExpectingStop(), ::testing::ExitedWithCode(1),
              "Cannot Build C:.BBS.ZEVUZOVE - Error: CREATES DUPLICATE KEY\nshown 1 times");
}

TEST_F(OpenFilesTest, WithAnOperatorEnterShowsTheBoxAgainUntilEsc) {
  dir_.Write("ZEVUZOVE.DB", "not a table");
  // Both presses of Enter bring the box back, and the third box ends the child from inside Show,
  // so the function's result is never looked at.
  EXPECT_EXIT(
      {
        CountingStopBox stop(true, 2);
        (void)G_OPENFILES2(table_, stop, nullptr);
      },
      ::testing::ExitedWithCode(1), "shown 3 times");
}

TEST_F(OpenFilesTest, NameKeywordTableFindsTheDatabaseOnTheHost) {
  dir_.MakeDir("BBS");
  dir_.Write("BBS/zevuzove.db", "");
  // The file system gets an error state of its own. The last check reads errors_, so it proves
  // that a failed naming is reported through the table's state.
  ErrorState fs_errors;
  DosFs dos(fs_errors, DriveMap{{'C', dir_.path()}}, dir_.Path("BBS"));
  ASSERT_TRUE(NameKeywordTable(table_, dos, "C:\\BBS\\ZEVUZOVE"));
  EXPECT_EQ(table_.NAME(), "C:\\BBS\\ZEVUZOVE");
  EXPECT_EQ(table_.host_path(), dir_.Path("BBS/zevuzove.db")) << "found ignoring case";

  ASSERT_TRUE(NameKeywordTable(table_, dos, "C:\\ZEVUZOVE"));
  // No such file exists at the root, but its directory does: naming succeeds with the upper-case
  // default name. Only a missing directory, as in the next call, makes it fail.
  EXPECT_EQ(table_.host_path(), dir_.Path("ZEVUZOVE.DB"));
  EXPECT_FALSE(NameKeywordTable(table_, dos, "C:\\NO\\SUCH\\ZEVUZOVE"));
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
}

}  // namespace
}  // namespace tidylist
