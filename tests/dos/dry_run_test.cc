// The DOS services in a dry run (on a DryRunHost): every operation keeps
// its checks and error codes, nothing reaches the disk, and later look-ups,
// searches and opens see the board as the real operation would have left it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/file_mover.h"
#include "dos/text_file.h"
#include "gtest/gtest.h"
#include "host/dry_run_host.h"
#include "host/host_fs.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Snapshot;
using testing::SnapshotChanges;
using testing::TempDir;

// C:\UPLOAD and C:\AREA on a board; the DosFs runs on a dry run's host.
class DryRunTest : public ::testing::Test {
 protected:
  DryRunTest() {
    t_.MakeDir("UPLOAD");
    t_.MakeDir("AREA");
    t_.Write("UPLOAD/HELLO!.ZIP", "hello upload");
    t_.Write("UPLOAD/OTHER.TXT", "other upload");
    t_.Write("AREA/OLD.ZIP", "old file");
    t_.Write("AREA/LIST.DIR", "FIRST.ZIP  1  01-01-94  first\r\n");
    dos_ = std::make_unique<DosFs>(errors_, dry_, DriveMap{{'C', t_.path()}}, t_.path());
    mover_ = std::make_unique<FileMover>(*dos_);
    dos_->ChangePath("C:\\UPLOAD");
    before_ = Snapshot(t_.path());
  }

  void TearDown() override {
    EXPECT_EQ(SnapshotChanges(before_, Snapshot(t_.path())), "") << "a dry run changed the board";
  }

  // Every name a search delivers, in order.
  std::vector<std::string> Walk(const std::string& pattern) {
    std::vector<std::string> names;
    DirEntry e;
    dos_->SETDIR(pattern, e);
    for (;;) {
      dos_->NEXTDIR(e);
      if (errors_.ERRORCODE() != 0) break;
      if (e.Name() != "." && e.Name() != "..") names.emplace_back(e.Name());
    }
    return names;
  }

  // The contents of a file as a text file of the program reads them.
  std::string ReadDos(const std::string& dos_path) {
    TextFile file(*dos_, 80);
    file.set_name(dos_path);
    file.OPEN();
    if (!file.is_open()) return "<" + std::to_string(errors_.ERRORCODE()) + ">";
    std::string text;
    file.SET();
    while (!file.IsEof()) {
      file.NEXT();
      if (errors_.ERRORCODE() != 0) break;
      text += std::string(TrimRight(file.record())) + "\n";
    }
    file.CLOSE();
    return text;
  }

  bool There(const std::string& dos_path) {
    DosFileInfo info;
    const bool there = dos_->Stat(dos_path, &info);
    errors_.Clear();
    return there;
  }

  static std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  }

  TempDir t_;
  ErrorState errors_;
  DryRunHost dry_{DefaultHost()};
  std::unique_ptr<DosFs> dos_;
  std::unique_ptr<FileMover> mover_;
  std::map<std::string, std::string> before_;
};

// The contents of a file as the dry run's host reads it.
std::string ReadThrough(HostFs& fs, const std::string& path) {
  std::string bytes;
  if (!ReadAll(fs, path, &bytes).ok()) return "";
  return bytes;
}

