// Key-word moves in their steps: a rename on one file system, a link under
// a hidden name when the target name is taken, a copy across file systems;
// each staged move committed, taken back, or settled after a crash, with
// the file under a DOS name in one place or the other at every step.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/file_mover.h"
#include "dos/text_file.h"
#include "gtest/gtest.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/host/fault_host.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Everything in a host directory, hidden names included.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void WriteHost(const std::string& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::time_t MTime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// C: holds UPLOAD and AREA; D: is a directory on another file system when
// the host has one (a tmpfs), for the moves that must copy.
class FileMoveTest : public ::testing::Test {
 protected:
  FileMoveTest() {
    t_.MakeDir("UPLOAD");
    t_.MakeDir("AREA");
    DriveMap drives{{'C', t_.path()}};
    struct stat here;
    struct stat shm;
    if (stat(t_.path().c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 &&
        here.st_dev != shm.st_dev && access("/dev/shm", W_OK) == 0) {
      char pattern[] = "/dev/shm/tidylist-move-test-XXXXXX";
      if (mkdtemp(pattern) != nullptr) other_ = pattern;
    }
    if (!other_.empty()) drives['D'] = other_;
    dos_ = std::make_unique<DosFs>(errors_, drives, t_.path());
    mover_ = std::make_unique<FileMover>(*dos_);
    dos_->ChangePath("C:\\UPLOAD");
  }
  ~FileMoveTest() override {
    if (!other_.empty()) fs::remove_all(other_);
  }

  // Writes uploads that each hold "upload " and their name.
  void WriteUploads(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      t_.Write(std::string("UPLOAD/") + name, std::string("upload ") + name);
    }
  }
  // Moves the upload `name` into AREA\ from plan to commit.
  void MoveIn(const char* name) {
    FileMove move;
    EXPECT_TRUE(mover_->PlanMove(name, std::string("C:\\AREA\\") + name, &move)) << name;
    EXPECT_EQ(Stage(move), FileMover::Stage::kStaged) << name;
    EXPECT_TRUE(mover_->CommitMove(move).ok()) << name;
  }

  // Stages a planned move, noting each new plan as a caller must.
  FileMover::Stage Stage(FileMove& move) {
    FileMover::Stage stage = mover_->StageMove(move);
    for (int i = 0; i < 3 && stage == FileMover::Stage::kReplanned; ++i) {
      stage = mover_->StageMove(move);
    }
    return stage;
  }

  TempDir t_;
  std::string other_;
  ErrorState errors_;
  std::unique_ptr<DosFs> dos_;
  std::unique_ptr<FileMover> mover_;
};

TEST_F(FileMoveTest, PlanChoosesTheWayAndRefusesWhatCannotMove) {
  t_.Write("UPLOAD/FOO.ZIP", "upload");
  t_.Write("AREA/OLD.ZIP", "old");
  t_.MakeDir("AREA/SUB.ZIP");
  FileMove move;
  ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", "C:\\AREA\\FOO.ZIP", &move));
  EXPECT_EQ(move.kind, FileMove::Kind::kRename);
  EXPECT_EQ(move.source, "C:\\UPLOAD\\FOO.ZIP");
  EXPECT_EQ(move.target, "C:\\AREA\\FOO.ZIP");
  EXPECT_EQ(move.source_name, "FOO.ZIP");
  ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", "C:\\area\\old.zip", &move));
  EXPECT_EQ(move.kind, FileMove::Kind::kLink);
  EXPECT_FALSE(move.hidden_name.empty());
  if (!other_.empty()) {
    ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", "D:\\FOO.ZIP", &move));
    EXPECT_EQ(move.kind, FileMove::Kind::kCopy);
  }
  struct Case {
    const char* from;
    const char* to;
    int code;
  } const refused[] = {
      {"NONE.ZIP", "C:\\AREA\\NONE.ZIP", err::kFileNotFound},
      {"FOO.ZIP", "C:\\NOWHERE\\FOO.ZIP", err::kPathNotFound},
      {"FOO.ZIP", "C:\\AREA\\LONGER.NAME", err::kPathNotFound},
      {"FOO.ZIP", "C:\\AREA\\SUB.ZIP", err::kAccessDenied},
      {"FOO.ZIP", "C:\\upload\\foo.zip", err::kAccessDenied},
      {"FOO.ZIP", "Z:\\FOO.ZIP", err::kPathNotFound},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(mover_->PlanMove(c.from, c.to, &move)) << c.to;
    EXPECT_EQ(errors_.ERRORCODE(), c.code) << c.to;
  }
  EXPECT_EQ(Entries(t_.Path("AREA")), (std::vector<std::string>{"OLD.ZIP", "SUB.ZIP"}));
}

