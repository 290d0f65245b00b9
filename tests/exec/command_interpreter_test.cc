#include "exec/command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/command_interpreter_child.h"
#include "host/dry_run_host.h"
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

// An archive nobody may write (the DOS read-only attribute) is refused as
// a DOS archiver refuses it: it stays byte for byte as it was, whether the
// host's archivers or COMSPEC would have been given the line; an extraction
// from it still runs.
TEST_P(AddTest, LeavesAReadOnlyArchiveAsItWas) {
  const FormatCase& c = GetParam();
  if (!HaveProgram(MakerOf(c.format))) GTEST_SKIP() << MakerOf(c.format) << " missing";
  const std::string archive = dir_.Path(std::string("UP/") + c.archive);
  ASSERT_TRUE(MakeArchive(c.format, archive, {{"PROG.COM", "prog", ""}}));
  ASSERT_EQ(chmod(archive.c_str(), 0444), 0);
  const std::string before = dir_.Read(std::string("UP/") + c.archive);
  dir_.Write("BBS/AD.TXT", "Call our board!");
  dir_.Write("UP/FILE_NFO.DIZ", "Nice program\r\n");
  dir_.Write("comspec.sh", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> \"$LOG\"\n");
  fs::permissions(dir_.Path("comspec.sh"), fs::perms::owner_all);
  setenv("LOG", dir_.Path("log.txt").c_str(), 1);
  CommandOptions options;
  options.comspec = dir_.Path("comspec.sh");
  SystemCommandInterpreter comspec(dos_, options);
  std::string add = c.extract;
  add.replace(add.find("%s"), 2, c.archive);
  const std::string tool = add.substr(0, add.find(' '));
  const std::string move = (tool == "PKZIP" ? std::string("PKZIP -M ") : tool + " M ") + c.archive +
                           " FILE_NFO.DIZ > NUL";
  for (const std::string& line : {add, move}) {
    SCOPED_TRACE(line);
    shell_.Run(line);
    comspec.Run(line);
    EXPECT_EQ(dir_.Read(std::string("UP/") + c.archive), before);
  }
  EXPECT_EQ(dir_.Read("log.txt"), "");
  EXPECT_TRUE(dir_.Exists("UP/FILE_NFO.DIZ"));
  comspec.Run("PKUNZIP " + std::string(c.archive) + " FILE_ID.DIZ /O > NUL");
  EXPECT_EQ(dir_.Read("log.txt"), "PKUNZIP " + std::string(c.archive) + " FILE_ID.DIZ /O > NUL\n");
  unsetenv("LOG");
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

// While it adds, zip writes the new archive as a work file ziXXXXXX and
// arj keeps the archive under its work name ARJTEMP.$nn, both beside the
// archive. An archiver stopped for running too long must leave the upload
// where and as it was, and no work file that a later run would take for a
// new upload. Each stand-in does what its archiver does first, and hangs.
struct StoppedCase {
  const char* program;
  const char* script;
  const char* archive;
  const char* line;
};

class StoppedWhileAddingTest : public InterpreterTest,
                               public ::testing::WithParamInterface<StoppedCase> {};

TEST_P(StoppedWhileAddingTest, LeavesTheUploadAlone) {
  const StoppedCase& c = GetParam();
  if (!HaveProgram("zip")) GTEST_SKIP();
  // A real archive, so that the in-process or host listing finds members.
  ASSERT_TRUE(MakeArchive(Format::kZip, dir_.Path(std::string("UP/") + c.archive),
                          {{"PROG.COM", "prog", ""}}));
  const std::string upload = dir_.Read(std::string("UP/") + c.archive);
  dir_.Write(std::string("bin/") + c.program, c.script);
  fs::permissions(dir_.Path(std::string("bin/") + c.program), fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (dir_.Path("bin") + ":" + old_path).c_str(), 1);
  dir_.Write("BBS/AD.TXT", "Call our board!");
  CommandOptions options;
  options.timeout_seconds = 1;
  SystemCommandInterpreter shell(dos_, options);
  shell.Run(c.line);
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(dir_.Read(std::string("UP/") + c.archive), upload);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.Path("UP"))) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{c.archive});
}

