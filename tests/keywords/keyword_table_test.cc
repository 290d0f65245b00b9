/*
 * Exercises the key-word table against real database files in temporary directories: how keys and
 * records are laid out, in which order records come, how the position moves, and which error code
 * each refusal gives. Records go in and out through the table's one record buffer, and the outcome
 * of a call is read from the ErrorState the table was built with, so it has to be checked before
 * the next call replaces it. A scan starts with SET and repeats NEXT or PREVIOUS until the error
 * state is no longer ok. Some tests open a second table on the same file or change its rows by
 * SQL, to check what the first table then reports.
 */
#include "keywords/keyword_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/indexed_file.h"
#include "tests/support/sql_fixture.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

// Narrows the priority to one byte, so callers must stay within 0 to 255; 256 would wrap to 0. The
// words are stored as typed, and upper-casing shows up only in the key.
SMA Rule(int priority, std::string_view one, std::string_view two = "",
         std::string_view listing = "", std::string_view directory = "") {
  SMA r;
  r.PRIORITY = static_cast<std::uint8_t>(priority);
  r.WORD_ONE = one;
  r.WORD_TWO = two;
  r.DEST_LISTING = listing;
  r.DEST_DIRECTO = directory;
  return r;
}

// "priority:word one:word two" of the buffer, for readable expectations.
std::string Show(const SMA& r) {
  // Shows the words as typed, not as keyed, so "5:zip:" and "5:ZIP:" differ here although they
  // share a key. Destinations are left out and need their own checks.
  return std::to_string(r.PRIORITY) + ":" + std::string(r.WORD_ONE.trimmed()) + ":" +
         std::string(r.WORD_TWO.trimmed());
}

class KeywordTableTest : public ::testing::Test {
 protected:
  // CREATE leaves the table open, so a test can add records at once. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    table_.set_name("C:\\BBS\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
    table_.CREATE();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
  }

  // Replaces the whole buffer and returns the code of the ADD. After a success POINTER() names the
  // new record, which tests save before the next Add moves it on.
  int Add(const SMA& r) {
    table_.record() = r;
    table_.ADD();
    return errors_.ERRORCODE();
  }

  // Every record, read from the start in key order.
  std::vector<std::string> Forward() {
    // The loop ends on a failed NEXT, so the error state afterwards holds the end-of-scan code
    // rather than 0. The scan also moves the position and overwrites the buffer, so callers must
    // fetch a record again before they change it.
    std::vector<std::string> out;
    table_.SET();
    for (table_.NEXT(); errors_.ok(); table_.NEXT()) out.push_back(Show(table_.record()));
    return out;
  }

  // The same SET serves both directions: a PREVIOUS straight after it reads the last record.
  std::vector<std::string> Backward() {
    std::vector<std::string> out;
    table_.SET();
    for (table_.PREVIOUS(); errors_.ok(); table_.PREVIOUS()) out.push_back(Show(table_.record()));
    return out;
  }

  // The order of these members matters: the table is built with errors_, so that must exist first,
  // and the directory, declared first, is destroyed after the table that has its file open there.
  TempDir dir_;
  ErrorState errors_;
  KeywordTable table_{errors_};
};

// The key is 1 priority byte plus two words of 15 bytes, padded with blanks. Byte 0x82, the hyphen
// and the digit pass unchanged; only a to z are folded.
TEST(SkTest, PriorityByteThenBothWordsWithOnlyAsciiLettersUpperCased) {
  SMA r = Rule(5, "zip\x82", "Arj-1");
  const std::string key = SK(r);
  ASSERT_EQ(key.size(), kSkLength);
  EXPECT_EQ(key, std::string("\x05") + "ZIP\x82           " + "ARJ-1          ");
  r.DEST_LISTING = "C:\\LISTS\\ZIP.LST";
  EXPECT_EQ(SK(r), key) << "the destinations are not part of the key";
}

