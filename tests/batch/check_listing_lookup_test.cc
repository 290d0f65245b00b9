// The look-up of check-listing descriptions must give every upload exactly
// the entry that the second pass of a run gives it: each board below is
// looked up, then run as a batch, and the entries are compared.
#include "batch/check_listing_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_options.h"
#include "batch/directory_scan.h"
#include "batch/upload_queue.h"
#include "entries/entry_preview.h"
#include "listing/dir_listing.h"
#include "tests/batch/board_fixture.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::Board;

// A first line of a hand-kept listing, and a continuation line.
std::string E(std::string_view name, std::string_view text) {
  return testing::ListingEntry(name, text);
}
// The 31 blanks, the bar and one blank put the text 33 characters in, the column where
// continuation text is read.
std::string C(std::string_view text) {
  return std::string(31, ' ') + "| " + std::string(text) + "\r\n";
}

struct Case {
  const char* name;
  const char* ini;                                            // added to NODIZ=YES and FILTER=OFF
  std::vector<std::pair<std::string, std::string>> listings;  // under LISTS\;
  std::vector<std::string> uploads;
  // Per upload, in name order: "NAME listing lines", or "NAME -" for none.
  std::vector<std::string> expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case; a
// failure then names the board instead of dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Many(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += C("line " + std::to_string(i));
  return text;
}

