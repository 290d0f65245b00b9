// The journal of key-word moves: a move that a killed run left open is
// finished by the next run when its entry is in its listing and taken back
// otherwise, once, and only for uploads of the directory being worked on.
#include "entries/move_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "entries/entry_writer.h"
#include "host/dry_run_host.h"
#include "tests/entries/board_fixture.h"

namespace tidylist {
namespace {

using testing::BoardTest;
using testing::First;
using testing::kSizeDate;

TEST(MoveNoteTest, PacksAndUnpacksEveryField) {
  MoveNote note;
  note.move.kind = FileMove::Kind::kLink;
  note.move.source = "C:\\UPLOAD\\FOO.ZIP";
  note.move.target = "C:\\AREA\\FOO.ZIP";
  note.move.hidden_name = ".tidylist-move-12-3";
  note.move.source_name = "Foo.Zip";
  note.move.device = 2049;
  note.move.inode = 1234567890123ull;
  note.move.mtime_ns = -5;
  note.listing = "C:\\AREA.DIR";
  note.entry_offset = 77;
  note.entry = std::string("FOO.ZIP  1  01-01-94  a: b\r\n\0|x\r\n", 32);
  const std::string packed = PackMoveNote(note);
  // The layout of the notes a run may find on disk from an earlier one.
  EXPECT_EQ(packed,
            "MOVE1"
            "1:1"
            "17:C:\\UPLOAD\\FOO.ZIP"
            "15:C:\\AREA\\FOO.ZIP"
            "19:.tidylist-move-12-3"
            "7:Foo.Zip"
            "4:2049"
            "13:1234567890123"
            "2:-5"
            "11:C:\\AREA.DIR"
            "2:77"
            "32:" +
                note.entry);
  const std::optional<MoveNote> back = UnpackMoveNote(packed);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->move.kind, note.move.kind);
  EXPECT_EQ(back->move.source, note.move.source);
  EXPECT_EQ(back->move.target, note.move.target);
  EXPECT_EQ(back->move.hidden_name, note.move.hidden_name);
  EXPECT_EQ(back->move.source_name, note.move.source_name);
  EXPECT_EQ(back->move.device, note.move.device);
  EXPECT_EQ(back->move.inode, note.move.inode);
  EXPECT_EQ(back->move.mtime_ns, note.move.mtime_ns);
  EXPECT_EQ(back->listing, note.listing);
  EXPECT_EQ(back->entry_offset, note.entry_offset);
  EXPECT_EQ(back->entry, note.entry);
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, packed.size() / 2, packed.size() - 1}) {
    EXPECT_FALSE(UnpackMoveNote(packed.substr(0, cut))) << cut;
  }
  EXPECT_FALSE(UnpackMoveNote(packed + "x"));
  EXPECT_FALSE(UnpackMoveNote("C:\\UPLOAD\\ZEVUZOVE.DB\r\n"));
}

class MoveJournalTest : public BoardTest {
 protected:
  // A move that a run was killed in: noted, staged, and with its entry
  // appended when `entry_written`; never committed.
  void KilledMove(const std::string& name, const std::string& target, bool entry_written,
                  const std::string& listing = "C:\\GAMES.DIR") {
    CurrentFile file = Upload(name, "bytes of " + name);
    DescLines lines = Lines({"A game"});
    MoveNote note;
    ASSERT_TRUE(ctx_.mover.PlanMove(name, target, &note.move)) << errors_.ERROR();
    note.listing = listing;
    TextFile dest(dos_, kDirLineWidth);
    dest.set_name(listing);
    dest.OPEN();
    if (!dest.is_open()) dest.CREATE();
    note.entry_offset = dest.AppendOffset();
    const std::vector<std::string> records = DestinationRecords(file, lines);
    note.entry = EntryBytes(records);
    ASSERT_NE(NoteMove(keywords_, 0, note), 0);
    ASSERT_EQ(ctx_.mover.StageMove(note.move), FileMover::Stage::kStaged);
    if (entry_written) {
      ASSERT_TRUE(dest.ADD_LINES(records).ok());
    }
    dest.CLOSE();
  }

