/*
 * Checks how AddFileNfo writes an upload's description and the spec line to FILE_NFO.DIZ and has
 * an archiver move that file into the upload. The first tests use a board that records the command
 * and reads the text while the command runs. The parameterized test at the end runs real archivers
 * and reads the members back out of the archive.
 */
#include "entries/file_nfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run/archive_board.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBoard;
using testing::ArchiveMember;
using testing::Format;
using testing::HaveProgram;
using testing::MakeArchive;

DescLines Lines(std::initializer_list<const char*> texts) {
  DescLines out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

// Binary mode keeps the \r\n pairs that the tests compare. A file that cannot be opened gives an
// empty string.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Records what FILE_NFO.DIZ held in the directory where the command ran.
struct NfoBoard : ArchiveBoard {
  NfoBoard() {
    ctx.options.diz_switch = 'Y';
    ctx.options.spec_line = "Uploaded to The Board";
    // The text is read during the command, from the directory current at that moment. The lambda
    // holds this, so a copy of the board would still fill the original's seen.
    recording.set_action(
        [this](const std::string&) { seen = ReadHost(dos.CurrentHostDir() + "/FILE_NFO.DIZ"); });
  }
  // Stays empty when no command has run.
  std::string seen;
};

TEST(FileNfoTest, WritesTheLinesAndSpecLineThenMovesItIn) {
  NfoBoard board;
  const CurrentFile file = board.File("FOO.ZIP");
  const DescLines lines = Lines({"  A fine program", "for the C128"});
  AddFileNfo(board.ctx, file, lines);
  // The archive is given by full path and the text file by bare name, because the command runs
  // outside the upload directory.
  EXPECT_EQ(board.recording.lines(),
            std::vector<std::string>{"PKZIP -M C:\\UPLOAD\\FOO.ZIP      FILE_NFO.DIZ > NUL"});
  EXPECT_EQ(board.seen, "  A fine program\r\nfor the C128\r\nUploaded to The Board\r\n");
  EXPECT_TRUE(board.messages.Showed("Adding FILE_NFO.DIZ to FOO.ZIP"));
  // The spec line goes to the file alone and is not appended to the caller's lines.
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(board.dos.CurrentPath(), "C:\\UPLOAD");
}

TEST(FileNfoTest, BlankSpecLineLeavesOnlyTheDescription) {
  NfoBoard board;
  board.ctx.options.spec_line = "";
  AddFileNfo(board.ctx, board.File("FOO.ARJ"), Lines({"One line"}));
  EXPECT_EQ(board.recording.lines(),
            std::vector<std::string>{"ARJ M C:\\UPLOAD\\FOO.ARJ      FILE_NFO.DIZ > NUL"});
  EXPECT_EQ(board.seen, "One line\r\n");
}

// The switch counts in either case, but the extension must also fit: 'y' with FOO.ZIP gives one
// command and the message, 'Y' with FOO.PAK gives neither.
TEST(FileNfoTest, SwitchAndNameDecide) {
  struct Case {
    char diz_switch;
    const char* name;
    bool runs;
  } cases[] = {
      {'Y', "FOO.LZH", true},  {'y', "FOO.ZIP", true},  {'N', "FOO.ZIP", false},
      {' ', "FOO.ZIP", false}, {'Y', "FOO.PAK", false}, {'Y', "FOO.SDN", false},
      {'Y', "FOO.EXE", false}, {'Y', "NOEXT", false},
  };
  for (const Case& c : cases) {
    // A fresh board for each case keeps commands and messages of earlier cases out of the counts.
    NfoBoard board;
    board.ctx.options.diz_switch = c.diz_switch;
    AddFileNfo(board.ctx, board.File(c.name), Lines({"Text"}));
    EXPECT_EQ(board.recording.lines().size(), c.runs ? 1u : 0u) << c.diz_switch << c.name;
    EXPECT_EQ(board.messages.ShowedPart("Adding FILE_NFO.DIZ"), c.runs) << c.name;
  }
}

// A moved upload (no lines) gets nothing, but a leftover is still deleted.
TEST(FileNfoTest, MovedUploadGetsNothingButLeftoverGoes) {
  NfoBoard board;
  board.scratch.Write("FILE_NFO.DIZ", "left over");
  AddFileNfo(board.ctx, board.File("FOO.ZIP"), DescLines{});
  EXPECT_TRUE(board.recording.lines().empty());
  EXPECT_FALSE(board.scratch.Exists("FILE_NFO.DIZ"));
}

// An upload that is itself called FILE_NFO.DIZ is never deleted.
TEST(FileNfoTest, UploadNamedFileNfoSurvives) {
  NfoBoard board;
  board.tmp.Write("UPLOAD/FILE_NFO.DIZ", "an upload");
  // Covers both paths, with lines to write and with none; neither may touch the file in the upload
  // directory.
  AddFileNfo(board.ctx, board.File("FOO.ZIP"), Lines({"Text"}));
  AddFileNfo(board.ctx, board.File("BAR.ZIP"), DescLines{});
  EXPECT_EQ(board.tmp.Read("UPLOAD/FILE_NFO.DIZ"), "an upload");
}

class FileNfoRealTest : public ::testing::TestWithParam<Format> {};

TEST_P(FileNfoRealTest, EndsUpInsideTheArchive) {
  const Format format = GetParam();
  if (!HaveProgram(testing::MakerOf(format))) GTEST_SKIP();
  NfoBoard board;
  board.UseRealArchivers();
  // Each name holds characters special to a Unix shell: unquoted, the & in A&B.ZIP would end the
  // command early.
  const char* name = format == Format::kZip   ? "A&B.ZIP"
                     : format == Format::kArj ? "X'Y.ARJ"
                                              : "$(X).LZH";
  ASSERT_TRUE(MakeArchive(format, board.Upload(name), {{"PROG.COM", "prog", ""}}));
  // A decoy: an archiver working in the upload directory would pack "an upload" instead of the
  // description.
  board.tmp.Write("UPLOAD/FILE_NFO.DIZ", "an upload");
  AddFileNfo(board.ctx, board.File(name), Lines({"A fine program", "  for the C128"}));
  EXPECT_EQ(ArchiveMember(format, board.Upload(name), "FILE_NFO.DIZ"),
            "A fine program\r\n  for the C128\r\nUploaded to The Board\r\n");
  // Adding the text must keep the members already in the archive.
  EXPECT_EQ(ArchiveMember(format, board.Upload(name), "PROG.COM"), "prog");
  // Moved, not copied: nothing is left in the scratch directory.
  EXPECT_TRUE(fs::is_empty(board.scratch.path()));
  EXPECT_EQ(board.tmp.Read("UPLOAD/FILE_NFO.DIZ"), "an upload");
}

INSTANTIATE_TEST_SUITE_P(Formats, FileNfoRealTest,
                         ::testing::Values(Format::kZip, Format::kArj, Format::kLzh));

}  // namespace
}  // namespace tidylist
