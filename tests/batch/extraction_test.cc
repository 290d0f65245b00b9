/*
 * Gets an upload's description out of its own archive and checks each step of the way.
 * ExtractFirstPass unpacks FILE_ID.DIZ, or with the sdi option another board's description file,
 * and ReadDizLines turns it into lines; ReadmeFallback is the second try after kNoDiz and writes
 * its entry straight to the export listing. An ArchiveBoard records command lines and can plant
 * files through an action until UseRealArchivers or UseInterpreter makes commands really run.
 * Tests that read the export listing close it first, and those that need a corpus or a host
 * archiver skip without it.
 */
#include "batch/extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/text_file.h"
#include "exec/command_interpreter.h"
#include "tests/support/exec/raw_zip.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/run/archive_board.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBoard;
using testing::ArchiveMember;
using testing::ArchiveNames;
using testing::Format;
using testing::HaveProgram;
using testing::MakeArchive;
using testing::Member;

// The lines are compared as plain strings; trimmed() keeps leading blanks, which the split cases
// below rely on.
std::vector<std::string> Texts(const DescLines& lines) {
  std::vector<std::string> out;
  for (const DescLine& line : lines) out.emplace_back(line.trimmed());
  return out;
}

// Lines as the export listing holds them (CR LF removed).
std::vector<std::string> FileLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // Text after the last CR LF still counts as a line, while a final CR LF adds no empty one:
    // "a\r\nb" gives a and b, "a\r\n" gives only a.
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

std::string Repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// ---- Reading FILE_ID.DIZ into description lines --------------------------

struct DizCase {
  const char* what;
  std::string text;
  // Zero means no limit of its own; a limit of 5 allows about twice as many lines, as the cases
  // show.
  int limit;
  DizOutcome outcome;
  std::vector<std::string> lines;
};

class ReadDizTest : public ::testing::TestWithParam<DizCase> {};

// The same from a file and from the bytes in memory (a FILE_ID.DIZ read
// in-process).
TEST_P(ReadDizTest, SplitsAndLimits) {
  const DizCase& c = GetParam();
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "in memory" : "from a file");
    ArchiveBoard board;
    // The option is an eight-bit value, so a case must keep its limit within 0 to 255.
    board.ctx.options.limit = static_cast<std::uint8_t>(c.limit);
    TextFile diz(board.dos, kDizRecordWidth);
    if (in_memory) {
      // The bytes are handed over already open; the other branch needs a file, a name and OPEN
      // before it can read.
      diz.OpenInMemory(c.text);
    } else {
      board.tmp.Write("DIZ.TXT", c.text);
      diz.set_name("C:\\DIZ.TXT");
      diz.OPEN();
    }
    CurrentFile file = board.File("FOO.ZIP", 1234);
    // Cleared so that the check below proves ReadDizLines itself filled in the size and date.
    file.size_date.clear();
    DescLines lines;
    EXPECT_EQ(ReadDizLines(board.ctx, diz, file, lines), c.outcome) << c.what;
    EXPECT_EQ(Texts(lines), c.lines) << c.what;
    // A file of blank lines sets the size and date as well; only an empty one is exempt from this
    // check.
    if (c.outcome != DizOutcome::kNoDiz) {
      EXPECT_EQ(file.size_date, SizeDateField(1234, "01-06-94")) << c.what;
    }
    diz.CLOSE();
  }
}

const std::string k40 = std::string(39, 'a') + " ";  // blank at position 40
// Sixty characters, too long for a line of 46: the last blank within reach is at position 40,
// which gives 39 and 20 characters. It is built from k40, so k40 must stay defined above it.
const std::string k60 = k40 + std::string(20, 'b');

// A long line makes at most two description lines. With 100 characters the first takes 46, the
// second the next 46, and the last 8 are lost. In the two cases of 45 characters, three blanks and
// ten more, the cut falls on the first blank; the two blanks left over go away when it is the
// opening line but stay on a later one. An empty file is kNoDiz, blank lines alone are kBlankOnly.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadDizTest,
    ::testing::Values(
        DizCase{"split at the last blank",
                k60 + "\r\n",
                0,
                DizOutcome::kDescribed,
                {std::string(39, 'a'), std::string(20, 'b')}},
        DizCase{"hard cut without blank",
                std::string(70, 'x') + "\r\n",
                0,
                DizOutcome::kDescribed,
                {std::string(46, 'x'), std::string(24, 'x')}},
        DizCase{"beyond p+46 dropped",
                std::string(100, 'x') + "\r\n",
                0,
                DizOutcome::kDescribed,
                {std::string(46, 'x'), std::string(46, 'x')}},
        DizCase{"first line left-justified, blank lines skipped",
                "   Title\r\n\r\n     \r\n  second\r\n",
                0,
                DizOutcome::kDescribed,
                {"Title", "second"}},
        DizCase{"later split keeps the rest as it is",
                "T\r\n" + std::string(45, 'c') + "   " + std::string(10, 'd') + "\r\n",
                0,
                DizOutcome::kDescribed,
                {"T", std::string(45, 'c'), "  " + std::string(10, 'd')}},
        DizCase{"first split rest is left-justified",
                std::string(45, 'c') + "   " + std::string(10, 'd') + "\r\n",
                0,
                DizOutcome::kDescribed,
                {std::string(45, 'c'), std::string(10, 'd')}},
        DizCase{"limit 5 stops at ten lines", Repeat("line\r\n", 30), 5, DizOutcome::kDescribed,
                std::vector<std::string>(10, "line")},
        DizCase{"a split may pass twice the limit", Repeat("line\r\n", 9) + k60 + "\r\nmore\r\n", 5,
                DizOutcome::kDescribed,
                [] {
                  // Nine lines are below the stop at ten, so the long line is still read and its
                  // two halves make eleven; "more" is not reached.
                  std::vector<std::string> v(9, "line");
                  v.push_back(std::string(39, 'a'));
                  v.push_back(std::string(20, 'b'));
                  return v;
                }()},
        DizCase{"no limit stops after 250", Repeat("line\r\n", 300), 0, DizOutcome::kDescribed,
                std::vector<std::string>(251, "line")},
        DizCase{
            "LF line ends, no final end", "one\ntwo", 0, DizOutcome::kDescribed, {"one", "two"}},
        DizCase{"empty file", "", 0, DizOutcome::kNoDiz, {}},
        DizCase{"blank lines only", "\r\n   \r\n\r\n", 0, DizOutcome::kBlankOnly, {}}));