// The number in each expectation counts the first line too. Without SKIPEXT the whole name must
// match, so FOO.ARJ gets nothing from foo.zip. With it, siblings match by SkipExtKey: ABCDEFGH and
// ABCDEFGH.LZH share the key ABCDEFGH, but README.ZIP has the key README.Z and misses the entry
// README.
const std::vector<Case>& Cases() {
  // In the continuation board A.ZIP has four lines: its first line, a2, the bare bar and the text
  // without a bar. The empty line ends the entry, so "orphan" belongs to nobody; the line holding
  // 123 ends C.ZIP in the same way and "lost" is dropped. In the 251-line board the first line and
  // 250 of the 300 continuation lines are kept, and B.ZIP after them is still found.
  static const std::vector<Case> cases = {
      {"exact name in any letter case",
       "",
       {{"DIR1", E("foo.zip", "Foo") + C("two") + C("three") + E("BAR.ZIP", "Bar")}},
       {"FOO.ZIP", "FOO.ARJ", "BAR.ZIP"},
       {"BAR.ZIP DIR1 1", "FOO.ARJ -", "FOO.ZIP DIR1 3"}},
      {"skip-extension siblings share an entry",
       "SKIPEXT=YES\r\n",
       {{"DIR1", E("FOO.ZIP", "Foo") + C("more") + E("BAR.ZIP", "Bar")}},
       {"FOO.ARJ", "FOO.LZH", "BAR.ARJ", "BAR.LZH"},
       // BAR.ZIP is the last line: its listing ends with the first match.
       {"BAR.ARJ DIR1 1", "BAR.LZH -", "FOO.ARJ DIR1 2", "FOO.LZH DIR1 2"}},
      {"a later listing serves the sibling left over",
       "SKIPEXT=YES\r\n",
       {{"DIR1", E("FOO.ZIP", "one")}, {"DIR2", E("FOO.EXE", "two") + C("2b")}},
       {"FOO.ARJ", "FOO.LZH"},
       {"FOO.ARJ DIR1 1", "FOO.LZH DIR2 2"}},
      {"the first listing in order wins",
       "",
       {{"DIR2", E("FOO.ZIP", "second") + E("BAZ.ZIP", "baz")},
        {"DIR1", E("FOO.ZIP", "first") + C("1b")}},
       {"FOO.ZIP", "BAZ.ZIP"},
       {"BAZ.ZIP DIR2 1", "FOO.ZIP DIR1 2"}},
      {"continuation lines and what ends them",
       "",
       {{"DIR1", E("A.ZIP", "a1") + C("a2") + std::string(31, ' ') + "|\r\n" +
                     std::string(33, ' ') + "no mark, text\r\n" + "\r\n" + C("orphan") +
                     E("B.ZIP", "b1") + C("b2") + E("C.ZIP", "c1") + std::string(14, ' ') +
                     "123\r\n" + C("lost") + E("D.ZIP", std::string(46, 'd') + "X") +
                     std::string(31, ' ') + "|" + std::string(50, ' ') + "far\r\n"}},
       {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"},
       {"A.ZIP DIR1 4", "B.ZIP DIR1 2", "C.ZIP DIR1 1", "D.ZIP DIR1 2"}},
      {"at most 251 lines",
       "",
       {{"DIR1", E("A.ZIP", "a") + Many(300) + E("B.ZIP", "b")}},
       {"A.ZIP", "B.ZIP"},
       {"A.ZIP DIR1 251", "B.ZIP DIR1 1"}},
      {"skip-extension keys",
       "SKIPEXT=YES\r\n",
       {{"DIR1", E("ABCDEFGH.ZIP", "eight") + C("x") + E("README", "doc") + C("y")}},
       {"ABCDEFGH.LZH", "ABCDEFGH", "README.ZIP"},
       {"ABCDEFGH DIR1 2", "ABCDEFGH.LZH DIR1 2", "README.ZIP -"}},
      {"an entry without text, and the file's own date",
       "DATE=REAL\r\n",
       {{"DIR1", E("EMPTY.ZIP", "") + E("FULL.ZIP", "full") + C("end")}},
       {"EMPTY.ZIP", "FULL.ZIP"},
       {"EMPTY.ZIP DIR1 1", "FULL.ZIP DIR1 2"}},
  };
  return cases;
}

// The entries of a listing, each as its lines.
std::vector<std::vector<std::string>> Entries(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> entries;
  for (const std::string& line : lines) {
    // A line that comes before any first line opens a group too, so back() is valid on the very
    // next statement.
    if (entries.empty() || IsFirstLine(line)) entries.emplace_back();
    entries.back().push_back(line);
  }
  // Sorting whole entries makes the comparison ignore the order in which they were written, while
  // the order of lines inside an entry still counts.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Cuts trailing blanks from a built line, so that padding does not decide the comparison.
std::string Trimmed(const std::string& line) { return std::string(TrimRight(line)); }

class CheckListingLookupTest : public ::testing::TestWithParam<Case> {};

// Two checks share one board: the entries found are compared with the hand-counted expectations,
// and the listing lines built from them are compared with what a whole run writes. The look-up
// must come first, because the run changes the board.
TEST_P(CheckListingLookupTest, GivesWhatTheSecondPassGives) {
  const Case& c = GetParam();
  Board board;
  // The case's own keys follow the two common ones, which keep descriptions inside archives and
  // the filter out of the comparison.
  board.Ini(std::string("NODIZ=YES\r\nFILTER=OFF\r\n") + c.ini);
  for (const auto& [name, text] : c.listings) board.tmp.Write("LISTS/" + name, text);
  // Sizes of 100, 101, 102 and so on make an entry that got another upload's size visible.
  for (std::size_t i = 0; i < c.uploads.size(); ++i) board.Upload(c.uploads[i], 100 + i);

  // The look-up, on the board as the run finds it.
  RunOptions options =
      LoadRunOptions(board.config, board.settings, board.keywords.RECORDS()).options;
  // The date is set here, apart from LoadRunOptions, because EntryDate needs it for the size and
  // date field.
  options.run_date = RunDate(board.clock);
  const std::vector<std::string> listings =
      ScanCheckListings(board.dos, board.settings.check_pattern.view());
  UploadQueue queue;
  ScanUploads(board.dos, "C:\\UPLOAD\\", queue);
  const std::vector<Upload> uploads = queue.Items();
  // The result has one slot per upload in the same order, so found[i] belongs to uploads[i] from
  // here on.
  const auto found = LookUpCheckListings(board.dos, options, listings, uploads);
  ASSERT_EQ(found.size(), uploads.size());
  EXPECT_EQ(board.errors.ERRORCODE(), 0);

  std::vector<std::string> got;
  testing::RecordingMessages messages;
  // This context exists only for PreviewEntry; its messages go to a recorder of their own and not
  // to the board's log.
  RunContext ctx(
      {board.errors, board.dos, board.config, board.shell, board.stop, board.keywords, board.clock},
      messages);
  ctx.options = options;
  std::vector<std::string> expected_listing;  // the export listing to expect
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    const std::string name(uploads[i].name.trimmed());
    // An upload without an entry is still expected in the listing, with the fixed "not found" text
    // as its only line.
    if (!found[i]) {
      got.push_back(name + " -");
      CurrentFile file{uploads[i], SizeDateField(uploads[i].size, EntryDate(options, uploads[i]))};
      expected_listing.push_back(Trimmed(FirstLine(file, kDescriptionNotFound)));
      continue;
    }
    const CheckListingEntry& entry = *found[i];
    EXPECT_EQ(entry.file.upload.name, uploads[i].name);
    EXPECT_EQ(entry.file.size_date, SizeDateField(uploads[i].size, EntryDate(options, uploads[i])));
    // Only the part after the last backslash is kept: C:\LISTS\DIR1 with three lines gives
    // "FOO.ZIP DIR1 3".
    got.push_back(name + " " + entry.listing.substr(entry.listing.rfind('\\') + 1) + " " +
                  std::to_string(entry.lines.size()));
    const EntryPreview preview = PreviewEntry(ctx, entry.file, entry.lines);
    for (std::size_t k = 0; k < preview.lines.size(); ++k) {
      const std::string_view text = TrimLeft(preview.lines[k].view());
      // The first preview line shares its row with name, size and date; the others become
      // continuation lines.
      expected_listing.push_back(
          Trimmed(k == 0 ? FirstLine(entry.file, text) : ContinuationLine(text)));
    }
  }
  EXPECT_EQ(got, c.expect);

  // The batch run over the same board.
  board.Run();
  // Both sides pass through Entries, because the expected lines stand in upload order and the run
  // need not write them that way.
  EXPECT_EQ(Entries(board.Listing("NEWFILES.TXT")), Entries(expected_listing));
}

INSTANTIATE_TEST_SUITE_P(Boards, CheckListingLookupTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Test names may hold only letters, digits and underscores, and must
                           // differ within the suite: "at most 251 lines" becomes
                           // at_most_251_lines.
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             // The cast matters because isalnum is undefined for a negative char.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// The line collection keeps the description texts as read: cut to 46
// characters, left-justified, an empty "|" line kept as an empty line.
TEST(CheckListingLookup, LinesAreTheListingTexts) {
  Board board;
  // The first text is 47 characters long, so its final Z must fall away; the second starts with
  // extra blanks that must go.
  board.tmp.Write("LISTS/DIR1", E("A.ZIP", std::string(46, 'a') + "Z") + C("   two") +
                                    std::string(31, ' ') + "|\r\n");
  board.Upload("A.ZIP");
  UploadQueue queue;
  ScanUploads(board.dos, "C:\\UPLOAD\\", queue);
  RunOptions options;
  options.run_date = "01-06-94";
  const auto found = LookUpCheckListings(board.dos, options, {"C:\\LISTS\\DIR1"}, queue.Items());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].has_value());
  // The size is right-justified in nine columns, then come two blanks and the run date set above.
  EXPECT_EQ(found[0]->file.size_date.str(), "      100  01-06-94");
  ASSERT_EQ(found[0]->lines.size(), 3u);
  EXPECT_EQ(found[0]->lines[0].str(), std::string(46, 'a'));
  EXPECT_EQ(found[0]->lines[1].trimmed(), "two");
  EXPECT_TRUE(found[0]->lines[2].blank());
}

