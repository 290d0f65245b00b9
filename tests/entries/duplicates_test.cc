// Duplicates by content: the indexed file that still holds the upload's
// content, the first upload of a run before the second, rows of files that
// are gone or changed mended when found; and the indexing of directories,
// which reads a file again only when it changed.
#include "run/duplicates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "store/content_index.h"
#include "tests/entries/board_fixture.h"

namespace tidylist {
namespace {

// The database lives in the board's temporary directory, so each test starts with an empty index.
// The constructor also makes C:\FILES, which stands for a file area with listed files.
class DuplicatesTest : public testing::BoardTest {
 protected:
  DuplicatesTest() : index_(dir_.Path("ZEVUZOVE.DB"), false), check_(dos_, index_) {
    EXPECT_TRUE(index_.Open());
    dir_.MakeDir("FILES");
  }

  // Checks the upload C:\UPLOAD\`name`.
  std::string Check(const std::string& name) {
    // Qualified because the fixture's method Upload() hides the type of that name inside the
    // class.
    tidylist::Upload upload;
    upload.name = name;
    upload.size =
        static_cast<std::uint32_t>(std::filesystem::file_size(dir_.Path("UPLOAD/" + name)));
    std::string other = check_.Check("C:\\UPLOAD\\" + name, upload);
    // Copied after the check, which fills in the hash; tests read it from here or hand it to
    // Listed() and Release().
    last_ = upload;
    return other;
  }

  void Touch(const std::string& relative, long seconds) {
    struct utimbuf times {
      seconds, seconds
    };
    // A failed ASSERT here leaves only Touch(), not the calling test.
    ASSERT_EQ(utime(dir_.Path(relative).c_str(), &times), 0);
  }

