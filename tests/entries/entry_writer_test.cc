/*
 * Runs WriteEntry on uploads in a temporary directory tree and checks where the file, its entry,
 * the counters and the messages end up. A typical case sets the options and key-word records,
 * places an upload, builds its description lines and makes the call. The writer cleans the lines,
 * searches them for the records' words in key order, and then either moves the file and writes the
 * entry to the record's listing, or writes it to C:\EXPORT.DIR. The lines are also a result: they
 * are empty after a move and hold the cleaned text after an export. A move that fails is reported
 * in the stop box, and the entry goes to the export listing instead.
 */
#include "entries/entry_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/entries/board_fixture.h"
#include "tests/support/file_size_limit.h"

namespace tidylist {
namespace {

using testing::BoardTest;
using testing::Cont;
using testing::First;
using testing::kSizeDate;

// GoogleTest builds a new board for each test, so the counters, listings and key-word table start
// out empty.
class EntryWriterTest : public BoardTest {};

// A description without lines ends the call before anything is shown, written or counted.
TEST_F(EntryWriterTest, EmptyLinesDoNothing) {
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines;
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(messages_.calls().empty());
  EXPECT_EQ(dir_.Read("EXPORT.DIR"), "");
  EXPECT_EQ(ctx_.summary.listed, 0);
}

TEST_F(EntryWriterTest, SmartOffExportsLeftJustifiedAndKeepsTheLines) {
  ctx_.options.smart = false;
  ctx_.options.filter = false;
  // "Unzipped" contains ZIP, so this record would move the file if the Smart switch were on.
  AddRule(1, "ZIP", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"Unzipped files", "   indented text, long enough to stay"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("UPLOAD/HELLO.ZIP"));
  EXPECT_FALSE(messages_.ShowedPart("Attempting to move"));
  const auto out = ListingLines("EXPORT.DIR");
  ASSERT_EQ(out.size(), 2u);
  // The joined text up to "to" has 44 characters. The blank is the 45th, and "stay" would end in
  // column 49, past the width of 46, so the cut falls at that blank. The leading blanks of the
  // second line are lost in the join.
  EXPECT_EQ(out[0], First("HELLO.ZIP", kSizeDate, "Unzipped files indented text, long enough to"));
  EXPECT_EQ(out[1], Cont("stay"));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(ctx_.summary.listed, 1);
  EXPECT_EQ(ctx_.summary.moved, 0);
}

TEST_F(EntryWriterTest, EmptyTableWithSmartOnGoesStraightToExport) {
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_FALSE(messages_.ShowedPart("Attempting to move"));
  // With no records there is no search, and so no message about a search that found nothing.
  EXPECT_FALSE(messages_.ShowedPart("No REDIRECTION"));
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "A game")});
  EXPECT_EQ(ctx_.summary.listed, 1);
}

TEST_F(EntryWriterTest, OneWordMatchMovesFileAndEntry) {
  AddRule(5, "zip", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP", "archive bytes");
  // "archive bytes" has 13 bytes, so the entry's size differs from the 4 in kSizeDate.
  file.size_date = SizeDateField(13, "01-06-94");
  // With the filter off, cleaning leaves a single line as it is. Its leading blanks therefore
  // reach the destination writer, which is what the listing check below relies on.
  ctx_.options.filter = false;
  DescLines lines = Lines({"   Unzipped files"});
  WriteEntry(ctx_, file, lines);

  EXPECT_FALSE(dir_.Exists("UPLOAD/HELLO.ZIP"));
  EXPECT_EQ(dir_.Read("GAMES/HELLO.ZIP"), "archive bytes");
  // The destination writer keeps the leading blanks of the lines.
  EXPECT_EQ(
      ListingLines("GAMES.DIR"),
      std::vector<std::string>{First("HELLO.ZIP", "       13  01-06-94", "   Unzipped files")});
  EXPECT_EQ(dir_.Read("EXPORT.DIR"), "");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(ctx_.summary.moved, 1);
  EXPECT_EQ(ctx_.summary.listed, 0);

  const std::vector<std::string>& calls = messages_.calls();
  // The recorder keeps each call as text with its kind in front. The last three show that nothing
  // more is announced once a record matched and the move succeeded, and that the key word is shown
  // in the case it was typed in.
  const std::vector<std::string> tail(calls.end() - 3, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "scroll: Attempting to move HELLO.ZIP   ", "scrollup",
                      "row22: Checking for zip in the description.              "}));
  EXPECT_TRUE(stop_.messages().empty());
}

