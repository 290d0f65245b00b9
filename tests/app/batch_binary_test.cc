// The built program run from cron, on a copy of the sample board: entries
// land in the listings, key words move files, and a second run over the
// same board adds nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dos/error_state.h"
#include "keywords/keyword_table.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

class BatchBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshBoard(); }

  // A new copy of the sample board in BOARD.
  void FreshBoard() {
    std::filesystem::remove_all(t_.Path("BOARD"));
    t_.CopyIn(std::string(TIDYLIST_SOURCE_DIR) + "/examples/board", "BOARD");
  }

  /// Runs the program with `args` in the board. `out_` and `err_` get
  /// standard output and error; with `one_log` both go to `out_` as a cron
  /// line with 2>&1 writes them.
  int Run(const std::string& args = "", bool one_log = false) {
    const std::string board = t_.Path("BOARD");
    const std::string err = one_log ? std::string("&1") : "'" + t_.Path("err.txt") + "'";
    t_.Write("err.txt", "");
    const std::string cmd = "cd '" + board + "' && env -i PATH=\"$PATH\" TMPDIR=/tmp " +
                            "ASAN_OPTIONS=detect_leaks=0 TIDYLIST_DRIVE_C='" + board + "' '" +
                            TIDYLIST_BINARY "' " + args + " </dev/null >'" + t_.Path("out.txt") +
                            "' 2>" + err;
    const int status = std::system(cmd.c_str());
    out_ = t_.Read("out.txt");
    err_ = t_.Read("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void SetIni(const std::string& key, const std::string& value) {
    std::string ini = t_.Read("BOARD/TIDYLIST.INI");
    const std::string line = "\n" + key + "=";
    const auto at = ini.find(line);
    ASSERT_NE(at, std::string::npos) << key;
    const auto end = ini.find('\n', at + 1);
    ini.replace(at + 1, end - at - 1, key + "=" + value + "\r");
    t_.Write("BOARD/TIDYLIST.INI", ini);
  }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // The sample board with its key-word records loaded, as scripts/example.sh
  // sets it up, and one upload more whose name ISO 9660 does not allow.
  void SampleBoardWithKeyWords() {
    ASSERT_EQ(Run("--load-keywords KEYWORDS.TXT"), 0) << err_;
    ASSERT_EQ(out_, "tidylist: 2 key-word records added to C:\\ZEVUZOVE\n");
    t_.Write("BOARD/UPLOAD/HELLO!.TXT", "Hello, caller.\r\n");
  }

  TempDir t_;
  std::string out_, err_;
};

// The night's log of the sample board: the options line, one line per upload
// (FILE_ID.DIZ, check listings, key-word moves, an ISO rename, not found)
// and the summary, nothing else.
const std::vector<std::string> kSampleLog = {
    std::string("Options: Smart Filter (Gone) Limit=10 ReadMe Recheck ISO9660 C:\\UPLOAD "
                "C:\\LISTS\\DIR* ") +
        "C:\\LISTS\\NEWFILES.TXT",
    "NEWTOOL.ZIP  listed    C:\\LISTS\\NEWFILES.TXT - FILE_ID.DIZ - -",
    std::string(
        "ZN3MSGS.ZIP  moved     C:\\LISTS\\ZSYSTEM.TXT C:\\ZSYSTEM\\ZN3MSGS.ZIP FILE_ID.DIZ - ") +
        "\"Z-Node\"",
    "BOOTDISK.ZIP listed    C:\\LISTS\\NEWFILES.TXT - C:\\LISTS\\DIR14 - -",
    "JOKES        listed    C:\\LISTS\\NEWFILES.TXT - C:\\LISTS\\DIR14 - -",
    "MEMBER.TXT   listed    C:\\LISTS\\NEWFILES.TXT - C:\\LISTS\\DIR14 - -",
    "JTHLIB16.LBR listed    C:\\LISTS\\NEWFILES.TXT - C:\\LISTS\\DIR220 - -",
    std::string("SCLOCK18.LBR moved     C:\\LISTS\\ZSYSTEM.TXT C:\\ZSYSTEM\\SCLOCK18.LBR "
                "C:\\LISTS\\DIR220 - ") +
        "\"ZCPR\"",
    "Renamed HELLO!.TXT to HELLO_.TXT (ISO9660 Compliance)",
    "HELLO!.TXT   not-found C:\\LISTS\\NEWFILES.TXT - - HELLO_.TXT -",
    "NOTES.TXT    not-found C:\\LISTS\\NEWFILES.TXT - - - -",
    "tidylist: 5 listed, 2 moved, 2 without description",
};

