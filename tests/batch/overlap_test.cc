// Overlapping runs: a second batch over the same upload directory, started
// while the first still works, must end without touching anything; the
// lock that keeps it out goes with the process that held it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "run/run_lock.h"
#include "tests/batch/board_fixture.h"

namespace tidylist {
namespace {

using testing::Board;

TEST(RunLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  testing::TempDir tmp;
  RunLock first, second;
  ASSERT_EQ(first.TryAcquire(tmp.path()), RunLock::Outcome::kHeld);
  EXPECT_TRUE(tmp.Exists(std::string(kRunLockName)));
  EXPECT_EQ(second.TryAcquire(tmp.path()), RunLock::Outcome::kBusy);
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_EQ(second.TryAcquire(tmp.path()), RunLock::Outcome::kHeld);
  // Another directory has a lock of its own.
  testing::TempDir other;
  EXPECT_EQ(first.TryAcquire(other.path()), RunLock::Outcome::kHeld);
}

TEST(RunLockTest, UnwritableDirectoryOrPlantedLinkIsUnavailableNotBusy) {
  testing::TempDir tmp;
  RunLock lock;
  EXPECT_EQ(lock.TryAcquire(tmp.Path("MISSING")), RunLock::Outcome::kUnavailable);
  // A symbolic link of the lock's name is not followed.
  tmp.Write("TARGET", "keep");
  ASSERT_EQ(symlink(tmp.Path("TARGET").c_str(), tmp.Path(std::string(kRunLockName)).c_str()), 0);
  EXPECT_EQ(lock.TryAcquire(tmp.path()), RunLock::Outcome::kUnavailable);
  EXPECT_EQ(tmp.Read("TARGET"), "keep");
}

// A lock held by a process that is killed is free again at once.
TEST(RunLockTest, KilledHolderLeavesNoStaleLock) {
  testing::TempDir tmp;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunLock lock;
    const char c = lock.TryAcquire(tmp.path()) == RunLock::Outcome::kHeld ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  RunLock mine;
  EXPECT_EQ(mine.TryAcquire(tmp.path()), RunLock::Outcome::kBusy);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(mine.TryAcquire(tmp.path()), RunLock::Outcome::kHeld);
  close(ready[0]);
  close(ready[1]);
}

TEST(OverlapTest, RunStartedWhileAnotherHoldsTheUploadsChangesNothing) {
  Board board;
  board.Upload("FIRST.ZIP");
  board.Upload("SECOND.EXE");
  const std::string start = board.dos.CurrentPath();

  RunLock other_run;
  ASSERT_EQ(other_run.TryAcquire(board.tmp.Path("UPLOAD")), RunLock::Outcome::kHeld);
  const RunSummary refused = board.Run();
  EXPECT_FALSE(refused.ran);
  ASSERT_EQ(board.stop.messages().size(), 1u);
  EXPECT_EQ(board.stop.messages()[0], "ANOTHER RUN IS ACTIVE IN C:\\UPLOAD");
  EXPECT_FALSE(board.tmp.Exists("LISTS/NEWFILES.TXT"));
  EXPECT_TRUE(board.recording.lines().empty());
  EXPECT_EQ(board.dos.CurrentPath(), start);

  // Once the other run is over, the next run lists both uploads once, and
  // the lock file is no upload of its own.
  other_run.Release();
  board.stop.Clear();
  const RunSummary done = board.Run();
  EXPECT_TRUE(done.ran);
  EXPECT_EQ(done.not_found, 2);
  EXPECT_EQ(board.Listing("NEWFILES.TXT").size(), 2u);
  EXPECT_TRUE(board.stop.messages().empty());
  // The lock is gone with the run: a run right after it works too.
  EXPECT_EQ(other_run.TryAcquire(board.tmp.Path("UPLOAD")), RunLock::Outcome::kHeld);
}

// The lock is taken in the upload directory, so two configurations that
// share it (a second board started from elsewhere) exclude each other.
TEST(OverlapTest, UploadDirectoryReachedByAnotherDriveIsTheSameLock) {
  Board board;
  board.Upload("SHARED.ZIP");
  RunLock other_board;
  ASSERT_EQ(other_board.TryAcquire(board.tmp.Path("UPLOAD") + "/"), RunLock::Outcome::kHeld);
  const RunSummary refused = board.Run();
  EXPECT_FALSE(refused.ran);
  EXPECT_FALSE(board.tmp.Exists("LISTS/NEWFILES.TXT"));
}

}  // namespace
}  // namespace tidylist