TEST(ReadDizCorpusTest, RealDescriptionsGiveLinesOf46) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  int files = 0;
  for (const auto& e : fs::directory_iterator(corpus + "/diz")) {
    // A board for each description, so that no file or option carries over to the next.
    ArchiveBoard board;
    fs::copy_file(e.path(), board.tmp.Path("DIZ.TXT"));
    TextFile diz(board.dos, kDizRecordWidth);
    diz.set_name("C:\\DIZ.TXT");
    diz.OPEN();
    CurrentFile file = board.File("FOO.ZIP");
    DescLines lines;
    const DizOutcome outcome = ReadDizLines(board.ctx, diz, file, lines);
    EXPECT_NE(outcome, DizOutcome::kNoDiz) << e.path();
    // Reading goes on while there are no more than 250 lines, and the last line read may split in
    // two: 250 + 2 = 252.
    EXPECT_LE(lines.size(), 252u);
    for (const DescLine& line : lines) EXPECT_FALSE(line.blank()) << e.path();
    ++files;
  }
  // Guards against a nearly empty corpus directory, with which the loop would prove nothing.
  EXPECT_GT(files, 50);
}

// ---- First pass ------------------------------------------------------------

// A recording shell that "extracts": writes FILE_ID.DIZ where it runs.
void ExtractsDiz(ArchiveBoard& board, const std::string& content) {
  // The action keeps a reference to the board but its own copy of the content, since the caller's
  // string may be gone when a command runs.
  board.recording.set_action([&board, content](const std::string& line) {
    // Only the extracting command leaves a file; the one that adds message files to a ZIP is
    // passed over.
    if (line.find("FILE_ID.DIZ") != std::string::npos && !line.starts_with("PKZIP")) {
      // The stream is a temporary, so it is flushed and closed before the shell returns and the
      // file can be read whole.
      std::ofstream(board.dos.CurrentHostDir() + "/FILE_ID.DIZ", std::ios::binary) << content;
    }
  });
}

TEST(FirstPassTest, CommandLinesAndMessagesForAZip) {
  ArchiveBoard board;
  board.ctx.options.message_files = "C:\\BBS\\AD.TXT";
  board.tmp.Write("UPLOAD/FOO.ZIP", "zip");
  ExtractsDiz(board, "A fine program\r\n");
  CurrentFile file = board.File("FOO.ZIP");
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kDescribed);
  // Extraction comes first, then the message files are added. The upload name is padded to twelve
  // characters before the next argument, hence the six blanks after FOO.ZIP.
  EXPECT_EQ(board.recording.lines(),
            (std::vector<std::string>{"PKUNZIP C:\\UPLOAD\\FOO.ZIP      FILE_ID.DIZ /O > NUL",
                                      "PKZIP FOO.ZIP      DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul"}));
  EXPECT_EQ(board.messages.calls(),
            (std::vector<std::string>{"scroll: Checking for FILE_ID.DIZ within FOO.ZIP     ",
                                      "overwrite: Found FILE_ID.DIZ within FOO.ZIP     "}));
  EXPECT_EQ(Texts(lines), std::vector<std::string>{"A fine program"});
  // The scratch file never appears among the uploads; the run is back home.
  EXPECT_FALSE(board.tmp.Exists("UPLOAD/FILE_ID.DIZ"));
  // The extraction runs in the scratch directory, so the current directory has to be put back
  // afterwards.
  EXPECT_EQ(board.dos.CurrentPath(), "C:\\UPLOAD");
}

struct TypeCase {
  const char* name;
  // The exact command lines expected for the name, in order; empty when no archiver handles it.
  std::vector<std::string> commands;
};

class FirstPassTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FirstPassTypeTest, RunsTheMatchingArchivers) {
  const TypeCase& c = GetParam();
  ArchiveBoard board;
  board.ctx.options.message_files = "AD.TXT";
  CurrentFile file = board.File(c.name);
  DescLines lines;
  // The recording shell has no action here, so nothing comes out of any "archive" and each name
  // ends as kNoDiz.
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kNoDiz) << c.name;
  EXPECT_EQ(board.recording.lines(), c.commands) << c.name;
  EXPECT_TRUE(board.messages.Showed(std::string("No FILE_ID.DIZ contained within ") + c.name));
  // rfind with position 0 is a test for the beginning: the final message must replace the
  // "Checking" line instead of scrolling a new one.
  EXPECT_EQ(board.messages.calls().back().rfind("overwrite: ", 0), 0u);
}

// Message files are set for all these names, yet PAK and SDN get only the extraction, while ARJ
// and LZH get a second command that adds them. ZIP.EXE runs nothing, since ZIP before the dot does
// not count.
INSTANTIATE_TEST_SUITE_P(
    Names, FirstPassTypeTest,
    ::testing::Values(TypeCase{"FOO.EXE", {}},
                      TypeCase{"FOO.PAK", {"PAK E C:\\UPLOAD\\FOO.PAK      FILE_ID.DIZ > NUL"}},
                      TypeCase{"FOO.SDN", {"PAK E C:\\UPLOAD\\FOO.SDN      FILE_ID.DIZ > NUL"}},
                      TypeCase{"X.ARJ",
                               {"ARJ E C:\\UPLOAD\\X.ARJ        FILE_ID.DIZ /Y > NUL",
                                "ARJ A X.ARJ        DUMMY$$.$$$ AD.TXT >nul"}},
                      TypeCase{"X.LZH",
                               {"LHA E C:\\UPLOAD\\X.LZH        FILE_ID.DIZ > NUL",
                                "LHA A X.LZH        DUMMY$$.$$$ AD.TXT >nul"}},
                      // The type's text must occur in the name.
                      TypeCase{"ZIP.EXE", {}}));

