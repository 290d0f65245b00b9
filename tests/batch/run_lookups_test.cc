// What a run asks of the host per upload: each look-up of a name costs the
// host a stat, and a board holds hundreds of thousands of files. Measured
// as the difference between a board of 20 uploads and one of 100, so that
// what a run does once (its settings, its listings, its table) drops out;
// what is left over of it (a directory read again once it has been still
// for long enough, which depends on the clock) is the margin of the bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/batch/board_fixture.h"
#include "tests/support/host/fault_host.h"

namespace tidylist {
namespace {

using testing::Board;

// A board of `count` uploads, each described by the one check listing;
// with `moved` every description names the key word of an area.
std::uint64_t LooksOfARun(int count, bool moved, bool watches) {
  Board board;
  board.host.set_watches(watches);
  board.settings.smart_switch = 'Y';
  board.tmp.MakeDir("AREA");
  board.AddRule("GAME", "C:\\AREA\\", "C:\\AREA\\AREA.DIR");
  std::string listing;
  for (int i = 0; i < count; ++i) {
    const std::string name = "U" + std::to_string(1000 + i) + ".TXT";
    board.Upload(name);
    listing += name + "         100  01-01-94  " + (moved ? "A GAME" : "A text") + "\r\n";
  }
  board.tmp.Write("LISTS/DIR1", listing);
  const std::uint64_t before = board.host.looks();
  const RunSummary summary = board.Run();
  EXPECT_EQ(moved ? summary.moved : summary.listed, count) << board.out.str();
  return board.host.looks() - before;
}

TEST(RunLookupsTest, InWatchedDirectoriesAnUploadCostsOneLookupAndAMoveTwoMore) {
  struct Case {
    bool watches;
    double per_upload;
    double per_move;
  };
  // An upload: one look-up when the upload directory is read; where the
  // host cannot watch the directory for changes, one more before the
  // upload's entry is written.
  // A move: the upload looked up by the plan and again just before its
  // rename; where the area is not watched, its directory too, and the
  // target's name in its other spelling (the area changes under the run,
  // so its index cannot vouch for a missing name; the rename itself
  // refuses a file of its own spelling).
  for (const Case c : {Case{true, 1.25, 2.25}, Case{false, 2.25, 4.25}}) {
    SCOPED_TRACE(c.watches ? "watched" : "not watched");
    if (c.watches && !testing::HostCanWatch()) continue;
    const double per_upload = static_cast<double>(LooksOfARun(100, false, c.watches) -
                                                  LooksOfARun(20, false, c.watches)) /
                              80;
    const double per_move =
        static_cast<double>(LooksOfARun(100, true, c.watches) - LooksOfARun(20, true, c.watches)) /
        80;
    EXPECT_LE(per_upload, c.per_upload);
    EXPECT_LE(per_move - per_upload, c.per_move);
    if (c.watches) {
      RecordProperty("looks_per_upload", std::to_string(per_upload));
      RecordProperty("looks_per_move", std::to_string(per_move));
    }
  }
}

}  // namespace
}  // namespace tidylist