// All three records match, so only the order decides. Priorities must compare as unsigned numbers:
// as text "10" would come before "2", and as a signed byte 200 would be -56 and come first of all.
TEST_F(EntryWriterTest, FirstRecordInKeyOrderWins) {
  AddRule(10, "GAME", "", "C:\\TEN.DIR", "C:\\UTILS");
  AddRule(2, "game", "", "C:\\TWO.DIR", "C:\\GAMES");
  AddRule(200, "GAME", "", "C:\\BIG.DIR", "C:\\UTILS");
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("GAMES/HELLO.ZIP"));
  EXPECT_TRUE(dir_.Exists("TWO.DIR"));
  EXPECT_FALSE(dir_.Exists("TEN.DIR"));
  // Later records are not read once one matched: their directory values
  // stay as typed.
  int checks = 0;
  // rfind with position 0 tests for a prefix, and the bool adds 0 or 1. One such message means one
  // record was tried.
  for (const std::string& call : messages_.calls()) checks += call.rfind("row22:", 0) == 0;
  EXPECT_EQ(checks, 1);
}

// Both words occur and both priorities are 5, so the key words decide. ARJ sorts before ZIP,
// although the zip record was added first and "zip" stands first in the text.
TEST_F(EntryWriterTest, EqualPriorityOrdersByUpperCasedWords) {
  AddRule(5, "zip", "", "C:\\ZIP.DIR", "C:\\UTILS");
  AddRule(5, "ARJ", "", "C:\\ARJ.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"zip and arj"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("ARJ.DIR"));
  EXPECT_FALSE(dir_.Exists("ZIP.DIR"));
}

TEST_F(EntryWriterTest, TwoWordRecords) {
  AddRule(1, "SPACE", "SHOOTER", "C:\\GAMES.DIR", "C:\\GAMES");
  // Both words in different lines, in either order: a match.
  CurrentFile a = Upload("A.ZIP");
  DescLines lines_a = Lines({"shooter in", "the dark of", "outer space"});
  WriteEntry(ctx_, a, lines_a);
  EXPECT_TRUE(dir_.Exists("GAMES/A.ZIP"));
  EXPECT_TRUE(messages_.calls().end() !=
              std::find(messages_.calls().begin(), messages_.calls().end(),
                        "row22: Checking for SPACE & SHOOTER in the description.            "));
  // The second word missing: no match, however often the first occurs.
  CurrentFile b = Upload("B.ZIP");
  DescLines lines_b = Lines({"space space", "more space"});
  WriteEntry(ctx_, b, lines_b);
  EXPECT_TRUE(dir_.Exists("UPLOAD/B.ZIP"));
  EXPECT_TRUE(messages_.Showed("No REDIRECTION KEY WORDS found."));
  // "space space" and "more space" join to 22 characters, so the entry takes a single line.
  EXPECT_EQ(ListingLines("EXPORT.DIR").size(), 1u);
}

TEST_F(EntryWriterTest, WordsNeverMatchAcrossLines) {
  // FOO ends one line and BAR starts the next: the re-flow joins them with
  // a blank, and no line holds FOOBAR.
  AddRule(1, "FOOBAR", "", "C:\\GAMES.DIR", "C:\\GAMES");
  ctx_.options.filter = false;
  // Joined, the text is 42 x, a blank, FOO, a blank, and BAR with 43 y. The last blank within 46
  // columns is in column 43, so FOO moves to the next line. There the last blank that fits follows
  // FOO, and BAR with its 43 y fills a line of its own.
  const std::string line1 = std::string(42, 'x') + " FOO";  // 46 characters
  const std::string line2 = std::string("BAR") + std::string(43, 'y');
  CurrentFile file = Upload("A.ZIP");
  DescLines lines = Lines({line1.c_str(), line2.c_str()});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("UPLOAD/A.ZIP"));
}

