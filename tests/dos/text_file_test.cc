/*
 * Drives TextFile over real host files in a temporary directory that stands as drive C:, and
 * checks both the error code left behind and the exact bytes on disk. A test writes a file, names
 * it with set_name, positions with SET and reads with NEXT into the record buffer, or fills that
 * buffer and appends with ADD or ADD_LINES. SET and ADD open a closed file themselves, while NEXT
 * needs a SET before it. Outcomes are read from the ErrorState that DosFs was built with, so a
 * code must be checked before the next call replaces it. Failed appends are provoked by a file
 * size limit or by a host that injects write errors, and must leave no partial line.
 */
#include "dos/text_file.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "gtest/gtest.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host/fault_host.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::TempDir;

// The tests share one DosFs, so files opened through different TextFile objects are known to each
// other and report into the same errors_.
class TextFileTest : public ::testing::Test {
 protected:
  TextFileTest() : dos_(errors_, DriveMap{{'C', t_.path()}}, t_.path()) {}

  // Every record NEXT delivers from the start, trailing blanks removed.
  std::vector<std::string> Lines(const std::string& content, std::size_t width = 20) {
    // Trimming hides the padding of each record, so expected lines are written without trailing
    // blanks; the size check in the loop is what proves that a record is always filled to the full
    // width.
    t_.Write("F.TXT", content);
    TextFile f(dos_, width);
    f.set_name("F.TXT");
    std::vector<std::string> out;
    f.SET();
    // IsEof turns true as soon as the last line has been delivered, not after a read that fails,
    // so this loop sees each line once and no error.
    while (!f.IsEof()) {
      f.NEXT();
      EXPECT_EQ(errors_.ERRORCODE(), 0);
      EXPECT_EQ(f.record().size(), width);
      out.emplace_back(TrimRight(f.record()));
    }
    // One read past the last line must fail with the end-of-file code rather than deliver an extra
    // record.
    f.NEXT();
    EXPECT_EQ(errors_.ERRORCODE(), err::kEndOfFile);
    return out;
  }

  // The order of these members matters: dos_ is constructed from errors_ and the path of t_, so
  // both must be declared before it.
  TempDir t_;
  ErrorState errors_;
  DosFs dos_;
};

using V = std::vector<std::string>;

