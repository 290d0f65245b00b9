#include "keywords/keyword_load.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

TEST(ParseKeywordLineTest, FiveFieldsTakenAsWritten) {
  SMA r;
  ASSERT_EQ(ParseKeywordLine(" 7 | ZIP|Game  | C:\\LISTS\\GAMES.TXT |C:\\GAMES ", r), "");
  EXPECT_EQ(r.PRIORITY, 7);
  EXPECT_EQ(r.WORD_ONE.view(), " ZIP           ");  // the leading blank is part of the word
  EXPECT_EQ(r.WORD_TWO, "Game");                    // letters as typed
  EXPECT_EQ(r.DEST_LISTING, "C:\\LISTS\\GAMES.TXT");
  EXPECT_EQ(r.DEST_DIRECTO, "C:\\GAMES");
  ASSERT_EQ(ParseKeywordLine("255|Z-Node||C:\\L.TXT|C:\\Z\\", r), "");
  EXPECT_EQ(r.PRIORITY, 255);
  EXPECT_TRUE(r.WORD_TWO.blank());
}

TEST(ParseKeywordLineTest, RefusesWhatWouldNameAnotherRecord) {
  const std::string forty(40, 'X');
  struct Case {
    std::string line;
    const char* problem;
  } cases[] = {
      {"1|ZIP|C:\\L.TXT|C:\\Z",
       "4 fields where PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|"
       "DEST_DIRECTO are 5"},
      {"1|ZIP||C:\\L.TXT|C:\\Z|more", "more than 5 fields"},
      {"256|ZIP||C:\\L.TXT|C:\\Z", "PRIORITY is no number from 0 to 255"},
      {"-1|ZIP||C:\\L.TXT|C:\\Z", "PRIORITY is no number from 0 to 255"},
      {"|ZIP||C:\\L.TXT|C:\\Z", "PRIORITY is no number from 0 to 255"},
      {"1|   ||C:\\L.TXT|C:\\Z", "WORD_ONE is blank"},
      {"1|ZIP|| |C:\\Z", "DEST_LISTING is blank"},
      {"1|ZIP||C:\\L.TXT|", "DEST_DIRECTO is blank"},
      {"1|SIXTEEN_LETTERSS||C:\\L.TXT|C:\\Z", "WORD_ONE is longer than 15 characters"},
      {"1|ZIP|SIXTEEN_LETTERSS|C:\\L.TXT|C:\\Z", "WORD_TWO is longer than 15 characters"},
      {"1|ZIP||C:\\" + forty + "|C:\\Z", "DEST_LISTING is longer than 40 characters"},
      {"1|ZIP||C:\\L.TXT|C:\\" + forty, "DEST_DIRECTO is longer than 40 characters"},
  };
  for (const Case& c : cases) {
    SMA r;
    r.PRIORITY = 99;
    EXPECT_EQ(ParseKeywordLine(c.line, r), c.problem) << c.line;
    EXPECT_EQ(r.PRIORITY, 99) << "record left alone: " << c.line;
  }
}

class LoadKeywordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The places the records name are there, unless a test says otherwise.
    for (const char* dir : {"LISTS", "ZSYSTEM", "A", "B"}) t_.MakeDir(dir);
    table_.set_name("C:\\ZEVUZOVE", t_.Path("ZEVUZOVE.DB"));
    table_.CREATE();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
  }

  bool Load(const std::string& text) {
    t_.Write("KEYWORDS.TXT", text);
    out_.str("");
    err_.str("");
    return LoadKeywordFile(dos_, table_, file(), out_, err_);
  }
  // The file as the command line names it: a host path.
  std::string file() const { return t_.Path("KEYWORDS.TXT"); }

  // "priority word one|word two listing directory" of every record, in key order.
  std::vector<std::string> Records() {
    std::vector<std::string> all;
    table_.CLEAR();
    table_.SET();
    for (table_.NEXT(); errors_.ERRORCODE() == 0; table_.NEXT()) {
      const SMA& r = table_.record();
      all.push_back(std::to_string(r.PRIORITY) + " " + std::string(r.WORD_ONE.trimmed()) + "|" +
                    std::string(r.WORD_TWO.trimmed()) + " " +
                    std::string(r.DEST_LISTING.trimmed()) + " " +
                    std::string(r.DEST_DIRECTO.trimmed()));
    }
    errors_.Clear();
    return all;
  }

  TempDir t_;
  ErrorState errors_;
  DosFs dos_{errors_, DriveMap{{'C', t_.path()}}, t_.path()};
  KeywordTable table_{errors_};
  std::ostringstream out_, err_;
};