TEST_F(BatchBinaryTest, ListsEveryUploadOnceAndPrintsASummary) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string listing = t_.Read("BOARD/LISTS/NEWFILES.TXT");
  // Described from its own FILE_ID.DIZ.
  EXPECT_NE(listing.find("ZN3MSGS.ZIP    111919  "), std::string::npos) << listing;
  EXPECT_NE(listing.find("This is a collection of all of the messages"), std::string::npos);
  // Described from a check listing.
  EXPECT_NE(listing.find("A collection of unusual jokes"), std::string::npos);
  // Nothing found anywhere.
  EXPECT_NE(listing.find("NOTES.TXT          45  "), std::string::npos);
  EXPECT_EQ(Count(listing, "** Description Not Found **"), 1u);
  EXPECT_NE(out_.find("Options: "), std::string::npos) << out_;
  EXPECT_NE(out_.find("tidylist: 7 listed, 0 moved, 1 without description"), std::string::npos)
      << out_;

  // The next night nothing is new: the listing is left as it was.
  SetIni("R", "N");
  ASSERT_EQ(Run(), 0) << err_;
  EXPECT_EQ(t_.Read("BOARD/LISTS/NEWFILES.TXT"), listing);
  EXPECT_NE(out_.find("0 listed, 0 moved, 0 without description"), std::string::npos) << out_;
}

TEST_F(BatchBinaryTest, KeyWordsMoveFilesAndEntries) {
  {
    ErrorState errors;
    KeywordTable table(errors);
    table.set_name("C:\\ZEVUZOVE", t_.Path("BOARD/ZEVUZOVE.DB"));
    table.CREATE();
    ASSERT_EQ(errors.ERRORCODE(), 0) << errors.ERROR();
    table.CLEAR();
    table.record().PRIORITY = 1;
    table.record().WORD_ONE = "z-node";
    table.record().DEST_LISTING = "C:\\AREA\\AREA.TXT";
    table.record().DEST_DIRECTO = "C:\\AREA";
    table.ADD();
    ASSERT_EQ(errors.ERRORCODE(), 0) << errors.ERROR();
    table.CLOSE();
  }
  t_.MakeDir("BOARD/AREA");
  SetIni("S", "Y");
  ASSERT_EQ(Run(), 0) << err_;
  EXPECT_FALSE(t_.Exists("BOARD/UPLOAD/ZN3MSGS.ZIP"));
  EXPECT_TRUE(t_.Exists("BOARD/AREA/ZN3MSGS.ZIP"));
  const std::string area = t_.Read("BOARD/AREA/AREA.TXT");
  EXPECT_EQ(area.rfind("ZN3MSGS.ZIP    111919  ", 0), 0u) << area;
  EXPECT_EQ(t_.Read("BOARD/LISTS/NEWFILES.TXT").find("ZN3MSGS.ZIP"), std::string::npos);
  EXPECT_NE(out_.find(" 1 moved,"), std::string::npos) << out_;
}

