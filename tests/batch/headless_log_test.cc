#include "batch/headless_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "batch/status_screen.h"
#include "tests/batch/board_fixture.h"
#include "tests/support/file_size_limit.h"

namespace tidylist {
namespace {

UploadReport Report(UploadOutcome outcome, DescriptionSource source, std::string source_name = "") {
  UploadReport r;
  r.name = "NEWTOOL.ZIP";
  r.outcome = outcome;
  r.source = source;
  r.source_name = std::move(source_name);
  if (outcome == UploadOutcome::kListed || outcome == UploadOutcome::kNotFound) {
    r.listing = "C:\\LISTS\\NEWFILES.TXT";
  }
  return r;
}

struct LineCase {
  const char* what;
  UploadReport report;
  const char* line;
};

TEST(UploadLogLineTest, SevenFieldsInAFixedOrder) {
  UploadReport moved = Report(UploadOutcome::kMoved, DescriptionSource::kFileId);
  moved.name = "ZN3MSGS.ZIP";
  moved.listing = "C:\\LISTS\\ZSYSTEM.TXT";
  moved.moved_to = "C:\\ZSYSTEM\\ZN3MSGS.ZIP";
  moved.word_one = "Z-Node";
  UploadReport two_words = moved;
  two_words.word_one = " GAME";
  two_words.word_two = "arcade";
  UploadReport renamed = Report(UploadOutcome::kNotFound, DescriptionSource::kNone);
  renamed.name = "HELLO!.TXT";
  renamed.renamed = "HELLO_.TXT";
  UploadReport long_name = Report(UploadOutcome::kUnlisted, DescriptionSource::kFileId);
  long_name.name = "ABCDEFGH.ZIP";

  const LineCase cases[] = {
      {"own FILE_ID.DIZ", Report(UploadOutcome::kListed, DescriptionSource::kFileId),
       "NEWTOOL.ZIP  listed    C:\\LISTS\\NEWFILES.TXT - FILE_ID.DIZ - -"},
      {"check listing",
       Report(UploadOutcome::kListed, DescriptionSource::kCheckListing, "C:\\LISTS\\DIR14"),
       "NEWTOOL.ZIP  listed    C:\\LISTS\\NEWFILES.TXT - C:\\LISTS\\DIR14 - -"},
      {"README member", Report(UploadOutcome::kListed, DescriptionSource::kReadme, "README.1ST"),
       "NEWTOOL.ZIP  listed    C:\\LISTS\\NEWFILES.TXT - README.1ST - -"},
      {"not found, renamed", renamed,
       "HELLO!.TXT   not-found C:\\LISTS\\NEWFILES.TXT - - HELLO_.TXT -"},
      {"moved by one word", moved,
       "ZN3MSGS.ZIP  moved     C:\\LISTS\\ZSYSTEM.TXT C:\\ZSYSTEM\\ZN3MSGS.ZIP FILE_ID.DIZ - "
       "\"Z-Node\""},
      {"moved by two words", two_words,
       "ZN3MSGS.ZIP  moved     C:\\LISTS\\ZSYSTEM.TXT C:\\ZSYSTEM\\ZN3MSGS.ZIP FILE_ID.DIZ - "
       "\" GAME\" & \"arcade\""},
      {"no entry this run", long_name, "ABCDEFGH.ZIP unlisted  - - FILE_ID.DIZ - -"},
      {"gone", Report(UploadOutcome::kGone, DescriptionSource::kNone),
       "NEWTOOL.ZIP  gone      - - - - -"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(UploadLogLine(c.report), c.line) << c.what;
  }
}

// The first six words are the first six fields, whatever the line says.
TEST(UploadLogLineTest, FieldsSplitAtBlanks) {
  UploadReport r = Report(UploadOutcome::kMoved, DescriptionSource::kCheckListing, "C:\\L\\DIR1");
  r.listing = "C:\\A\\A.TXT";
  r.moved_to = "C:\\A\\NEWTOOL.ZIP";
  r.word_one = "two words";
  std::istringstream in(UploadLogLine(r));
  std::string field[6];
  for (std::string& f : field) in >> f;
  EXPECT_EQ(field[0], "NEWTOOL.ZIP");
  EXPECT_EQ(field[1], "moved");
  EXPECT_EQ(field[2], "C:\\A\\A.TXT");
  EXPECT_EQ(field[3], "C:\\A\\NEWTOOL.ZIP");
  EXPECT_EQ(field[4], "C:\\L\\DIR1");
  EXPECT_EQ(field[5], "-");
  std::string rest;
  std::getline(in >> std::ws, rest);
  EXPECT_EQ(rest, "\"two words\"");
}

// What one upload's turn sends to the display, in the order a run sends it.
void OneUpload(HeadlessLog& log) {
  log.SetOptionsLine(" Filter C:\\UPLOAD");
  log.RedisplayFields();
  log.ScrollAndShow("Checking for FILE_ID.DIZ within NEWTOOL.ZIP ");
  log.Overwrite("Found FILE_ID.DIZ within NEWTOOL.ZIP");
  log.ScrollAndShow("NEWTOOL.ZIP        390  01-06-94 A tool");
  log.ScrollUp();
  log.WriteRow22("Checking for GAME in the description.              ");
  log.Warn("Error Writing C:\\AREA - ACCESS DENIED   ");
  log.Warn("");
  log.RedisplayFields();
  log.UploadDone(Report(UploadOutcome::kListed, DescriptionSource::kFileId));
}

TEST(HeadlessLogTest, ShowsOptionsWarningsAndUploadLinesOnly) {
  std::ostringstream out;
  HeadlessLog log(out, /*verbose=*/false);
  OneUpload(log);
  EXPECT_EQ(out.str(),
            "Options: Filter C:\\UPLOAD\n"
            "Error Writing C:\\AREA - ACCESS DENIED\n"
            "NEWTOOL.ZIP  listed    C:\\LISTS\\NEWFILES.TXT - FILE_ID.DIZ - -\n");
}

// A log shows the options once: a display in front of it need not pass on
// the redisplays that follow.
TEST(HeadlessLogTest, TheFieldsAreShownOnce) {
  std::ostringstream out;
  HeadlessLog log(out, /*verbose=*/false);
  LoggedDisplay display(log);
  log.SetOptionsLine(" Filter");
  EXPECT_TRUE(display.RedisplaysFields());
  display.RedisplayFields();
  EXPECT_FALSE(display.RedisplaysFields());
  display.RedisplayFields();
  EXPECT_EQ(out.str(), "Options: Filter\n");
}

// Status messages stand indented under the log's own lines, so that only
// an upload's line starts with its name (the entry preview does not).
TEST(HeadlessLogTest, VerboseShowsEveryStatusMessageAsWell) {
  std::ostringstream out;
  HeadlessLog log(out, /*verbose=*/true);
  OneUpload(log);
  EXPECT_EQ(out.str(),
            "Options: Filter C:\\UPLOAD\n"
            "  Checking for FILE_ID.DIZ within NEWTOOL.ZIP\n"
            "  Found FILE_ID.DIZ within NEWTOOL.ZIP\n"
            "  NEWTOOL.ZIP        390  01-06-94 A tool\n"
            "  Checking for GAME in the description.\n"
            "Error Writing C:\\AREA - ACCESS DENIED\n"
            "NEWTOOL.ZIP  listed    C:\\LISTS\\NEWFILES.TXT - FILE_ID.DIZ - -\n");
}

// The program around the run adds its start and its summary; stop messages
// stay on standard error.
TEST(HeadlessLogTest, StartAndSummaryAroundTheRun) {
  std::ostringstream out;
  HeadlessLog log(out, /*verbose=*/false);
  log.Started("2024-05-06 04:30:01");
  log.Stopped("NO FILES FOUND IN C:\\UPLOAD", "", "");
  RunSummary summary;
  summary.listed = 2;
  summary.not_moved = 3;
  summary.missing_directories = {"C:\\GAMES", "C:\\AREA"};
  log.Summary(summary);
  EXPECT_EQ(out.str(),
            "tidylist: started 2024-05-06 04:30:01\n"
            "tidylist: 2 listed, 0 moved, 0 without description, 3 could not be moved (no "
            "directory C:\\GAMES, C:\\AREA)\n");
}

TEST(LocalTimeTextTest, DateAndTimeOfTheClock) {
  const testing::FakeClock clock({2024, 5, 6});  // at noon
  EXPECT_EQ(LocalTimeText(clock), "2024-05-06 12:00:00");
}

// A run over four uploads without archivers: one described by a check
// listing, one moved by two key words, one renamed and not found, one not
// found. The default log holds the options line and one line per upload.
class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.Ini("NODIZ=YES\r\nISO=9660\r\n");
    board_.settings.smart_switch = 'Y';
    board_.Upload("BAR.EXE", 10);
    board_.Upload("FOO.ZIP", 20);
    board_.Upload("GAME.ZIP", 30);
    board_.Upload("HELLO!.EXE", 40);
    board_.tmp.Write("LISTS/DIR1",
                     "FOO.ZIP             1  01-01-90  A foo tool\r\n"
                     "GAME.ZIP            1  01-01-90  An arcade\r\n"
                     "                               | game\r\n");
    board_.tmp.MakeDir("AREA");
    SMA& r = board_.keywords.record();
    r.PRIORITY = 1;
    r.WORD_ONE = "GAME";
    r.WORD_TWO = "ARCADE";
    r.DEST_LISTING = "C:\\AREA\\AREA.TXT";
    r.DEST_DIRECTO = "C:\\AREA";
    board_.keywords.ADD();
  }