TEST(FirstPassTest, BlankDizIsNeitherDescribedNorQueued) {
  ArchiveBoard board;
  ExtractsDiz(board, "\r\n   \r\n");
  CurrentFile file = board.File("FOO.ZIP");
  DescLines lines;
  // kBlankOnly is kept apart from kNoDiz because only the latter sends an upload on to the README
  // pass.
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kBlankOnly);
  EXPECT_TRUE(lines.empty());
}

TEST(FirstPassTest, WithoutScratchDirectoryNothingIsUnpacked) {
  ArchiveBoard board;
  // An empty scratch_dir means there is nowhere to unpack, so no command may run at all, not even
  // one in the upload directory.
  board.ctx.scratch_dir.clear();
  CurrentFile file = board.File("FOO.ZIP");
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kNoDiz);
  EXPECT_TRUE(board.recording.lines().empty());
}

// What one extraction left in the scratch directory must never describe
// the next upload: when it cannot be removed, that upload is held back
// for the next run, with the failure named. (A FILE_ID.DIZ read in-process
// leaves nothing there; the description file of other board software is
// extracted into the scratch directory.)
TEST(FirstPassFaultTest, ALeftoverThatCannotBeRemovedNeverDescribesTheNextUpload) {
  ArchiveBoard board;
  board.UseRealArchivers();
  board.ctx.options.sdi = true;
  // The archive has DESC.SDI but no FILE_ID.DIZ, so this description does pass through the scratch
  // directory and can be left behind.
  testing::WriteRawZip(board.Upload("A.ZIP"), {{"DESC.SDI", "The description of A\r\n"}});
  testing::WriteRawZip(board.Upload("B.ZIP"), {{"PROG.EXE", "a program without one"}});
  CurrentFile a = board.File("A.ZIP");
  DescLines lines;
  ASSERT_EQ(ExtractFirstPass(board.ctx, a, lines), DizOutcome::kDescribed);
  EXPECT_FALSE(a.held);

  // The next removal of a host file fails once, which leaves A's DESC.SDI lying where B is about
  // to be unpacked.
  board.host.FailNext(testing::HostCall::kUnlink, EIO);
  CurrentFile b = board.File("B.ZIP");
  DescLines b_lines;
  // The returned outcome is ignored: for an upload that is held back, the held flag is what
  // counts.
  ExtractFirstPass(board.ctx, b, b_lines);
  EXPECT_TRUE(b.held);
  EXPECT_TRUE(b_lines.empty());
  // One failed removal counts as one failure of the run, apart from the message that names it.
  EXPECT_EQ(board.ctx.summary.failures, 1);
  EXPECT_TRUE(board.messages.ShowedPart("CANNOT EMPTY SCRATCH DIRECTORY"));

  // A member that cannot be written holds the upload back too, rather than
  // letting it go on as one without a FILE_ID.DIZ.
  board.host.FillDiskAfter(0);
  // The same archive was described without trouble above, so only the full disk can explain a
  // different result now.
  CurrentFile again = board.File("A.ZIP");
  DescLines again_lines;
  ExtractFirstPass(board.ctx, again, again_lines);
  EXPECT_TRUE(again.held);
  EXPECT_TRUE(again_lines.empty());
  EXPECT_TRUE(board.messages.ShowedPart("NO SPACE LEFT ON DEVICE WRITING SCRATCH DIRECTORY"));
}

TEST(FirstPassRealTest, CorpusArchiveWithDiz) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  if (!HaveProgram("unzip")) GTEST_SKIP();
  ArchiveBoard board;
  board.UseRealArchivers();
  fs::copy_file(corpus + "/walnut/LATEST/ZN3MSGS.ZIP", board.Upload("ZN3MSGS.ZIP"));
  CurrentFile file = board.File("ZN3MSGS.ZIP");
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kDescribed);
  EXPECT_FALSE(lines.empty());
  // The unpacked file must not turn up beside the uploads, where a later scan would take it for
  // one of them.
  EXPECT_FALSE(board.tmp.Exists("UPLOAD/FILE_ID.DIZ"));
}

// Uploads named like the scratch files survive the extraction of another
// upload, and names with shell characters reach the archiver as names.
TEST(FirstPassRealTest, HostileNamesAndUploads) {
  if (!HaveProgram("zip") || !HaveProgram("arj")) GTEST_SKIP();
  ArchiveBoard board;
  board.UseRealArchivers();
  // Uploads with the very names an extraction creates; unpacking in the upload directory would
  // overwrite them, and clearing up would delete them.
  board.tmp.Write("UPLOAD/FILE_ID.DIZ", "an upload, not a scratch file");
  board.tmp.Write("UPLOAD/READ.ME", "another upload");
  struct Case {
    Format format;
    // The &, $( ) and quote characters would split or change the command if a name reached a shell
    // unquoted.
    const char* name;
  } cases[] = {{Format::kZip, "A&B.ZIP"}, {Format::kZip, "$(X).ZIP"}, {Format::kArj, "X'Y.ARJ"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(MakeArchive(
        c.format, board.Upload(c.name),
        {{"FILE_ID.DIZ", std::string("About ") + c.name + "\r\n", ""}, {"READ.ME", "doc", ""}}));
    CurrentFile file = board.File(c.name);
    DescLines lines;
    EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kDescribed) << c.name;
    EXPECT_EQ(Texts(lines), std::vector<std::string>{std::string("About ") + c.name});
    // The first pass and the README pass share one board, so the error state and the lines are
    // reset between them.
    board.dos.errors().Clear();
    lines.clear();
    // Its READ.ME comes out in the scratch directory, not over the upload.
    EXPECT_TRUE(ReadmeFallback(board.ctx, file, lines)) << c.name;
  }
  // The scratch directory is emptied before the uploads are compared, so that a removal aimed at
  // the wrong directory would show up too.
  ClearScratch(board.ctx);
  EXPECT_EQ(board.tmp.Read("UPLOAD/FILE_ID.DIZ"), "an upload, not a scratch file");
  EXPECT_EQ(board.tmp.Read("UPLOAD/READ.ME"), "another upload");
}

