/*
 * Runs SHOWWARNING both ways: without a screen the lines go to a stream, with one they appear in a
 * window that waits for Enter and then restores what it covered. Either way the lines are blank
 * afterwards, so a warning is not shown twice.
 */
#include "datafiles/warning.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/screen/screen_support.h"

namespace tidylist {
namespace {

using testing::ScreenRig;

// The blank middle line tells the two outputs apart: the stream skips it, while the window keeps
// its row empty and puts the third line on row 13.
WarningLines ThreeLines() {
  WarningLines w;
  w.line[0] = "UPLOAD DIRECTORY NOT FOUND";
  w.line[1] = "";
  w.line[2] = "CHECK TIDYLIST.INI";
  return w;
}

TEST(WarningTest, HeadlessPrintsTheLinesAndBlanksThem) {
  WarningLines w = ThreeLines();
  std::ostringstream out;
  SHOWWARNING(w, nullptr, out);
  EXPECT_EQ(out.str(), "UPLOAD DIRECTORY NOT FOUND\nCHECK TIDYLIST.INI\n");
  for (const auto& line : w.line) EXPECT_TRUE(line.blank());
}

TEST(WarningTest, WindowShowsLinesAndOkUntilAcceptedThenRestores) {
  ScreenRig rig;
  // A patterned background makes a cell that is not restored show up in the final comparison.
  rig.screen.Fill(1, 1, 25, 80, 0x70, '.');
  const CellGrid before = rig.screen.cells();
  rig.terminal.Keys({'x', kKeyEnter});
  WarningLines w = ThreeLines();
  std::ostringstream out;
  SHOWWARNING(w, &rig.screen, out);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(rig.terminal.remaining(), 0u) << "an ordinary key does not accept";

  // What the operator saw: a 9 x 53 window at row 9, column 14.
  const CellGrid& shown = rig.terminal.shown();
  // Rows and columns count from 1 in a flat grid of 80 columns: (9, 14) is index 8 * 80 + 13 =
  // 653.
  auto at = [&](int row, int col) { return shown[(row - 1) * 80 + (col - 1)]; };
  auto text = [&](int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(at(row, col + i).ch));
    return s;
  };
  EXPECT_EQ(at(9, 14).ch, 0xDF) << "upper half blocks along the top";
  EXPECT_EQ(at(17, 40).ch, 0xDC) << "lower half blocks along the bottom";
  EXPECT_EQ(at(12, 14).ch, 0xDB) << "full blocks at the sides";
  EXPECT_EQ(at(12, 66).ch, 0xDB);
  EXPECT_EQ(at(13, 13).ch, '.') << "outside the window";
  EXPECT_EQ(text(11, 18, 26), "UPLOAD DIRECTORY NOT FOUND");
  EXPECT_EQ(at(11, 18).attr, 0x4F);
  EXPECT_EQ(text(13, 18, 18), "CHECK TIDYLIST.INI");
  EXPECT_EQ(text(15, 37, 6), "  Ok  ");
  EXPECT_EQ(at(15, 37).attr, 0x1F);
  EXPECT_EQ(at(15, 43).ch, 0xDC);
  EXPECT_EQ(at(15, 43).attr, 0x40);
  // The button covers columns 37 to 42; its shadow lies one row lower and one column to the right.
  for (int col = 38; col <= 43; ++col) {
    EXPECT_EQ(at(16, col).ch, 0xDF) << col;
    EXPECT_EQ(at(16, col).attr, 0x40) << col;
  }

  EXPECT_EQ(rig.screen.cells(), before) << "the window puts back what it covered";
  for (const auto& line : w.line) EXPECT_TRUE(line.blank());
}

}  // namespace
}  // namespace tidylist
