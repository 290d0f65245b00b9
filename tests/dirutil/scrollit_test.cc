/*
 * Feeds single keys to SCROLLIT and checks the page arithmetic without a real screen. SCROLLIT
 * changes the PageRecord in place: top is the first entry shown, row the bar's place, and first to
 * last the rows the caller has to redraw, with last = 0 for none. Scrolling and blanking go
 * through a ListArea, whose recording version turns each request into a text that can be compared.
 */
#include "dirutil/scrollit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/key_codes.h"

namespace tidylist {
namespace {

// Records what SCROLLIT asks of the screen. The bar field sits in rows
// 6-20, column 2, like the directory list.
class RecordingArea : public ListArea {
 public:
  // The area keeps a reference, so BarPosition answers for the bar's row at the moment of the
  // call, even after SCROLLIT has changed it.
  explicit RecordingArea(const PageRecord& page) : page_(page) {}
  void BarPosition(int, int* row, int* col) override {
    *row = 6 + page_.row - 1;
    *col = 2;
  }
  // Calls are kept in order as text: blanking ten rows from row 11 reads "blank 11,2 10x52".
  void BlankArea(int row, int col, int rows, int cols) override {
    calls.push_back("blank " + std::to_string(row) + "," + std::to_string(col) + " " +
                    std::to_string(rows) + "x" + std::to_string(cols));
  }
  void ScrollArea(int row, int col, int rows, int cols, int lines) override {
    calls.push_back("scroll " + std::to_string(row) + "," + std::to_string(col) + " " +
                    std::to_string(rows) + "x" + std::to_string(cols) + " by " +
                    std::to_string(lines));
  }
  std::vector<std::string> calls;

 private:
  const PageRecord& page_;
};

// One key press: the table's length and the page before it, then the page and the area calls
// expected after it.
struct Case {
  const char* what;
  int entries;
  int top;
  int row;
  int key;
  // Expected page afterwards.
  int want_top;
  int want_row;
  int want_first;
  int want_last;
  std::vector<std::string> want_calls;
};

class ScrollitTest : public ::testing::TestWithParam<Case> {};

TEST_P(ScrollitTest, MovesThePage) {
  const Case& c = GetParam();
  PageRecord page;
  page.bar_field = 1;
  // With 15 rows, a table of 40 entries has its last full page at top 40 - 15 + 1 = 26, the limit
  // that the cases below keep meeting.
  page.rows = 15;
  page.width = 52;
  page.entries = c.entries;
  page.top = c.top;
  page.row = static_cast<std::uint8_t>(c.row);
  RecordingArea area(page);
  SCROLLIT(page, c.key, area);
  EXPECT_EQ(page.top, c.want_top) << c.what;
  EXPECT_EQ(page.row, c.want_row) << c.what;
  EXPECT_EQ(page.first, c.want_first) << c.what;
  EXPECT_EQ(page.last, c.want_last) << c.what;
  EXPECT_EQ(page.locate, 0) << c.what;
  // The whole list is compared, so an extra scroll or blank fails just as a missing one does.
  EXPECT_EQ(area.calls, c.want_calls) << c.what;
}

// Paging adds or takes 15: top 1 goes to 16, 16 stops at 26 instead of 31, 20 goes to 5, and 10
// stops at 1. When top cannot move, the bar goes to the end of the page and nothing is redrawn.
// Five entries pull a bar on row 9 back to 5 and leave page rows 6 to 15, screen rows 11 to 20, to
// be blanked. An empty table still keeps top and row at 1.
INSTANTIATE_TEST_SUITE_P(
    Paging, ScrollitTest,
    ::testing::Values(
        Case{"PgDn from the first page", 40, 1, 1, kKeyPgDn, 16, 1, 1, 15, {}},
        Case{"PgDn is bounded by the last page", 40, 16, 4, kKeyPgDn, 26, 4, 1, 15, {}},
        Case{"PgDn on the last page moves only the bar", 40, 26, 4, kKeyPgDn, 26, 15, 1, 0, {}},
        Case{"Down with the bar at the bottom of the last page",
             40,
             26,
             15,
             kKeyDown,
             26,
             15,
             1,
             0,
             {}},
        Case{"Down scrolls one line and redraws the bottom row",
             40,
             3,
             15,
             kKeyDown,
             4,
             15,
             15,
             15,
             {"scroll 6,2 15x52 by 1"}},
        Case{"Up scrolls one line and redraws the top row",
             40,
             3,
             1,
             kKeyUp,
             2,
             1,
             1,
             1,
             {"scroll 6,2 15x52 by -1"}},
        Case{"Up at the top changes nothing", 40, 1, 1, kKeyUp, 1, 1, 1, 0, {}},
        Case{"PgUp goes a page back", 40, 20, 7, kKeyPgUp, 5, 7, 1, 15, {}},
        Case{"PgUp is bounded by the first page", 40, 10, 7, kKeyPgUp, 1, 7, 1, 15, {}},
        Case{"PgUp on the first page moves only the bar", 40, 1, 7, kKeyPgUp, 1, 1, 1, 0, {}},
        Case{"Ctrl-PgUp from further down", 40, 12, 9, kKeyCtrlPgUp, 1, 1, 1, 15, {}},
        Case{"Ctrl-PgUp on the first page redraws nothing", 40, 1, 9, kKeyCtrlPgUp, 1, 1, 1, 0, {}},
        Case{"Ctrl-PgDn goes to the last page", 40, 1, 3, kKeyCtrlPgDn, 26, 15, 1, 15, {}},
        Case{"Any other key redraws the whole page", 40, 7, 3, kKeyEnter, 7, 3, 1, 15, {}},
        Case{"A short table blanks the rows below it",
             5,
             1,
             9,
             kKeyEnter,
             1,
             5,
             1,
             5,
             {"blank 11,2 10x52"}},
        Case{"Down in a short table does not scroll",
             5,
             1,
             5,
             kKeyDown,
             1,
             5,
             1,
             0,
             {"blank 11,2 10x52"}},
        Case{"Ctrl-PgDn in a short table", 5, 1, 2, kKeyCtrlPgDn, 1, 5, 1, 0, {"blank 11,2 10x52"}},
        Case{"A page that exactly fills the rows", 15, 1, 15, kKeyDown, 1, 15, 1, 0, {}},
        Case{"An empty table keeps the bar on row 1",
             0,
             1,
             1,
             kKeyCtrlPgDn,
             1,
             1,
             1,
             0,
             {"blank 6,2 15x52"}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // Googletest accepts only letters, digits and underscores in these names, so blanks and
      // signs are dropped. Two descriptions that differ in nothing else would collide.
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')) {
          name += *p;
        }
      }
      return name;
    });

// The 40-entry walk of PgDn presses: 16, 26, then only the bar moves.
TEST(ScrollitWalkTest, PgDnWalkThroughFortyEntries) {
  // One record serves all three presses, so each starts where the last one ended. The first
  // result, 16, relies on a fresh record having top at 1.
  PageRecord page;
  page.rows = 15;
  page.width = 52;
  page.entries = 40;
  RecordingArea area(page);
  SCROLLIT(page, kKeyPgDn, area);
  EXPECT_EQ(page.top, 16);
  EXPECT_EQ(page.last, 15);
  SCROLLIT(page, kKeyPgDn, area);
  EXPECT_EQ(page.top, 26);
  EXPECT_EQ(page.last, 15);
  SCROLLIT(page, kKeyPgDn, area);
  EXPECT_EQ(page.top, 26);
  EXPECT_EQ(page.row, 15);
  EXPECT_EQ(page.last, 0);
}

}  // namespace
}  // namespace tidylist