TEST(FirstPassRealTest, SymlinkedDizIsNotRead) {
  if (!HaveProgram("zip")) GTEST_SKIP();
  ArchiveBoard board;
  board.tmp.Write("SECRET.TXT", "password");
  // The third field of a member is a link target: this FILE_ID.DIZ has no content of its own but
  // points at a host file outside the archive.
  ASSERT_TRUE(MakeArchive(Format::kZip, board.Upload("EVIL.ZIP"),
                          {{"FILE_ID.DIZ", "", board.tmp.Path("SECRET.TXT")}}));
  board.UseRealArchivers();
  CurrentFile file = board.File("EVIL.ZIP");
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kNoDiz);
  EXPECT_TRUE(lines.empty());
  // Nor when it is a link planted in the scratch directory by other means.
  ExtractsDiz(board, "");
  // Puts the recording shell back in place of the real archivers, so that the action below can
  // make the link itself.
  board.shell.set_target(&board.recording);
  // Replaces the action that writes a plain file with one that creates a link under the same name.
  board.recording.set_action([&board](const std::string&) {
    fs::create_symlink(board.tmp.Path("SECRET.TXT"), board.dos.CurrentHostDir() + "/FILE_ID.DIZ");
  });
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kNoDiz);
  // The file behind the link must keep its content, so neither reading nor clearing up may go
  // through the link.
  EXPECT_EQ(board.tmp.Read("SECRET.TXT"), "password");
}

// A FILE_ID.DIZ that a host archiver cannot write in the scratch directory
// (the disk is full; here the file-size limit) is reported on the message
// area and counts as a failure of the run; the upload is one without
// FILE_ID.DIZ. One that the reader decodes is read in memory and never
// written, so that a full scratch disk does not keep it from the entry.
TEST(FirstPassRealTest, ScratchWriteFailureIsReported) {
  if (!HaveProgram("unzip")) GTEST_SKIP();
  // A stored member is decoded in the process and needs no disk; an imploded one is left to unzip,
  // which has to write into the scratch directory.
  for (const bool in_process : {false, true}) {
    SCOPED_TRACE(in_process ? "read in-process" : "by the host archiver");
    ArchiveBoard board;
    board.UseRealArchivers();
    testing::WriteRawZip(board.Upload("FOO.ZIP"), {{"FILE_ID.DIZ", std::string(500, 'x') + "\r\n",
                                                    in_process ? testing::ZipMethod::kStored
                                                               : testing::ZipMethod::kImploded}});
    CurrentFile file = board.File("FOO.ZIP");
    DescLines lines;
    DizOutcome outcome;
    {
      // The limit lives only in this block, so it is lifted before the assertions below run.
      const testing::FileSizeLimit full(100);
      outcome = ExtractFirstPass(board.ctx, file, lines);
    }
    // Holds for both ways: a partly written file must be cleared away as well.
    EXPECT_TRUE(fs::is_empty(board.scratch.path()));
    if (in_process) {
      EXPECT_EQ(outcome, DizOutcome::kDescribed);
      // The 500 characters are one long line, which gives two lines of 46 and loses the rest.
      EXPECT_EQ(Texts(lines),
                (std::vector<std::string>{std::string(46, 'x'), std::string(46, 'x')}));
      EXPECT_EQ(board.ctx.summary.failures, 0);
      continue;
    }
    EXPECT_EQ(outcome, DizOutcome::kNoDiz);
    EXPECT_TRUE(lines.empty());
    // The words before this ending come from the system's error and may differ, so only the
    // beginning and the end of the message are compared.
    const std::string warning = " WRITING SCRATCH DIRECTORY " + board.scratch.path();
    EXPECT_NE(std::find_if(board.messages.calls().begin(), board.messages.calls().end(),
                           [&](const std::string& call) {
                             return call.starts_with("warn: ") && call.ends_with(warning);
                           }),
              board.messages.calls().end());
    EXPECT_EQ(board.ctx.summary.failures, 1);
  }
}

// With COMSPEC, an extraction stopped at the time limit may have left a
// partly written FILE_ID.DIZ: it is removed unread.
TEST(FirstPassRealTest, ExtractionStoppedAtTheTimeLimitIsNotRead) {
  ArchiveBoard board;
  // The script writes an unfinished description and then hangs. With exec the sleep takes the
  // place of the shell, so stopping the command stops the sleeper itself.
  board.tmp.Write("comspec.sh",
                  "#!/bin/sh\nprintf 'cut off in the mid' > FILE_ID.DIZ\nexec sleep 30\n");
  fs::permissions(board.tmp.Path("comspec.sh"), fs::perms::owner_all);
  CommandOptions options;
  options.comspec = board.tmp.Path("comspec.sh");
  // One second against a sleep of thirty: the limit is certain to strike after the file has been
  // begun.
  options.timeout_seconds = 1;
  board.UseInterpreter(options);
  CurrentFile file = board.File("FOO.ZIP");
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kNoDiz);
  EXPECT_TRUE(lines.empty());
  // An unread leftover would otherwise be taken for the description of the next upload.
  EXPECT_TRUE(fs::is_empty(board.scratch.path()));
}