// Every way through its steps: staged, the upload is still under a DOS name
// (for a rename, already at the target); committed, it is at the target
// only, dated now; taken back, it is the upload again with nothing left
// beside the target.
TEST_F(FileMoveTest, StageThenCommitOrUndo) {
  struct Case {
    const char* what;
    const char* target;      // DOS path
    const char* target_dir;  // host, relative; "" for the other file system
    bool existing;
  } const cases[] = {
      {"rename", "C:\\AREA\\FOO.ZIP", "AREA", false},
      {"link over an old file", "C:\\AREA\\FOO.ZIP", "AREA", true},
      {"copy to another file system", "D:\\FOO.ZIP", "", false},
      {"copy over an old file there", "D:\\FOO.ZIP", "", true},
  };
  for (const Case& c : cases) {
    const bool across = c.target_dir[0] == '\0';
    if (across && other_.empty()) continue;
    const std::string dir = across ? other_ : t_.Path(c.target_dir);
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (commit ? ", committed" : ", taken back"));
      fs::remove(dir + "/FOO.ZIP");
      if (c.existing) WriteHost(dir + "/FOO.ZIP", "old file");
      t_.Write("UPLOAD/FOO.ZIP", "the upload");
      const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, t_.Path("UPLOAD/FOO.ZIP").c_str(), old_times, 0), 0);
      const std::time_t before = std::time(nullptr);

      FileMove move;
      ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", c.target, &move));
      ASSERT_EQ(Stage(move), FileMover::Stage::kStaged);
      if (move.kind == FileMove::Kind::kRename) {
        EXPECT_FALSE(t_.Exists("UPLOAD/FOO.ZIP"));
        EXPECT_EQ(testing::ReadHostFile(dir + "/FOO.ZIP"), "the upload");
      } else {
        EXPECT_EQ(t_.Read("UPLOAD/FOO.ZIP"), "the upload");
        EXPECT_EQ(testing::ReadHostFile(dir + "/" + move.hidden_name), "the upload");
        if (c.existing) {
          EXPECT_EQ(testing::ReadHostFile(dir + "/FOO.ZIP"), "old file");
        }
      }
      if (commit) {
        ASSERT_TRUE(mover_->CommitMove(move).ok());
        EXPECT_FALSE(t_.Exists("UPLOAD/FOO.ZIP"));
        EXPECT_EQ(testing::ReadHostFile(dir + "/FOO.ZIP"), "the upload");
        EXPECT_GE(MTime(dir + "/FOO.ZIP"), before) << "a moved file carries the time of its move";
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"FOO.ZIP"});
      } else {
        EXPECT_TRUE(mover_->UndoMove(move));
        EXPECT_EQ(t_.Read("UPLOAD/FOO.ZIP"), "the upload");
        EXPECT_EQ(MTime(t_.Path("UPLOAD/FOO.ZIP")), 1000000000);
        if (c.existing) {
          EXPECT_EQ(testing::ReadHostFile(dir + "/FOO.ZIP"), "old file");
          EXPECT_EQ(Entries(dir), std::vector<std::string>{"FOO.ZIP"});
        } else {
          EXPECT_TRUE(Entries(dir).empty());
        }
      }
      EXPECT_EQ(Entries(t_.Path("UPLOAD")),
                commit ? std::vector<std::string>{} : std::vector<std::string>{"FOO.ZIP"});
    }
  }
}