TEST(SkTest, PackAndUnpackKeepEveryFieldAsTyped) {
  const SMA r = Rule(200, "Games", "dos", "C:\\PCB\\DIR12", "D:\\FILES\\GAMES\\");
  const std::string bytes = PackSma(r);
  ASSERT_EQ(bytes.size(), kSmaLength);
  // Read as unsigned, because where plain char is signed the byte 200 would compare as -56.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 200);
  EXPECT_EQ(bytes.substr(1, 15), "Games          ");
  EXPECT_EQ(bytes.substr(71, 40), Fit("D:\\FILES\\GAMES\\", 40));
  const SMA back = UnpackSma(bytes);
  // Comparing the packed bytes checks all packed fields at once, blanks included.
  EXPECT_EQ(PackSma(back), bytes);
}

TEST(SkTest, DatabaseNameAddsExtension) {
  EXPECT_EQ(KeywordDatabaseName("C:\\BBS\\ZEVUZOVE"), "C:\\BBS\\ZEVUZOVE.DB");
  // Trailing blanks of a fixed-width name go before the extension is added; otherwise they would
  // end up inside the file name.
  EXPECT_EQ(KeywordDatabaseName("C:\\ZEVUZOVE   "), "C:\\ZEVUZOVE.DB");
}

TEST_F(KeywordTableTest, RecordsComeInKeyOrder) {
  struct Case {
    const char* name;
    std::vector<SMA> added;
    std::vector<std::string> order;
  };
  // In the last case the priorities are also letter codes: 100 is "d" and 122 is "z". Folding the
  // priority byte like the words would turn 100 into 68, ahead of 70, and 122 into 90, a twin of
  // the rule with priority 90.
  const Case cases[] = {
      {"priority is a number",
       {Rule(10, "A"), Rule(2, "B"), Rule(200, "C")},
       {"2:B:", "10:A:", "200:C:"}},
      {"words compare upper-cased", {Rule(5, "zip"), Rule(5, "ARJ")}, {"5:ARJ:", "5:zip:"}},
      {"blank second word first",
       {Rule(3, "DOS", "games"), Rule(3, "DOS"), Rule(3, "dos", "Apps")},
       {"3:DOS:", "3:dos:Apps", "3:DOS:games"}},
      {"blank first word is stored", {Rule(7, ""), Rule(7, "X")}, {"7::", "7:X:"}},
      {"priorities in the range of the small letters stay numbers",
       {Rule(100, "A"), Rule(70, "B"), Rule(122, "C"), Rule(90, "D")},
       {"70:B:", "90:D:", "100:A:", "122:C:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, error state and table, so no records of an earlier case
    // can appear in its order.
    TempDir dir;
    ErrorState errors;
    KeywordTable table(errors);
    table.set_name("C:\\ZEVUZOVE", dir.Path("ZEVUZOVE.DB"));
    table.CREATE();
    ASSERT_EQ(errors.ERRORCODE(), 0);
    for (const SMA& r : c.added) {
      table.record() = r;
      table.ADD();
      ASSERT_EQ(errors.ERRORCODE(), 0) << Show(r);
    }
    std::vector<std::string> seen;
    table.SET();
    for (table.NEXT(); errors.ok(); table.NEXT()) seen.push_back(Show(table.record()));
    EXPECT_EQ(seen, c.order);
    // The scan must have stopped because the records ran out; any other code would mean that it
    // broke off early.
    EXPECT_EQ(errors.ERRORCODE(), err::kRecordNotAvailable);
  }
}

// Only the priority and the upper-cased words decide what a twin is, so a different destination
// does not make a record new.
TEST_F(KeywordTableTest, TwinKeyIsRefusedWithCode40AndNothingChanges) {
  ASSERT_EQ(Add(Rule(1, "GAMES", "", "C:\\LST\\GAMES")), 0);
  EXPECT_EQ(Add(Rule(1, "games", "", "C:\\LST\\OTHER")), err::kDuplicateKey);
  EXPECT_EQ(errors_.ERROR(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(table_.RECORDS(), 1);
  EXPECT_EQ(Add(Rule(1, "GAMES", "", "C:\\LST\\GAMES")), err::kDuplicateKey)
      << "an exact copy is a twin too";
  EXPECT_EQ(Add(Rule(2, "games")), 0);
  EXPECT_EQ(Add(Rule(1, "GAMES", "Dos")), 0);
  EXPECT_EQ(Add(Rule(1, "Games", "DOS")), err::kDuplicateKey);
  // 97 and 65 are the codes of "a" and "A", so these two would collide if the priority byte were
  // folded too.
  EXPECT_EQ(Add(Rule(97, "GAMES")), 0) << "priority 97 is not priority 65";
  EXPECT_EQ(Add(Rule(65, "GAMES")), 0);
  table_.SET();
  table_.NEXT();
  // The first record still has the listing of the first Add, so the refused one with OTHER did not
  // overwrite it.
  EXPECT_EQ(table_.record().DEST_LISTING, "C:\\LST\\GAMES");
  // Eight adds were tried and three refused, which leaves five.
  EXPECT_EQ(table_.RECORDS(), 5);
}

TEST_F(KeywordTableTest, EmptyTableIsAtBothEnds) {
  EXPECT_EQ(table_.RECORDS(), 0);
  table_.SET();
  EXPECT_TRUE(table_.IsEof());
  EXPECT_TRUE(table_.IsBof());
  table_.NEXT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  table_.PREVIOUS();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  EXPECT_EQ(table_.POINTER(), 0);
}

// Added out of order on purpose, so that the order read back must come from the key and not from
// the order of adding.
TEST_F(KeywordTableTest, ReadsInBothDirectionsAcrossTheEnds) {
  for (int p : {30, 10, 20}) ASSERT_EQ(Add(Rule(p, "W")), 0);
  EXPECT_EQ(Forward(), (std::vector<std::string>{"10:W:", "20:W:", "30:W:"}));
  EXPECT_EQ(Backward(), (std::vector<std::string>{"30:W:", "20:W:", "10:W:"}));

  table_.SET();
  EXPECT_FALSE(table_.IsEof());
  EXPECT_FALSE(table_.IsBof());
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "10:W:");
  // IsBof and IsEof tell whether a further read in that direction would find anything. They are
  // already true on the first or last record, before a read has failed.
  EXPECT_TRUE(table_.IsBof()) << "nothing before the first record";
  table_.NEXT();
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "30:W:");
  EXPECT_TRUE(table_.IsEof());
  EXPECT_FALSE(table_.IsBof());
  table_.NEXT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  EXPECT_EQ(Show(table_.record()), "30:W:") << "a failed read leaves the buffer";
  // Past the end, reading backwards starts with the last record again.
  table_.PREVIOUS();
  EXPECT_EQ(Show(table_.record()), "30:W:");
  table_.PREVIOUS();
  EXPECT_EQ(Show(table_.record()), "20:W:");
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "30:W:");
}

// After SetAtKey, NEXT gives the first key at or above the buffer's and PREVIOUS the last key at
// or below it, so an equal key is found both ways. With 10, 20 and 30 stored, a buffer of 15 leads
// to 20 forwards and 10 backwards.
TEST_F(KeywordTableTest, SetAtKeyFindsFirstKeyNotBelowTheBuffer) {
  for (int p : {10, 20, 30}) ASSERT_EQ(Add(Rule(p, "W")), 0);
  struct Case {
    SMA buffer;
    const char* next;
    const char* previous;
  };
  const Case cases[] = {
      {Rule(20, "W"), "20:W:", "20:W:"},   // equal key
      {Rule(15, ""), "20:W:", "10:W:"},    // between keys
      {Rule(20, "w"), "20:W:", "20:W:"},   // the buffer's words are upper-cased too
      {Rule(20, "WA"), "30:W:", "20:W:"},  // just after a key
      {Rule(0, ""), "10:W:", ""},          // before all
      {Rule(40, ""), "", "30:W:"},         // after all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.buffer));
    table_.record() = c.buffer;
    table_.SetAtKey();
    table_.NEXT();
    // The error state is asked first, because after a failed read the buffer still holds its old
    // contents and would pass for a result.
    EXPECT_EQ(errors_.ok() ? Show(table_.record()) : "", c.next);
    // The NEXT above may have overwritten the buffer, so the key is loaded again before the second
    // positioning.
    table_.record() = c.buffer;
    table_.SetAtKey();
    table_.PREVIOUS();
    EXPECT_EQ(errors_.ok() ? Show(table_.record()) : "", c.previous);
  }
}

TEST_F(KeywordTableTest, LowestAndHighestBufferValuesAddressTheEnds) {
  // The 0xFE word sorts above all ASCII words. If CLEAR(1) filled the words with anything lower,
  // the position would fall before 255:0xFE and PREVIOUS would give the record with priority 0
  // instead.
  for (int p : {0, 255}) ASSERT_EQ(Add(Rule(p, "\xFE")), 0);
  ASSERT_EQ(Add(Rule(0, "")), 0);
  table_.CLEAR(-1);
  table_.SetAtKey();
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "0::");
  table_.CLEAR(1);
  table_.SetAtKey();
  table_.PREVIOUS();
  EXPECT_EQ(Show(table_.record()), "255:\xFE:");
  table_.CLEAR();
  EXPECT_EQ(table_.record().PRIORITY, 0);
  EXPECT_TRUE(table_.record().WORD_ONE.blank());
  EXPECT_EQ(table_.record().DEST_DIRECTO.view(), std::string(40, ' '));
}