// What a run makes of an upload: the first pass, then (without FILE_ID.DIZ)
// the README pass, as the outcome, the lines and the export listing.
std::string Described(const std::string& host_upload, const std::string& name, bool in_process) {
  ArchiveBoard board;
  CommandOptions options;
  // The only difference between the two runs a caller compares: whether members are decoded here
  // or left to the host archivers.
  options.in_process = in_process;
  board.UseInterpreter(options);
  fs::copy_file(host_upload, board.Upload(name));
  CurrentFile file = board.File(name);
  DescLines lines;
  const DizOutcome outcome = ExtractFirstPass(board.ctx, file, lines);
  // The outcome comes first as a number, so a caller can tell the result from the beginning of the
  // text.
  std::string out = std::to_string(static_cast<int>(outcome)) + "\n";
  for (const std::string& line : Texts(lines)) out += line + "\n";
  // A blank FILE_ID.DIZ does not lead to the README pass, only a missing one does.
  if (outcome == DizOutcome::kNoDiz) {
    lines.clear();
    out += ReadmeFallback(board.ctx, file, lines) ? "readme\n" : "none\n";
  }
  // Closing writes out what is still buffered; without it the text read back could lack the README
  // entry.
  board.export_listing.CLOSE();
  return out + board.tmp.Read("EXPORT.DIR");
}

// Every real upload of the corpus, and archives made here with the methods
// the in-process reader does not decode, are described byte for byte the
// same in-process and by the host archivers alone.
TEST(FirstPassRealTest, BothWaysGiveTheSameDescriptions) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  testing::TempDir made;
  std::vector<std::pair<std::string, std::string>> uploads;  // host path, DOS name
  for (const char* area : {"LATEST", "TEXT", "UTILS-A"}) {
    for (const auto& e : fs::directory_iterator(corpus + "/walnut/" + area)) {
      const std::string name = Upper(e.path().filename().string());
      // Twelve characters are the longest DOS name, eight, a dot and three; longer host names
      // cannot be uploads and are left out.
      if (name.size() <= 12) uploads.emplace_back(e.path().string(), name);
    }
  }
  testing::WriteRawZip(made.Path("OLD.ZIP"), {{"FILE_ID.DIZ", "Imploded\r\n  description\r\n",
                                               testing::ZipMethod::kImploded}});
  // There is no FILE_ID.DIZ in this one, so it exercises the README pass with two methods that
  // need the host archiver.
  testing::WriteRawZip(made.Path("SHRUNK.ZIP"),
                       {{"READ.ME", "Shrunk read-me\r\n", testing::ZipMethod::kShrunk},
                        {"SHRUNK.DOC", "Imploded document\r\n", testing::ZipMethod::kImploded}});
  uploads.emplace_back(made.Path("OLD.ZIP"), "OLD.ZIP");
  uploads.emplace_back(made.Path("SHRUNK.ZIP"), "SHRUNK.ZIP");
  for (const Format format : {Format::kZip, Format::kArj, Format::kLzh}) {
    if (!HaveProgram(testing::MakerOf(format))) continue;
    const std::string name = format == Format::kZip   ? "MADE.ZIP"
                             : format == Format::kArj ? "MADE.ARJ"
                                                      : "MADE.LZH";
    // The member name is in lower case on purpose: it must be found as FILE_ID.DIZ all the same.
    ASSERT_TRUE(MakeArchive(format, made.Path(name),
                            {{"file_id.diz", "Made here\r\nfor " + name + "\r\n", ""},
                             {"READ.ME", "read me\r\n", ""}}));
    uploads.emplace_back(made.Path(name), name);
  }
  int described = 0;
  for (const auto& [path, name] : uploads) {
    const std::string in_process = Described(path, name, true);
    // The whole text is compared: outcome, lines, README result and export listing.
    EXPECT_EQ(in_process, Described(path, name, false)) << name;
    const bool by_diz =
        in_process.starts_with(std::to_string(static_cast<int>(DizOutcome::kDescribed)));
    // The conditional binds more weakly than ||, so an upload adds 1 if either way described it,
    // and not 2. The marker can be searched with a newline before it because the outcome line
    // always comes first.
    described += by_diz || in_process.find("\nreadme\n") != std::string::npos ? 1 : 0;
  }
  // ZN3MSGS.ZIP by its shrunk FILE_ID.DIZ, five real ZIPs by their imploded
  // documents, and the five archives made here.
  EXPECT_EQ(described, 11);
}

