#include "exec/command_interpreter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/command_interpreter_child.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveMember;
using testing::ArchiveNames;
using testing::Format;
using testing::HaveProgram;
using testing::MakeArchive;
using testing::MakerOf;
using testing::Member;
using testing::TempDir;

// C:\ is a temporary directory, C:\UP the current one.
class InterpreterTest : public ::testing::Test {
 protected:
  InterpreterTest()
      : dos_(errors_, DriveMap{{'C', dir_.path()}}, dir_.path()), shell_(dos_, CommandOptions{}) {
    dir_.MakeDir("UP");
    dir_.MakeDir("OUT");
    dos_.ChangePath("C:\\UP");
  }

  bool IsLink(std::string_view relative) {
    struct stat st;
    return lstat(dir_.Path(relative).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  TempDir dir_;
  ErrorState errors_;
  DosFs dos_;
  SystemCommandInterpreter shell_;
};

struct FormatCase {
  Format format;
  const char* archive;
  const char* extract;  // command with %s for the archive name
};

class ExtractTest : public InterpreterTest, public ::testing::WithParamInterface<FormatCase> {};

// Each archiver picks the member without regard to letter case, writes it
// under its DOS name and leaves every other member in the archive.
TEST_P(ExtractTest, ExtractsTheNamedMemberCaseInsensitively) {
  const FormatCase& c = GetParam();
  if (!HaveProgram(MakerOf(c.format))) GTEST_SKIP() << MakerOf(c.format) << " missing";
  ASSERT_TRUE(MakeArchive(c.format, dir_.Path(std::string("UP/") + c.archive),
                          {{"file_id.diz", "Line one\r\n", ""}, {"other.txt", "x", ""}}));
  std::string line = c.extract;
  line.replace(line.find("%s"), 2, c.archive);
  shell_.Run(line);
  EXPECT_EQ(dir_.Read("UP/FILE_ID.DIZ"), "Line one\r\n") << line;
  EXPECT_FALSE(dir_.Exists("UP/OTHER.TXT"));
  EXPECT_FALSE(dir_.Exists("UP/other.txt"));
  // No working directory is left behind.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_.Path("UP"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExtractTest,
    ::testing::Values(FormatCase{Format::kZip, "A&B.ZIP", "PKUNZIP %s    FILE_ID.DIZ /O > NUL"},
                      FormatCase{Format::kArj, "X'Y.ARJ", "ARJ E %s    FILE_ID.DIZ /Y > NUL"},
                      FormatCase{Format::kLzh, "$(X).LZH", "LHA E %s    FILE_ID.DIZ > NUL"},
                      FormatCase{Format::kArc, "$(X).PAK", "PAK E %s    FILE_ID.DIZ > NUL"}));

TEST_F(InterpreterTest, ExtractsIntoTheCurrentDirectoryByFullPath) {
  if (!HaveProgram("zip")) GTEST_SKIP();
  ASSERT_TRUE(MakeArchive(Format::kZip, dir_.Path("UP/FOO.ZIP"), {{"READ.ME", "hi", ""}}));
  dos_.ChangePath("C:\\OUT");
  shell_.Run("PKUNZIP C:\\UP\\FOO.ZIP      FOO.DOC READ.ME README. README.1ST /O > NUL");
  EXPECT_EQ(dir_.Read("OUT/READ.ME"), "hi");
  EXPECT_FALSE(dir_.Exists("UP/READ.ME"));
}

TEST_F(InterpreterTest, RealLhaArchiveFromTheCorpus) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  if (!HaveProgram("lhasa")) GTEST_SKIP();
  // The LZH in the corpus that carries a READ.ME (stored in any case).
  std::string with_readme;
  for (const auto& e : fs::directory_iterator(corpus + "/walnut/UTILS-A")) {
    const std::string name = e.path().filename().string();
    if (Upper(name).ends_with(".LZH")) {
      for (const std::string& member : ArchiveNames(Format::kLzh, e.path().string())) {
        if (Upper(member) == "READ.ME") with_readme = name;
      }
    }
  }
  if (with_readme.empty()) GTEST_SKIP() << "no LZH with a READ.ME";
  fs::copy_file(corpus + "/walnut/UTILS-A/" + with_readme, dir_.Path("UP/" + Upper(with_readme)));
  shell_.Run("LHA E " + Upper(with_readme) + " READ.ME > NUL");
  EXPECT_TRUE(dir_.Exists("UP/READ.ME"));
  EXPECT_FALSE(dir_.Read("UP/READ.ME").empty());
}

TEST_F(InterpreterTest, ImplodedZipFromTheCorpus) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  fs::copy_file(corpus + "/walnut/UTILS-A/C128LOAD.ZIP", dir_.Path("UP/C128LOAD.ZIP"));
  shell_.Run("PKUNZIP C128LOAD.ZIP C128LOAD.DOC /O > NUL");
  EXPECT_GT(dir_.Read("UP/C128LOAD.DOC").size(), 100u);
}