TEST_F(BatchBinaryTest, TheLogHasOneLinePerUpload) {
  SampleBoardWithKeyWords();
  ASSERT_EQ(Run(), 0) << err_;
  // The log opens with the run's local date and time, then the night.
  EXPECT_TRUE(std::regex_match(testing::Lines(out_).at(0),
                               std::regex("tidylist: started 20[0-9][0-9]-[01][0-9]-[0-3][0-9] "
                                          "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << out_;
  EXPECT_EQ(testing::RunLogLines(out_), kSampleLog) << out_;
  EXPECT_EQ(err_, "");
  // The log says what the disk shows.
  EXPECT_TRUE(t_.Exists("BOARD/ZSYSTEM/ZN3MSGS.ZIP"));
  EXPECT_TRUE(t_.Exists("BOARD/UPLOAD/HELLO_.TXT"));
  EXPECT_NE(t_.Read("BOARD/LISTS/ZSYSTEM.TXT").find("SCLOCK18.LBR    23808  "), std::string::npos);
}

// --verbose, alone or with /NONE, is a batch run whose log holds every
// status message as well, each upload's line after its messages.
TEST_F(BatchBinaryTest, VerboseAddsEveryStatusMessage) {
  for (const char* args : {"--verbose", "/NONE --verbose"}) {
    SCOPED_TRACE(args);
    FreshBoard();
    SampleBoardWithKeyWords();
    ASSERT_EQ(Run(args), 0) << err_;
    const std::vector<std::string> out = testing::Lines(out_);
    // The default log's lines, in their order, among the others.
    auto at = out.begin();
    for (const std::string& line : kSampleLog) {
      at = std::find(at, out.end(), line);
      ASSERT_NE(at, out.end()) << line << "\n" << out_;
    }
    // Status messages stand indented; the program's notices do not.
    for (const char* message :
         {"  Checking for FILE_ID.DIZ within ZN3MSGS.ZIP", "  Attempting to move ZN3MSGS.ZIP",
          "  Checking for Z-Node in the description.",
          "  Checking for descriptions in C:\\LISTS\\DIR14",
          "Renamed HELLO!.TXT to HELLO_.TXT (ISO9660 Compliance)"}) {
      EXPECT_NE(std::find(out.begin(), out.end(), message), out.end()) << message;
    }
    const auto renamed =
        std::find(out.begin(), out.end(), "Renamed HELLO!.TXT to HELLO_.TXT (ISO9660 Compliance)");
    ASSERT_NE(renamed, out.end());
    EXPECT_EQ(*(renamed + 1), kSampleLog[9]);
  }
}

// --log=json: one JSON object a line, valid UTF-8, with the same facts as
// the lines of the default log; an upload name's bytes are its PC
// characters. Stop messages are events too (and still on standard error).
TEST_F(BatchBinaryTest, TheJsonLogHoldsTheSameFactsAsObjects) {
  SampleBoardWithKeyWords();
  t_.Write("BOARD/UPLOAD/\x82T\xC9.TXT", "Hi.\r\n");  // a name of CP437 letters
  ASSERT_EQ(Run("--log=json"), 0) << err_;
  EXPECT_EQ(err_, "");
  const std::vector<std::string> lines = testing::Lines(out_);
  ASSERT_GE(lines.size(), 3u) << out_;
  // Every line parses, as UTF-8, and each has its event.
  t_.Write("json.txt", out_);
  const std::string check =
      "python3 -c 'import json,sys; d=sys.stdin.buffer.read().decode(\"utf-8\"); "
      "[json.loads(l)[\"event\"] for l in d.splitlines()]' <'" +
      t_.Path("json.txt") + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << out_;
  EXPECT_TRUE(lines.front().starts_with("{\"event\":\"start\",\"time\":\"20")) << lines.front();
  EXPECT_EQ(lines[1],
            "{\"event\":\"options\",\"text\":\"Smart Filter (Gone) Limit=10 ReadMe Recheck "
            "ISO9660 C:\\\\UPLOAD C:\\\\LISTS\\\\DIR* C:\\\\LISTS\\\\NEWFILES.TXT\"}");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "{\"event\":\"upload\",\"name\":\"ZN3MSGS.ZIP\",\"outcome\":\"moved\","
                      "\"listing\":\"C:\\\\LISTS\\\\ZSYSTEM.TXT\",\"moved_to\":\"C:\\\\ZSYSTEM\\\\"
                      "ZN3MSGS.ZIP\",\"source\":\"FILE_ID.DIZ\",\"source_kind\":\"file_id\","
                      "\"renamed\":null,\"key_words\":[\"Z-Node\"],\"detail\":null}"),
            lines.end())
      << out_;
  EXPECT_NE(out_.find("\"name\":\"\u00e9T\u2554.TXT\""), std::string::npos) << out_;
  EXPECT_TRUE(
      lines.back().starts_with("{\"event\":\"summary\",\"listed\":5,\"moved\":2,"
                               "\"not_found\":3,"))
      << lines.back();
  // One upload object for each line of the default log.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("\"event\":\"upload\"") != std::string::npos;
                          }),
            10);

  // A night without uploads: the stop message is an event, and the run ends well.
  for (const auto& entry : std::filesystem::directory_iterator(t_.Path("BOARD/UPLOAD"))) {
    std::filesystem::remove_all(entry.path());
  }
  ASSERT_EQ(Run("--log=json /NONE"), 0) << err_;
  EXPECT_EQ(err_, "NO FILES FOUND IN C:\\UPLOAD\n");
  EXPECT_NE(out_.find("{\"event\":\"stop\",\"text\":\"NO FILES FOUND IN C:\\\\UPLOAD\","
                      "\"detail\":null,\"reason\":null}"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("\"no_uploads\":true"), std::string::npos) << out_;
}