// An ARJ upload is described in the first pass, or by its README, or found
// without either, by every method, and no arj runs for any of it: the
// stand-in arj in front of PATH would log each run.
TEST(FirstPassRealTest, ArjUploadsRunNoArchiver) {
  if (!HaveProgram("arj")) GTEST_SKIP() << "no arj";
  testing::TempDir made;
  // Copied into a string, because the pointer from getenv need not survive the setenv calls below.
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const std::string log = made.Path("arj.log");
  // The script notes its arguments and then hands over to the arj found on the old PATH; with the
  // new one it would call itself again.
  made.Write("bin/arj",
             "#!/bin/sh\necho \"$*\" >> '" + log + "'\nPATH='" + old_path + "' exec arj \"$@\"\n");
  ASSERT_EQ(chmod(made.Path("bin/arj").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::vector<Member> members;
    const char* described;  ///< what the first line of the result holds
  } cases[] = {
      {"DIZ.ARJ",
       {{"PROG.EXE", "MZ", ""}, {"FILE_ID.DIZ", "An ARJ upload\r\nof two lines\r\n", ""}},
       "An ARJ upload"},
      {"DOC.ARJ", {{"PROG.EXE", "MZ", ""}, {"DOC.DOC", "Its document\r\n", ""}}, "readme"},
      {"NONE.ARJ", {{"PROG.EXE", "MZ", ""}}, "none"},
  };
  // The five method numbers go to arj as -m0 to -m4, so stored and compressed members are both
  // covered.
  for (int method = 0; method <= 4; ++method) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + " -m" + std::to_string(method);
      ASSERT_TRUE(
          MakeArchive(Format::kArj, made.Path(c.name), c.members, {"-m" + std::to_string(method)}))
          << what;
      // PATH is changed only around this call. MakeArchive runs arj too, and its run must not
      // reach the log.
      setenv("PATH", (made.Path("bin") + ":" + old_path).c_str(), 1);
      const std::string described = Described(made.Path(c.name), c.name, true);
      setenv("PATH", old_path.c_str(), 1);
      EXPECT_NE(described.find(c.described), std::string::npos) << what << ": " << described;
      // The log comes into being with the first run of the script, so its absence shows that no
      // arj was started.
      EXPECT_FALSE(fs::exists(log)) << what << ": " << made.Read("arj.log");
      // Each method builds its archive under the same name, so the old one has to go first.
      fs::remove(made.Path(c.name));
    }
  }
}

// ---- Other description files (SDI=YES) --------------------------------------

struct SdiCase {
  const char* what;
  bool sdi;
  std::vector<testing::Member> members;
  DizOutcome outcome;
  std::vector<std::string> lines;
  const char* source;  // the log's source field ("" none)
};

class OtherDizTest : public ::testing::TestWithParam<SdiCase> {};

TEST_P(OtherDizTest, DescribesWhereFileIdDizIsMissing) {
  const SdiCase& c = GetParam();
  if (!HaveProgram("zip")) GTEST_SKIP();
  ArchiveBoard board;
  board.UseRealArchivers();
  board.ctx.options.sdi = c.sdi;
  ASSERT_TRUE(MakeArchive(Format::kZip, board.Upload("FOO.ZIP"), c.members));
  struct Sink : UploadReportSink {
    // Keeps a copy of the report, since the reference is only good during the call.
    void UploadDone(const UploadReport& r) override { report = r; }
    UploadReport report;
  } sink;
  // Set before the extraction, so that the report for this upload reaches the sink.
  board.ctx.log.set_sink(&sink);
  CurrentFile file = board.File("FOO.ZIP");
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), c.outcome) << c.what;
  EXPECT_EQ(Texts(lines), c.lines) << c.what;
  // Finishes the upload in the log, which is what passes the report on; until then sink.report is
  // still empty.
  board.ctx.log.Done("FOO.ZIP");
  // FILE_ID.DIZ is reported by its kind with an empty name, the other files by name. The kind is
  // turned into text here so that one column of the table covers both, and "" remains for no
  // source.
  EXPECT_EQ(sink.report.source_name.empty() && sink.report.source == DescriptionSource::kFileId
                ? std::string("FILE_ID.DIZ")
                : sink.report.source_name,
            c.source)
      << c.what;
}

const std::vector<testing::Member> kSdiOnly = {{"DESC.SDI", "Described for another board\r\n", ""},
                                               {"PROG.EXE", "MZ", ""}};
// The order of preference is FILE_ID.DIZ, DESC.SDI, FILE_ID.ANS, whatever the order in the
// archive. In the coloured file the sequence ending in 3C moves the cursor and becomes three
// blanks, giving "COOL   DEMO", and everything from the 0x1A byte on is dropped. A DESC.SDI inside
// a subdirectory does not count.
INSTANTIATE_TEST_SUITE_P(
    Members, OtherDizTest,
    ::testing::Values(SdiCase{"DESC.SDI with SDI on",
                              true,
                              kSdiOnly,
                              DizOutcome::kDescribed,
                              {"Described for another board"},
                              "DESC.SDI"},
                      SdiCase{"DESC.SDI with SDI off", false, kSdiOnly, DizOutcome::kNoDiz, {}, ""},
                      SdiCase{"FILE_ID.DIZ first",
                              true,
                              {{"DESC.SDI", "The SDI\r\n", ""}, {"FILE_ID.DIZ", "The DIZ\r\n", ""}},
                              DizOutcome::kDescribed,
                              {"The DIZ"},
                              "FILE_ID.DIZ"},
                      SdiCase{"DESC.SDI before FILE_ID.ANS",
                              true,
                              {{"FILE_ID.ANS", "\x1b[1;33mThe ANS\r\n", ""},
                               {"DESC.SDI", "The SDI\r\n", ""}},
                              DizOutcome::kDescribed,
                              {"The SDI"},
                              "DESC.SDI"},
                      SdiCase{"FILE_ID.ANS without its colours",
                              true,
                              {{"FILE_ID.ANS",
                                "\x1b[0;1;36mCOOL\x1b[3CDEMO\x1b[0m\r\n\x1b[33mby the crew\r\n\x1a"
                                "SAUCE00 drawing program record",
                                ""}},
                              DizOutcome::kDescribed,
                              {"COOL   DEMO", "by the crew"},
                              "FILE_ID.ANS"},
                      SdiCase{"DESC.SDI below the top",
                              true,
                              {{"SUB/DESC.SDI", "Deep\r\n", ""}},
                              DizOutcome::kNoDiz,
                              {},
                              ""}),
    [](const auto& info) {
      // Blanks and dots are not allowed in test names: "DESC.SDI with SDI on" becomes
      // DESC_SDI_with_SDI_on.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(OtherDizTest, CommandLinesAndMessages) {
  ArchiveBoard board;
  board.ctx.options.sdi = true;
  board.tmp.Write("UPLOAD/FOO.ARJ", "arj");
  board.recording.set_action([&board](const std::string& line) {
    // Nothing is written for the first command, so the search has to go on to the second.
    if (line.find("DESC.SDI") != std::string::npos) {
      std::ofstream(board.dos.CurrentHostDir() + "/DESC.SDI", std::ios::binary) << "An SDI\r\n";
    }
  });
  CurrentFile file = board.File("FOO.ARJ");
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kDescribed);
  // The other two names are asked for together in one command, and only after FILE_ID.DIZ has
  // failed to appear.
  EXPECT_EQ(
      board.recording.lines(),
      (std::vector<std::string>{"ARJ E C:\\UPLOAD\\FOO.ARJ      FILE_ID.DIZ /Y > NUL",
                                "ARJ E C:\\UPLOAD\\FOO.ARJ      DESC.SDI FILE_ID.ANS /Y > NUL"}));
  // The opening message mentions only FILE_ID.DIZ; the file really used is named in the message
  // that replaces it.
  EXPECT_EQ(board.messages.calls(),
            (std::vector<std::string>{"scroll: Checking for FILE_ID.DIZ within FOO.ARJ     ",
                                      "overwrite: Found DESC.SDI within FOO.ARJ     "}));
  EXPECT_EQ(Texts(lines), std::vector<std::string>{"An SDI"});
}