TEST_F(DryRunTest, ARenameMovesTheNameNotTheFile) {
  ASSERT_EQ(dos_->Rename("HELLO!.ZIP", "HELLO_.ZIP").code, 0);
  EXPECT_FALSE(There("HELLO!.ZIP"));
  EXPECT_TRUE(There("HELLO_.ZIP"));
  // The new name stands for the upload's file, which stays on the disk.
  ASSERT_TRUE(dos_->HostPath("HELLO_.ZIP"));
  EXPECT_EQ(dry_.PathForChild(*dos_->HostPath("HELLO_.ZIP")), t_.Path("UPLOAD/HELLO!.ZIP"));
  EXPECT_EQ(Walk("*.*"), (std::vector<std::string>{"HELLO_.ZIP", "OTHER.TXT"}));
  // The checks of a real rename still hold.
  struct Case {
    const char* from;
    const char* to;
    int code;
  } const refused[] = {
      {"HELLO!.ZIP", "X.ZIP", err::kFileNotFound},
      {"HELLO_.ZIP", "OTHER.TXT", err::kAccessDenied},
      {"HELLO_.ZIP", "C:\\NOWHERE\\X.ZIP", err::kPathNotFound},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(dos_->Rename(c.from, c.to).code, c.code) << c.from << " -> " << c.to;
  }
  // Renamed again, and back: the file has its own name once more.
  ASSERT_EQ(dos_->Rename("HELLO_.ZIP", "C:\\AREA\\HELLO.ZIP").code, 0);
  EXPECT_EQ(Walk("*.*"), std::vector<std::string>{"OTHER.TXT"});
  EXPECT_EQ(ReadDos("C:\\AREA\\HELLO.ZIP"), "hello upload\n");
  ASSERT_EQ(dos_->Rename("C:\\AREA\\HELLO.ZIP", "C:\\UPLOAD\\HELLO!.ZIP").code, 0);
  EXPECT_EQ(Walk("*.*"), (std::vector<std::string>{"HELLO!.ZIP", "OTHER.TXT"}));
  EXPECT_EQ(Walk("C:\\AREA\\*.*"), (std::vector<std::string>{"LIST.DIR", "OLD.ZIP"}));
}

TEST_F(DryRunTest, ADeleteTakesTheNameAndBringsTheNextFileOfItToLight) {
  ASSERT_EQ(dos_->Delete("OTHER.TXT").code, 0);
  EXPECT_FALSE(There("OTHER.TXT"));
  EXPECT_EQ(dos_->Delete("OTHER.TXT").code, err::kFileNotFound);
  EXPECT_EQ(dos_->Delete("C:\\AREA").code, err::kAccessDenied);
  dos_->ReserveFile("C:\\AREA\\OLD.ZIP");
  EXPECT_EQ(dos_->Delete("C:\\AREA\\OLD.ZIP").code, err::kAccessDenied);
  dos_->ReleaseReservedFiles();
}

// Host names that differ only in case: deleting the file of the DOS name
// makes the next of them in byte order the file, as on the host.
TEST(DryRunTwinsTest, TheNextFileOfTheNameComesToLight) {
  TempDir t;
  t.Write("UP/FOO.ZIP", "first");
  t.Write("UP/Foo.zip", "second");
  t.Write("UP/foo.zip", "third");
  const auto before = Snapshot(t.path());
  ErrorState errors;
  DryRunHost dry(DefaultHost());
  DosFs dos(errors, dry, DriveMap{{'C', t.path()}}, t.path());
  for (const char* expected : {"FOO.ZIP", "Foo.zip", "foo.zip"}) {
    EXPECT_EQ(dos.HostPath("C:\\UP\\FOO.ZIP"), t.Path(std::string("UP/") + expected));
    EXPECT_EQ(dos.Delete("C:\\UP\\FOO.ZIP").code, 0);
  }
  EXPECT_FALSE(dos.HostPath("C:\\UP\\FOO.ZIP"));
  EXPECT_EQ(SnapshotChanges(before, Snapshot(t.path())), "");
}

TEST_F(DryRunTest, ACopyOntoANameGivesItTheSourcesFile) {
  ASSERT_EQ(dos_->Copy("OTHER.TXT", "C:\\AREA\\OLD.ZIP").code, 0);
  EXPECT_EQ(ReadDos("C:\\AREA\\OLD.ZIP"), "other upload\n");
  EXPECT_EQ(ReadDos("OTHER.TXT"), "other upload\n");
  ASSERT_EQ(dos_->Copy("OTHER.TXT", "C:\\AREA\\NEW.TXT").code, 0);
  EXPECT_EQ(Walk("C:\\AREA\\*.*"), (std::vector<std::string>{"LIST.DIR", "NEW.TXT", "OLD.ZIP"}));
  // Deleted again, the old file does not come back: the copy replaced it.
  (void)dos_->Delete("C:\\AREA\\OLD.ZIP");
  EXPECT_FALSE(There("C:\\AREA\\OLD.ZIP"));
  EXPECT_EQ(dos_->Copy("OTHER.TXT", "OTHER.TXT").code, err::kAccessDenied);
  EXPECT_EQ(dos_->Copy("MISSING.TXT", "C:\\AREA\\X.TXT").code, err::kFileNotFound);
}