  std::size_t JournalSize() { return keywords_.JournalRead().size(); }
};

TEST_F(MoveJournalTest, FinishesAMoveWhoseEntryIsWrittenAndTakesBackTheOthers) {
  dir_.Write("GAMES/OLD.ZIP", "an old file of the area");
  dir_.Write("GAMES/HALF.ZIP", "another old file of the area");
  KilledMove("DONE.ZIP", "C:\\GAMES\\DONE.ZIP", true);   // renamed, entry written
  KilledMove("BACK.ZIP", "C:\\GAMES\\BACK.ZIP", false);  // renamed, no entry
  KilledMove("OLD.ZIP", "C:\\GAMES\\OLD.ZIP", true);     // linked beside the old file
  KilledMove("HALF.ZIP", "C:\\GAMES\\HALF.ZIP", false);  // as above, no entry
  ASSERT_EQ(JournalSize(), 4u);

  const SettledMoves settled = SettleInterruptedMoves(ctx_);
  EXPECT_EQ(settled.finished, (std::vector<std::string>{"OLD.ZIP"}));
  EXPECT_EQ(settled.kept, (std::vector<std::string>{"BACK.ZIP"}));
  EXPECT_FALSE(dir_.Exists("UPLOAD/DONE.ZIP"));
  EXPECT_EQ(dir_.Read("GAMES/DONE.ZIP"), "bytes of DONE.ZIP");
  EXPECT_EQ(dir_.Read("UPLOAD/BACK.ZIP"), "bytes of BACK.ZIP");
  EXPECT_FALSE(dir_.Exists("GAMES/BACK.ZIP"));
  EXPECT_FALSE(dir_.Exists("UPLOAD/OLD.ZIP"));
  EXPECT_EQ(dir_.Read("GAMES/OLD.ZIP"), "bytes of OLD.ZIP");
  EXPECT_EQ(dir_.Read("UPLOAD/HALF.ZIP"), "bytes of HALF.ZIP");
  EXPECT_EQ(dir_.Read("GAMES/HALF.ZIP"), "another old file of the area");
  // Each entry once; nothing hidden is left in the area.
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            (std::vector<std::string>{First("DONE.ZIP", "       17  01-06-94", "A game"),
                                      First("OLD.ZIP", "       16  01-06-94", "A game")}));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path("GAMES"))) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
  EXPECT_EQ(JournalSize(), 0u);
  // A second start finds nothing to do.
  const SettledMoves again = SettleInterruptedMoves(ctx_);
  EXPECT_TRUE(again.finished.empty() && again.kept.empty());
}

// A move whose commit fails midway (the file is staged and its entry
// written) keeps its note past the end of the run, and the next run
// finishes it: the file in the area once, its entry once. A failure to put
// the run's moves on disk at its end keeps the notes as well.
TEST_F(MoveJournalTest, AMoveThatCannotBeCommittedIsFinishedByTheNextRun) {
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES\\");
  dir_.Write("GAMES/FOO.ZIP", "the area's old file");
  CurrentFile file = Upload("FOO.ZIP", "the new upload");
  DescLines lines = Lines({"A GAME to play"});
  // The rename that puts the staged link over the area's old file.
  host_.FailNext(testing::HostCall::kRename, EIO);
  WriteEntry(ctx_, file, lines);
  EXPECT_EQ(ctx_.summary.moved, 1);
  EXPECT_EQ(ctx_.summary.failures, 1);
  EXPECT_TRUE(messages_.ShowedPart("CANNOT FINISH MOVING FOO.ZIP TO C:\\GAMES\\FOO.ZIP (" +
                                   HostErrorText(EIO) + ")"));
  EXPECT_EQ(dir_.Read("UPLOAD/FOO.ZIP"), "the new upload");
  CloseMoveJournal(ctx_);
  EXPECT_EQ(JournalSize(), 1u) << "the note outlives the run";

  const SettledMoves settled = SettleInterruptedMoves(ctx_);
  EXPECT_EQ(settled.finished, std::vector<std::string>{"FOO.ZIP"});
  EXPECT_FALSE(dir_.Exists("UPLOAD/FOO.ZIP"));
  EXPECT_EQ(dir_.Read("GAMES/FOO.ZIP"), "the new upload");
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            std::vector<std::string>{First("FOO.ZIP", "       14  01-06-94", "A GAME to play")});
  EXPECT_EQ(JournalSize(), 0u);

  // The next move is done, but its directory cannot be put on disk.
  CurrentFile bar = Upload("BAR.ZIP", "another upload");
  DescLines bar_lines = Lines({"A GAME again"});
  WriteEntry(ctx_, bar, bar_lines);
  host_.FailNext(testing::HostCall::kSync, EIO);
  CloseMoveJournal(ctx_);
  EXPECT_EQ(ctx_.summary.failures, 2);
  EXPECT_TRUE(messages_.ShowedPart("CANNOT PUT"));
  EXPECT_EQ(JournalSize(), 1u) << "the next run looks at the move again";
}