TEST(StripAnsiTest, Sequences) {
  EXPECT_EQ(StripAnsiEscapes("plain"), "plain");
  EXPECT_EQ(StripAnsiEscapes("\x1b[1;31mred\x1b[0m"), "red");
  // Moving the cursor to the right turns into blanks, one when no number is given, so that words
  // set apart on the screen stay apart in the listing.
  EXPECT_EQ(StripAnsiEscapes("a\x1b[Cb\x1b[2Cc"), "a b  c");
  // The count is capped at 80, so a huge number in an upload cannot blow up the line.
  EXPECT_EQ(StripAnsiEscapes("a\x1b[999Cb"), "a" + std::string(80, ' ') + "b");
  // Clearing the screen and placing the cursor leave nothing behind.
  EXPECT_EQ(StripAnsiEscapes("a\x1b[2Jb\x1b[10;20Hc"), "abc");
  // The literal is broken in two because \x1b7b would be read as a single hex escape. An escape
  // followed by one character goes as a pair, and a lone one at the end is dropped.
  EXPECT_EQ(StripAnsiEscapes("a\x1b"
                             "7b\x1b"),
            "ab");
  // A sequence cut off before its final letter is swallowed up to the end of the text.
  EXPECT_EQ(StripAnsiEscapes("a\x1b[1;3"), "a");
  EXPECT_EQ(StripAnsiEscapes("text\x1aSAUCE00"), "text");
}

class MessageFilesTest : public ::testing::TestWithParam<Format> {};

TEST_P(MessageFilesTest, GoIntoTheArchive) {
  const Format format = GetParam();
  if (!HaveProgram(testing::MakerOf(format))) GTEST_SKIP();
  ArchiveBoard board;
  board.UseRealArchivers();
  const char* name = format == Format::kZip   ? "FOO.ZIP"
                     : format == Format::kArj ? "FOO.ARJ"
                                              : "FOO.LZH";
  ASSERT_TRUE(MakeArchive(format, board.Upload(name), {{"FILE_ID.DIZ", "Desc\r\n", ""}}));
  board.tmp.Write("BBS/AD.TXT", "Call us");
  board.tmp.Write("BBS/AD2.TXT", "Call again");
  // Two paths in one setting, separated by a blank; each must become a member of its own.
  board.ctx.options.message_files = "C:\\BBS\\AD.TXT C:\\BBS\\AD2.TXT";
  CurrentFile file = board.File(name);
  DescLines lines;
  EXPECT_EQ(ExtractFirstPass(board.ctx, file, lines), DizOutcome::kDescribed);
  EXPECT_EQ(ArchiveMember(format, board.Upload(name), "AD.TXT"), "Call us");
  EXPECT_EQ(ArchiveMember(format, board.Upload(name), "AD2.TXT"), "Call again");
  // The DUMMY name stands on the recorded command line but has no file behind it, so it must not
  // end up in the archive. Upper is applied because an archiver may report names in lower case.
  for (const std::string& member : ArchiveNames(format, board.Upload(name))) {
    EXPECT_NE(Upper(member), "DUMMY$$.$$$");
  }
  EXPECT_FALSE(board.tmp.Exists("UPLOAD/DUMMY$$.$$$"));
  EXPECT_EQ(fs::directory_iterator(board.tmp.Path("UPLOAD")) != fs::directory_iterator(), true);
  // The archive itself is the only file expected among the uploads.
  int uploads = 0;
  for (const auto& e : fs::directory_iterator(board.tmp.Path("UPLOAD"))) {
    (void)e;
    ++uploads;
  }
  EXPECT_EQ(uploads, 1);  // no backup or work file left among the uploads
}

INSTANTIATE_TEST_SUITE_P(Formats, MessageFilesTest,
                         ::testing::Values(Format::kZip, Format::kArj, Format::kLzh));

// ---- README fallback ------------------------------------------------------

struct ReadmeCase {
  // Given in any order; what wins follows from the order on the command line.
  std::vector<std::string> present;  // candidates the "archive" holds
  std::string winner;
};

class ReadmeOrderTest : public ::testing::TestWithParam<ReadmeCase> {};

