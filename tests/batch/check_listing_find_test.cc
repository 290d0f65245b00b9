#include "batch/check_listing_find.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/upload_queue.h"
#include "tests/batch/board_fixture.h"

namespace tidylist {
namespace {

using testing::ListingEntry;
using testing::RunBoard;

Upload Named(std::string_view name) {
  Upload upload;
  upload.name = name;
  upload.size = 1;
  upload.date = "01-01-94";
  return upload;
}

// A check listing among the uploads it describes: the search must know
// which upload is the listing it is reading, by any name that resolves
// to it, and no other.
TEST(CheckListingFinderTest, KnowsWhichUploadIsTheListingItReads) {
  RunBoard board;
  board.tmp.Write("UPLOAD/DIR1",
                  ListingEntry("DIR1", "the listing itself") + ListingEntry("A.ZIP", "a file"));
  board.tmp.Write("UPLOAD/A.ZIP", "a");
  ASSERT_TRUE(board.dos.ChangePath("C:\\UPLOAD").ok());
  NodizQueue queue(/*skip_ext=*/false);
  queue.Add(Named("A.ZIP"));
  queue.Add(Named("DIR1"));
  const RunOptions options;
  const std::vector<std::string> listings = {"C:\\UPLOAD\\DIR1"};
  CheckListingFinder finder(board.dos, options, listings, queue);
  const std::optional<CheckListingEntry> found = finder.Next();
  ASSERT_TRUE(found);
  ASSERT_EQ(finder.listing_path(), "C:\\UPLOAD\\DIR1");
  struct Case {
    const char* name;
    bool is_listing;
  };
  const Case cases[] = {
      {"DIR1", true},   {"dir1", true},   {"DIR1.", true},   {".\\DIR1", true},
      {"C:DIR1", true}, {"A.ZIP", false}, {"DIR", false},    {"DIR11", false},
      {"IR1", false},   {"DIR2", false},  {"\\DIR1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finder.IsListing(Named(c.name)), c.is_listing) << c.name;
  }
}

}  // namespace
}  // namespace tidylist