struct SearchCase {
  const char* word;
  const char* line;
  bool match;
};

// Trailing blanks of a key word are ignored, while leading blanks must match. A word of blanks
// alone matches nothing, although lines contain blanks. Case folding covers a to z only: in the
// \xE9t\xE9 case just the t is folded, and \xC9 never equals \xE9. The byte \xC4 does not count as
// a blank.
TEST(LineContainsWordTest, Table) {
  const SearchCase cases[] = {
      {"zip", "Unzipped files", true},   {"ZIP   ", "unzip", true},
      {" GAME", "GAME of life", false},  {" GAME", "A GAME of life", true},
      {" GAME", "A\xC4GAME", false},     {"\xE9t\xE9", "\xE9T\xE9", true},  // only a-z change case
      {"\xC9T\xC9", "\xE9T\xE9", false}, {"", "anything", false},
      {"   ", "anything", false},        {"abc", "ab", false},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(LineContainsWord(DescLine(c.line).view(), c.word), c.match)
        << "\"" << c.word << "\" in \"" << c.line << "\"";
  }
}

// The leading blank has to survive being stored in the table as well as the search. The first
// upload has the word in column 1 with no blank before it, so it stays.
TEST_F(EntryWriterTest, LeadingBlankKeyWordNeedsABlankBeforeIt) {
  AddRule(1, " GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile a = Upload("A.ZIP");
  DescLines lines_a = Lines({"GAME of life"});
  WriteEntry(ctx_, a, lines_a);
  EXPECT_TRUE(dir_.Exists("UPLOAD/A.ZIP"));
  CurrentFile b = Upload("B.ZIP");
  DescLines lines_b = Lines({"A GAME of life"});
  WriteEntry(ctx_, b, lines_b);
  EXPECT_TRUE(dir_.Exists("GAMES/B.ZIP"));
}

TEST_F(EntryWriterTest, DestinationDirectoriesGetAFinalBackslash) {
  // The text contains GAME and this record comes first. If a blank first word counted as found,
  // the file would go to C:\UTILS.
  AddRule(1, "", "GAME", "C:\\X.DIR", "C:\\UTILS");  // inert, still normalised
  AddRule(2, "NOMATCH", "", "C:\\X.DIR", "");
  AddRule(3, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("A.ZIP");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("GAMES/A.ZIP"));

  std::vector<std::string> stored;
  // CLEAR and SET place the table before its first record in key order, and each NEXT then reads
  // one. The error check stops the loop before a failed read is stored as a record.
  keywords_.CLEAR();
  keywords_.SET();
  while (!keywords_.IsEof()) {
    keywords_.NEXT();
    if (errors_.ERRORCODE() != 0) break;
    stored.emplace_back(keywords_.record().DEST_DIRECTO.trimmed());
  }
  // The backslash is written back to the table for each record tried, matching or not. A blank
  // directory becomes a lone backslash.
  EXPECT_EQ(stored, (std::vector<std::string>{"C:\\UTILS\\", "\\", "C:\\GAMES\\"}));
  // The record with the blank WORD_ONE never matched.
  EXPECT_FALSE(dir_.Exists("UTILS/A.ZIP"));
}

TEST_F(EntryWriterTest, FortyCharacterDirectoryTriesTheRunTogetherPathFirst) {
  const std::string dir40 = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\E";
  // The case depends on the value filling all 40 characters of the field: "C:\" gives 3, the four
  // long names with their backslashes 36, and E the last one.
  ASSERT_EQ(dir40.size(), 40u);
  dir_.MakeDir("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/E");
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", dir40);
  // "E" + "HELLO.ZIP" is a valid name: the first copy lands beside E.
  CurrentFile a = Upload("HELLO.ZIP");
  DescLines lines_a = Lines({"A game"});
  WriteEntry(ctx_, a, lines_a);
  EXPECT_TRUE(dir_.Exists("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EHELLO.ZIP"));
  // "E" + "LONGNAME.ZIP" is not: the second attempt inserts the "\".
  CurrentFile b = Upload("LONGNAME.ZIP");
  DescLines lines_b = Lines({"A game"});
  WriteEntry(ctx_, b, lines_b);
  // ELONGNAME has nine characters, one more than a DOS name allows, so the run-together path
  // fails. EHELLO above has six, so its first attempt succeeded and there was no second.
  EXPECT_TRUE(dir_.Exists("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/E/LONGNAME.ZIP"));
  EXPECT_FALSE(dir_.Exists("UPLOAD/LONGNAME.ZIP"));
  // The value had no room for a final "\" and is left as it was.
  keywords_.CLEAR();
  keywords_.SET();
  keywords_.NEXT();
  EXPECT_EQ(keywords_.record().DEST_DIRECTO.trimmed(), dir40);
}

TEST_F(EntryWriterTest, CopyFailureLeavesTheUploadAndExports) {
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\NOWHERE");
  AddRule(2, "GAME", "", "C:\\UTILS.DIR", "C:\\UTILS");
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"A game", "of skill and luck that goes on"});
  WriteEntry(ctx_, file, lines);
  ASSERT_EQ(stop_.messages().size(), 1u);
  // The path has two backslashes because the stored directory already got its final one and the
  // second attempt inserts another. The message thus names the path of that last attempt.
  EXPECT_EQ(stop_.messages()[0],
            "Error Copying C:\\UPLOAD\\HELLO.ZIP to C:\\NOWHERE\\\\HELLO.ZIP - PATH NOT FOUND");
  EXPECT_EQ(messages_.lines().back(), "No REDIRECTION KEY WORDS found.");
  EXPECT_TRUE(dir_.Exists("UPLOAD/HELLO.ZIP"));
  // The remaining records are not tried.
  EXPECT_FALSE(dir_.Exists("UTILS/HELLO.ZIP"));
  EXPECT_FALSE(dir_.Exists("GAMES.DIR"));
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            std::vector<std::string>{
                First("HELLO.ZIP", kSizeDate, "A game of skill and luck that goes on")});
  // The two lines join to 37 characters. Unlike after a move, the cleaned text stays with the
  // caller.
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(ctx_.summary.listed, 1);
  EXPECT_EQ(ctx_.summary.moved, 0);
}