TEST_F(FileMoveTest, RenameKeepsTheNameAMixedCaseUploadHad) {
  t_.Write("UPLOAD/Foo.Zip", "mixed");
  FileMove move;
  ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", "C:\\AREA\\FOO.ZIP", &move));
  ASSERT_EQ(Stage(move), FileMover::Stage::kStaged);
  EXPECT_TRUE(mover_->UndoMove(move));
  EXPECT_EQ(Entries(t_.Path("UPLOAD")), std::vector<std::string>{"Foo.Zip"});
}

TEST_F(FileMoveTest, ATargetThatAppearsBeforeTheRenameIsNotReplaced) {
  t_.Write("UPLOAD/FOO.ZIP", "upload");
  FileMove move;
  ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", "C:\\AREA\\FOO.ZIP", &move));
  ASSERT_EQ(move.kind, FileMove::Kind::kRename);
  t_.Write("AREA/FOO.ZIP", "arrived meanwhile");
  EXPECT_EQ(mover_->StageMove(move), FileMover::Stage::kReplanned);
  EXPECT_EQ(move.kind, FileMove::Kind::kLink);
  EXPECT_EQ(t_.Read("AREA/FOO.ZIP"), "arrived meanwhile") << "nothing changed yet";
  ASSERT_EQ(mover_->StageMove(move), FileMover::Stage::kStaged);
  ASSERT_TRUE(mover_->CommitMove(move).ok());
  EXPECT_EQ(t_.Read("AREA/FOO.ZIP"), "upload");
}

// Once the run has changed the area, its index may miss what others put
// there since: the plan looks for the target's other spelling on the host,
// and the rename, which never replaces, finds a file of its own spelling.
// Either way the upload takes the place of the file of its name.
TEST_F(FileMoveTest, AFileThatCameToTheChangedAreaUnseenIsReplacedInEitherSpelling) {
  WriteUploads({"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"});
  MoveIn("ONE.ZIP");
  t_.Write("AREA/two.zip", "came meanwhile");
  t_.Write("AREA/THREE.ZIP", "came meanwhile");
  MoveIn("THREE.ZIP");
  MoveIn("TWO.ZIP");
  EXPECT_EQ(Entries(t_.Path("AREA")),
            (std::vector<std::string>{"ONE.ZIP", "THREE.ZIP", "two.zip"}));
  EXPECT_EQ(t_.Read("AREA/THREE.ZIP"), "upload THREE.ZIP");
  EXPECT_EQ(t_.Read("AREA/two.zip"), "upload TWO.ZIP");
  EXPECT_TRUE(Entries(t_.Path("UPLOAD")).empty());
}

// While a run holds its directories, an area that files go to is watched:
// a name nothing happened to since the area was read is known to be
// missing without a look, and a file that came meanwhile is found in
// whatever spelling it came.
TEST_F(FileMoveTest, AWatchedAreaFindsAFileThatCameInAnySpelling) {
  if (!testing::HostCanWatch()) GTEST_SKIP() << "this machine gives no directory watch";
  const DosFs::DirectoryHold hold(*dos_);
  WriteUploads({"ONE.ZIP", "TWO.ZIP", "THREE.ZIP", "FOUR.ZIP"});
  MoveIn("ONE.ZIP");
  t_.Write("AREA/two.zip", "came meanwhile");
  t_.Write("AREA/Three.Zip", "came meanwhile");
  MoveIn("THREE.ZIP");
  MoveIn("TWO.ZIP");
  MoveIn("FOUR.ZIP");
  EXPECT_EQ(Entries(t_.Path("AREA")),
            (std::vector<std::string>{"FOUR.ZIP", "ONE.ZIP", "Three.Zip", "two.zip"}));
  EXPECT_EQ(t_.Read("AREA/Three.Zip"), "upload THREE.ZIP");
  EXPECT_EQ(t_.Read("AREA/two.zip"), "upload TWO.ZIP");
  EXPECT_TRUE(Entries(t_.Path("UPLOAD")).empty());
}