TEST_F(TextFileTest, LineRules) {
  // Tab stops lie at columns 9, 17 and so on: after "a" a tab adds seven blanks, after "abcdefgh"
  // it adds eight. A lone CR moves back without erasing, so "XY" overwrites "ab" and "cdef" stays.
  // With a width of 20, a tab after 18 characters leads to column 25, and the "z" there is
  // dropped.
  struct Case {
    const char* what;
    std::string content;
    V lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF only", "one\ntwo\n", {"one", "two"}},
      {"last line without CR LF", "one\r\ntwo", {"one", "two"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"tab stops every 8", "a\tb\tc", {"a       b       c"}},
      {"tab at a stop", "abcdefgh\tx", {"abcdefgh        x"}},
      {"CR returns to column 1", "abcdef\rXY\r\n", {"XYcdef"}},
      {"over-long line cut, next line read",
       std::string(30, 'x') + "\r\nnext\r\n",
       {std::string(20, 'x'), "next"}},
      {"tab past the width", std::string(18, 'x') + "\tz\r\n", {std::string(18, 'x')}},
      {"Ctrl-Z ends line and file", "one\r\ntw\x1Ao\r\nhidden\r\n", {"one", "tw"}},
      {"Ctrl-Z after a line", "one\r\n\x1A", {"one"}},
      {"high bytes kept", "\xB3\xDB\xB0\r\n", {"\xB3\xDB\xB0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.content), c.lines) << c.what;
}

TEST_F(TextFileTest, SetReportsEndOfFileForEmptyOrCtrlZ) {
  for (const std::string content : {"", "\x1A", "\x1Arest"}) {
    t_.Write("E.TXT", content);
    TextFile f(dos_, 10);
    f.set_name("E.TXT");
    f.SET();
    EXPECT_EQ(errors_.ERRORCODE(), err::kEndOfFile);
    EXPECT_TRUE(f.IsEof());
    // Ten characters, the full record width, so that any write to the buffer by the failing NEXT
    // would show.
    f.record() = "unchanged ";
    f.NEXT();
    EXPECT_EQ(errors_.ERRORCODE(), err::kEndOfFile);
    EXPECT_EQ(f.record(), "unchanged ");
  }
}

// Positions are byte positions counted from 1, and POINTER gives the start of the line last read,
// not of the one to come.
TEST_F(TextFileTest, PointerRereadsALine) {
  t_.Write("F.TXT", "first\r\nsecond\r\nthird\r\n");
  TextFile f(dos_, 10);
  f.set_name("F.TXT");
  f.SET();
  EXPECT_EQ(f.POINTER(), 1);
  f.NEXT();
  f.NEXT();
  EXPECT_EQ(TrimRight(f.record()), "second");
  const auto at = f.POINTER();
  // "first" and its CR LF take 7 bytes, so "second" starts at position 8.
  EXPECT_EQ(at, 8);
  f.NEXT();
  EXPECT_TRUE(f.IsEof());
  // Going back must also clear the end-of-file state that reading the third line set.
  f.SET(at);
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  f.NEXT();
  EXPECT_EQ(TrimRight(f.record()), "second");
  f.SET(-5);  // below 1: the start
  f.NEXT();
  EXPECT_EQ(TrimRight(f.record()), "first");
  // The file has 22 bytes, so this position lies beyond its end.
  f.SET(1000);
  EXPECT_EQ(errors_.ERRORCODE(), err::kEndOfFile);
}

// About 700 KB of lines whose lengths keep changing, so that a block can end anywhere in a line,
// even between CR and LF. The longest has 27 characters, which fits the width of 40, so no line is
// cut.
TEST_F(TextFileTest, ReadsAcrossBufferBoundaries) {
  // Lines of varying length over several read blocks.
  std::string content;
  V expected;
  for (int i = 0; i < 40000; ++i) {
    std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 23), '.');
    content += line + "\r\n";
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(content, 40), expected);
}

TEST_F(TextFileTest, OpenCodes) {
  t_.Write("RO.TXT", "x\r\n");
  chmod(t_.Path("RO.TXT").c_str(), 0444);
  t_.MakeDir("DIR");
  // A missing file and a missing directory give different codes, and a name with a blank, a
  // wildcard or a forward slash is refused as invalid.
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"MISSING.TXT", err::kFileNotFound},  {"NODIR\\F.TXT", err::kPathNotFound},
      {"RO.TXT", err::kFileOpenedReadOnly}, {"BAD NAME", err::kInvalidData},
      {"A*B", err::kInvalidData},           {"C:/RO.TXT", err::kInvalidData},
      {"DIR", err::kAccessDenied},
  };
  for (const auto& c : cases) {
    TextFile f(dos_, 10);
    f.set_name(c.name);
    f.OPEN();
    EXPECT_EQ(errors_.ERRORCODE(), c.code) << c.name;
    // The read-only code is a warning: it is the one case here in which the file is open although
    // a code is set.
    EXPECT_EQ(f.is_open(), c.code == err::kFileOpenedReadOnly) << c.name;
  }
  TextFile f(dos_, 10);
  f.set_name("RO.TXT   ");  // trailing blanks of the name variable are dropped
  f.OPEN();
  f.SET();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  f.NEXT();
  EXPECT_EQ(TrimRight(f.record()), "x");
  // Opening again is refused, but the file stays open, as the refused ADD below depends on.
  f.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileAlreadyOpen);
  f.record() = "y";
  f.ADD();
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  EXPECT_EQ(t_.Read("RO.TXT"), "x\r\n");
}

// NEXT gives the same code for a closed file and for one opened without a SET, since OPEN alone
// sets no position.
TEST_F(TextFileTest, NextNeedsAPosition) {
  t_.Write("F.TXT", "x\r\n");
  TextFile f(dos_, 10);
  f.set_name("F.TXT");
  f.NEXT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  f.OPEN();
  f.NEXT();
  EXPECT_EQ(errors_.ERRORCODE(), err::kRecordNotAvailable);
  f.CLOSE();
  EXPECT_TRUE(f.IsEof());  // a closed file is at its end
  f.CLOSE();               // closing twice is no error
  EXPECT_EQ(errors_.ERRORCODE(), 0);
}