// A key-word record whose listing is a directory: the entry cannot be
// written there. The default log (standard output and error together, as
// cron keeps them) holds the error, then the upload's line: listed in the
// export listing, the file left in the upload directory.
TEST_F(BatchBinaryTest, AWriteErrorIsInTheDefaultLog) {
  t_.Write("BOARD/KEYWORDS.TXT", "10|Z-Node||C:\\ZSYSTEM|C:\\ZSYSTEM\r\n");
  ASSERT_EQ(Run("--load-keywords KEYWORDS.TXT"), 0) << err_;
  Run("", /*one_log=*/true);
  const std::vector<std::string> out = testing::RunLogLines(out_);
  const auto error = std::find_if(out.begin(), out.end(), [](const std::string& line) {
    return line.starts_with("Error Writing C:\\ZSYSTEM - ");
  });
  ASSERT_NE(error, out.end()) << out_;
  const auto upload = std::find(out.begin(), out.end(),
                                "ZN3MSGS.ZIP  listed    C:\\LISTS\\NEWFILES.TXT - FILE_ID.DIZ - -");
  ASSERT_NE(upload, out.end()) << out_;
  EXPECT_LT(error, upload);
  EXPECT_EQ(out.size(), 1 + 8 + 1 + 1u) << out_;  // options, uploads, the error, summary
  EXPECT_TRUE(t_.Exists("BOARD/UPLOAD/ZN3MSGS.ZIP"));
}

// `--index` reads the file areas' files into the content index: DOS and
// host paths alike, each file once; a second run reads nothing new.
TEST_F(BatchBinaryTest, IndexReadsEachFileOnce) {
  for (int i = 0; i < 12; ++i) {
    t_.Write("BOARD/AREA/F" + std::to_string(i) + ".ZIP", "file " + std::to_string(i));
  }
  ASSERT_EQ(Run("--index 'C:\\AREA' \"$PWD/UPLOAD\""), 0) << err_;
  EXPECT_NE(out_.find("C:\\AREA: 12 files, 12 read, 0 dropped\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("C:\\UPLOAD: "), std::string::npos) << out_;
  ASSERT_EQ(Run("--index 'C:\\AREA'"), 0) << err_;
  EXPECT_EQ(out_, "C:\\AREA: 12 files, 0 read, 0 dropped\n");
  std::filesystem::remove(t_.Path("BOARD/AREA/F3.ZIP"));
  ASSERT_EQ(Run("--index 'C:\\AREA'"), 0) << err_;
  EXPECT_EQ(out_, "C:\\AREA: 11 files, 0 read, 1 dropped\n");
  EXPECT_EQ(Run("--index 'C:\\NONE'"), 1);
  EXPECT_EQ(err_, "tidylist: C:\\NONE is not a directory\n");
  EXPECT_EQ(Run("--index"), 2);
  EXPECT_EQ(Run("--dry-run --index C:\\AREA"), 2);
}

}  // namespace
}  // namespace tidylist