TEST_F(FileMoveTest, ACopyThatCannotBeWrittenLeavesNothing) {
  if (other_.empty()) GTEST_SKIP() << "no second file system";
  t_.Write("UPLOAD/BIG.ZIP", std::string(std::size_t{64} * 1024, 'b'));
  FileMove move;
  ASSERT_TRUE(mover_->PlanMove("BIG.ZIP", "D:\\BIG.ZIP", &move));
  {
    testing::FileSizeLimit limit(1000);
    EXPECT_EQ(Stage(move), FileMover::Stage::kFailed);
  }
  EXPECT_NE(errors_.ERRORCODE(), 0);
  EXPECT_TRUE(Entries(other_).empty());
  EXPECT_TRUE(t_.Exists("UPLOAD/BIG.ZIP"));
}

// A run killed between the steps: the journal's copy of the move settles
// it forward (the entry was written) or back (it was not), from wherever
// the kill left the file, and only the moved file is ever touched.
TEST_F(FileMoveTest, SettleFromEveryStep) {
  enum class Step { kPlanned, kStaged, kCommitted };
  struct Case {
    const char* what;
    const char* target;
    bool existing;
  } const ways[] = {
      {"rename", "C:\\AREA\\FOO.ZIP", false},
      {"link", "C:\\AREA\\FOO.ZIP", true},
      {"copy", "D:\\FOO.ZIP", false},
  };
  for (const Case& way : ways) {
    const bool across = way.target[0] == 'D';
    if (across && other_.empty()) continue;
    const std::string dir = across ? other_ : t_.Path("AREA");
    for (const Step step : {Step::kPlanned, Step::kStaged, Step::kCommitted}) {
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(std::string(way.what) + " step " + std::to_string(static_cast<int>(step)) +
                     (forward ? " forward" : " back"));
        fs::remove(dir + "/FOO.ZIP");
        for (const std::string& name : Entries(dir)) fs::remove(dir + "/" + name);
        if (way.existing) WriteHost(dir + "/FOO.ZIP", "old file");
        t_.Write("UPLOAD/FOO.ZIP", "the upload");
        FileMove move;
        ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", way.target, &move));
        if (step != Step::kPlanned) {
          ASSERT_EQ(Stage(move), FileMover::Stage::kStaged);
        }
        if (step == Step::kCommitted) {
          ASSERT_TRUE(mover_->CommitMove(move).ok());
        }
        // A later run, with its own DosFs.
        ErrorState errors;
        DriveMap drives{{'C', t_.path()}};
        if (!other_.empty()) drives['D'] = other_;
        DosFs later(errors, drives, t_.path());
        FileMover later_moves(later);
        const MovePlace place = later_moves.SettleMove(move, forward);
        // Forward from a move that never started puts the file in place
        // too; back from a committed one keeps it there unless a rename
        // can take it back.
        const bool at_target =
            forward || (step == Step::kCommitted && move.kind != FileMove::Kind::kRename);
        EXPECT_EQ(place, at_target ? MovePlace::kAtTarget : MovePlace::kAtSource);
        EXPECT_EQ(t_.Exists("UPLOAD/FOO.ZIP"), !at_target);
        if (at_target) {
          EXPECT_EQ(testing::ReadHostFile(dir + "/FOO.ZIP"), "the upload");
          EXPECT_EQ(Entries(dir), std::vector<std::string>{"FOO.ZIP"});
        } else {
          EXPECT_EQ(t_.Read("UPLOAD/FOO.ZIP"), "the upload");
          EXPECT_EQ(Entries(dir), way.existing ? std::vector<std::string>{"FOO.ZIP"}
                                               : std::vector<std::string>{});
        }
      }
    }
  }
}

