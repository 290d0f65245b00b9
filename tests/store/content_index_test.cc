// The content index: rows found by size and digest, by directory, replaced
// and dropped; a database without the table gains it on the first write and
// keeps its records readable; a dry run's index writes nothing.
#include "store/content_index.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/error_state.h"
#include "store/indexed_file.h"
#include "tests/support/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::TempDir;

// A minimal table with 4-byte records keyed by their first two bytes: "ab12" has the key "ab". It
// lets the index share a database with a real record.
IndexedFileLayout Layout() {
  IndexedFileLayout layout;
  layout.record_length = 4;
  layout.key_name = "K2";
  layout.key_length = 2;
  layout.key = [](std::string_view r) { return std::string(r.substr(0, 2)); };
  return layout;
}

// The digest is one character repeated 32 times, so two rows count as the same content when size
// and letter agree.
ContentRow Row(std::string path, std::uint64_t size, char digest) {
  return {std::move(path), size, 1000, std::string(32, digest)};
}

// Starts from a database that holds one record and no content_index table. dir_ must be declared
// before path_, and errors_ before table_, since members are built in declared order and the later
// ones use the earlier.
class ContentIndexTest : public ::testing::Test {
 protected:
  ContentIndexTest() : path_(dir_.Path("ZEVUZOVE.DB")), table_(errors_, Layout()) {
    table_.set_name("C:\\ZEVUZOVE", path_);
    table_.CREATE();
    table_.ADD("ab12");
  }
  TempDir dir_;
  std::string path_;
  ErrorState errors_;
  IndexedFile table_;
};

TEST_F(ContentIndexTest, FindsBySizeAndDigest) {
  ContentIndex index(path_, false);
  ASSERT_TRUE(index.Open()) << index.error();
  index.Put(Row("C:\\FILES\\A.ZIP", 100, 'a'));
  index.Put(Row("C:\\FILES\\B.ZIP", 100, 'b'));
  index.Put(Row("C:\\GAMES\\C.ZIP", 100, 'a'));
  index.Put(Row("C:\\GAMES\\D.ZIP", 101, 'a'));
  // Before and after the commit alike.
  for (int pass = 0; pass < 2; ++pass) {
    // Size and digest must both match: B has the size but another digest, D the digest but another
    // size. The first pass sees rows not yet flushed.
    const std::vector<ContentRow> found = index.Find(100, std::string(32, 'a'));
    ASSERT_EQ(found.size(), 2u) << pass;
    EXPECT_EQ(found[0].path, "C:\\FILES\\A.ZIP");
    EXPECT_EQ(found[1].path, "C:\\GAMES\\C.ZIP");
    ASSERT_TRUE(index.Flush()) << index.error();
  }
  EXPECT_TRUE(index.Find(100, std::string(32, 'c')).empty());
}

TEST_F(ContentIndexTest, ReplacesAndDropsRows) {
  {
    ContentIndex index(path_, false);
    ASSERT_TRUE(index.Open());
    index.Put(Row("C:\\FILES\\A.ZIP", 100, 'a'));
    index.Put(Row("C:\\FILES\\B.ZIP", 200, 'b'));
  }
  ContentIndex index(path_, false);
  ASSERT_TRUE(index.Open());
  // Putting the same path again replaces its row, so the old size and digest must find nothing,
  // even before the flush.
  index.Put(Row("C:\\FILES\\A.ZIP", 300, 'c'));
  index.Remove("C:\\FILES\\B.ZIP");
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(index.Find(100, std::string(32, 'a')).empty()) << pass;
    EXPECT_TRUE(index.Find(200, std::string(32, 'b')).empty()) << pass;
    EXPECT_EQ(index.Find(300, std::string(32, 'c')).size(), 1u) << pass;
    ASSERT_TRUE(index.Flush());
  }
}

TEST_F(ContentIndexTest, RowsOfOneDirectoryOnly) {
  ContentIndex index(path_, false);
  ASSERT_TRUE(index.Open());
  // The first two lie directly in C:\FILES. The others are a subdirectory, a longer name and a
  // shorter one, which a loose match on the start of the path could mix up.
  for (const char* path : {"C:\\FILES\\A.ZIP", "C:\\FILES\\B.ZIP", "C:\\FILES\\SUB\\C.ZIP",
                           "C:\\FILESX\\D.ZIP", "C:\\FILE\\E.ZIP"}) {
    index.Put(Row(path, 1, 'a'));
  }
  ASSERT_TRUE(index.Flush());
  const auto rows = index.InDirectory("C:\\FILES");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows.contains("C:\\FILES\\A.ZIP"));
  EXPECT_TRUE(rows.contains("C:\\FILES\\B.ZIP"));
  EXPECT_EQ(index.InDirectory("C:\\").size(), 0u);
}

TEST_F(ContentIndexTest, OlderDatabaseGainsTheTableAndKeepsItsRecords) {
  table_.CLOSE();
  {
    ContentIndex index(path_, false);
    ASSERT_TRUE(index.Open());
    EXPECT_TRUE(index.Find(1, std::string(32, 'a')).empty());
    index.Put(Row("C:\\FILES\\A.ZIP", 1, 'a'));
  }
  // The key-word table opens as before, its key sound and its record there.
  table_.OPEN();
  // Code 0 shows that the table added beside the records does not upset the checks OPEN makes.
  EXPECT_EQ(errors_.ERRORCODE(), 0);
  EXPECT_EQ(table_.RECORDS(), 1);
}

TEST_F(ContentIndexTest, DryRunKeepsItsRowsInMemory) {
  {
    ContentIndex index(path_, false);
    ASSERT_TRUE(index.Open());
    // There is no Flush here, yet the dry index below finds the row: an index that goes out of
    // scope commits what is pending.
    index.Put(Row("C:\\FILES\\A.ZIP", 1, 'a'));
  }
  {
    ContentIndex dry(path_, true);
    ASSERT_TRUE(dry.Open()) << dry.error();
    EXPECT_EQ(dry.Find(1, std::string(32, 'a')).size(), 1u);
    dry.Put(Row("C:\\UP\\B.ZIP", 2, 'b'));
    // Hides the stored row in this index alone; the fresh index at the end still finds it.
    dry.Remove("C:\\FILES\\A.ZIP");
    EXPECT_TRUE(dry.Flush());
    EXPECT_EQ(dry.Find(2, std::string(32, 'b')).size(), 1u);
    EXPECT_TRUE(dry.Find(1, std::string(32, 'a')).empty());
  }
  ContentIndex index(path_, false);
  ASSERT_TRUE(index.Open());
  EXPECT_EQ(index.Find(1, std::string(32, 'a')).size(), 1u);
  EXPECT_TRUE(index.Find(2, std::string(32, 'b')).empty());
}

TEST_F(ContentIndexTest, DryRunOfADatabaseWithoutTheTable) {
  ContentIndex dry(path_, true);
  ASSERT_TRUE(dry.Open()) << dry.error();
  dry.Put(Row("C:\\UP\\B.ZIP", 2, 'b'));
  EXPECT_EQ(dry.Find(2, std::string(32, 'b')).size(), 1u);
  // SqlExec hands back SQLite's error text, so this message proves that the dry run made no table.
  EXPECT_EQ(testing::SqlExec(path_, "SELECT * FROM content_index"), "no such table: content_index");
}

}  // namespace
}  // namespace tidylist