// The new line goes in front of a closing run of Ctrl-Z, which is kept behind it. If the text
// before that point lacks its line end, the missing part is supplied: "old" gets CR LF, "old" with
// a CR gets only the LF, and a bare LF is accepted as it is. A Ctrl-Z with text after it does not
// close the file, so the line goes after that text.
TEST_F(TextFileTest, AddStartsALineOfItsOwnWhateverTheFileEndsIn) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty file", "", "new\r\n"},
      {"last line ended", "old\r\n", "old\r\nnew\r\n"},
      {"last line without its end", "old", "old\r\nnew\r\n"},
      {"a lone CR at the end", "old\r", "old\r\nnew\r\n"},
      {"LF line ends", "old\n", "old\nnew\r\n"},
      {"a run of marks", "old\r\n\x1A\x1A", "old\r\nnew\r\n\x1A\x1A"},
      {"a mark after a line without its end", "old\x1A", "old\r\nnew\r\n\x1A"},
      {"only a mark", "\x1A", "new\r\n\x1A"},
      {"text after a mark stays unread", "old\r\n\x1Ahidden", "old\r\n\x1Ahidden\r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    t_.Write("E.TXT", c.before);
    TextFile f(dos_, 12);
    f.set_name("E.TXT");
    // A closed file has no append offset, which is told by -1.
    EXPECT_EQ(f.AppendOffset(), -1) << c.what;
    f.OPEN();
    // Where the line will start, known before it is written.
    EXPECT_EQ(f.AppendOffset(), static_cast<std::int64_t>(c.after.find("new"))) << c.what;
    f.record() = "new";
    f.ADD();
    EXPECT_EQ(errors_.ERRORCODE(), 0) << c.what;
    f.CLOSE();
    EXPECT_EQ(t_.Read("E.TXT"), c.after) << c.what;
  }
}

TEST_F(TextFileTest, AddAppendsWholeLinesBeforeAClosingCtrlZ) {
  t_.Write("L.TXT", "old\r\n\x1A");
  TextFile f(dos_, 12);
  f.set_name("L.TXT");
  f.record() = "entry one   ";
  // No OPEN came before: ADD opens an existing file by itself.
  f.ADD();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  // The old line takes 5 bytes, so the entry starts at position 6, where the Ctrl-Z stood; POINTER
  // counts from 1, unlike AppendOffset.
  EXPECT_EQ(f.POINTER(), 6);
  f.record() = "            ";
  f.ADD();  // a blank record: an empty line
  f.record() = "abcdefghijkl";
  f.ADD(4);
  f.record() = "ab          ";
  f.ADD(5);   // exactly that many bytes, blanks included
  f.ADD(99);  // above the width: trimmed record
  EXPECT_EQ(t_.Read("L.TXT"), "old\r\nentry one\r\n\r\nabcd\r\nab   \r\nab\r\n\x1A");
  // What was added is read back: the mark still ends the file after it.
  f.SET();
  std::vector<std::string> read;
  while (!f.IsEof()) {
    f.NEXT();
    read.emplace_back(TrimRight(f.record()));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"old", "entry one", "", "abcd", "ab", "ab"}));
  f.CLOSE();

  // Opening on demand does not extend to creating: ADD on a missing file fails and leaves no file
  // behind.
  TextFile missing(dos_, 12);
  missing.set_name("NEW.TXT");
  missing.ADD();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileNotFound);
  EXPECT_FALSE(t_.Exists("NEW.TXT"));
}

// The reader has already met the end of the file when the line is added, so SET and NEXT must see
// the new bytes and not the end found earlier. POINTER after ADD is the start of the added line.
TEST_F(TextFileTest, AddThenReadWhileOpen) {
  t_.Write("L.TXT", "a\r\n");
  TextFile f(dos_, 12);
  f.set_name("L.TXT");
  f.SET();
  f.NEXT();
  EXPECT_TRUE(f.IsEof());
  f.record() = "b";
  f.ADD();
  f.SET(f.POINTER());
  f.NEXT();
  EXPECT_EQ(TrimRight(f.record()), "b");
}

TEST_F(TextFileTest, AddOnAFullDiskLeavesNoHalfLine) {
  // The file has 992 bytes and the limit is 1000, so only 8 of the 42 bytes of the new line fit;
  // those must be cut off again.
  t_.Write("L.TXT", std::string(990, 'x') + "\r\n");
  TextFile f(dos_, 40);
  f.set_name("L.TXT");
  f.OPEN();
  f.record() = std::string(40, 'y');
  {
    testing::FileSizeLimit limit(1000);
    f.ADD();
  }
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  f.CLOSE();
  EXPECT_EQ(t_.Read("L.TXT"), std::string(990, 'x') + "\r\n");

  // A closing Ctrl-Z taken off for the line is put back.
  t_.Write("Z.TXT", std::string(990, 'x') + "\r\n\x1A");
  TextFile z(dos_, 40);
  z.set_name("Z.TXT");
  z.OPEN();
  z.record() = std::string(40, 'y');
  {
    testing::FileSizeLimit limit(1000);
    z.ADD();
  }
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  z.CLOSE();
  EXPECT_EQ(t_.Read("Z.TXT"), std::string(990, 'x') + "\r\n\x1A");
}