// The record names the upload directory itself, in lower case. Copying the file onto itself and
// then deleting the source would destroy the only copy, so the writer has to notice the match
// whatever the letter case. The entry still counts as moved.
TEST_F(EntryWriterTest, UploadDirectoryAsDestinationKeepsTheFile) {
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "c:\\upload");
  CurrentFile file = Upload("HELLO.ZIP", "only");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_EQ(dir_.Read("UPLOAD/HELLO.ZIP"), "only");
  EXPECT_TRUE(stop_.messages().empty());
  // Listed once, in the destination listing.
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "A game")});
  EXPECT_EQ(dir_.Read("EXPORT.DIR"), "");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(ctx_.summary.moved, 1);
}

// Here two writers add to the same file: the export listing, open for the whole run, and the
// destination writer that opens listings by name. B.ZIP must land between A.ZIP and C.ZIP, with
// neither writer overwriting the other's lines.
TEST_F(EntryWriterTest, ExportListingAsDestinationKeepsTheOrder) {
  AddRule(1, "GAME", "", "C:\\EXPORT.DIR", "C:\\GAMES");
  CurrentFile a = Upload("A.ZIP");
  DescLines la = Lines({"A tool"});
  WriteEntry(ctx_, a, la);
  CurrentFile b = Upload("B.ZIP");
  DescLines lb = Lines({"A game"});
  WriteEntry(ctx_, b, lb);
  CurrentFile c = Upload("C.ZIP");
  DescLines lc = Lines({"Another tool"});
  WriteEntry(ctx_, c, lc);
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            (std::vector<std::string>{First("A.ZIP", kSizeDate, "A tool"),
                                      First("B.ZIP", kSizeDate, "A game"),
                                      First("C.ZIP", kSizeDate, "Another tool")}));
  EXPECT_TRUE(dir_.Exists("GAMES/B.ZIP"));
  EXPECT_EQ(ctx_.summary.listed, 2);
  EXPECT_EQ(ctx_.summary.moved, 1);
}