TEST_F(FileMoveTest, SettlingLeavesAnotherFileOfTheUploadsNameAlone) {
  t_.Write("UPLOAD/FOO.ZIP", "first upload");
  FileMove move;
  ASSERT_TRUE(mover_->PlanMove("FOO.ZIP", "C:\\AREA\\FOO.ZIP", &move));
  ASSERT_EQ(Stage(move), FileMover::Stage::kStaged);
  ASSERT_TRUE(mover_->CommitMove(move).ok());
  // A caller uploads a new file of the same name before the next run.
  t_.Write("UPLOAD/FOO.ZIP", "second upload");
  EXPECT_EQ(mover_->SettleMove(move, true), MovePlace::kAtTarget);
  EXPECT_EQ(t_.Read("UPLOAD/FOO.ZIP"), "second upload");
  EXPECT_EQ(t_.Read("AREA/FOO.ZIP"), "first upload");
  // Back, the moved file cannot take the name the new upload holds.
  EXPECT_EQ(mover_->SettleMove(move, false), MovePlace::kAtTarget);
  EXPECT_EQ(t_.Read("UPLOAD/FOO.ZIP"), "second upload");
  EXPECT_EQ(t_.Read("AREA/FOO.ZIP"), "first upload");
}

// Partial copies are named after their writer and locked while written:
// those of processes that are gone are removed, others are kept.
TEST_F(FileMoveTest, StaleCopiesOfEndedRunsAreRemoved) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(getpid());
  t_.Write("AREA/.tidylist-copy-" + dead + "-1", "partial");
  t_.Write("AREA/.tidylist-copy-" + dead + "-2", "partial, still locked");
  t_.Write("AREA/.tidylist-copy-" + alive + "-3", "this run's");
  t_.Write("AREA/.tidylist-move-" + dead + "-4", "a staged move: the journal's");
  t_.Write("AREA/.tidylist-copy-XXXXXX", "no writer named");
  t_.Write("AREA/KEEP.ZIP", "a file");
  const int locked = open(t_.Path("AREA/.tidylist-copy-" + dead + "-2").c_str(), O_RDONLY);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(flock(locked, LOCK_EX), 0);
  mover_->RemoveStaleCopies("C:\\AREA");
  close(locked);
  std::vector<std::string> kept = {".tidylist-copy-" + dead + "-2",
                                   ".tidylist-copy-" + alive + "-3", ".tidylist-copy-XXXXXX",
                                   ".tidylist-move-" + dead + "-4", "KEEP.ZIP"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Entries(t_.Path("AREA")), kept);
  mover_->RemovePartialCopy();  // nothing being written: nothing removed
  EXPECT_EQ(Entries(t_.Path("AREA")).size(), 5u);
}

// A run stopped by a signal in the middle of a copy: the copy being written
// is removed before the signal ends the program.
TEST_F(FileMoveTest, ASignalRemovesTheCopyBeingWritten) {
  // The source is a pipe, so that the copy is under way for as long as the
  // test wants.
  ASSERT_EQ(mkfifo(t_.Path("UPLOAD/SLOW.ZIP").c_str(), 0600), 0);
  const pid_t child = fork();
  if (child == 0) {
    ErrorState errors;
    DosFs dos(errors, DriveMap{{'C', t_.path()}}, t_.path());
    (void)dos.Copy("C:\\UPLOAD\\SLOW.ZIP", "C:\\AREA\\SLOW.ZIP");
    _exit(1);
  }
  ASSERT_GT(child, 0);
  const int fifo = open(t_.Path("UPLOAD/SLOW.ZIP").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  // The pipe holds one page: once it is full, one more byte goes in only
  // after the copy has read from it, that is once the partial copy exists
  // and is being written.
  const int page = fcntl(fifo, F_SETPIPE_SZ, 4096);
  ASSERT_GT(page, 0);
  const std::string full(static_cast<std::size_t>(page), 'p');
  ASSERT_EQ(write(fifo, full.data(), full.size()), page);
  ASSERT_EQ(write(fifo, "x", 1), 1);
  ASSERT_EQ(Entries(t_.Path("AREA")).size(), 1u);
  EXPECT_EQ(Entries(t_.Path("AREA"))[0].rfind(".tidylist-copy-" + std::to_string(child) + "-", 0),
            0u);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(fifo);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(Entries(t_.Path("AREA")).empty());
}

}  // namespace
}  // namespace tidylist