// The first read after SetAtKeyPointer returns the addressed record itself in either direction;
// the second moves on, from 20 to 30 with NEXT or to 10 with PREVIOUS.
TEST_F(KeywordTableTest, SetAtKeyAndPointerReadsThatRecordEitherWay) {
  for (int p : {10, 20, 30}) ASSERT_EQ(Add(Rule(p, "W")), 0);
  table_.record() = Rule(20, "W");
  table_.SetAtKey();
  table_.NEXT();
  const std::int64_t pointer = table_.POINTER();
  ASSERT_NE(pointer, 0);

  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "NEXT" : "PREVIOUS");
    // The key fields are filled in again after the CLEAR, as the position is given by the buffer's
    // key together with the pointer.
    table_.CLEAR();
    table_.record().PRIORITY = 20;
    table_.record().WORD_ONE = "W";
    table_.SetAtKeyPointer(pointer);
    forward ? table_.NEXT() : table_.PREVIOUS();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
    EXPECT_EQ(Show(table_.record()), "20:W:");
    EXPECT_EQ(table_.POINTER(), pointer);
    forward ? table_.NEXT() : table_.PREVIOUS();
    EXPECT_EQ(Show(table_.record()), forward ? "30:W:" : "10:W:");
  }
}

TEST_F(KeywordTableTest, SkipMovesWithoutReading) {
  for (int p : {1, 2, 3, 4}) ASSERT_EQ(Add(Rule(p, "W")), 0);
  // Read, skip back one, read again: the same record (how a page is
  // started at a located record).
  table_.SET();
  table_.NEXT();
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "2:W:");
  // Skipping back from 2 puts the position on 1, so the following NEXT reads 2 again.
  table_.SKIP(-1);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(Show(table_.record()), "2:W:") << "skipping reads nothing";
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "2:W:");

  // At the first record there is nothing to skip back to, but the next
  // read still gives it again.
  table_.SET();
  table_.NEXT();
  // The skip fails, yet it still moves the position before the first record; otherwise the next
  // read would give 2.
  table_.SKIP(-1);
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "1:W:");

  // From record 1 the skip passes 2 and 3 without reading them, and NEXT then gives 4. Going back
  // 3 from there lands on 1, which has nothing before it.
  table_.SKIP(2);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  table_.NEXT();
  EXPECT_EQ(Show(table_.record()), "4:W:");
  table_.SKIP(-3);
  table_.PREVIOUS();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable) << "skipped back past the first";
  table_.SET();
  table_.SKIP(5);
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  EXPECT_TRUE(table_.IsEof());
}