// A link stored in the archive never becomes a link on disk, and a member
// with "../" writes nothing outside.
TEST_F(InterpreterTest, HostileMembersStayInside) {
  if (!HaveProgram("zip")) GTEST_SKIP();
  dir_.Write("SECRET.TXT", "secret");
  ASSERT_TRUE(MakeArchive(Format::kZip, dir_.Path("UP/EVIL.ZIP"),
                          {{"FILE_ID.DIZ", "", dir_.Path("SECRET.TXT")}}));
  shell_.Run("PKUNZIP EVIL.ZIP FILE_ID.DIZ /O > NUL");
  EXPECT_FALSE(IsLink("UP/FILE_ID.DIZ"));
  EXPECT_FALSE(dir_.Exists("UP/FILE_ID.DIZ"));

  // zip stores "../ESCAPE.TXT" when given that path.
  dir_.Write("ESCAPE.TXT", "x");
  ChildSpec spec;
  spec.argv = {"zip", "-q", dir_.Path("UP/DOTS.ZIP"), "../ESCAPE.TXT"};
  spec.cwd = dir_.Path("UP");
  ASSERT_EQ(RunChild(spec), 0);
  fs::remove(dir_.Path("ESCAPE.TXT"));
  dos_.ChangePath("C:\\OUT");
  shell_.Run("PKUNZIP C:\\UP\\DOTS.ZIP *.* /O > NUL");
  EXPECT_FALSE(dir_.Exists("ESCAPE.TXT"));
  EXPECT_FALSE(dir_.Exists("OUT/ESCAPE.TXT"));
}

TEST_F(InterpreterTest, HugeMemberIsNotExtracted) {
  if (!HaveProgram("zip")) GTEST_SKIP();
  CommandOptions options;
  options.max_extract_bytes = 1000;
  SystemCommandInterpreter small(dos_, options);
  ASSERT_TRUE(MakeArchive(Format::kZip, dir_.Path("UP/BIG.ZIP"),
                          {{"FILE_ID.DIZ", std::string(5000, 'x'), ""}}));
  small.Run("PKUNZIP BIG.ZIP FILE_ID.DIZ /O > NUL");
  EXPECT_FALSE(dir_.Exists("UP/FILE_ID.DIZ"));
}

class AddTest : public InterpreterTest, public ::testing::WithParamInterface<FormatCase> {};