// The candidates are ranked as the command names them: FOO.DOC, READ.ME, README., README.1ST. With
// README.1ST and READ.ME both present README.1ST wins, although the first case lists it first.
TEST_P(ReadmeOrderTest, LastPresentWins) {
  const ReadmeCase& c = GetParam();
  ArchiveBoard board;
  board.tmp.Write("UPLOAD/READ.ME", "an upload of that name");
  // The case is captured by value and the board by reference; the action runs only while this
  // board exists.
  board.recording.set_action([&board, c](const std::string&) {
    for (const std::string& name : c.present) {
      // A DOS name that ends in a dot has no extension, so the host file is plain README.
      std::string host = name == "README." ? "README" : name;
      std::ofstream(board.dos.CurrentHostDir() + "/" + host) << "text of " << name << "\r\n";
    }
  });
  CurrentFile file = board.File("FOO.ZIP");
  DescLines lines;
  EXPECT_TRUE(ReadmeFallback(board.ctx, file, lines));
  // True with no lines is the normal success: the README's entry has gone straight to the export
  // listing, and the caller has nothing left to write.
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(board.recording.lines(),
            std::vector<std::string>{
                "PKUNZIP C:\\UPLOAD\\FOO.ZIP      FOO.DOC READ.ME README. README.1ST /O > NUL"});
  EXPECT_TRUE(board.messages.Showed("Checking for README file FOO.DOC within FOO.ZIP"));
  EXPECT_TRUE(board.messages.Showed("Found README within FOO.ZIP"));
  // The listing has to be closed before its text can be read back from the host file.
  board.export_listing.CLOSE();
  const std::vector<std::string> listing = FileLines(board.tmp.Read("EXPORT.DIR"));
  ASSERT_EQ(listing.size(), 1u);
  // Each planted file names itself, so this shows which of the candidates was read.
  EXPECT_NE(listing[0].find("text of " + c.winner), std::string::npos) << listing[0];
  // The candidates are gone from the scratch directory; the upload stays.
  EXPECT_TRUE(fs::is_empty(board.scratch.path()));
  EXPECT_EQ(board.tmp.Read("UPLOAD/READ.ME"), "an upload of that name");
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, ReadmeOrderTest,
    ::testing::Values(ReadmeCase{{"README.1ST", "READ.ME"}, "README.1ST"},
                      ReadmeCase{{"FOO.DOC", "READ.ME", "README.", "README.1ST"}, "README.1ST"},
                      ReadmeCase{{"FOO.DOC", "README.", "READ.ME"}, "README."},
                      ReadmeCase{{"FOO.DOC", "READ.ME"}, "READ.ME"},
                      ReadmeCase{{"FOO.DOC"}, "FOO.DOC"}));

TEST(ReadmeTest, CommandsPerType) {
  // LZH has no README pass, although the first pass does unpack it. The document's name follows
  // the upload, A.DOC for A.PAK, and the false result comes from a shell that extracts nothing.
  struct Case {
    const char* name;
    std::vector<std::string> commands;
  } cases[] = {
      {"FOO.LZH", {}},
      {"FOO.EXE", {}},
      {"NOEXT", {}},
      {"A.PAK", {"PAK E C:\\UPLOAD\\A.PAK        A.DOC READ.ME README. README.1ST > NUL"}},
      {"B.ARJ", {"ARJ E C:\\UPLOAD\\B.ARJ        B.DOC READ.ME README. README.1ST /Y > NUL"}},
  };
  for (const Case& c : cases) {
    ArchiveBoard board;
    CurrentFile file = board.File(c.name);
    DescLines lines;
    EXPECT_FALSE(ReadmeFallback(board.ctx, file, lines)) << c.name;
    EXPECT_EQ(board.recording.lines(), c.commands) << c.name;
  }
}

TEST(ReadmeTest, EmptyOrBlankReadmeIsNotHandedOn) {
  // An empty file and one with only blank lines must end alike: false, no lines and nothing in the
  // export listing.
  for (const std::string content : {"", "\r\n  \r\n"}) {
    ArchiveBoard board;
    board.recording.set_action([&board, content](const std::string&) {
      std::ofstream(board.dos.CurrentHostDir() + "/READ.ME") << content;
    });
    CurrentFile file = board.File("FOO.ZIP");
    DescLines lines;
    EXPECT_FALSE(ReadmeFallback(board.ctx, file, lines));
    EXPECT_TRUE(lines.empty());
    board.export_listing.CLOSE();
    EXPECT_EQ(board.tmp.Read("EXPORT.DIR"), "");
  }
}

TEST(DocumentNameTest, Table) {
  EXPECT_EQ(DocumentName("FOO.ZIP"), "FOO.DOC");
  // The stem may use all eight characters; only the part from the dot on is replaced, and a name
  // without one simply gets .DOC.
  EXPECT_EQ(DocumentName("C128LOAD.ZIP"), "C128LOAD.DOC");
  EXPECT_EQ(DocumentName("NOEXT"), "NOEXT.DOC");
}

class ReadmeCorpusTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadmeCorpusTest, RealUploadsDescribedByTheirDocument) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  if (!HaveProgram("unzip")) GTEST_SKIP();
  ArchiveBoard board;
  board.UseRealArchivers();
  const std::string name = GetParam();
  fs::copy_file(corpus + "/walnut/UTILS-A/" + name, board.Upload(name));
  CurrentFile file = board.File(name);
  DescLines lines;
  EXPECT_TRUE(ReadmeFallback(board.ctx, file, lines)) << name;
  board.export_listing.CLOSE();
  const std::vector<std::string> listing = FileLines(board.tmp.Read("EXPORT.DIR"));
  ASSERT_FALSE(listing.empty());
  // The entry is filed under the upload's name, not under that of the document its text came from.
  EXPECT_EQ(listing[0].substr(0, name.size()), name);
  // The documents unpacked on the way must be gone again, so that they cannot describe another
  // upload.
  EXPECT_TRUE(fs::is_empty(board.scratch.path()));
}

INSTANTIATE_TEST_SUITE_P(Walnut, ReadmeCorpusTest,
                         ::testing::Values("C128LOAD.ZIP", "CPM3SCB.ZIP", "22DISK13.ZIP"));

}  // namespace
}  // namespace tidylist