// GET(0) drops the current record but keeps the buffer, which turns an edited copy into a
// candidate for ADD. PUT and DELETE need a current record and fail without one.
TEST_F(KeywordTableTest, GetWithPointerZeroForgetsTheCurrentRecord) {
  ASSERT_EQ(Add(Rule(4, "ZIP", "", "C:\\L\\ZIP")), 0);
  const std::int64_t pointer = table_.POINTER();
  table_.CLEAR();
  table_.GET(pointer);
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(table_.record().DEST_LISTING, "C:\\L\\ZIP");
  EXPECT_FALSE(table_.IsDuplicate()) << "the current record does not count against itself";

  table_.GET(0);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(table_.POINTER(), 0);
  EXPECT_EQ(table_.record().DEST_LISTING, "C:\\L\\ZIP") << "the buffer keeps its copy";
  EXPECT_TRUE(table_.IsDuplicate()) << "as a new record the copy is a twin";
  table_.PUT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  table_.DELETE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  EXPECT_EQ(table_.RECORDS(), 1);

  // A pointer that names no record gives RecordNotFound, while having no current record gives
  // RecordNotAvailable; callers can tell the two apart.
  table_.GET(pointer + 100);
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotFound);
}

TEST_F(KeywordTableTest, DuplicateTestMatchesTheFormsRules) {
  ASSERT_EQ(Add(Rule(1, "games")), 0);
  const std::int64_t games = table_.POINTER();
  ASSERT_EQ(Add(Rule(1, "ARJ")), 0);

  table_.GET(games);
  // The folded key stays that of the record itself, which is not counted as its own twin, so a
  // change of case alone can be saved.
  table_.record().WORD_ONE = "GAMES";  // only the case changes
  EXPECT_FALSE(table_.IsDuplicate());
  table_.PUT();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  table_.GET(games);
  EXPECT_EQ(table_.record().WORD_ONE, "GAMES") << "stored as now typed";

  // "arj" folds to the key of the other record, so this edit would clash with it.
  table_.record().WORD_ONE = "arj";
  EXPECT_TRUE(table_.IsDuplicate());
  table_.record() = Rule(1, "zip");
  // Forgets the current record without touching the buffer, so "zip" is tested as a new record.
  table_.GET(0);
  EXPECT_FALSE(table_.IsDuplicate());
}