TEST_F(LoadKeywordFileTest, AddsEveryRecordAndSkipsRemarks) {
  EXPECT_TRUE(
      Load("# PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|DEST_DIRECTO\r\n"
           "\r\n"
           "20|Z-Node||C:\\LISTS\\ZSYSTEM.TXT|C:\\ZSYSTEM\r\n"
           "   # an indented remark\r\n"
           "10|ZCPR|clock|C:\\LISTS\\ZSYSTEM.TXT|C:\\ZSYSTEM\\\n"))
      << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(), "tidylist: 2 key-word records added to C:\\ZEVUZOVE\n");
  EXPECT_EQ(Records(), (std::vector<std::string>{
                           "10 ZCPR|clock C:\\LISTS\\ZSYSTEM.TXT C:\\ZSYSTEM\\",
                           "20 Z-Node| C:\\LISTS\\ZSYSTEM.TXT C:\\ZSYSTEM",
                       }));
}

TEST_F(LoadKeywordFileTest, AFileWithAMistakeAddsNothing) {
  EXPECT_FALSE(
      Load("1|GOOD||C:\\L.TXT|C:\\A\r\n"
           "2|BAD|C:\\L.TXT|C:\\A\r\n"
           "3|" +
           std::string(2000, 'X') + "\r\n"));
  EXPECT_EQ(err_.str(), "tidylist: " + file() +
                            " line 2: 4 fields where "
                            "PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|DEST_DIRECTO are 5\n"
                            "tidylist: " +
                            file() +
                            " line 3: line too long\n"
                            "tidylist: nothing added to C:\\ZEVUZOVE\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(Records().empty());
}

// Loading the same file twice: the table keeps one record per key.
TEST_F(LoadKeywordFileTest, ARecordWithAKeyTheTableHoldsIsRefused) {
  ASSERT_TRUE(Load("1|zip||C:\\L.TXT|C:\\A\r\n"));
  EXPECT_FALSE(
      Load("1|ZIP||C:\\OTHER.TXT|C:\\B\r\n"
           "2|ARJ||C:\\L.TXT|C:\\A\r\n"));
  EXPECT_EQ(err_.str(), "tidylist: " + file() + " line 1: CREATES DUPLICATE KEY\n");
  EXPECT_EQ(out_.str(), "tidylist: 1 key-word record added to C:\\ZEVUZOVE\n");
  EXPECT_EQ(Records(),
            (std::vector<std::string>{"1 zip| C:\\L.TXT C:\\A", "2 ARJ| C:\\L.TXT C:\\A"}));
}

// The file is a host path; what keeps it from being read is the host's
// reason.
TEST_F(LoadKeywordFileTest, AFileThatCannotBeReadIsSaidSo) {
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {t_.Path("NONE.TXT"), "no such file or directory"},
      {t_.Path("NOWHERE/GOOD.TXT"), "no such file or directory"},
      {t_.Path("LISTS"), "is a directory"},
  };
  for (const Case& c : cases) {
    err_.str("");
    EXPECT_FALSE(LoadKeywordFile(dos_, table_, c.path, out_, err_)) << c.path;
    EXPECT_EQ(err_.str(), "tidylist: cannot read " + c.path + ": " + c.reason + "\n");
  }
  EXPECT_TRUE(Records().empty());
}

// An editor's byte-order mark is no part of the first record.
TEST_F(LoadKeywordFileTest, AByteOrderMarkIsSkipped) {
  EXPECT_TRUE(
      Load("\xEF\xBB\xBF"
           "10|ZCPR||C:\\LISTS\\Z.TXT|C:\\ZSYSTEM\r\n"))
      << err_.str();
  EXPECT_EQ(Records(), std::vector<std::string>{"10 ZCPR| C:\\LISTS\\Z.TXT C:\\ZSYSTEM"});
  EXPECT_TRUE(Load("\xEF\xBB\xBF# a remark first\r\n20|GAME||C:\\LISTS\\G.TXT|C:\\A\r\n"))
      << err_.str();
}

TEST(KeywordFileLinesTest, AsATextFileHoldsThem) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(KeywordFileLines("A\r\nB\nC", 80), (Lines{"A", "B", "C"}));
  EXPECT_EQ(KeywordFileLines("A\r\n\x1A"
                             "B\r\n",
                             80),
            (Lines{"A"}));
  EXPECT_EQ(KeywordFileLines("1\tX\n", 80), (Lines{"1       X"}));
  EXPECT_EQ(KeywordFileLines("\xEF\xBB\xBF"
                             "A\n\xEF\xBB\xBF\n",
                             80),
            (Lines{"A", "\xEF\xBB\xBF"}));
  EXPECT_EQ(KeywordFileLines("ABCDEF\n", 4), (Lines{"ABCD"}));
  EXPECT_EQ(KeywordFileLines("", 80), Lines{});
}