// A key-word move in its steps: the target's name reaches the upload's
// file, the upload's name is gone; taken back, all is as it was.
TEST_F(DryRunTest, AMoveOntoANameInItsSteps) {
  struct Case {
    const char* what;
    const char* target;
    FileMove::Kind kind;
  } const cases[] = {
      {"rename", "C:\\AREA\\HELLO!.ZIP", FileMove::Kind::kRename},
      {"link over an old file", "C:\\AREA\\OLD.ZIP", FileMove::Kind::kLink},
  };
  FileIdentity upload;
  ASSERT_TRUE(dos_->Identity("HELLO!.ZIP", &upload));
  for (const Case& c : cases) {
    for (const bool commit : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (commit ? ", committed" : ", taken back"));
      FileMove move;
      ASSERT_TRUE(mover_->PlanMove("HELLO!.ZIP", c.target, &move));
      EXPECT_EQ(move.kind, c.kind);
      ASSERT_EQ(mover_->StageMove(move), FileMover::Stage::kStaged);
      EXPECT_EQ(There("HELLO!.ZIP"), c.kind != FileMove::Kind::kRename);
      if (commit) {
        ASSERT_TRUE(mover_->CommitMove(move).ok());
        EXPECT_FALSE(There("HELLO!.ZIP"));
        FileIdentity moved;
        ASSERT_TRUE(dos_->Identity(c.target, &moved));
        EXPECT_EQ(moved.inode, upload.inode);
        EXPECT_EQ(ReadDos(c.target), "hello upload\n");
        // A settle of the same move finds it done.
        EXPECT_EQ(mover_->SettleMove(move, true), MovePlace::kAtTarget);
        // Put back for the next case by a move the other way.
        FileMove back;
        ASSERT_TRUE(mover_->PlanMove(c.target, "C:\\UPLOAD\\HELLO!.ZIP", &back));
        ASSERT_EQ(mover_->StageMove(back), FileMover::Stage::kStaged);
        ASSERT_TRUE(mover_->CommitMove(back).ok());
        if (c.kind == FileMove::Kind::kLink) {
          EXPECT_FALSE(There(c.target)) << "the old file was replaced by the move";
        }
      } else {
        EXPECT_TRUE(mover_->UndoMove(move));
        EXPECT_EQ(ReadDos(c.target), c.kind == FileMove::Kind::kRename ? "<2>" : "old file\n");
      }
      EXPECT_EQ(ReadDos("HELLO!.ZIP"), "hello upload\n");
    }
  }
}

// The settle of a move that a killed real run left at any step, by a dry
// run: the same place as a real settle would give, seen by the dry run's
// look-ups, with nothing changed on the host.
TEST(DryRunSettleTest, SettlesEveryStepInTheOverlayOnly) {
  enum class Step { kPlanned, kStaged, kCommitted };
  struct Way {
    const char* what;
    bool existing;
  } const ways[] = {{"rename", false}, {"link", true}};
  for (const Way& way : ways) {
    for (const Step step : {Step::kPlanned, Step::kStaged, Step::kCommitted}) {
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(std::string(way.what) + " step " + std::to_string(static_cast<int>(step)) +
                     (forward ? " forward" : " back"));
        TempDir t;
        t.MakeDir("AREA");
        t.Write("UPLOAD/FOO.ZIP", "the upload");
        if (way.existing) t.Write("AREA/FOO.ZIP", "old file");
        ErrorState errors;
        DosFs killed(errors, DriveMap{{'C', t.path()}}, t.path());
        FileMover killed_moves(killed);
        FileMove move;
        ASSERT_TRUE(killed_moves.PlanMove("C:\\UPLOAD\\FOO.ZIP", "C:\\AREA\\FOO.ZIP", &move));
        if (step != Step::kPlanned) {
          ASSERT_EQ(killed_moves.StageMove(move), FileMover::Stage::kStaged);
        }
        if (step == Step::kCommitted) {
          ASSERT_TRUE(killed_moves.CommitMove(move).ok());
        }
        const auto before = Snapshot(t.path());

        DryRunHost dry_host(DefaultHost());
        DosFs dry(errors, dry_host, DriveMap{{'C', t.path()}}, t.path());
        FileMover dry_moves(dry);
        const MovePlace place = dry_moves.SettleMove(move, forward);
        const bool at_target =
            forward || (step == Step::kCommitted && move.kind != FileMove::Kind::kRename);
        EXPECT_EQ(place, at_target ? MovePlace::kAtTarget : MovePlace::kAtSource);
        DosFileInfo info;
        EXPECT_EQ(dry.Stat("C:\\UPLOAD\\FOO.ZIP", &info), !at_target);
        FileIdentity there;
        ASSERT_TRUE(dry.Identity("C:\\AREA\\FOO.ZIP", &there) || (!at_target && !way.existing));
        if (at_target) {
          EXPECT_EQ(ReadThrough(dry_host, *dry.HostPath("C:\\AREA\\FOO.ZIP")), "the upload");
        } else if (way.existing) {
          EXPECT_EQ(ReadThrough(dry_host, *dry.HostPath("C:\\AREA\\FOO.ZIP")), "old file");
        }
        EXPECT_EQ(SnapshotChanges(before, Snapshot(t.path())), "");
      }
    }
  }
}

