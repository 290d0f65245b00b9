// The key-word browse: its picture, paging, the locator and its
// half-second rule, and the calls of the entry form.
#include <gtest/gtest.h>

#include <cstdio>

#include "screen/key_codes.h"
#include "tests/menu/keyword_screens_fixture.h"

namespace tidylist::testing {
namespace {

class KeywordBrowseTest : public KeywordScreensTest {
 protected:
  // Records with priorities 2, 4, ..., 2n and first words W02, W04, ...
  void AddEven(int n) {
    for (int i = 1; i <= n; ++i) {
      char word[16];
      std::snprintf(word, sizeof word, "W%02d", 2 * i);
      Add(2 * i, word, "", std::string("L") + word + ".DIR");
    }
  }
  // The priority shown on list row `index` of a picture (-1 when blank).
  int PriorityOn(const CellGrid& p, int index) {
    const std::string text = PictureRow(p, 4 + index, 3, 3);
    return text.empty() ? -1 : std::stoi(text);
  }
  // Priorities of all 17 rows, blank rows left out.
  std::vector<int> Priorities(const CellGrid& p) {
    std::vector<int> out;
    for (int i = 1; i <= 17; ++i) {
      if (PriorityOn(p, i) >= 0) out.push_back(PriorityOn(p, i));
    }
    return out;
  }
  std::vector<int> Range(int from, int to) {  // even priorities from..to
    std::vector<int> out;
    for (int p = from; p <= to; p += 2) out.push_back(p);
    return out;
  }
  int BarPriority(const CellGrid& p) { return PriorityOn(p, BarRowOf(p)); }
};

TEST_F(KeywordBrowseTest, FirstPicture) {
  Add(5, "zip");
  Add(5, "ARJ", "dos", "C:\\PCB\\ARCHIVE.DIR");
  Add(200, "games");
  terminal_.Key(kKeyEsc);
  Browse();
  const CellGrid& p = Picture(0);
  EXPECT_EQ(PictureRows(p, 1, 8),
            "                        Re-direction Key Word Maintenance\n"
            "\n"
            " Locate Priority:\n"
            "┌──────────────────────────────────────────────────────────────────────────────┐\n"
            "│   5 ARJ             dos             C:\\PCB\\ARCHIVE.DIR                       │\n"
            "│   5 zip                                                                      │\n"
            "│ 200 games                                                                    │\n"
            "│                                                                              │");
  EXPECT_EQ(PictureRows(p, 21, 25),
            "│                                                                              │\n"
            "└──────────────────────────────────────────────────────────────────────────────┘\n"
            " INSERT to Insert             GREY PLUS KEY to Copy               ENTER to Edit\n"
            " DELETE to Delete             ↑↓ PgDn/PgUp Home/End                 ESC to Exit\n"
            "");
  EXPECT_EQ(PictureAttr(p, 1, 1), 0x1F);
  EXPECT_EQ(PictureAttr(p, 25, 80), 0x1F);
  EXPECT_EQ(PictureAttr(p, 4, 1), 0x70);    // top left corner
  EXPECT_EQ(PictureAttr(p, 4, 80), 0x7F);   // top right corner
  EXPECT_EQ(PictureAttr(p, 22, 1), 0x70);   // lower left corner
  EXPECT_EQ(PictureAttr(p, 22, 2), 0x7F);   // bottom edge
  EXPECT_EQ(PictureAttr(p, 12, 80), 0x7F);  // right edge
  EXPECT_EQ(BarRowOf(p), 1);
  EXPECT_EQ(PictureAttr(p, 5, 2), 0x07);  // the bar: 78 columns from 2
  EXPECT_EQ(PictureAttr(p, 5, 79), 0x07);
  EXPECT_EQ(PictureAttr(p, 5, 1), 0x70);
  EXPECT_EQ(terminal_.cursors()[0].row, 3);  // cursor at the locator
  EXPECT_EQ(terminal_.cursors()[0].col, 19);
  EXPECT_EQ(screens_.ACTION, kActionDone);
}

TEST_F(KeywordBrowseTest, EmptyTableOpensTheFormAndCancelLeaves) {
  terminal_.Key(kKeyEsc);  // Esc in PRIORITY cancels the add
  Browse();
  EXPECT_EQ(PictureRow(Picture(0), 6, 28, 29), "Update Re-direction Key Words");
  EXPECT_EQ(terminal_.remaining(), 0u);
  EXPECT_TRUE(Records().empty());
}

TEST_F(KeywordBrowseTest, EmptyTableAddThenTheListShowsIt) {
  terminal_.Type("7").Key(kKeyCtrlEnter).Key(kKeyEsc);
  Browse();
  EXPECT_EQ(Priorities(Picture(-1)), (std::vector<int>{7}));
  EXPECT_EQ(BarRowOf(Picture(-1)), 1);
}

TEST_F(KeywordBrowseTest, FiveRecordsDownOnTheLastRowWrapsToTheFirst) {
  AddEven(5);
  terminal_.Keys({kKeyDown, kKeyDown, kKeyDown, kKeyDown})
      .Wait(60)
      .Key(kKeyDown)
      .Wait(60)  // fifth row: no further record
      .Key(kKeyPgDn)
      .Wait(60)
      .Key(kKeyPgUp)
      .Wait(60)
      .Key(kKeyEsc);
  Browse();
  EXPECT_EQ(BarRowOf(Picture(4)), 5);
  EXPECT_EQ(BarRowOf(Picture(5)), 1);
  EXPECT_EQ(Priorities(Picture(5)), Range(2, 10));
  EXPECT_EQ(Priorities(Picture(-1)), Range(2, 10));
  EXPECT_EQ(BarRowOf(Picture(-1)), 1);
}

TEST_F(KeywordBrowseTest, FortyRecordsPageAndScroll) {
  AddEven(40);  // priorities 2..80
  terminal_.Key(kKeyPgDn)
      .Wait(60)  // 1: rows 36..68
      .Key(kKeyPgDn)
      .Wait(60)  // 2: last record on row 17: 48..80
      .Key(kKeyPgDn)
      .Wait(60)  // 3: unchanged
      .Key(kKeyCtrlPgUp)
      .Wait(60)  // 4: first page, bar on row 1
      .Key(kKeyPgUp)
      .Wait(60)  // 5: unchanged
      .Key(kKeyEnd)
      .Key(kKeyDown)
      .Wait(60)  // 7: scrolled up one: 4..36
      .Key(kKeyHome)
      .Key(kKeyUp)
      .Wait(60)  // 9: scrolled down: 2..34
      .Key(kKeyCtrlPgDn)
      .Wait(60)  // 10: last page, bar on row 17
      .Key(kKeyEsc);
  Browse();
  EXPECT_EQ(Priorities(Picture(0)), Range(2, 34));
  EXPECT_EQ(Priorities(Picture(1)), Range(36, 68));
  EXPECT_EQ(Priorities(Picture(2)), Range(48, 80));
  EXPECT_EQ(Priorities(Picture(3)), Range(48, 80));
  EXPECT_EQ(Priorities(Picture(4)), Range(2, 34));
  EXPECT_EQ(BarRowOf(Picture(4)), 1);
  EXPECT_EQ(Priorities(Picture(5)), Range(2, 34));
  EXPECT_EQ(Priorities(Picture(7)), Range(4, 36));
  EXPECT_EQ(BarRowOf(Picture(7)), 17);
  EXPECT_EQ(ListRow(Picture(7), 17), "  36 W36                             LW36.DIR");
  EXPECT_EQ(Priorities(Picture(9)), Range(2, 34));
  EXPECT_EQ(BarRowOf(Picture(9)), 1);
  EXPECT_EQ(Priorities(Picture(10)), Range(48, 80));
  EXPECT_EQ(BarRowOf(Picture(10)), 17);
}

TEST_F(KeywordBrowseTest, LocatorTypedFastFormsOneNumber) {
  AddEven(40);
  terminal_.Type("15").Wait(60).Key(kKeyEsc);
  Browse();
  // The first record with priority 15 or more heads the page.
  EXPECT_EQ(BarPriority(Picture(-1)), 16);
  EXPECT_EQ(PriorityOn(Picture(-1), 1), 16);
  EXPECT_EQ(PictureRow(Picture(-1), 3, 19, 3), "15");
  EXPECT_EQ(terminal_.cursors().back().col, 21);
}

TEST_F(KeywordBrowseTest, LocatorTypedSlowlyLocatesAtEachPause) {
  AddEven(40);
  terminal_.Type("1")
      .Wait(60)
      .Type("5")
      .Wait(60)
      .Type("9")
      .Wait(60)  // "159": above every priority
      .Type("9")
      .Wait(60)  // a fourth digit is ignored
      .Key(kKeyBackspace)
      .Wait(60)  // "15" again
      .Key(kKeyEsc);
  Browse();
  EXPECT_EQ(BarPriority(Picture(1)), 2);   // 1: first with 1 or more
  EXPECT_EQ(BarPriority(Picture(2)), 16);  // 15
  EXPECT_EQ(BarPriority(Picture(3)), 80);  // last page, bar on the last
  EXPECT_EQ(BarRowOf(Picture(3)), 17);
  EXPECT_EQ(PictureRow(Picture(4), 3, 19, 3), "159");
  EXPECT_EQ(BarPriority(Picture(5)), 16);
}

TEST_F(KeywordBrowseTest, ActionKeyFollowedByADigitIsDropped) {
  AddEven(3);
  // Enter and, within half a second, 4: no form; 4 starts the locator.
  terminal_.Key(kKeyEnter).Type("4").Wait(60).Key(kKeyEsc);
  Browse();
  EXPECT_EQ(terminal_.pictures().size(), 2u);  // no key went to a form
  EXPECT_EQ(BarPriority(Picture(-1)), 4);
  // A key that is not a locator key empties the locator.
  terminal_.Type("6").Wait(60).Key(kKeyPgDn).Wait(60).Key(kKeyEsc);
  Browse();
  EXPECT_EQ(PictureRow(Picture(-1), 3, 19, 3), "");
}

TEST_F(KeywordBrowseTest, DeleteOnRowFourOfAFullPage) {
  AddEven(20);
  terminal_.Keys({kKeyDown, kKeyDown, kKeyDown})
      .Key(kKeyDel)
      .Wait(60)
      .Key(kKeyEnter)  // confirm in the form
      .Key(kKeyEsc);
  Browse();
  EXPECT_EQ(PriorityOn(Picture(-1), 4), 10);
  EXPECT_EQ(BarRowOf(Picture(-1)), 4);
  EXPECT_EQ(Priorities(Picture(-1)).size(), 17u);
  EXPECT_EQ(Records().size(), 19u);
}

TEST_F(KeywordBrowseTest, ChangeThatAltersThePriorityFollowsTheRecord) {
  AddEven(40);
  terminal_.Key(kKeyDown)
      .Key(kKeyEnter)
      .Wait(60)  // the record of 4
      .Type("61")
      .Key(kKeyCtrlEnter)  // becomes 61
      .Key(kKeyEsc);
  Browse();
  EXPECT_EQ(BarPriority(Picture(-1)), 61);
  EXPECT_EQ(ListRow(Picture(-1), BarRowOf(Picture(-1))),
            "  61 W04                             LW04.DIR");
}

TEST_F(KeywordBrowseTest, InsertAddsAndTheBarLandsOnTheNewRecord) {
  AddEven(40);
  terminal_.Key(kKeyIns)
      .Wait(60)
      .Type("33")
      .Key(kKeyEnter)
      .Type("new")
      .Key(kKeyCtrlEnter)
      .Key(kKeyEsc);
  Browse();
  EXPECT_EQ(BarPriority(Picture(-1)), 33);
  EXPECT_EQ(ListRow(Picture(-1), BarRowOf(Picture(-1))), "  33 new");
  EXPECT_EQ(Records().size(), 41u);
}

TEST_F(KeywordBrowseTest, CopyWithGreyPlusUnchangedIsADuplicate) {
  AddEven(3);
  terminal_.Key(kKeyDown)
      .Key(kKeyGreyPlus)
      .Wait(60)
      .Key(kKeyCtrlEnter)  // accept the copy unchanged
      .Key(kKeyCtrlEsc)    // leave the form
      .Key(kKeyEsc);
  Browse();
  const CellGrid& form = Picture(-2);
  EXPECT_EQ(std::string(TrimLeft(PictureRow(form, 7, 28, 30))), "CREATES DUPLICATE ENTRY");
  EXPECT_EQ(PictureRow(form, 10, 44, 15), "W04");
  EXPECT_EQ(screen_.beeps(), 1);
  EXPECT_EQ(Records().size(), 3u);
}

TEST_F(KeywordBrowseTest, CtrlEscLeavesAndActionIsKept) {
  AddEven(2);
  screens_.ACTION = 2;
  terminal_.Key(kKeyCtrlEsc);
  Browse();
  EXPECT_EQ(screens_.ACTION, 2);
  EXPECT_EQ(terminal_.remaining(), 0u);
}

}  // namespace
}  // namespace tidylist::testing