// A listing that is missing is passed over; nothing at all is written.
TEST(CheckListingLookup, MissingListingIsPassedOverAndNothingIsWritten) {
  Board board;
  board.tmp.Write("LISTS/DIR2", E("A.ZIP", "a"));
  board.Upload("A.ZIP");
  UploadQueue queue;
  ScanUploads(board.dos, "C:\\UPLOAD\\", queue);
  // DIR1 does not exist here, so the upload must get its entry from the second name in the list.
  const auto found = LookUpCheckListings(board.dos, RunOptions{},
                                         {"C:\\LISTS\\DIR1", "C:\\LISTS\\DIR2"}, queue.Items());
  ASSERT_TRUE(found.at(0).has_value());
  EXPECT_EQ(found[0]->listing, "C:\\LISTS\\DIR2");
  EXPECT_FALSE(board.tmp.Exists("LISTS/DIR1"));
  EXPECT_FALSE(board.tmp.Exists("LISTS/NEWFILES.TXT"));
  // The listing must keep its exact bytes, and the look-up must not create the missing one.
  EXPECT_EQ(board.tmp.Read("LISTS/DIR2"), E("A.ZIP", "a"));
  EXPECT_TRUE(board.recording.lines().empty());
}

}  // namespace
}  // namespace tidylist