// Another program changes the directory: the index is read again, and the
// dry run's changes still stand on top of it.
TEST_F(DryRunTest, TheOverlayOutlivesARereadOfTheDirectory) {
  (void)dos_->Rename("HELLO!.ZIP", "HELLO_.ZIP");
  (void)dos_->Delete("OTHER.TXT");
  EXPECT_EQ(Walk("*.*"), std::vector<std::string>{"HELLO_.ZIP"});
  t_.Write("UPLOAD/NEW.TXT", "arrived meanwhile");
  // The directory's times moved: the look-up of a name the index lacks
  // reads the directory again.
  EXPECT_TRUE(There("NEW.TXT"));
  EXPECT_FALSE(There("HELLO!.ZIP"));
  EXPECT_FALSE(There("OTHER.TXT"));
  EXPECT_EQ(Walk("*.*"), (std::vector<std::string>{"HELLO_.ZIP", "NEW.TXT"}));
  fs::remove(t_.Path("UPLOAD/NEW.TXT"));
  before_ = Snapshot(t_.path());
}

TEST_F(DryRunTest, ACreatedTextFileIsEmptyAndAppendsAreCountedNotWritten) {
  TextFile file(*dos_, 80);
  file.set_name("C:\\AREA\\NEW.DIR");
  file.CREATE();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  file.record() = "NEW.ZIP  1  01-01-94  new";
  file.ADD();
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  file.CLOSE();
  EXPECT_FALSE(t_.Exists("AREA/NEW.DIR"));
  EXPECT_EQ(dry_.withheld_lines(), 1u);
  // Seen by the program: there, and empty (the line was not kept).
  EXPECT_TRUE(There("C:\\AREA\\NEW.DIR"));
  EXPECT_EQ(ReadDos("C:\\AREA\\NEW.DIR"), "");
  EXPECT_EQ(Walk("C:\\AREA\\*.DIR"), (std::vector<std::string>{"LIST.DIR", "NEW.DIR"}));
  // Created over an existing file: that one is empty now too.
  file.set_name("C:\\AREA\\LIST.DIR");
  file.CREATE();
  ASSERT_EQ(errors_.ERRORCODE(), 0);
  file.CLOSE();
  EXPECT_EQ(ReadDos("C:\\AREA\\LIST.DIR"), "");
  // The checks of a real create hold.
  file.set_name("C:\\NOWHERE\\NEW.DIR");
  file.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kPathNotFound);
  file.set_name("C:\\AREA");
  file.CREATE();
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
}

