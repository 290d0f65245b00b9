/*
 * Checks the fixed-column listing lines from both ends: how they are formatted and written, and
 * how they are recognised and taken apart again. The formatting tests compare exact text, and the
 * disk tests map drive C: to a temporary directory, write through DosFs and read the host file
 * back byte for byte. Example() supplies the entry for the writing tests, while Row() lays out
 * lines by column for the reading tests. Two sets of rules are covered, a strict one for entries
 * of the export listing and a looser one for first and continuation lines.
 */
#include "listing/dir_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::Lines;
using testing::TempDir;

// The size appears twice, as a number in upload.size and as text inside size_date. Nothing here
// ties the two together, so a change to one needs the same change to the other.
CurrentFile Example() {
  CurrentFile file;
  file.upload.name = "EXAMPLE.ZIP";
  file.upload.size = 512;
  file.size_date = SizeDateField(512, ListingDate("01-06-94"));
  return file;
}

// The columns add up as 12 for the name, 19 for size and date, one for the mark and one blank, so
// text starts in column 34 on both kinds of line.
TEST(DirLineTest, FirstAndContinuationLinesKeepTheirColumns) {
  const CurrentFile file = Example();
  const std::string first = FirstLine(file, "Text of the first description line");
  const std::string cont = ContinuationLine("text of the second line");
  EXPECT_EQ(first, Fit("EXAMPLE.ZIP       512  01-06-94  Text of the first description line", 80));
  EXPECT_EQ(cont, Fit("                               | text of the second line", 80));
  const DIR_LINE parsed = DIR_LINE::Parse(first);
  EXPECT_EQ(parsed.FILE_NAME, "EXAMPLE.ZIP");
  EXPECT_EQ(parsed.SIZE_DATE, "      512  01-06-94");
  EXPECT_TRUE(parsed.CONT_MARK.blank());
  EXPECT_EQ(parsed.DESCRIPTION, "Text of the first description line");
  // Parsing and formatting must undo each other, including the blanks that pad the line to column
  // 80.
  EXPECT_EQ(parsed.Format(), first);
}