TEST_F(EntryWriterTest, ExistingListingGrowsAndExistingFileIsReplaced) {
  dir_.Write("GAMES.DIR", "OLD.ZIP           9  01-01-90  Old entry\r\n");
  dir_.Write("GAMES/HELLO.ZIP", "old contents");
  // The directory already ends in a backslash here and must work as well as one without. "new!"
  // has 4 bytes, so kSizeDate fits the entry.
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES\\");
  CurrentFile file = Upload("HELLO.ZIP", "new!");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_EQ(dir_.Read("GAMES/HELLO.ZIP"), "new!");
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            (std::vector<std::string>{"OLD.ZIP           9  01-01-90  Old entry",
                                      First("HELLO.ZIP", kSizeDate, "A game")}));
}

TEST_F(EntryWriterTest, UnwritableDestinationListingKeepsTheUpload) {
  // The listing names a directory: it can be neither opened nor created.
  AddRule(1, "GAME", "", "C:\\UTILS", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP", "keep");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_EQ(dir_.Read("UPLOAD/HELLO.ZIP"), "keep");
  ASSERT_EQ(stop_.messages().size(), 1u);
  // Only the start is compared, because the reason after the dash comes from the failed open.
  EXPECT_EQ(stop_.messages()[0].rfind("Error Writing C:\\UTILS - ", 0), 0u) << stop_.messages()[0];
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "A game")});
  EXPECT_EQ(ctx_.summary.moved, 0);
  EXPECT_EQ(ctx_.summary.listed, 1);
}

// Cleaning removes every character of both lines and puts the replacement text in their place. The
// search runs on that result, so REMOVED finds "Removed".
TEST_F(EntryWriterTest, RemovedDescriptionIsSearchedToo) {
  AddRule(1, "REMOVED", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"\xC4\xC4\xC4", "||"});
  WriteEntry(ctx_, file, lines);
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "** Description Removed **")});
}