// A dry run settles the same moves in its overlay only: it names the same
// uploads as finished and kept, its look-ups find each file where the real
// settle puts it, and the board and the journal stay as the killed run
// left them.
TEST_F(MoveJournalTest, ADryRunSettlesInItsOverlayOnly) {
  dir_.Write("GAMES/OLD.ZIP", "an old file of the area");
  KilledMove("DONE.ZIP", "C:\\GAMES\\DONE.ZIP", true);
  KilledMove("BACK.ZIP", "C:\\GAMES\\BACK.ZIP", false);
  KilledMove("OLD.ZIP", "C:\\GAMES\\OLD.ZIP", true);
  KilledMove("NEW.ZIP", "C:\\GAMES\\NEW.ZIP", false);
  dir_.Write("UPLOAD/NEW.ZIP", "a new upload of the name");  // cannot be taken back
  export_.CLOSE();
  // A dry run is a process of its own: no connection of this one shares
  // the table's WAL index with it.
  keywords_.CLOSE();
  const auto before = testing::Snapshot(dir_.path());

  ErrorState errors;
  DryRunHost dry_host(DefaultHost());
  DosFs dry(errors, dry_host, DriveMap{{'C', dir_.path()}}, dir_.path());
  dry.ChangePath("C:\\UPLOAD");
  KeywordTable table(errors);
  table.set_read_only(true);
  table.set_name("C:\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
  table.OPEN();
  ASSERT_EQ(errors.ERRORCODE(), 0);
  RunContext ctx({errors, dry, config_, shell_, stop_, table, clock_}, messages_);
  const SettledMoves dry_settled = SettleInterruptedMoves(ctx);
  EXPECT_EQ(dry_settled.finished, (std::vector<std::string>{"OLD.ZIP"}));
  EXPECT_EQ(dry_settled.kept, (std::vector<std::string>{"BACK.ZIP"}));
  struct Place {
    const char* path;
    const char* content;  // nullptr: not there
  } const places[] = {
      {"C:\\UPLOAD\\DONE.ZIP", nullptr},
      {"C:\\GAMES\\DONE.ZIP", "bytes of DONE.ZIP"},
      {"C:\\UPLOAD\\BACK.ZIP", "bytes of BACK.ZIP"},
      {"C:\\GAMES\\BACK.ZIP", nullptr},
      {"C:\\UPLOAD\\OLD.ZIP", nullptr},
      {"C:\\GAMES\\OLD.ZIP", "bytes of OLD.ZIP"},
      {"C:\\UPLOAD\\NEW.ZIP", "a new upload of the name"},
      {"C:\\GAMES\\NEW.ZIP", "bytes of NEW.ZIP"},
  };
  for (const Place& place : places) {
    const std::optional<std::string> host = dry.HostPath(place.path);
    EXPECT_EQ(host.has_value(), place.content != nullptr) << place.path;
    std::string bytes;
    if (host && place.content) {
      ASSERT_TRUE(ReadAll(dry_host, *host, &bytes).ok()) << place.path;
      EXPECT_EQ(bytes, place.content) << place.path;
    }
  }
  EXPECT_EQ(dry_host.withheld_lines(), 1u) << "the entry of the move that is finished";
  EXPECT_EQ(testing::SnapshotChanges(before, testing::Snapshot(dir_.path())), "");
  EXPECT_EQ(table.JournalRead().size(), 4u);
  table.CLOSE();

  // The real settle that follows names the same uploads.
  keywords_.OPEN();
  const SettledMoves real = SettleInterruptedMoves(ctx_);
  EXPECT_EQ(real.finished, dry_settled.finished);
  EXPECT_EQ(real.kept, dry_settled.kept);
  EXPECT_EQ(JournalSize(), 0u);
}

TEST_F(MoveJournalTest, AMoveThatCannotBeTakenBackIsFinishedWithItsEntry) {
  KilledMove("FOO.ZIP", "C:\\GAMES\\FOO.ZIP", false);
  // A caller uploads a new file of that name before the next run.
  dir_.Write("UPLOAD/FOO.ZIP", "a new upload");
  (void)SettleInterruptedMoves(ctx_);
  EXPECT_EQ(dir_.Read("UPLOAD/FOO.ZIP"), "a new upload");
  EXPECT_EQ(dir_.Read("GAMES/FOO.ZIP"), "bytes of FOO.ZIP");
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            std::vector<std::string>{First("FOO.ZIP", "       16  01-06-94", "A game")});
}