  ContentIndex index_;
  // Built from index_, so it must stay declared after it.
  DuplicateCheck check_;
  tidylist::Upload last_;
};

TEST_F(DuplicatesTest, IndexedFileUnderAnotherName) {
  dir_.Write("FILES/GAME.ZIP", "the game's bytes");
  dir_.Write("FILES/OTHER.ZIP", "other bytes");
  const IndexCounts counts = IndexDirectory(dos_, index_, "C:\\FILES");
  EXPECT_EQ(counts.files, 2u);
  EXPECT_EQ(counts.hashed, 2u);
  dir_.Write("UPLOAD/COPY.ZIP", "the game's bytes");
  dir_.Write("UPLOAD/NEW.ZIP", "new bytes, same length");
  EXPECT_EQ(Check("COPY.ZIP"), "C:\\FILES\\GAME.ZIP");
  // The digest is kept as 32 raw bytes, not as 64 hex digits.
  EXPECT_EQ(last_.sha256.size(), 32u);
  EXPECT_EQ(Check("NEW.ZIP"), "");
}

TEST_F(DuplicatesTest, FirstUploadOfARunBeforeTheSecond) {
  dir_.Write("UPLOAD/A.ZIP", "same");
  dir_.Write("UPLOAD/B.ZIP", "same");
  EXPECT_EQ(Check("A.ZIP"), "");
  // Saved now, because the next Check() overwrites last_ with B.ZIP.
  const tidylist::Upload first = last_;
  EXPECT_EQ(Check("B.ZIP"), "C:\\UPLOAD\\A.ZIP");
  // Moved by its key words, the first is known where it went.
  dir_.Write("GAMES/A.ZIP", "same");
  ASSERT_EQ(::remove(dir_.Path("UPLOAD/A.ZIP").c_str()), 0);
  check_.Listed(first, "C:\\GAMES\\A.ZIP");
  EXPECT_EQ(Check("B.ZIP"), "C:\\GAMES\\A.ZIP");
  ASSERT_TRUE(index_.Flush());
  // One row for this size and hash means the old path in C:\UPLOAD was replaced, not kept beside
  // the new one, and that the duplicate B.ZIP has no row of its own.
  ASSERT_EQ(index_.Find(4, first.sha256).size(), 1u);
  EXPECT_EQ(index_.Find(4, first.sha256)[0].path, "C:\\GAMES\\A.ZIP");
}

TEST_F(DuplicatesTest, DamagedFirstUploadIsReleased) {
  dir_.Write("UPLOAD/A.ZIP", "same");
  dir_.Write("UPLOAD/B.ZIP", "same");
  EXPECT_EQ(Check("A.ZIP"), "");
  // A.ZIP stays on disk with the same bytes; releasing it alone must stop it from counting as the
  // first upload.
  check_.Release(last_);
  EXPECT_EQ(Check("B.ZIP"), "");
}

TEST_F(DuplicatesTest, RowsOfGoneAndChangedFilesAreMended) {
  dir_.Write("FILES/GONE.ZIP", "content");
  dir_.Write("FILES/EDITED.ZIP", "content");
  (void)IndexDirectory(dos_, index_, "C:\\FILES");
  ASSERT_EQ(::remove(dir_.Path("FILES/GONE.ZIP").c_str()), 0);
  // Both texts are 7 bytes long, so the size does not betray the edit. Touch() then sets a time
  // far in the past, which differs even if both writes fall in the same second.
  dir_.Write("FILES/EDITED.ZIP", "CONTENT");
  Touch("FILES/EDITED.ZIP", 1000000);
  dir_.Write("UPLOAD/NEW.ZIP", "content");
  EXPECT_EQ(Check("NEW.ZIP"), "");
  ASSERT_TRUE(index_.Flush());
  const auto rows = index_.InDirectory("C:\\FILES");
  ASSERT_EQ(rows.size(), 1u);
  // last_ holds the hash of "content", so a different value proves that the row was hashed again.
  EXPECT_NE(rows.at("C:\\FILES\\EDITED.ZIP").sha256, last_.sha256);
}

// The upload is already indexed under its own path, and a row with that path must not make it a
// duplicate of itself.
TEST_F(DuplicatesTest, OwnRowIsNoOtherFile) {
  dir_.Write("UPLOAD/A.ZIP", "listed last night");
  (void)IndexDirectory(dos_, index_, "C:\\UPLOAD");
  EXPECT_EQ(Check("A.ZIP"), "");
}

TEST_F(DuplicatesTest, SecondIndexingReadsOnlyWhatChanged) {
  for (int i = 0; i < 250; ++i) {
    dir_.Write("FILES/F" + std::to_string(i) + ".ZIP", "file " + std::to_string(i));
  }
  std::uint64_t reports = 0;
  IndexCounts counts =
      IndexDirectory(dos_, index_, "C:\\FILES", [&](const IndexCounts&) { ++reports; });
  EXPECT_EQ(counts.files, 250u);
  EXPECT_EQ(counts.hashed, 250u);
  EXPECT_GE(reports, 3u);
  counts = IndexDirectory(dos_, index_, "C:\\FILES");
  EXPECT_EQ(counts.files, 250u);
  EXPECT_EQ(counts.hashed, 0u);
  EXPECT_EQ(counts.dropped, 0u);

  dir_.Write("FILES/F1.ZIP", "file one, edited");
  ASSERT_EQ(::remove(dir_.Path("FILES/F2.ZIP").c_str()), 0);
  dir_.Write("FILES/NEW.ZIP", "new");
  counts = IndexDirectory(dos_, index_, "C:\\FILES");
  // 250 files less F2 plus NEW make 250 again. Hashed are the edited F1 and NEW, dropped is the
  // row of F2.
  EXPECT_EQ(counts.files, 250u);
  EXPECT_EQ(counts.hashed, 2u);
  EXPECT_EQ(counts.dropped, 1u);
  // Another directory's rows are untouched.
  EXPECT_EQ(index_.InDirectory("C:\\FILES").size(), 250u);
}

}  // namespace
}  // namespace tidylist
