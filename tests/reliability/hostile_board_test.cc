// The built program run headless, as cron runs it, on boards that a hostile
// caller or a careless sysop has prepared: every run ends, says what went
// wrong, changes nothing it should not, and tells cron by its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/board_run.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The boards here start with a run that opens no archive and one upload,
// C:\UPLOAD\HELLO.TXT, for C:\LISTS\NEW.DIR.
class HostileBoardTest : public testing::BoardRunTest {
 protected:
  HostileBoardTest() {
    Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\n");
    t_.Write("BOARD/UPLOAD/HELLO.TXT", "hello");
  }
};

// The run lock must be a regular file the run can take; anything else of
// its name stops the run, which must not go on without a lock.
TEST_F(HostileBoardTest, ALockThatCannotBeTakenStopsTheRun) {
  const std::string lock = t_.Path("BOARD/UPLOAD/TIDYLIST.$$$");
  struct Case {
    const char* what;
    void (*make)(const std::string& path, const TempDir& t);
  } cases[] = {
      {"a FIFO",
       [](const std::string& p, const TempDir&) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a dangling link",
       [](const std::string& p, const TempDir& t) {
         ASSERT_EQ(symlink(t.Path("NOWHERE").c_str(), p.c_str()), 0);
       }},
      {"a directory", [](const std::string& p, const TempDir&) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(lock);
    c.make(lock, t_);
    EXPECT_EQ(Run(), 1) << err_;
    EXPECT_NE(err_.find("CANNOT LOCK C:\\UPLOAD\\TIDYLIST.$$$ - ACCESS DENIED"), std::string::npos)
        << err_;
    EXPECT_FALSE(t_.Exists("BOARD/LISTS/NEW.DIR")) << "the run went on unlocked";
    EXPECT_FALSE(t_.Exists("NOWHERE"));
  }
}

TEST_F(HostileBoardTest, EveryStopMessageEndsWithStatus1) {
  struct Case {
    const char* ini;
    std::vector<std::string> env;
    const char* message;
  } cases[] = {
      // Archives must be opened, but TMPDIR cannot hold a scratch directory.
      {"D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\n",
       {"TMPDIR=/nonexistent/tmp"},
       "CANNOT MAKE SCRATCH DIRECTORY IN /nonexistent/tmp"},
      {"D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\NOWHERE\\NEW.DIR\r\nNODIZ=YES\r\n",
       {},
       "PATH NOT FOUND OPENING EXPORT FILE"},
      {"D=C:\\UPLOAD\r\nE=C:\\LISTS\\NEW.DIR\r\n", {}, "NO DEFAULT DIRECTORY SPECIFIED!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Ini(c.ini);
    // A dry run stops where the real run does, having made nothing.
    DryThenReal(1, c.env);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
}

// A night without uploads (after a run that moved every one, say) is a good
// night: the message stays, the run ends with status 0 and its summary, and
// nothing is made. An upload directory that is not there stays a failure.
TEST_F(HostileBoardTest, AQuietNightEndsWithStatus0AndTheSummary) {
  Ini("D=C:\\EMPTY\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\n");
  t_.MakeDir("BOARD/EMPTY");
  t_.Write("BOARD/EMPTY/TIDYLIST.$$$", "");  // a lock a run left: no upload
  DryThenReal(0);
  EXPECT_EQ(err_, "NO FILES FOUND IN C:\\EMPTY\n");
  const std::vector<std::string> log = testing::Lines(out_);
  ASSERT_FALSE(log.empty()) << out_;
  EXPECT_EQ(log.back(), "tidylist: 0 listed, 0 moved, 0 without description") << out_;
  EXPECT_FALSE(t_.Exists("BOARD/LISTS/NEW.DIR"));
  EXPECT_EQ(testing::Lines(dry_out_).back(),
            "tidylist (dry run): 0 would be listed, 0 moved, 0 without description");

  Ini("D=C:\\GONE\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\n");
  EXPECT_EQ(Run(), 1) << err_;
  EXPECT_NE(err_.find("PATH NOT FOUND C:\\GONE\\"), std::string::npos) << err_;
  EXPECT_EQ(out_.find("listed"), std::string::npos) << "no summary after a failure: " << out_;
}

// A stop message in the middle of a run (here an entry that cannot be
// written into a key word's listing) is a failure too, though the run goes
// on and keeps the upload.
TEST_F(HostileBoardTest, AStopMessageMidRunEndsWithStatus1) {
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\nS=Y\r\n");
  t_.Write("BOARD/LISTS/DIR1", "HELLO.TXT          5  01-01-94  A game of hello\r\n");
  t_.MakeDir("BOARD/GAMES");
  t_.Write("BOARD/KEYS.TXT", "10|GAME||C:\\NOWHERE\\GAMES.DIR|C:\\GAMES\\\n");
  ASSERT_EQ(Run({}, {"--load-keywords", "KEYS.TXT"}), 0) << err_;
  EXPECT_EQ(Run(), 1) << err_;
  EXPECT_NE(err_.find("Error Writing C:\\NOWHERE\\GAMES.DIR"), std::string::npos) << err_;
  EXPECT_TRUE(t_.Exists("BOARD/UPLOAD/HELLO.TXT"));
  EXPECT_NE(t_.Read("BOARD/LISTS/NEW.DIR").find("HELLO.TXT"), std::string::npos);
}

// Another run busy on the upload directory does the work: a cron job that
// overlaps it has nothing to report.
TEST_F(HostileBoardTest, AnotherRunActiveEndsWithStatus0AndTouchesNothing) {
  const int fd = open(t_.Path("BOARD/UPLOAD/TIDYLIST.$$$").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Run(), 0) << err_;
  EXPECT_NE(err_.find("ANOTHER RUN IS ACTIVE IN C:\\UPLOAD"), std::string::npos) << err_;
  EXPECT_FALSE(t_.Exists("BOARD/LISTS/NEW.DIR"));
  close(fd);
}

// An upload drive that is mapped nowhere is named as such, and nothing is
// created anywhere: no lock, no listing.
TEST_F(HostileBoardTest, UnmappedUploadDriveIsNamedAndNothingIsCreated) {
  Ini("D=Q:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\n");
  DryThenReal(1);
  EXPECT_NE(err_.find("INVALID DRIVE Q:"), std::string::npos) << err_;
  EXPECT_EQ(err_.find("NO FILES FOUND"), std::string::npos) << err_;
  EXPECT_FALSE(t_.Exists("BOARD/TIDYLIST.$$$"));
  EXPECT_FALSE(t_.Exists("BOARD/UPLOAD/TIDYLIST.$$$"));
  EXPECT_FALSE(t_.Exists("BOARD/LISTS/NEW.DIR"));
  // A directory that does not exist on a mapped drive is named too.
  Ini("D=C:\\MISSING\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\n");
  EXPECT_EQ(Run(), 1) << err_;
  EXPECT_NE(err_.find("PATH NOT FOUND C:\\MISSING\\"), std::string::npos) << err_;
  EXPECT_FALSE(t_.Exists("BOARD/TIDYLIST.$$$"));
}

// Scratch directories of runs that died are removed by the next run; one
// that a live run holds is not.
TEST_F(HostileBoardTest, StaleScratchDirectoriesGoLiveOnesStay) {
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\n");
  const std::string stale = tmp() + "/tidylist-scratch-dead01";
  const std::string live = tmp() + "/tidylist-scratch-live01";
  fs::create_directories(stale + "/unpacked");
  t_.Write("TMP/tidylist-scratch-dead01/unpacked/FILE_ID.DIZ", "left behind");
  fs::create_directory(live);
  // Both older than a minute; the live one is held as a running run holds it.
  const struct timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimes(stale.c_str(), old), 0);
  ASSERT_EQ(utimes(live.c_str(), old), 0);
  const int fd = open(live.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  t_.Write("BOARD/UPLOAD/DEMO.ZIP", "not really a zip");
  EXPECT_EQ(Run(), 0) << err_;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  close(fd);
  // The run removed its own scratch directory at its end.
  EXPECT_EQ(ScratchDirectories(), std::vector<std::string>{live});
}

// A run ended by SIGTERM while an archiver works: the archiver (and what it
// started) is killed and the scratch directory removed.
TEST_F(HostileBoardTest, ARunEndedByASignalKillsItsArchiverAndRemovesItsScratch) {
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\n");
  t_.Write("BOARD/UPLOAD/DEMO.ZIP", "not really a zip");
  // A command interpreter that never finishes, and tells its pid.
  const std::string pid_file = t_.Path("archiver.pid");
  t_.Write("slow.sh", "#!/bin/sh\necho $$ >'" + pid_file + ".tmp'\nmv '" + pid_file + ".tmp' '" +
                          pid_file + "'\nexec sleep 60\n");
  ASSERT_EQ(chmod(t_.Path("slow.sh").c_str(), 0755), 0);
  const pid_t run = Start({"COMSPEC=" + t_.Path("slow.sh")});
  for (int i = 0; i < 2000 && !t_.Exists("archiver.pid"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(t_.Exists("archiver.pid")) << t_.Read("err.txt");
  const pid_t archiver = std::stoi(t_.Read("archiver.pid"));
  ASSERT_EQ(ScratchDirectories().size(), 1u);
  ASSERT_EQ(kill(run, SIGTERM), 0);
  const int status = Wait(run, 10);
  ASSERT_NE(status, -1) << "the run did not end";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(ScratchDirectories().empty());
  // The archiver is gone (a zombie of init at most, for a moment).
  bool gone = false;
  for (int i = 0; i < 400 && !gone; ++i) {
    gone = kill(archiver, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(gone) << "archiver " << archiver << " still runs";
  if (!gone) kill(archiver, SIGKILL);
}

// True when `pid` has ended (a zombie that nobody reaps has ended too).
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = testing::ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
}

// A run killed outright (SIGKILL: the OOM killer, kill -9) while an
// archiver hangs takes its archivers with it, and what they started: none
// is left a second later. Through COMSPEC the hanging program is a child of
// the command interpreter; with the host's archivers it is the archiver.
TEST_F(HostileBoardTest, ARunKilledOutrightLeavesNoArchiverBehind) {
  Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\n");
  const std::string pids = t_.Path("pids");
  // Each hanging program writes its pid on a line of its own.
  t_.Write("comspec.sh",
           "#!/bin/sh\nsleep 60 &\necho $$ >>'" + pids + "'\necho $! >>'" + pids + "'\nwait\n");
  t_.Write("bin/arj", "#!/bin/sh\necho $$ >>'" + pids + "'\nexec sleep 60\n");
  ASSERT_EQ(chmod(t_.Path("comspec.sh").c_str(), 0755), 0);
  ASSERT_EQ(chmod(t_.Path("bin/arj").c_str(), 0755), 0);
  struct Case {
    const char* what;
    const char* upload;
    std::vector<std::string> env;
    std::size_t programs;  // hanging programs that note their pid
  } cases[] = {
      {"COMSPEC", "DEMO.ZIP", {"COMSPEC=" + t_.Path("comspec.sh")}, 2},
      {"host archiver",
       "DEMO.ARJ",
       {"PATH=" + t_.Path("bin") + ":" + std::string(std::getenv("PATH"))},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(pids);
    fs::remove_all(t_.Path("BOARD/UPLOAD"));
    t_.Write(std::string("BOARD/UPLOAD/") + c.upload, "not really an archive");
    const pid_t run = Start(c.env);
    std::vector<std::string> noted;
    for (int i = 0; i < 2000 && noted.size() < c.programs; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      noted = testing::Lines(t_.Read("pids"));
    }
    ASSERT_EQ(noted.size(), c.programs) << t_.Read("err.txt");
    ASSERT_EQ(kill(run, SIGKILL), 0);
    ASSERT_NE(Wait(run, 10), -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (const std::string& line : noted) {
      const pid_t pid = std::stoi(line);
      while (!Ended(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(Ended(pid)) << "process " << pid << " still runs";
      if (!Ended(pid)) kill(pid, SIGKILL);
    }
  }
}

}  // namespace
}  // namespace tidylist