TEST_F(MoveJournalTest, NotesOfAnotherUploadDirectoryWaitForItsRun) {
  dir_.MakeDir("OTHER");
  KilledMove("FOO.ZIP", "C:\\GAMES\\FOO.ZIP", true);
  dos_.ChangePath("C:\\OTHER");
  (void)SettleInterruptedMoves(ctx_);
  CloseMoveJournal(ctx_);
  EXPECT_EQ(JournalSize(), 1u);
  EXPECT_TRUE(dir_.Exists("UPLOAD/FOO.ZIP") || dir_.Exists("GAMES/FOO.ZIP"));
  dos_.ChangePath("C:\\UPLOAD");
  const SettledMoves settled = SettleInterruptedMoves(ctx_);
  EXPECT_EQ(JournalSize(), 0u);
  EXPECT_EQ(dir_.Read("GAMES/FOO.ZIP"), "bytes of FOO.ZIP");
  EXPECT_FALSE(dir_.Exists("UPLOAD/FOO.ZIP"));
}

TEST_F(MoveJournalTest, ListingHoldsTheEntryOnlyWhereTheNoteSaysAndAsALine) {
  dir_.Write("L.DIR", "OLD.ZIP  1  01-01-94  old\r\nNEW.ZIP  2  01-01-94  new\r\n");
  const std::string entry = "NEW.ZIP  2  01-01-94  new\r\n";
  EXPECT_TRUE(ListingHolds(dos_, "C:\\L.DIR", 27, entry));
  EXPECT_FALSE(ListingHolds(dos_, "C:\\L.DIR", 0, entry));
  EXPECT_FALSE(ListingHolds(dos_, "C:\\L.DIR", 54, entry)) << "past the end";
  EXPECT_FALSE(ListingHolds(dos_, "C:\\NONE.DIR", 0, entry));
  dir_.Write("M.DIR", "XNEW.ZIP  2  01-01-94  new\r\n");
  EXPECT_FALSE(ListingHolds(dos_, "C:\\M.DIR", 1, entry)) << "inside a line";
}

// The run's notes stay until its end, then go.
TEST_F(MoveJournalTest, AWholeMoveLeavesItsNoteUntilTheJournalIsClosed) {
  AddRule(1, "GAME", "", "C:\\GAMES.DIR", "C:\\GAMES");
  CurrentFile file = Upload("HELLO.ZIP");
  DescLines lines = Lines({"A game"});
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("GAMES/HELLO.ZIP"));
  EXPECT_EQ(JournalSize(), 1u);
  CloseMoveJournal(ctx_);
  EXPECT_EQ(JournalSize(), 0u);
  EXPECT_EQ(ListingLines("GAMES.DIR"),
            std::vector<std::string>{First("HELLO.ZIP", kSizeDate, "A game")});
}

}  // namespace
}  // namespace tidylist
