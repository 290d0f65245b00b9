/*
 * Checks how a DOS archiver command line is taken apart and which archive members a file pattern
 * accepts, working on strings alone, with no archive opened and no program run. The first test
 * covers cutting a line into words, and the parser tests then cover the command built from a line:
 * tool, action, archive, files and switches. Lines that are no archiver command must give an empty
 * result. The last table covers the name matching that decides whether a stored member fits a
 * requested DOS name.
 */
#include "exec/archiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidylist {
namespace {

TEST(SplitCommandWordsTest, BlanksAndRedirection) {
  // The run of blanks yields no empty words, and ">" becomes a word of its own even when glued to
  // its target, so ">nul" gives ">" and "nul".
  EXPECT_EQ(
      SplitCommandWords("PKZIP FOO.ZIP      DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul"),
      (std::vector<std::string>{"PKZIP", "FOO.ZIP", "DUMMY$$.$$$", "C:\\BBS\\AD.TXT", ">", "nul"}));
  // A tab separates words as a blank does, and blanks at either end add nothing. The characters &,
  // $, parentheses and the single quote are plain name characters here, with no shell quoting or
  // expansion.
  EXPECT_EQ(SplitCommandWords("  A&B.ZIP\t$(X).ZIP X'Y.ARJ  "),
            (std::vector<std::string>{"A&B.ZIP", "$(X).ZIP", "X'Y.ARJ"}));
}

struct ParseCase {
  const char* line;
  ArchiverTool tool;
  ArchiverAction action;
  const char* archive;
  // Compared in order, and empty when the line names no members. The place holder DUMMY$$.$$$
  // stays in the list like any other name.
  std::vector<std::string> files;
  // Set by /O for PKUNZIP and by /Y for ARJ, even when the switch follows the file names.
  bool overwrite;
  // True when the output is redirected to NUL, in either letter case.
  bool quiet;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheLine) {
  const ParseCase& c = GetParam();
  const auto command = ParseArchiverCommand(c.line);
  // Must stop the case here, since the checks below dereference the optional.
  ASSERT_TRUE(command.has_value()) << c.line;
  EXPECT_EQ(command->tool, c.tool) << c.line;
  EXPECT_EQ(command->action, c.action) << c.line;
  EXPECT_EQ(command->archive, c.archive) << c.line;
  EXPECT_EQ(command->files, c.files) << c.line;
  EXPECT_EQ(command->overwrite, c.overwrite) << c.line;
  EXPECT_EQ(command->quiet, c.quiet) << c.line;
}

using T = ArchiverTool;
using A = ArchiverAction;
// PKZIP adds unless -M makes it a move, and PKUNZIP extracts unless -T makes it a test, while the
// other tools take their action from a letter in either case. In the last case the directory and
// .EXE around PKUNZIP do not hide the tool.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTest,
    ::testing::Values(
        ParseCase{"PKUNZIP C:\\UP\\FOO.ZIP      FILE_ID.DIZ /O > NUL",
                  T::kZip,
                  A::kExtract,
                  "C:\\UP\\FOO.ZIP",
                  {"FILE_ID.DIZ"},
                  true,
                  true},
        ParseCase{"PKUNZIP -T C:\\UP\\FOO.ZIP      > NUL",
                  T::kZip,
                  A::kTest,
                  "C:\\UP\\FOO.ZIP",
                  {},
                  false,
                  true},
        ParseCase{
            "ARJ T C:\\UP\\FOO.ARJ > NUL", T::kArj, A::kTest, "C:\\UP\\FOO.ARJ", {}, false, true},
        ParseCase{"LHA t FOO.LZH > NUL", T::kLha, A::kTest, "FOO.LZH", {}, false, true},
        ParseCase{"PKZIP FOO.ZIP      DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul",
                  T::kZip,
                  A::kAdd,
                  "FOO.ZIP",
                  {"DUMMY$$.$$$", "C:\\BBS\\AD.TXT"},
                  false,
                  true},
        ParseCase{"PKZIP -M FOO.ZIP      FILE_NFO.DIZ > NUL",
                  T::kZip,
                  A::kMove,
                  "FOO.ZIP",
                  {"FILE_NFO.DIZ"},
                  false,
                  true},
        ParseCase{"ARJ E X'Y.ARJ      FILE_ID.DIZ /Y > NUL",
                  T::kArj,
                  A::kExtract,
                  "X'Y.ARJ",
                  {"FILE_ID.DIZ"},
                  true,
                  true},
        ParseCase{"ARJ M FOO.ARJ FILE_NFO.DIZ",
                  T::kArj,
                  A::kMove,
                  "FOO.ARJ",
                  {"FILE_NFO.DIZ"},
                  false,
                  false},
        ParseCase{"lha a foo.lzh DUMMY$$.$$$ AD.TXT",
                  T::kLha,
                  A::kAdd,
                  "foo.lzh",
                  {"DUMMY$$.$$$", "AD.TXT"},
                  false,
                  false},
        ParseCase{"PAK E $(X).PAK FOO.DOC READ.ME README. README.1ST > NUL",
                  T::kPak,
                  A::kExtract,
                  "$(X).PAK",
                  {"FOO.DOC", "READ.ME", "README.", "README.1ST"},
                  false,
                  true},
        // An upload whose name starts with "-" stays a name.
        ParseCase{"PKZIP -RF.ZIP DUMMY$$.$$$ AD.TXT >nul",
                  T::kZip,
                  A::kAdd,
                  "-RF.ZIP",
                  {"DUMMY$$.$$$", "AD.TXT"},
                  false,
                  true},
        ParseCase{
            "C:\\UTIL\\PKUNZIP.EXE A&B.ZIP", T::kZip, A::kExtract, "A&B.ZIP", {}, false, false}));