// A record may name a directory that is made later: it is added, with a
// warning for each directory that is not there yet.
TEST_F(LoadKeywordFileTest, MissingDirectoriesAreWarnedOfAndTheRecordAdded) {
  EXPECT_TRUE(
      Load("10|GAME||C:\\LISTS\\GAMES.TXT|C:\\GAMES\\\r\n"
           "20|ZCPR||C:\\AREA\\Z.TXT|C:\\ZSYSTEM\r\n"
           "30|ARJ||C:\\LISTS\\A.TXT|C:\\A\r\n"
           "40|DOOM||C:\\LISTS\\GAMES.TXT|C:\\GAMES\\\r\n"));  // named once
  EXPECT_EQ(err_.str(), "tidylist: " + file() +
                            " line 1: warning: DEST_DIRECTO C:\\GAMES\\ does not exist yet\n"
                            "tidylist: " +
                            file() +
                            " line 2: warning: the directory of DEST_LISTING C:\\AREA\\Z.TXT "
                            "does not exist yet\n");
  EXPECT_EQ(out_.str(), "tidylist: 4 key-word records added to C:\\ZEVUZOVE\n");
  EXPECT_EQ(Records().size(), 4u);
}

// With a progress stream (a terminal), the line counts the records added,
// every thousand, written over itself; it is erased before a refused
// record's message and at the end. The messages and the count are those of
// a load without it.
TEST_F(LoadKeywordFileTest, TheProgressLineCountsAndIsErased) {
  std::string text;
  for (int i = 0; i < 2500; ++i) {
    text += std::to_string(i % 250) + "|W" + std::to_string(i) + "||C:\\L.TXT|C:\\A\r\n";
    if (i == 1500) text += "0|w0||C:\\OTHER.TXT|C:\\B\r\n";  // line 1502: a twin of line 1
  }
  t_.Write("KEYWORDS.TXT", text);
  std::ostringstream progress;
  EXPECT_FALSE(LoadKeywordFile(dos_, table_, file(), out_, err_, &progress));
  EXPECT_EQ(err_.str(), "tidylist: " + file() + " line 1502: CREATES DUPLICATE KEY\n");
  EXPECT_EQ(out_.str(), "tidylist: 2500 key-word records added to C:\\ZEVUZOVE\n");
  EXPECT_EQ(table_.RECORDS(), 2500);
  const auto line = [](int done) {
    return "tidylist: adding key-word records, " + std::to_string(done) + " of 2501";
  };
  const auto erase = [](const std::string& shown) {
    return "\r" + std::string(shown.size(), ' ') + "\r";
  };
  EXPECT_EQ(progress.str(), "\r" + line(0) + "\r" + line(1000) + erase(line(1000)) + "\r" +
                                line(2000) + "\r" + line(2501) + erase(line(2501)));
}

// The records of one load are committed together: none is in the table
// for another connection before the closing count, all are after it.
TEST_F(LoadKeywordFileTest, RecordsReachTheTableTogether) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "1|W" + std::to_string(i) + "||C:\\L.TXT|C:\\A\r\n";
  t_.Write("KEYWORDS.TXT", text);
  ErrorState other_errors;
  KeywordTable other(other_errors);
  other.set_name("C:\\ZEVUZOVE", t_.Path("ZEVUZOVE.DB"));
  other.OPEN();
  ASSERT_EQ(other_errors.ERRORCODE(), 0);
  // A stream that looks at the table from the other connection whenever
  // the progress line is written.
  class Watching : public std::stringbuf {
   public:
    explicit Watching(KeywordTable& table) : table_(table) {}
    std::vector<std::int64_t> seen;

   protected:
    int sync() override {
      seen.push_back(table_.RECORDS());
      return 0;
    }

   private:
    KeywordTable& table_;
  } watching(other);
  std::ostream progress(&watching);
  EXPECT_TRUE(LoadKeywordFile(dos_, table_, file(), out_, err_, &progress));
  EXPECT_EQ(watching.seen, (std::vector<std::int64_t>{0, 0, 300}))
      << "before the first add, after the last one, and once the line is erased";
  EXPECT_EQ(other.RECORDS(), 300);
  other.CLOSE();
}

}  // namespace
}  // namespace tidylist