// A write that fails outright, without a byte written (the disk was full to
// the last block), takes back nothing: not a byte of what the listing held
// before, whether it ends in Ctrl-Z or not, however far it was read. The
// failure keeps the host's reason.
TEST_F(TextFileTest, AnAppendThatWritesNothingLeavesTheFileAsItWas) {
  // 64 lines of 64 bytes make 4096 bytes, and the cases add a few bytes beyond that.
  const std::string entries = [] {
    std::string text;
    for (int i = 0; i < 64; ++i) text += std::string(62, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
  }();
  struct Case {
    const char* what;
    std::string content;
    bool read_first;  // the file was read to its end before the append
    bool several;     // ADD_LINES rather than ADD
  } cases[] = {
      {"plain", entries, false, false},
      {"plain, read to its end", entries, true, false},
      {"ending in Ctrl-Z", entries + "\x1A", false, false},
      {"ending in Ctrl-Z, read to its end", entries + "\x1A\x1A", true, true},
      {"a last line without its end", entries + "tail", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t_.Write("L.TXT", c.content);
    TextFile f(dos_, 80);
    f.set_name("L.TXT");
    f.OPEN();
    if (c.read_first) {
      f.SET();
      while (!f.IsEof()) f.NEXT();
    }
    f.record() = "NEW.ZIP      100  01-01-94  An entry that does not fit";
    {
      // The limit equals the present size, so the file cannot grow by a single byte.
      testing::FileSizeLimit limit(c.content.size());
      if (c.several) {
        (void)f.ADD_LINES({f.record(), "                               | more"});
      } else {
        f.ADD();
      }
    }
    EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
    // The DOS code is the general one for a refused write; the host's own reason is kept beside it
    // and must survive the clean-up.
    EXPECT_EQ(errors_.HostReason(), "file too large");
    f.CLOSE();
    EXPECT_EQ(t_.Read("L.TXT"), c.content);
  }
}

// Several lines go out in one write: all of them, or (on a full disk) none,
// so an entry is never left half written.
TEST_F(TextFileTest, AddLinesWritesAllOrNothing) {
  t_.Write("L.TXT", "old\r\n");
  TextFile f(dos_, 10);
  f.set_name("L.TXT");
  // Each line is treated like a record of width 10: trailing blanks go, leading blanks stay, and
  // the twelve characters are cut to ten.
  EXPECT_EQ(f.ADD_LINES({"first     ", std::string(12, 'c'), "  third"}).code, 0);
  EXPECT_EQ(f.POINTER(), 5 + 7 + 12 + 1);  // the start of the last line
  EXPECT_EQ(t_.Read("L.TXT"), "old\r\nfirst\r\ncccccccccc\r\n  third\r\n");

  const std::string before = t_.Read("L.TXT");
  {
    // The six lines need 34 bytes and 20 fit: the first three whole and part of "four". Even the
    // whole ones must be taken back.
    testing::FileSizeLimit limit(before.size() + 20);
    (void)f.ADD_LINES({"one", "two", "three", "four", "five", "six"});
  }
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  f.CLOSE();
  EXPECT_EQ(t_.Read("L.TXT"), before);
}

TEST_F(TextFileTest, CreateTruncatesAndOpens) {
  t_.Write("C.TXT", "old contents\r\n");
  TextFile f(dos_, 10);
  f.set_name("C.TXT");
  f.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_TRUE(f.is_open());
  f.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileAlreadyOpen);
  // The refused second CREATE left the file open and writable.
  f.record() = "new";
  f.ADD();
  f.CLOSE();
  EXPECT_EQ(t_.Read("C.TXT"), "new\r\n");

  TextFile g(dos_, 10);
  g.set_name("New.Txt");
  g.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_TRUE(t_.Exists("New.Txt"));  // the name as given
  g.set_name("NODIR\\X.TXT");
  // The file created as New.Txt is still open under the changed name and must be closed first, or
  // CREATE would report it as already open. The failed CREATE below leaves nothing open, so no
  // CLOSE is needed before the last one.
  g.CLOSE();
  g.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
  g.set_name("A+B.TXT");
  g.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kInvalidData);
}