// The message files go into the archive by their bare names; the place
// holder DUMMY$$.$$$ is never created, and no backup file is left beside.
TEST_P(AddTest, AddsTheMessageFiles) {
  const FormatCase& c = GetParam();
  if (!HaveProgram(MakerOf(c.format))) GTEST_SKIP() << MakerOf(c.format) << " missing";
  const std::string archive = dir_.Path(std::string("UP/") + c.archive);
  ASSERT_TRUE(MakeArchive(c.format, archive, {{"PROG.COM", "prog", ""}}));
  dir_.Write("BBS/AD.TXT", "Call our board!");
  std::string line = c.extract;
  line.replace(line.find("%s"), 2, c.archive);
  shell_.Run(line);
  EXPECT_EQ(ArchiveMember(c.format, archive, "AD.TXT"), "Call our board!") << line;
  EXPECT_EQ(ArchiveMember(c.format, archive, "PROG.COM"), "prog");
  EXPECT_FALSE(dir_.Exists("UP/DUMMY$$.$$$"));
  EXPECT_TRUE(dir_.Exists("BBS/AD.TXT"));
  for (const auto& e : fs::directory_iterator(dir_.Path("UP"))) {
    EXPECT_EQ(e.path().filename().string(), c.archive);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AddTest,
    ::testing::Values(
        FormatCase{Format::kZip, "A&B.ZIP", "PKZIP %s     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul"},
        FormatCase{Format::kArj, "X'Y.ARJ", "ARJ A %s     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul"},
        FormatCase{Format::kLzh, "FOO.LZH", "LHA A %s     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul"}));

class MoveTest : public InterpreterTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MoveTest, MovesTheFileIntoTheArchive) {
  const FormatCase& c = GetParam();
  if (!HaveProgram(MakerOf(c.format))) GTEST_SKIP() << MakerOf(c.format) << " missing";
  const std::string archive = dir_.Path(std::string("UP/") + c.archive);
  ASSERT_TRUE(MakeArchive(c.format, archive, {{"PROG.COM", "prog", ""}}));
  dir_.Write("OUT/FILE_NFO.DIZ", "Nice program\r\n");
  dos_.ChangePath("C:\\OUT");
  std::string line = c.extract;
  line.replace(line.find("%s"), 2, std::string("C:\\UP\\") + c.archive);
  shell_.Run(line);
  EXPECT_EQ(ArchiveMember(c.format, archive, "FILE_NFO.DIZ"), "Nice program\r\n") << line;
  EXPECT_FALSE(dir_.Exists("OUT/FILE_NFO.DIZ"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MoveTest,
    ::testing::Values(FormatCase{Format::kZip, "A&B.ZIP", "PKZIP -M %s   FILE_NFO.DIZ > NUL"},
                      FormatCase{Format::kArj, "X'Y.ARJ", "ARJ M %s   FILE_NFO.DIZ > NUL"},
                      FormatCase{Format::kLzh, "$(X).LZH", "LHA M %s   FILE_NFO.DIZ > NUL"}));

// A damaged archive stays as it was.
TEST_F(InterpreterTest, DamagedArchiveIsLeftAlone) {
  dir_.Write("UP/BAD.LZH", "not an archive at all");
  dir_.Write("UP/BAD.ZIP", "not an archive at all");
  dir_.Write("UP/BAD.ARJ", "not an archive at all");
  dir_.Write("UP/FILE_NFO.DIZ", "x");
  shell_.Run("LHA M BAD.LZH FILE_NFO.DIZ > NUL");
  shell_.Run("PKZIP -M BAD.ZIP FILE_NFO.DIZ > NUL");
  shell_.Run("ARJ M BAD.ARJ FILE_NFO.DIZ > NUL");
  shell_.Run("PKUNZIP BAD.ZIP FILE_ID.DIZ /O > NUL");
  EXPECT_EQ(dir_.Read("UP/BAD.LZH"), "not an archive at all");
  EXPECT_EQ(dir_.Read("UP/BAD.ZIP"), "not an archive at all");
  EXPECT_EQ(dir_.Read("UP/BAD.ARJ"), "not an archive at all");
  EXPECT_TRUE(dir_.Exists("UP/FILE_NFO.DIZ"));
  EXPECT_FALSE(dir_.Exists("UP/FILE_ID.DIZ"));
}

// arj keeps the archive under its work name ARJTEMP.$nn (a DOS name) in
// the archive's own directory while it adds. An arj stopped for running too
// long must leave the upload where and as it was, and no ARJTEMP.$00 that a
// later run would take for a new upload. The stand-in arj lists like the
// real one, then does what arj does first and hangs.
TEST_F(InterpreterTest, ArjStoppedWhileAddingLeavesTheUploadAlone) {
  dir_.Write("bin/arj",
             "#!/bin/sh\n"
             "case \"$1\" in\n"
             "  v) echo '001) PROG.COM'; exit 0 ;;\n"
             "  a|m) mv \"$4\" \"$(dirname \"$4\")/ARJTEMP.\\$00\"; exec sleep 30 ;;\n"
             "esac\n"
             "exit 7\n");
  fs::permissions(dir_.Path("bin/arj"), fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (dir_.Path("bin") + ":" + old_path).c_str(), 1);
  dir_.Write("UP/FOO.ARJ", "the upload");
  dir_.Write("BBS/AD.TXT", "Call our board!");
  CommandOptions options;
  options.timeout_seconds = 1;
  SystemCommandInterpreter shell(dos_, options);
  shell.Run("ARJ A FOO.ARJ     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul");
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(dir_.Read("UP/FOO.ARJ"), "the upload");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.Path("UP"))) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"FOO.ARJ"});
}

// With COMSPEC the line reaches it unchanged (cut at 122) as "/C" + line,
// in the current directory, without a shell in between.
TEST_F(InterpreterTest, ComspecGetsTheLineAsOneArgument) {
  dir_.Write("comspec.sh",
             "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$(pwd)\" >> \"$LOG\"\n");
  fs::permissions(dir_.Path("comspec.sh"), fs::perms::owner_all);
  setenv("LOG", dir_.Path("log.txt").c_str(), 1);
  CommandOptions options;
  options.comspec = dir_.Path("comspec.sh");
  SystemCommandInterpreter comspec(dos_, options);
  comspec.Run("PKUNZIP $(X).ZIP      FILE_ID.DIZ /O > NUL");
  const std::string long_line = "ECHO " + std::string(200, 'A');
  comspec.Run(long_line);
  const std::string expected =
      "/C|PKUNZIP $(X).ZIP      FILE_ID.DIZ /O > NUL|" + fs::canonical(dir_.Path("UP")).string() +
      "\n/C|" + long_line.substr(0, 122) + "|" + fs::canonical(dir_.Path("UP")).string() + "\n";
  EXPECT_EQ(dir_.Read("log.txt"), expected);
  unsetenv("LOG");
}

TEST_F(InterpreterTest, OtherCommandsGoToTheShell) {
  shell_.Run("echo made > made.txt");
  EXPECT_EQ(dir_.Read("UP/made.txt"), "made\n");
}

TEST(RunChildTest, StopsAChildThatRunsTooLong) {
  ChildSpec spec;
  spec.argv = {"/bin/sh", "-c", "sleep 30 & sleep 30"};
  spec.timeout_seconds = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunChild(spec), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(RunChildTest, CapturesOutputAndStatus) {
  std::string out;
  ChildSpec spec;
  spec.argv = {"/bin/sh", "-c", "echo hello; exit 3"};
  spec.capture = &out;
  EXPECT_EQ(RunChild(spec), 3);
  EXPECT_EQ(out, "hello\n");
  spec.argv = {"no-such-program-here"};
  EXPECT_EQ(RunChild(spec), 127);
}

}  // namespace
}  // namespace tidylist