// An append to an existing listing reports what the real one would have,
// the start of its last line included, and leaves the listing as it was.
TEST(DryRunAppendTest, AnAppendAnswersAsTheRealOneWould) {
  const std::string listings[] = {"", "A\r\n", "A", "A\r\n\x1a\x1a", "A\r"};
  for (const std::string& listing : listings) {
    SCOPED_TRACE(testing::Lines(listing).size());
    std::int64_t pointer[2] = {0, 0};
    for (const bool dry : {false, true}) {
      TempDir t;
      t.Write("LIST.DIR", listing);
      ErrorState errors;
      DryRunHost dry_host(DefaultHost());
      DosFs dos(errors, dry ? static_cast<HostFs&>(dry_host) : DefaultHost(),
                DriveMap{{'C', t.path()}}, t.path());
      TextFile file(dos, 80);
      file.set_name("LIST.DIR");
      file.OPEN();
      ASSERT_EQ(errors.ERRORCODE(), 0);
      EXPECT_EQ(file.ADD_LINES({"ONE.ZIP  1  01-01-94  one", "             | more"}).code, 0);
      pointer[dry ? 1 : 0] = file.POINTER();
      file.CLOSE();
      if (dry) {
        EXPECT_EQ(t.Read("LIST.DIR"), listing);
      }
    }
    EXPECT_EQ(pointer[1], pointer[0]);
  }
}

TEST_F(DryRunTest, AReadOnlyListingOpensReadOnlyAndTakesNoLine) {
  ASSERT_EQ(chmod(t_.Path("AREA/LIST.DIR").c_str(), 0444), 0);
  before_ = Snapshot(t_.path());
  TextFile file(*dos_, 80);
  file.set_name("C:\\AREA\\LIST.DIR");
  file.OPEN();
  EXPECT_EQ(errors_.ERRORCODE(), err::kFileOpenedReadOnly);
  ASSERT_TRUE(file.is_open());
  file.record() = "X.ZIP  1  01-01-94  x";
  file.ADD();
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  EXPECT_EQ(dry_.withheld_lines(), 0u);
}

TEST_F(DryRunTest, DirectoriesAreNeitherMadeNorRemovedAndSyncsDoNothing) {
  dos_->MakeDirectory("C:\\NEWDIR");
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  dos_->MakeDirectory("C:\\AREA");
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  t_.MakeDir("EMPTY");
  before_ = Snapshot(t_.path());
  dos_->REMOVEDIR("C:\\EMPTY");
  EXPECT_EQ(errors_.ERRORCODE(), err::kAccessDenied);
  EXPECT_EQ(dos_->Sync("C:\\AREA\\LIST.DIR").code, 0);
  EXPECT_EQ(dos_->Sync("C:\\AREA\\MISSING.DIR").code, err::kFileNotFound);
}

TEST_F(DryRunTest, PartialCopiesOfOtherRunsStay) {
  // A partial copy named after a process that cannot be running.
  t_.Write("AREA/.tidylist-copy-999999999-1", "partial");
  before_ = Snapshot(t_.path());
  mover_->RemoveStaleCopies("C:\\AREA");
  EXPECT_TRUE(t_.Exists("AREA/.tidylist-copy-999999999-1"));
}

// Below the directory the dry run may write (its scratch directory) the
// operations are real.
TEST(DryRunScratchTest, TheScratchDirectoryIsWrittenForReal) {
  TempDir t;
  t.MakeDir("BOARD");
  t.MakeDir("SCRATCH");
  ErrorState errors;
  DryRunHost dry(DefaultHost());
  DosFs dos(errors, dry, DriveMap{{'C', t.Path("BOARD")}}, t.Path("BOARD"));
  const auto board = Snapshot(t.Path("BOARD"));
  dos.AllowDryRunWrites(t.Path("SCRATCH"));
  const char letter = dos.MapScratchDrive(t.Path("SCRATCH"));
  ASSERT_NE(letter, 0);
  const DosFs::ScratchOpen open(dos);
  const std::string nfo = std::string(1, letter) + ":\\FILE_NFO.DIZ";
  TextFile file(dos, 46);
  file.set_name(nfo);
  file.CREATE();
  file.record() = "a description";
  file.ADD();
  file.CLOSE();
  EXPECT_EQ(t.Read("SCRATCH/FILE_NFO.DIZ"), "a description\r\n");
  (void)dos.Copy(nfo, std::string(1, letter) + ":\\COPY.DIZ");
  EXPECT_EQ(t.Read("SCRATCH/COPY.DIZ"), "a description\r\n");
  (void)dos.Delete(nfo);
  EXPECT_FALSE(t.Exists("SCRATCH/FILE_NFO.DIZ"));
  EXPECT_EQ(SnapshotChanges(board, Snapshot(t.Path("BOARD"))), "");
}

}  // namespace
}  // namespace tidylist