INSTANTIATE_TEST_SUITE_P(
    Archivers, StoppedWhileAddingTest,
    ::testing::Values(StoppedCase{"zip",
                                  "#!/bin/sh\n"
                                  ": > \"$(dirname \"$3\")/ziAB1234\"; exec sleep 30\n",
                                  "FOO.ZIP", "PKZIP FOO.ZIP     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul"},
                      StoppedCase{
                          "arj",
                          "#!/bin/sh\n"
                          "case \"$1\" in\n"
                          "  v) echo '001) PROG.COM'; exit 0 ;;\n"
                          "  a|m) mv \"$4\" \"$(dirname \"$4\")/ARJTEMP.\\$00\"; exec sleep 30 ;;\n"
                          "esac\n"
                          "exit 7\n",
                          "FOO.ARJ", "ARJ A FOO.ARJ     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul"}));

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

// A dry run carries out only the extractions into its scratch directory,
// with COMSPEC and the built-in translation alike: a line that adds to or
// moves into an archive, an extraction anywhere else and any other command
// run nothing.
TEST(DryRunCommandTest, OnlyExtractionsIntoTheScratchDirectoryRun) {
  TempDir dir;
  dir.MakeDir("UP");
  dir.MakeDir("SCRATCH");
  dir.Write("BBS/AD.TXT", "Call our board!");
  dir.Write("SCRATCH/FILE_NFO.DIZ", "Nice program\r\n");
  const bool zip = HaveProgram("zip") && HaveProgram("unzip");
  if (zip) {
    ASSERT_TRUE(MakeArchive(Format::kZip, dir.Path("UP/A.ZIP"),
                            {{"FILE_ID.DIZ", "The description\r\n", ""}}));
  } else {
    dir.Write("UP/A.ZIP", "no zip here");
  }
  dir.Write("comspec.sh", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> \"$LOG\"\n");
  fs::permissions(dir.Path("comspec.sh"), fs::perms::owner_all);
  setenv("LOG", dir.Path("log.txt").c_str(), 1);
  const auto upload = testing::Snapshot(dir.Path("UP"));

  ErrorState errors;
  DryRunHost dry(DefaultHost());
  DosFs dos(errors, dry, DriveMap{{'C', dir.path()}}, dir.path());
  dos.AllowDryRunWrites(dir.Path("SCRATCH"));
  struct Case {
    const char* line;
    const char* current;
    bool runs;
  } const cases[] = {
      {"PKUNZIP C:\\UP\\A.ZIP FILE_ID.DIZ /O > NUL", "C:\\SCRATCH", true},
      {"PKUNZIP C:\\UP\\A.ZIP FILE_ID.DIZ /O > NUL", "C:\\UP", false},
      {"PKUNZIP C:\\UP\\A.ZIP C:\\UP\\ FILE_ID.DIZ > NUL", "C:\\SCRATCH", false},
      {"PKUNZIP C:\\UP\\A.ZIP FILE_ID.DIZ > C:\\UP\\OUT.TXT", "C:\\SCRATCH", false},
      {"PKZIP A.ZIP     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul", "C:\\UP", false},
      {"ARJ A A.ARJ     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul", "C:\\UP", false},
      {"LHA A A.LZH     DUMMY$$.$$$ C:\\BBS\\AD.TXT >nul", "C:\\UP", false},
      {"PKZIP -M C:\\UP\\A.ZIP FILE_NFO.DIZ > NUL", "C:\\SCRATCH", false},
      {"ARJ M C:\\UP\\A.ARJ FILE_NFO.DIZ > NUL", "C:\\SCRATCH", false},
      {"LHA M C:\\UP\\A.LZH FILE_NFO.DIZ > NUL", "C:\\SCRATCH", false},
      {"DEL C:\\UP\\A.ZIP", "C:\\UP", false},
  };
  CommandOptions with_comspec;
  with_comspec.comspec = dir.Path("comspec.sh");
  SystemCommandInterpreter comspec(dos, with_comspec);
  SystemCommandInterpreter built_in(dos, CommandOptions{});
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    dos.ChangePath(c.current);
    ASSERT_EQ(errors.ERRORCODE(), 0);
    comspec.Run(c.line);
    if (c.runs) expected += std::string(c.line) + "\n";
    EXPECT_EQ(dir.Read("log.txt"), expected);
    built_in.Run(c.line);
    if (zip) {
      EXPECT_EQ(dir.Exists("SCRATCH/FILE_ID.DIZ"), c.runs);
    }
    fs::remove(dir.Path("SCRATCH/FILE_ID.DIZ"));
    EXPECT_EQ(testing::SnapshotChanges(upload, testing::Snapshot(dir.Path("UP"))), "");
    EXPECT_TRUE(dir.Exists("SCRATCH/FILE_NFO.DIZ")) << "moved into an archive";
  }
  unsetenv("LOG");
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