TEST_F(TextFileTest, RemoveCopyRename) {
  t_.Write("A.TXT", "a\r\n");
  t_.Write("B.TXT", "b\r\n");
  TextFile a(dos_, 10);
  a.set_name("A.TXT");
  TextFile b(dos_, 10);
  b.set_name("B.TXT");

  // The open file belongs to another TextFile object, yet it blocks a COPY or RENAME onto its
  // name, in whatever letter case the name is given.
  b.OPEN();
  EXPECT_EQ(a.COPY("B.TXT").code, err::kFileAlreadyOpen);  // the target is open
  EXPECT_EQ(a.RENAME("b.txt").code, err::kFileAlreadyOpen);
  EXPECT_EQ(b.REMOVE().code, err::kFileAlreadyOpen);
  b.CLOSE();

  EXPECT_EQ(a.RENAME("B.TXT").code, err::kAccessDenied);  // RENAME never replaces
  EXPECT_EQ(a.RENAME("a.txt").code, err::kInvalidData);   // the same name
  EXPECT_EQ(a.COPY("B.TXT").code, 0);                     // COPY does
  EXPECT_EQ(t_.Read("B.TXT"), "a\r\n");
  EXPECT_EQ(a.RENAME("D.TXT").code, 0);
  EXPECT_TRUE(t_.Exists("D.TXT"));
  // RENAME moves the file but does not change the name this object holds, so it still looks for
  // A.TXT until set_name is called.
  EXPECT_EQ(a.REMOVE().code, err::kFileNotFound);
  a.set_name("D.TXT");
  EXPECT_EQ(a.REMOVE().code, 0);
  EXPECT_FALSE(t_.Exists("D.TXT"));
}

// A failed append to a listing that ends in Ctrl-Z is taken back whole,
// the mark included; where even the mark cannot be written back (a disk
// that allocates anew for every write), the listing ends after its last
// whole line rather than in a fragment.
TEST(TextFileTakeBackTest, AFailedAppendLeavesTheListingWholeAndNamesTheCause) {
  using testing::Fault;
  using testing::FaultHost;
  // Here left is the whole file expected afterwards, and error is the host error that must be
  // reported as the cause. Only the write that fails outright keeps the Ctrl-Z; in the cases where
  // some bytes land, the fragment is cut off and the mark is lost with it.
  struct Case {
    const char* what;
    std::function<void(FaultHost&)> fail;
    const char* left;
    int error;
  } const cases[] = {
      {"the write fails", [](FaultHost& h) { h.FailWriteCall(1, Fault::Error(EIO)); },
       "OLD.ZIP  an old entry\r\n\x1a", EIO},
      {"half of it lands, then the disk is full",
       [](FaultHost& h) { h.FailWriteCall(1, Fault::Short()); }, "OLD.ZIP  an old entry\r\n",
       ENOSPC},
      {"the disk fills after three bytes", [](FaultHost& h) { h.FillDiskAfter(3); },
       "OLD.ZIP  an old entry\r\n", ENOSPC},
  };
  for (const Case& c : cases) {
    TempDir t;
    t.Write("LIST.DIR", "OLD.ZIP  an old entry\r\n\x1a");
    FaultHost host(DefaultHost());
    ErrorState errors;
    DosFs dos(errors, host, DriveMap{{'C', t.path()}}, t.path());
    TextFile file(dos, 80);
    file.set_name("LIST.DIR");
    file.OPEN();
    ASSERT_EQ(errors.ERRORCODE(), 0) << c.what;
    // The fault is set only after the file is open, so that it strikes the append and not the
    // preparation.
    c.fail(host);
    (void)file.ADD_LINES({"NEW.ZIP  a new entry", "         | its second line"});
    EXPECT_NE(errors.ERRORCODE(), 0) << c.what;
    // The reason must be that of the failed append itself, whatever happened while it was being
    // taken back.
    EXPECT_EQ(errors.HostReason(), HostErrorText(c.error)) << c.what;
    file.CLOSE();
    EXPECT_EQ(t.Read("LIST.DIR"), c.left) << c.what;
  }
}

}  // namespace
}  // namespace tidylist