  testing::Board board_;
};

TEST_F(HeadlessRunTest, OneLinePerUploadAfterTheOptionsLine) {
  board_.Run();
  EXPECT_TRUE(board_.stop.messages().empty());
  EXPECT_EQ(
      testing::Lines(board_.out.str()),
      (std::vector<std::string>{
          std::string("Options: Smart Filter NoDiz ISO9660 C:\\UPLOAD C:\\LISTS\\DIR* ") +
              "C:\\LISTS\\NEWFILES.TXT",
          "FOO.ZIP      listed    C:\\LISTS\\NEWFILES.TXT - C:\\LISTS\\DIR1 - -",
          std::string(
              "GAME.ZIP     moved     C:\\AREA\\AREA.TXT C:\\AREA\\GAME.ZIP C:\\LISTS\\DIR1 - ") +
              "\"GAME\" & \"ARCADE\"",
          "BAR.EXE      not-found C:\\LISTS\\NEWFILES.TXT - - - -",
          // The program's own notice, kept for sysops who look for it.
          "Renamed HELLO!.EXE to HELLO_.EXE (ISO9660 Compliance)",
          "HELLO!.EXE   not-found C:\\LISTS\\NEWFILES.TXT - - HELLO_.EXE -",
      }));
}

TEST_F(HeadlessRunTest, VerboseAddsTheStatusMessagesAroundTheSameLines) {
  board_.verbose = true;
  board_.Run();
  const std::vector<std::string> out = testing::Lines(board_.out.str());
  // Only an upload's own line starts with its name (grep '^GAME.ZIP '):
  // the status messages, the entry previews among them, are indented.
  std::vector<std::string> uploads;
  for (const std::string& line : out) {
    for (const char* name : {"FOO.ZIP ", "GAME.ZIP ", "BAR.EXE ", "HELLO!.EXE "}) {
      if (line.starts_with(name)) uploads.push_back(line);
    }
  }
  EXPECT_EQ(uploads.size(), 4u) << board_.out.str();
  EXPECT_NE(std::find_if(out.begin(), out.end(),
                         [](const std::string& l) { return l.starts_with("  GAME.ZIP  "); }),
            out.end())
      << "the preview of GAME.ZIP's entry\n"
      << board_.out.str();
  for (const char* message :
       {"  Checking for descriptions in C:\\LISTS\\DIR1", "  Attempting to move GAME.ZIP",
        "  Checking for GAME & ARCADE in the description.",
        "Renamed HELLO!.EXE to HELLO_.EXE (ISO9660 Compliance)"}) {
    EXPECT_NE(std::find(out.begin(), out.end(), message), out.end()) << message;
  }
  // Each upload's line follows its messages.
  const auto renamed =
      std::find(out.begin(), out.end(), "Renamed HELLO!.EXE to HELLO_.EXE (ISO9660 Compliance)");
  ASSERT_NE(renamed, out.end());
  ASSERT_NE(renamed + 1, out.end());
  EXPECT_TRUE((renamed + 1)->starts_with("HELLO!.EXE   not-found")) << *(renamed + 1);
}

// A listing that cannot take the not-found entry: the warning is in the
// default log, and the upload's line says it got no entry.
TEST(HeadlessRunWarningTest, AFailedWriteIsInTheDefaultLog) {
  testing::Board board;
  board.Upload("BAR.EXE", 10);
  // Larger than the key-word database's shared-memory file, which must
  // still be writable under the limit.
  std::string listing;
  for (int i = 0; i < 1000; ++i) listing += "OLD.ZIP           100  01-01-94  old\r\n";
  board.tmp.Write("LISTS/NEWFILES.TXT", listing);
  RunSummary summary;
  {
    testing::FileSizeLimit limit(listing.size() + 10);
    summary = board.Run();
  }
  EXPECT_EQ(board.tmp.Read("LISTS/NEWFILES.TXT"), listing);
  // An entry that could not be written fails the run, in this pass too.
  EXPECT_EQ(summary.failures, 1);
  const std::vector<std::string> out = testing::Lines(board.out.str());
  ASSERT_EQ(out.size(), 3u) << board.out.str();
  EXPECT_TRUE(out[0].starts_with("Options:"));
  // The program's text, and the host's reason beside it.
  EXPECT_EQ(out[1], "ACCESS DENIED WRITING EXPORT FILE FOR BAR.EXE (file too large)");
  EXPECT_EQ(out[2], "BAR.EXE      unlisted  - - - - -");
}

}  // namespace
}  // namespace tidylist