// The size gets nine places, then two blanks and an eight-character date, 19 in total. 999,999,999
// is the last size that fits; one more needs ten digits and becomes nine stars, so the date stays
// in its columns.
TEST(DirLineTest, SizeFieldRightAlignsAndStarsOverflow) {
  const ListingDate date("12-31-99");
  EXPECT_EQ(SizeDateField(0, date).view(), "        0  12-31-99");
  EXPECT_EQ(SizeDateField(999'999'999u, date).view(), "999999999  12-31-99");
  EXPECT_EQ(SizeDateField(1'000'000'000u, date).view(), "*********  12-31-99");
  EXPECT_EQ(SizeDateField(12'345, date).view(), "    12345  12-31-99");
  EXPECT_EQ(SizeDateField(7, ListingDate("")).view(), "        7          ");
}

// Both writers get the same indented lines. The export writer drops the leading blanks, while the
// destination writer keeps them after the two separator columns, so two blanks of indent show as
// four. Neither file holds padding out to column 80.
TEST(DirLineTest, ExportWriterLeftJustifiesDestinationWriterKeepsLines) {
  TempDir tmp;
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  const DescLines lines{DescLine("  indented first"), DescLine("   indented second")};

  tmp.Write("EXPORT.TXT", "");
  // The export writer works on a file that its caller has named and opened, and that the caller
  // closes; the destination writer takes a path instead.
  TextFile exported(dos, kDirLineWidth);
  exported.set_name("C:\\EXPORT.TXT");
  exported.OPEN();
  ASSERT_EQ(errors.ERRORCODE(), 0);
  ASSERT_TRUE(AppendExportEntry(errors, exported, Example(), lines));
  exported.CLOSE();
  EXPECT_EQ(tmp.Read("EXPORT.TXT"),
            "EXAMPLE.ZIP       512  01-06-94  indented first\r\n"
            "                               | indented second\r\n");

  // The destination listing is created when missing and only grows.
  ASSERT_TRUE(AppendDestinationEntry(dos, "C:\\DEST.TXT", Example(), lines));
  // A single description line gives an entry with no continuation line, placed after the two lines
  // already there.
  ASSERT_TRUE(AppendDestinationEntry(dos, "C:\\DEST.TXT", Example(), {DescLine("x")}));
  EXPECT_EQ(tmp.Read("DEST.TXT"),
            "EXAMPLE.ZIP       512  01-06-94    indented first\r\n"
            "                               |    indented second\r\n"
            "EXAMPLE.ZIP       512  01-06-94  x\r\n");
}

// Creating a missing listing does not extend to its directory: the call returns false and leaves a
// nonzero ERRORCODE.
TEST(DirLineTest, DestinationWriterReportsAMissingDirectory) {
  TempDir tmp;
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  EXPECT_FALSE(AppendDestinationEntry(dos, "C:\\NOWHERE\\DEST.TXT", Example(), {DescLine("x")}));
  EXPECT_NE(errors.ERRORCODE(), 0);
}

// An entry that does not fit on the disk is not written at all: no first
// line without its continuation lines is left behind.
TEST(DirLineTest, EntryOnAFullDiskLeavesNoPartOfIt) {
  TempDir tmp;
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  tmp.Write("EXPORT.TXT", "OLD.ZIP  1  01-01-94  old\r\n");
  TextFile exported(dos, kDirLineWidth);
  exported.set_name("C:\\EXPORT.TXT");
  exported.OPEN();
  const DescLines lines{DescLine("line one"), DescLine("line two"), DescLine("line three")};
  {
    // The old line takes 27 bytes with its CR LF. The first new line takes 33 + 8 + 2 = 43, ending
    // at 70 and so within 87; the second would end at 113. The failure thus falls in the middle of
    // the entry, the case where a part could be left behind.
    testing::FileSizeLimit limit(27 + 60);  // room for the first line only
    EXPECT_FALSE(AppendExportEntry(errors, exported, Example(), lines));
  }
  exported.CLOSE();
  EXPECT_EQ(tmp.Read("EXPORT.TXT"), "OLD.ZIP  1  01-01-94  old\r\n");
}

// Builds a listing line from its columns: name (1-12), size/date (13-31),
// mark (32), description (34-).
std::string Row(std::string_view name, std::string_view size_date, std::string_view mark,
                std::string_view description) {
  // The description is neither padded nor cut here, so callers that need a full 80-column line
  // apply Fit themselves. The size/date text is placed from column 13 as given; right alignment
  // must come from the blanks in the argument.
  return Fit(name, 12) + Fit(size_date, 19) + Fit(mark, 1) + " " + std::string(description);
}

// The line is stored unpadded, recheck is passed on to IsExportEntryLine, and entry is the answer
// expected.
struct ExportCase {
  const char* what;
  std::string line;
  bool recheck;
  bool entry;
};

// A size/date field in the exact form SizeDateField writes, stars included, makes a line an entry
// even if its name has no point or starts with a brace or percent sign. Without that form the name
// needs a point and an acceptable first character. With recheck on, the not-found text turns an
// entry into a non-entry, so "JOKES" with "     4352  12-21-26" passes but "Name" with header
// words does not.
TEST(ReaderATest, TellsEntryLinesOfTheExportListing) {
  const ExportCase cases[] = {
      {"entry", Row("FOO.ZIP", "100  01-01-94", "", "text"), false, true},
      {"lower-case name still an entry", Row("foo.zip", "", "", ""), false, true},
      {"continuation", Row("", "", "|", "text"), false, false},
      {"blank line", "", false, false},
      {"name without point", Row("Name", "", "", "Description"), false, false},
      {"header with size and date words", Row("Name", "     Size    Date", "", "Description"),
       false, false},
      {"upload without extension as written", Row("JOKES", "     4352  12-21-26", "", "Jokes"),
       false, true},
      {"written size too large for the field", Row("BIG", "*********  01-02-03", "", "x"), false,
       true},
      {"upload named with a brace, as written", Row("{NEW}.ZIP", "      100  12-21-26", "", "x"),
       false, true},
      {"percent name, as written", Row("%1.ZIP", "      100  12-21-26", "", "x"), false, true},
      {"written line, recheck of a not-found entry",
       Row("{NEW}.ZIP", "      100  12-21-26", "", "** Description Not Found **"), true, false},
      {"percent line", Row("%FOO.ZIP", "", "", ""), false, false},
      {"first char above underscore", Row("`FOO.ZIP", "", "", ""), false, false},
      {"lower-case letter counts upper-cased", Row("a.b", "", "", ""), false, true},
      {"control character",
       Row("\x01"
           "FOO.ZIP",
           "", "", ""),
       false, false},
      {"high character",
       Row("\x82"
           "FOO.ZIP",
           "", "", ""),
       false, false},
      {"not found without recheck", Row("FOO.ZIP", "1", "", "** Description Not Found **"), false,
       true},
      {"not found with recheck", Row("FOO.ZIP", "1", "", "** Description Not Found **"), true,
       false},
      {"single star with recheck", Row("FOO.ZIP", "1", "", "* star"), true, true},
      {"leading blank name", Row(" FOO.ZIP", "", "", ""), false, true},
  };
  for (const ExportCase& c : cases) {
    EXPECT_EQ(IsExportEntryLine(Fit(c.line, 80), c.recheck), c.entry) << c.what;
  }
  // The name is taken as written: letter case and leading blanks stay.
  EXPECT_EQ(ExportEntryName(Row("foo.zip", "", "", "")), "foo.zip");
  EXPECT_EQ(ExportEntryName(Row(" FOO.ZIP", "", "", "")), " FOO.ZIP");
}

struct ContinuationCase {
  const char* what;
  std::string line;
  bool continuation;
};

// Name and size/date must both be blank, and then either a bar or some text is enough. A wholly
// blank line has neither and does not continue an entry.
TEST(ReaderBTest, TellsContinuationLines) {
  const ContinuationCase cases[] = {
      {"bar and text", Row("", "", "|", "more text"), true},
      {"bar alone", Row("", "", "|", ""), true},
      {"text without bar", Row("", "", "", "more text"), true},
      {"entirely blank", "", false},
      {"blank to column 80", std::string(80, ' '), false},
      {"anything in size/date", Row("", "   5", "|", "text"), false},
      {"a name", Row("NEXT.ZIP", "1  01-01-94", "", "text"), false},
      {"mark other than bar, no text", Row("", "", "+", ""), false},
  };
  for (const ContinuationCase& c : cases) {
    EXPECT_EQ(IsContinuationLine(Fit(c.line, 80)), c.continuation) << c.what;
  }
}

// IsFirstLine accepts "Name" without a point, which IsExportEntryLine refuses. ListingName also
// differs from ExportEntryName: it drops leading blanks and raises ASCII letters to capitals,
// leaving the ï as it is.
TEST(ReaderBTest, NamesAndDescriptions) {
  EXPECT_TRUE(IsFirstLine(Row("Name", "", "", "")));
  EXPECT_FALSE(IsFirstLine(Row("", "", "|", "text")));
  EXPECT_EQ(ListingName(Row("  foo.zip", "", "", "")), "FOO.ZIP");
  EXPECT_EQ(ListingName(Row("naïve.zip", "", "", "")), "NAïVE.ZIP");
  // Column 80 is lost: descriptions keep 46 characters, left-justified.
  const std::string full(47, 'x');
  // The 47 characters fill columns 34 to 80, and the 46 kept are those of columns 34 to 79.
  EXPECT_EQ(ListingDescription(Row("F.ZIP", "", "", full)).view(), std::string(46, 'x'));
  EXPECT_EQ(ListingDescription(Row("", "", "|", "   indented")), "indented");
}

TEST(ReaderBTest, ReadsTheRealListingAsEntries) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  const std::vector<std::string> lines =
      Lines(testing::ReadHostFile(corpus + "/walnut/DIRS/DIR220"));
  int entries = 0, continuations = 0;
  for (const std::string& raw : lines) {
    const std::string line = Fit(raw, 80);
    // A first line is tested for before a continuation, and lines that are neither, such as blank
    // ones, go uncounted. Header lines with text in the name columns count as entries, hence the
    // six added to the total below.
    if (IsFirstLine(line)) {
      ++entries;
    } else if (IsContinuationLine(line)) {
      ++continuations;
    }
  }
  // Six header lines plus one first line per listed file.
  EXPECT_EQ(entries, 6 + 14);
  EXPECT_GT(continuations, 50);
}

}  // namespace
}  // namespace tidylist