TEST_F(KeywordTableTest, PutRewritesKeyAndRefusesTwins) {
  ASSERT_EQ(Add(Rule(1, "A")), 0);
  ASSERT_EQ(Add(Rule(2, "B", "", "C:\\L\\B")), 0);
  const std::int64_t b = table_.POINTER();
  ASSERT_EQ(Add(Rule(3, "C")), 0);

  // Forward() left another record in the buffer or none current, so the record is fetched by its
  // pointer before each edit. The pointer stays valid even when PUT changes the key and with it
  // the place in the order.
  table_.GET(b);
  table_.record().PRIORITY = 9;
  table_.PUT();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(Forward(), (std::vector<std::string>{"1:A:", "3:C:", "9:B:"}));

  table_.GET(b);
  table_.record() = Rule(1, "a", "", "C:\\L\\CHANGED");
  table_.PUT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kDuplicateKey);
  // Reads the record again, because the buffer still holds the refused values.
  table_.GET(b);
  EXPECT_EQ(Show(table_.record()), "9:B:");
  EXPECT_EQ(table_.record().DEST_LISTING, "C:\\L\\B") << "the refused rewrite changed nothing";
  EXPECT_EQ(table_.POINTER(), b);
}

TEST_F(KeywordTableTest, WriteBackDuringScanKeepsTheOrder) {
  // The batch run appends "\" to a destination directory while it scans.
  ASSERT_EQ(Add(Rule(1, "A", "", "", "C:\\A")), 0);
  ASSERT_EQ(Add(Rule(2, "B", "", "", "C:\\B\\")), 0);
  ASSERT_EQ(Add(Rule(3, "C", "", "", "C:\\C")), 0);
  std::vector<std::string> seen;
  table_.SET();
  for (table_.NEXT(); errors_.ok(); table_.NEXT()) {
    seen.push_back(Show(table_.record()));
    std::string dir(table_.record().DEST_DIRECTO.trimmed());
    // back() needs a string that is not empty, which holds here since all three records were added
    // with a directory.
    if (dir.back() != '\\') {
      table_.record().DEST_DIRECTO = dir + "\\";
      // The directory is not part of the key, so the rewrite leaves the record where it is and the
      // scan neither repeats nor misses one.
      table_.PUT();
      ASSERT_EQ(errors_.ERRORCODE(), 0);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:A:", "2:B:", "3:C:"}));
  table_.SET();
  for (table_.NEXT(); errors_.ok(); table_.NEXT()) {
    EXPECT_EQ(table_.record().DEST_DIRECTO.trimmed().back(), '\\');
  }
}

TEST_F(KeywordTableTest, DeleteDuringScanVisitsEveryRecordOnce) {
  for (int p = 1; p <= 6; ++p) ASSERT_EQ(Add(Rule(p, "W")), 0);
  std::vector<std::string> seen;
  table_.SET();
  for (table_.NEXT(); errors_.ok(); table_.NEXT()) {
    seen.push_back(Show(table_.record()));
    if (table_.record().PRIORITY % 2 == 0) {
      // DELETE leaves no current record, hence pointer 0, but the scan keeps its place: after 2 is
      // deleted, NEXT goes on with 3. All six are seen, and 1, 3 and 5 remain.
      table_.DELETE();
      ASSERT_EQ(errors_.ERRORCODE(), 0);
      EXPECT_EQ(table_.POINTER(), 0);
    }
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(Forward(), (std::vector<std::string>{"1:W:", "3:W:", "5:W:"}));

  // Backwards too, and the record before a deleted one is found from it.
  table_.SET();
  // Of the remaining 1, 3 and 5 this reads 5; once that is deleted, PREVIOUS must still find 3
  // from its place.
  table_.PREVIOUS();
  table_.DELETE();
  table_.PREVIOUS();
  EXPECT_EQ(Show(table_.record()), "3:W:");
}

TEST_F(KeywordTableTest, PointersAreNeverReused) {
  ASSERT_EQ(Add(Rule(1, "A")), 0);
  ASSERT_EQ(Add(Rule(2, "B")), 0);
  const std::int64_t b = table_.POINTER();
  table_.DELETE();
  ASSERT_EQ(Add(Rule(2, "B")), 0);
  // The same key gets a higher pointer when added again, so a saved pointer to a deleted record
  // can never lead to a newer one.
  EXPECT_GT(table_.POINTER(), b);
  table_.GET(b);
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotFound);
}

TEST_F(KeywordTableTest, ClosedTableReportsFileNotOpen) {
  table_.CLOSE();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_FALSE(table_.is_open());
  table_.NEXT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileNotOpen);
  EXPECT_EQ(Add(Rule(1, "A")), err::kFileNotOpen);
  table_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  // Opening twice is reported as an error rather than ignored.
  table_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileAlreadyOpen);
}