// Waits up to `seconds` for the orphan `pid` (ours through the subreaper
// mark) to end; its wait status, or -1 when it is still running.
int ReapWithin(pid_t pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  return -1;
}

class EndingSignalTest : public ::testing::TestWithParam<int> {};

// A program that ends by SIGINT, SIGTERM or SIGHUP while an archiver runs
// (in a session of its own, out of reach of the terminal's signals) takes
// the archiver's whole process group with it, and still ends by that
// signal. This test process adopts the orphans to see that they are gone.
TEST_P(EndingSignalTest, KillsTheRunningArchiver) {
  const int sig = GetParam();
  TempDir dir;
  const std::string pid_file = dir.Path("sleeper.pid");
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ChildSpec spec;
    spec.argv = {"/bin/sh", "-c", "sleep 60 & echo $! > " + pid_file + "; wait"};
    spec.own_session = true;
    spec.timeout_seconds = 120;
    RunChild(spec);
    _exit(0);
  }
  pid_t sleeper = 0;
  for (int i = 0; i < 1000 && sleeper == 0; ++i) {
    const std::string text = dir.Read("sleeper.pid");
    if (!text.empty() && text.back() == '\n') sleeper = std::stoi(text);
    usleep(10000);
  }
  ASSERT_GT(sleeper, 0);
  kill(program, sig);
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
  const int sleeper_status = ReapWithin(sleeper, 5);
  EXPECT_TRUE(sleeper_status != -1 && WIFSIGNALED(sleeper_status) &&
              WTERMSIG(sleeper_status) == SIGKILL)
      << "the archiver's group outlived the program";
  if (sleeper_status == -1) {
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
  }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// Archivers have no controlling terminal: unzip, which asks for the
// password of an encrypted member on /dev/tty, cannot stall a run started
// from a terminal; the member counts as not found. The run is a child that
// has a pseudo-terminal as its controlling terminal, with no one typing.
TEST_F(InterpreterTest, EncryptedZipNeverWaitsForAPassword) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP();
  dir_.Write("FILE_ID.DIZ", "secret description\r\n");
  ChildSpec make;
  make.argv = {"zip", "-q", "-P", "secret", dir_.Path("UP/ENC.ZIP"), "FILE_ID.DIZ"};
  make.cwd = dir_.path();
  ASSERT_EQ(RunChild(make), 0);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string slave = ptsname(terminal);
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    setsid();
    const int tty = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0) _exit(3);
    CommandOptions options;
    options.timeout_seconds = 10;
    SystemCommandInterpreter shell(dos_, options);
    const auto start = std::chrono::steady_clock::now();
    shell.Run("PKUNZIP ENC.ZIP FILE_ID.DIZ /O > NUL");
    const bool quick = std::chrono::steady_clock::now() - start < std::chrono::seconds(5);
    _exit(!quick ? 1 : dir_.Exists("UP/FILE_ID.DIZ") ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: waited for the time limit, 2: extracted";
}

}  // namespace
}  // namespace tidylist