TEST_F(EntryWriterTest, TextCutByTheLimitTakesNoPartInTheMatch) {
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  ctx_.options.limit = 1;
  // The 45 x and the joining blank fill the 46 columns, which pushes "a game" to a second line.
  // The limit of 1 drops that line before the search.
  const std::string first(45, 'x');
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({first.c_str(), "a game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("UPLOAD/HELLO.ZIP"));
  EXPECT_EQ(lines.size(), 1u);
}

// One blank line with the filter on would become "** Description Removed **". With it off,
// cleaning leaves no lines, and the writer must stop there rather than list a name without text.
TEST_F(EntryWriterTest, OneBlankLineWithFilterOffWritesNoEntry) {
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  ctx_.options.filter = false;
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({""});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("UPLOAD/HELLO.ZIP"));
  EXPECT_EQ(dir_.Read("EXPORT.DIR"), "");
  EXPECT_EQ(ctx_.summary.listed, 0);
}

TEST_F(EntryWriterTest, GoneWordsOfTheRunAreRemoved) {
  // GONE as the run read it from TIDYLIST.INI (COMMAND gives capitals).
  ctx_.options.gone = "FREEWARE~DEMO";
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"Demo of a FREEWARE game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "of a game")});
  // The line shown is the name padded to 12, a blank, the size and date, a blank and the text.
  EXPECT_TRUE(messages_.Showed("HELLO.ZIP    " + kSizeDate + " of a game"));
}

TEST_F(EntryWriterTest, RecordsAddedDuringTheRunAreSeen) {
  AddRule(1, "TOOL", "", "C:\\UTILS.DIR", "C:\\UTILS");
  CurrentFile a = Upload("A.ZIP");
  DescLines la = Lines({"A game"});
  WriteEntry(ctx_, a, la);
  EXPECT_TRUE(dir_.Exists("UPLOAD/A.ZIP"));
  // The first call has already read the table with only the TOOL record. B.ZIP has the same text
  // as A.ZIP, so its move can come only from the new record.
  AddRule(2, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile b = Upload("B.ZIP");
  DescLines lb = Lines({"A game"});
  WriteEntry(ctx_, b, lb);
  EXPECT_TRUE(dir_.Exists("GAMES/B.ZIP"));
}

// The rename happens in the upload directory first. The copy, the entry and the deletion of the
// upload must all use the new name, so neither name may be left in C:\UPLOAD.
TEST_F(EntryWriterTest, IsoRenamingComesBeforeTheMove) {
  ctx_.options.iso = true;
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO!.ZIP");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("GAMES/HELLO_.ZIP"));
  EXPECT_FALSE(dir_.Exists("UPLOAD/HELLO!.ZIP"));
  EXPECT_FALSE(dir_.Exists("UPLOAD/HELLO_.ZIP"));
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            std::vector<std::string>{First("HELLO_.ZIP", kSizeDate, "A game")});
  EXPECT_TRUE(messages_.Showed("Renamed HELLO!.ZIP to HELLO_.ZIP (ISO9660 Compliance)"));
}

TEST_F(EntryWriterTest, BlankNameTakesTheLastQueueRecord) {
  CurrentFile file = Upload("HELLO.ZIP");
  // An upload without a name falls back on nodiz_record_name for both the file and the entry.
  file.upload.name = "";
  ctx_.nodiz_record_name = "HELLO.ZIP";
  DescLines lines = Lines({"A tool"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(stop_.messages().empty());
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "A tool")});

  CurrentFile nameless = Upload("X.ZIP");
  nameless.upload.name = "";
  // With the fallback blank as well, there is no file to work on, and the stop box reports it.
  ctx_.nodiz_record_name = "";
  DescLines more = Lines({"A tool"});
  WriteEntry(ctx_, nameless, more);
  EXPECT_EQ(stop_.messages(), std::vector<std::string>{"INTERNAL ERROR - FILENAME BLANK!"});
}