TEST_F(KeywordTableTest, TableWithPrioritiesKeyedAsLettersIsRebuiltInOrder) {
  ASSERT_EQ(Add(Rule(100, "A")), 0);
  ASSERT_EQ(Add(Rule(70, "B")), 0);
  table_.CLOSE();
  // A table written when the priority byte 100 ("d") was keyed as 68 ("D").
  ASSERT_EQ(testing::SqlExec(dir_.Path("ZEVUZOVE.DB"),
                             "UPDATE records SET key = X'44' || substr(key, 2) "
                             "WHERE substr(record, 1, 1) = X'64'"),
            "");
  // Moving the key byte of priority 100 to 68 would put A before B, whose byte is 70. OPEN notices
  // that key and record disagree, and BUILD makes the keys anew from the records, which restores
  // 70 before 100.
  table_.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kKeyMustBeRebuilt);
  table_.BUILD();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(Forward(), (std::vector<std::string>{"70:B:", "100:A:"}));
}

TEST_F(KeywordTableTest, RecordsSurviveReopening) {
  ASSERT_EQ(Add(Rule(5, "zip", "dos", "C:\\LISTS\\ZIP.LST", "D:\\ZIP\\")), 0);
  table_.CLOSE();
  ErrorState errors;
  KeywordTable again(errors);
  again.set_name("C:\\BBS\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
  again.OPEN();
  ASSERT_EQ(errors.ERRORCODE(), 0);
  // NAME() returns the first argument of set_name, not the path of the file actually opened.
  EXPECT_EQ(again.NAME(), "C:\\BBS\\ZEVUZOVE");
  again.SET();
  again.NEXT();
  EXPECT_EQ(PackSma(again.record()),
            PackSma(Rule(5, "zip", "dos", "C:\\LISTS\\ZIP.LST", "D:\\ZIP\\")));
}

TEST_F(KeywordTableTest, TwoTablesOnOneFileSeeEachOthersChanges) {
  ErrorState other_errors;
  KeywordTable other(other_errors);
  other.set_name("C:\\BBS\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
  other.OPEN();
  ASSERT_EQ(other_errors.ERRORCODE(), 0);

  ASSERT_EQ(Add(Rule(1, "A")), 0);
  ASSERT_EQ(Add(Rule(3, "C")), 0);
  // The other side is in the middle of a scan while records are added.
  other.SET();
  other.NEXT();
  EXPECT_EQ(Show(other.record()), "1:A:");
  // This record falls between the other table's place at 1 and the existing 3. The other's NEXT
  // must therefore look in the file as it is now, not in a list made when its scan began.
  ASSERT_EQ(Add(Rule(2, "B")), 0);
  other.NEXT();
  EXPECT_EQ(Show(other.record()), "2:B:");

  other.record() = Rule(3, "c");
  // The other table still has 2:B: as its current record; GET(0) lets go of it, so the buffer
  // counts as a new record.
  other.GET(0);
  other.ADD();
  EXPECT_EQ(other_errors.ERRORCODE(), err::kDuplicateKey) << "uniqueness holds across both";
  other.record() = Rule(4, "D");
  other.ADD();
  EXPECT_EQ(other_errors.ERRORCODE(), 0);
  EXPECT_EQ(table_.RECORDS(), 4);
  EXPECT_EQ(Forward(), (std::vector<std::string>{"1:A:", "2:B:", "3:C:", "4:D:"}));
}

TEST_F(KeywordTableTest, RecordDeletedByTheOtherSideCannotBeRewritten) {
  ASSERT_EQ(Add(Rule(1, "A")), 0);
  ASSERT_EQ(Add(Rule(2, "B")), 0);
  ErrorState other_errors;
  KeywordTable other(other_errors);
  other.set_name("C:\\BBS\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
  other.OPEN();
  other.SET();
  other.NEXT();
  ASSERT_EQ(Show(other.record()), "1:A:");

  table_.SET();
  table_.NEXT();
  table_.DELETE();
  ASSERT_EQ(errors_.ERRORCODE(), 0);

  // The other table still holds its copy of the deleted record and has it as current, so only the
  // write itself can discover that it is gone.
  other.record().DEST_LISTING = "C:\\L";
  other.PUT();
  EXPECT_EQ(other_errors.ERRORCODE(), err::kRecordNotFound);
  other.DELETE();
  EXPECT_EQ(other_errors.ERRORCODE(), err::kRecordNotFound);
  other.NEXT();
  EXPECT_EQ(Show(other.record()), "2:B:") << "the scan goes on after the vanished record";
  EXPECT_EQ(table_.RECORDS(), 1);
}

TEST_F(KeywordTableTest, RecordOfWrongLengthEndsTheProgramWithReport) {
  ASSERT_EQ(Add(Rule(1, "A")), 0);
  ASSERT_EQ(testing::SqlExec(dir_.Path("ZEVUZOVE.DB"),
                             "INSERT INTO records(key, record) VALUES (x'02', x'0203')"),
            "");
  // The inserted row has 2 bytes instead of kSmaLength, and its key 0x02 sorts after the good
  // record, so the second NEXT meets it. The statement runs in a child process, so the fatal end
  // set there does not stay in force for other tests.
  EXPECT_EXIT(
      {
        // The end the program gives the table.
        IndexedFile::SetFatalEnd([](std::string_view report) {
          // A string_view need not end in a zero byte, so its length is passed to the format.
          std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
          std::exit(1);
        });
        table_.SET();
        table_.NEXT();
        table_.NEXT();
      },
      ::testing::ExitedWithCode(1), "ERROR IN NEXT\nError: 36 - INVALID DATA FILE");
}

// Without an end to call, such a failure closes the file and is returned:
// the operation fails with its code, every later one with FILE NOT OPEN.
TEST_F(KeywordTableTest, RecordOfWrongLengthClosesTheTableAndIsReturned) {
  ASSERT_EQ(Add(Rule(1, "A")), 0);
  ASSERT_EQ(testing::SqlExec(dir_.Path("ZEVUZOVE.DB"),
                             "INSERT INTO records(key, record) VALUES (x'02', x'0203')"),
            "");
  table_.SET();
  table_.NEXT();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  table_.NEXT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kInvalidDataFile);
  EXPECT_FALSE(table_.is_open());
  // On a closed table RECORDS() gives 0 and sets an error, so a count of 0 means an empty table
  // only when the error state is ok.
  EXPECT_EQ(table_.RECORDS(), 0);
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileNotOpen);
}

}  // namespace
}  // namespace tidylist
