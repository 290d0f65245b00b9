// The note of a key-word move: a run killed after the entry was written but
// before the upload was deleted is finished by the next run, once.
#include "entries/move_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

class MoveJournalTest : public ::testing::Test {
 protected:
  MoveJournalTest() : dos_(errors_, {{'C', t_.path()}}, t_.path()) {
    t_.Write("UPLOAD/FOO.ZIP", "archive bytes");
    t_.Write("AREA/FOO.ZIP", "archive bytes");
    t_.Write("AREA/AREA.TXT", "OLD.ZIP  1  01-01-94  old\r\nFOO.ZIP  13  01-01-94  new\r\n");
    t_.Write("SECRET.DAT", "archive bytes");
    dos_.ChangePath("C:\\UPLOAD");
  }

  ErrorState errors_;
  TempDir t_;
  DosFs dos_;
  const std::string note_ = MoveNotePath("C:\\");
};

TEST_F(MoveJournalTest, NotePathAtARootAndBelowIt) {
  EXPECT_EQ(MoveNotePath("C:\\"), "C:\\TIDYMOVE.$$$");
  EXPECT_EQ(MoveNotePath("C:\\BBS"), "C:\\BBS\\TIDYMOVE.$$$");
}

TEST_F(MoveJournalTest, NoteRoundTrip) {
  WriteMoveNote(dos_, note_,
                {"C:\\UPLOAD\\FOO.ZIP", "C:\\AREA\\FOO.ZIP", "C:\\AREA\\AREA.TXT", 27});
  const auto note = ReadMoveNote(dos_, note_);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->source, "C:\\UPLOAD\\FOO.ZIP");
  EXPECT_EQ(note->target, "C:\\AREA\\FOO.ZIP");
  EXPECT_EQ(note->listing, "C:\\AREA\\AREA.TXT");
  EXPECT_EQ(note->listing_size, 27);
  ClearMoveNote(dos_, note_);
  EXPECT_FALSE(ReadMoveNote(dos_, note_).has_value());
  EXPECT_FALSE(t_.Exists("TIDYMOVE.$$$"));
}

TEST_F(MoveJournalTest, FinishesOnlyAMoveWhoseEntryIsWritten) {
  const std::int64_t before_entry = 27;  // the listing held only OLD.ZIP
  const std::int64_t with_entry = ListingSize(dos_, "C:\\AREA\\AREA.TXT");
  struct Case {
    const char* what;
    MoveNote note;
    bool upload_deleted;
  } cases[] = {
      {"entry written, upload left",
       {"C:\\UPLOAD\\FOO.ZIP", "C:\\AREA\\FOO.ZIP", "C:\\AREA\\AREA.TXT", before_entry},
       true},
      {"killed before the entry",
       {"C:\\UPLOAD\\FOO.ZIP", "C:\\AREA\\FOO.ZIP", "C:\\AREA\\AREA.TXT", with_entry},
       false},
      {"missing listing",
       {"C:\\UPLOAD\\FOO.ZIP", "C:\\AREA\\FOO.ZIP", "C:\\AREA\\NONE.TXT", 0},
       false},
      {"copy of another size",
       {"C:\\UPLOAD\\FOO.ZIP", "C:\\AREA\\AREA.TXT", "C:\\AREA\\AREA.TXT", 0},
       false},
      {"a file outside the upload directory",
       {"C:\\SECRET.DAT", "C:\\AREA\\FOO.ZIP", "C:\\AREA\\AREA.TXT", 0},
       false},
  };
  for (const Case& c : cases) {
    t_.Write("UPLOAD/FOO.ZIP", "archive bytes");
    WriteMoveNote(dos_, note_, c.note);
    const auto finished = FinishInterruptedMove(dos_, note_);
    EXPECT_EQ(finished.has_value(), c.upload_deleted) << c.what;
    if (finished) {
      EXPECT_EQ(*finished, "FOO.ZIP") << c.what;
    }
    EXPECT_EQ(t_.Exists("UPLOAD/FOO.ZIP"), !c.upload_deleted) << c.what;
    EXPECT_TRUE(t_.Exists("SECRET.DAT")) << c.what;
    EXPECT_TRUE(t_.Exists("AREA/FOO.ZIP")) << c.what;
    EXPECT_FALSE(t_.Exists("TIDYMOVE.$$$")) << c.what << ": the note is always removed";
  }
  EXPECT_FALSE(FinishInterruptedMove(dos_, note_).has_value()) << "no note, nothing to do";
}

}  // namespace
}  // namespace tidylist