TEST(ParseArchiverCommandTest, OtherLinesAreNotArchiverCommands) {
  // PAK A is refused although PAK E parses above. The last three lines lack an action, have an
  // unknown one, and give a switch but no archive.
  for (const char* line : {"", "DIR C:\\", "COPY A.ZIP B.ZIP", "PAK A FOO.PAK X", "ARJ",
                           "ARJ Q FOO.ARJ", "PKUNZIP /O"}) {
    EXPECT_FALSE(ParseArchiverCommand(line).has_value()) << line;
  }
}

TEST(ParseArchiverCommandTest, TargetDirectoryAndOutputFile) {
  const auto command = ParseArchiverCommand("PKUNZIP FOO.ZIP C:\\OUT\\ *.TXT > C:\\LOG.TXT");
  ASSERT_TRUE(command.has_value());
  // The trailing backslash marks the word as a directory; C:\\BBS\\AD.TXT, without one, counts as
  // a file in the table above.
  EXPECT_EQ(command->target_dir, "C:\\OUT\\");
  EXPECT_EQ(command->files, std::vector<std::string>{"*.TXT"});
  EXPECT_EQ(command->output, "C:\\LOG.TXT");
  // Redirection to a real file is not quiet: its name goes to output instead.
  EXPECT_FALSE(command->quiet);
}

TEST(MemberMatchesTest, Table) {
  struct Case {
    const char* pattern;
    // The name as stored in the archive: a leading "./" is ignored, but any other directory part
    // prevents a match.
    const char* member;
    bool match;
  } cases[] = {
      {"FILE_ID.DIZ", "FILE_ID.DIZ", true},
      {"FILE_ID.DIZ", "file_id.diz", true},
      {"FILE_ID.DIZ", "./File_Id.Diz", true},
      {"FILE_ID.DIZ", "SUB/FILE_ID.DIZ", false},
      {"FILE_ID.DIZ", "../FILE_ID.DIZ", false},
      {"FILE_ID.DIZ", "/etc/FILE_ID.DIZ", false},
      {"README.", "readme", true},
      {"README.", "README.TXT", false},
      {"READ.ME", "read.me", true},
      {"*.DOC", "c128load.doc", true},
      {"*.*", "-X.TXT", false},            // would read as a switch
      {"*.*", "A[1].TXT", false},          // would read as a wildcard
      {"*.*", "LONGFILENAME.TXT", false},  // not a DOS name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemberMatches(c.pattern, c.member), c.match) << c.pattern << " " << c.member;
  }
}

}  // namespace
}  // namespace tidylist