// The writer re-reads the table whenever a change was committed, so that
// a destination corrected during a long run counts from the next entry,
// whether the menu of this program or of another process made it.
TEST_F(EntryWriterTest, ADestinationChangedDuringTheRunCountsFromTheNextEntry) {
  for (const bool other_process : {false, true}) {
    SCOPED_TRACE(other_process ? "changed through another connection" : "changed here");
    // Both passes share one board, so the record of the first is still there in the second.
    // Different key words and file names keep the two apart.
    AddRule(1, other_process ? "TOOL" : "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
    const char* word = other_process ? "A tool" : "A game";
    CurrentFile a = Upload(other_process ? "A2.ZIP" : "A1.ZIP");
    DescLines la = Lines({word});
    WriteEntry(ctx_, a, la);
    ASSERT_TRUE(dir_.Exists(std::string("GAMES/") + (other_process ? "A2.ZIP" : "A1.ZIP")));

    // The second table has its own error state and opens the same database file, as another
    // process would. Its changes do not pass through keywords_.
    ErrorState other_errors;
    KeywordTable other(other_errors);
    KeywordTable& table = other_process ? other : keywords_;
    if (other_process) {
      other.set_name("C:\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
      other.OPEN();
      ASSERT_EQ(other_errors.ERRORCODE(), 0);
    }
    table.CLEAR();
    table.SET();
    // The loop ends either at the wanted record or on an error at the end of the table; the
    // assertion after it tells the two apart.
    for (table.NEXT(); table.errors().ok(); table.NEXT()) {
      if (table.record().WORD_ONE.trimmed() == (other_process ? "TOOL" : "GAME")) break;
    }
    ASSERT_TRUE(table.errors().ok());
    table.record().DEST_DIRECTO = "C:\\UTILS\\";
    table.record().DEST_LISTING = "C:\\UTILS.DIR";
    // PUT writes back the record that NEXT read last, so the fields are changed in the table's own
    // buffer without moving on.
    table.PUT();
    ASSERT_TRUE(table.errors().ok());
    if (other_process) other.CLOSE();

    CurrentFile b = Upload(other_process ? "B2.ZIP" : "B1.ZIP");
    DescLines lb = Lines({word});
    WriteEntry(ctx_, b, lb);
    EXPECT_TRUE(dir_.Exists(std::string("UTILS/") + (other_process ? "B2.ZIP" : "B1.ZIP")));
    EXPECT_FALSE(dir_.Exists(std::string("GAMES/") + (other_process ? "B2.ZIP" : "B1.ZIP")));
  }
}

// A moved file carries the date and time of its move, not the upload's.
TEST_F(EntryWriterTest, AMovedFileIsDatedWhenItIsMoved) {
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP");
  // Both the access and the modification time go back to September 2001, so a copy that kept the
  // upload's time would fall far below `before`.
  const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.Path("UPLOAD/HELLO.ZIP").c_str(), old_times, 0), 0);
  const std::time_t before = std::time(nullptr);
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  struct stat st;
  ASSERT_EQ(stat(dir_.Path("GAMES/HELLO.ZIP").c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before);
}

// A listing that cannot take the entry once the file is on its way takes
// the move back: the upload stays and is listed in the export listing, and
// no unlisted copy is left in the file area.
TEST_F(EntryWriterTest, AnEntryThatCannotBeWrittenLeavesNoCopyInTheArea) {
  // With its line end the listing has 200002 bytes and the limit is 200010. Eight bytes are left,
  // fewer than an entry needs, while the 10-byte copy and the export listing stay far below the
  // limit. The failure therefore hits only the destination listing.
  const std::string old_entries(200000, 'x');
  dir_.Write("GAMES.DIR", old_entries + "\r\n");
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP", "the upload");
  DescLines lines = Lines({"A game of many words that do not fit"});
  {
    // The listing is full: no line more fits (a full disk).
    testing::FileSizeLimit limit(old_entries.size() + 10);
    WriteEntry(ctx_, file, lines);
  }
  ASSERT_EQ(stop_.messages().size(), 1u);
  EXPECT_EQ(stop_.messages()[0].rfind("Error Writing C:\\GAMES.DIR - ", 0), 0u)
      << stop_.messages()[0];
  EXPECT_EQ(dir_.Read("UPLOAD/HELLO.ZIP"), "the upload");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("GAMES")));
  // Part of a line may have fitted into the last eight bytes, so the listing has to be back at its
  // old length too.
  EXPECT_EQ(dir_.Read("GAMES.DIR"), old_entries + "\r\n");
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            std::vector<std::string>{
                First("HELLO.ZIP", "       10  01-06-94", "A game of many words that do not fit")});
  EXPECT_EQ(ctx_.summary.moved, 0);
}

TEST_F(EntryWriterTest, ABlankDestinationListingIsReportedByTheRecordsKeyWords) {
  AddRule(1, "SPACE", "GAME", "", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"A space game"});
  WriteEntry(ctx_, file, lines);
  // With no listing path to name, the message identifies the record by its key words, joined by "
  // & " since there are two.
  EXPECT_EQ(stop_.messages(),
            std::vector<std::string>{
                "Error Writing - the key-word record SPACE & GAME names no DEST_LISTING"});
  EXPECT_TRUE(dir_.Exists("UPLOAD/HELLO.ZIP"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path("GAMES")));
  EXPECT_EQ(ListingLines("EXPORT.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "A space game")});
}

}  // namespace
}  // namespace tidylist
