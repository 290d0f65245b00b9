// Where the screens look for the help file: the start directory's own copy
// first, then the one installed beside the program.
#include <filesystem>
#include <string>
#include <vector>

#include "app/help_files.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "gtest/gtest.h"
#include "process/program_location.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using ::tidylist::testing::TempDir;
using Dirs = std::vector<std::string>;

// A share directory is derived only where the last part of program_dir is exactly "bin":
// "/opt/tl/bin" gives "/opt/tl/share/tidylist", with or without a trailing slash, while "build"
// and "sbin2" give nothing. The derived place comes before the configured one, an empty configured
// place adds no entry, and "/usr/bin" shows that two equal places are listed once.
TEST(InstalledDataDirsTest, DerivesShareBesideBinThenConfigured) {
  struct Case {
    std::string program_dir;
    std::string configured;
    Dirs expected;
  };
  const Case cases[] = {
      {"/usr/bin", "/usr/share/tidylist", {"/usr/share/tidylist"}},
      {"/opt/tl/bin",
       "/usr/local/share/tidylist",
       {"/opt/tl/share/tidylist", "/usr/local/share/tidylist"}},
      {"/opt/tl/bin/", "", {"/opt/tl/share/tidylist"}},
      {"/bin", "/usr/share/tidylist", {"/share/tidylist", "/usr/share/tidylist"}},
      // A build directory is no installation: only the configured place.
      {"/src/tidylist/build", "/usr/local/share/tidylist", {"/usr/local/share/tidylist"}},
      {"/src/tidylist/sbin2", "", {}},
      {"", "/usr/local/share/tidylist", {"/usr/local/share/tidylist"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstalledDataDirs(c.program_dir, c.configured), c.expected)
        << "program in '" << c.program_dir << "', configured '" << c.configured << "'";
  }
}

class HelpFilePathsTest : public ::testing::Test {
 protected:
  // Drive C: is the temporary directory itself, so "C:\BBS" is BBS under board_ on the host.
  HelpFilePathsTest() : dos_(errors_, {{'C', board_.path()}}, board_.path()) {
    board_.MakeDir("BBS");
  }
  // Declared before dos_, as is errors_, because members are built in this order and dos_ is built
  // from both.
  TempDir board_;
  ErrorState errors_;
  DosFs dos_;
};

TEST_F(HelpFilePathsTest, StartDirectoryFirstThenInstalledCopies) {
  board_.Write("BBS/TIDYLIST.HLP", "board's own\n");
  const Dirs paths =
      HelpFilePaths(dos_, "C:\\BBS", {"/opt/tl/share/tidylist", "/usr/share/tidylist"});
  // The answers are host paths, and the installed directories keep the order they were passed in.
  EXPECT_EQ(paths, (Dirs{board_.Path("BBS/TIDYLIST.HLP"), "/opt/tl/share/tidylist/TIDYLIST.HLP",
                         "/usr/share/tidylist/TIDYLIST.HLP"}));
}

TEST_F(HelpFilePathsTest, FindsTheStartDirectoryCopyInAnyLetterCase) {
  board_.Write("BBS/tidylist.hlp", "lower case\n");
  const Dirs paths = HelpFilePaths(dos_, "C:\\BBS", {"/usr/share/tidylist"});
  ASSERT_EQ(paths.size(), 2u);
  // The name comes back as it is spelt on disk, since on a case-sensitive file system the
  // upper-case name would not open this file.
  EXPECT_EQ(paths[0], board_.Path("BBS/tidylist.hlp"));
}

TEST_F(HelpFilePathsTest, MissingCopyIsStillTriedUnderItsOwnName) {
  // The operator may put a help file there while the program runs.
  const Dirs at_root = HelpFilePaths(dos_, "C:\\", {});
  ASSERT_EQ(at_root.size(), 1u);
  // Compared as paths rather than strings, so a doubled separator between directory and name makes
  // no difference.
  EXPECT_EQ(std::filesystem::path(at_root[0]),
            std::filesystem::path(board_.path()) / "TIDYLIST.HLP");
  const Dirs in_bbs = HelpFilePaths(dos_, "C:\\BBS", {});
  ASSERT_EQ(in_bbs.size(), 1u);
  EXPECT_EQ(std::filesystem::path(in_bbs[0]),
            std::filesystem::path(board_.Path("BBS/TIDYLIST.HLP")));
}

TEST_F(HelpFilePathsTest, StartDirectoryOnAGoneDriveLeavesOnlyInstalledCopies) {
  // Only C: is mapped, so Q: yields no entry, and the directory given twice is listed once.
  const Dirs paths = HelpFilePaths(dos_, "Q:\\", {"/usr/share/tidylist", "/usr/share/tidylist"});
  EXPECT_EQ(paths, (Dirs{"/usr/share/tidylist/TIDYLIST.HLP"}));
}

TEST(ProgramDirectoryTest, IsTheDirectoryOfThisTestProgram) {
  const std::string dir = ProgramDirectory();
  // Must stop here when empty, because front() and back() need at least one character.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_NE(dir.back(), '/');
  // Ties the test to its executable's name: the program must be built as app_tests.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir) / "app_tests")) << dir;
}

}  // namespace
}  // namespace tidylist
