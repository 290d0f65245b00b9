/*
 * Draws through a Screen or a Window, then reads the cells back as text and attribute pictures to
 * check frames, clipping, scrolling, key input and the code page table. A ScreenRig joins a screen
 * to a scripted terminal, so keys and pauses are queued on the terminal before the call that reads
 * them. Rows and columns count from 1, relative to the window for calls on a Window. A Window
 * paints its area when built and puts the old contents back when its scope ends, so the inner
 * blocks mark what must be checked while it is open.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "tests/support/screen/screen_support.h"
#include "text/code_page.h"

namespace tidylist {
namespace {

using testing::AreaAttributes;
using testing::AreaText;
using testing::ScreenRig;

TEST(ScreenTest, RaisedSingleFrameInTwoColours) {
  ScreenRig rig;
  Window screen(rig.screen, colour::kScreen);
  screen.Frame(2, 3, 4, 10, FrameStyle::kSingle, 0x70, 0x7F);
  EXPECT_EQ(AreaText(rig.screen, 2, 3, 4, 10),
            "┌────────┐\n"
            "│        │\n"
            "│        │\n"
            "└────────┘");
  // Top edge, left edge and lower left corner in the first colour; upper
  // right corner, right edge and bottom edge in the second.
  EXPECT_EQ(AreaAttributes(rig.screen, 2, 3, 4, 10, {{0x70, '.'}, {0x7F, 'W'}}),
            ".........W\n"
            ".........W\n"
            ".........W\n"
            ".WWWWWWWWW");
}

TEST(ScreenTest, FrameStyles) {
  struct Case {
    FrameStyle style;
    const char* picture;
  } cases[] = {
      {FrameStyle::kDouble, "╔══╗\n║  ║\n╚══╝"},
      {FrameStyle::kBlock, "▀▀▀▀\n█  █\n▄▄▄▄"},
      {FrameStyle::kSingle, "┌──┐\n│  │\n└──┘"},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    Window w(rig.screen, 10, 20, 3, 4, 0x4F);
    w.Frame(c.style, 0x4F);
    EXPECT_EQ(AreaText(rig.screen, 10, 20, 3, 4), c.picture);
  }
}

TEST(ScreenTest, DividerJoinsTheSides) {
  ScreenRig rig;
  Window w(rig.screen, 1, 14, 6, 8, 0x0F);
  w.Frame(FrameStyle::kSingle, 0x0E);
  // The divider runs the full width, columns 1 to 8, so both ends fall on the side lines and turn
  // them into joints.
  w.Divider(3, 1, 8, FrameStyle::kSingle, 0x0E);
  EXPECT_EQ(AreaText(rig.screen, 1, 14, 6, 8),
            "┌──────┐\n│      │\n├──────┤\n│      │\n│      │\n└──────┘");
}

TEST(ScreenTest, WindowPutsBackWhatItCovered) {
  ScreenRig rig;
  Window base(rig.screen, colour::kScreen, "MAIN");
  base.Fill(1, 1, 1, 80, colour::kBar);
  base.Write(1, 15, "Title");
  base.Write(10, 25, "Item one", colour::kMenuItem);
  rig.screen.ShowCursor(3, 19);
  // A real key is planted here so that finding kKeyNone after the box opens proves a reset.
  rig.screen.SetLastKey(kKeyEnter);
  const CellGrid before = rig.screen.cells();
  {
    Window box(rig.screen, 5, 8, 15, 66, 0x30, "FORM");
    EXPECT_EQ(rig.screen.LastKey(), kKeyNone);  // opening clears the last key
    EXPECT_EQ(rig.screen.help_window(), "FORM");
    box.Write(2, 21, "Update");
    rig.screen.HideCursor();
    // The box starts at row 5, column 8, so its cell (2, 21) is screen cell (5 + 2 - 1, 8 + 21 -
    // 1) = (6, 28).
    EXPECT_EQ(rig.screen.At(6, 28).ch, 'U');
    EXPECT_EQ(rig.screen.At(6, 28).attr, 0x30);
    EXPECT_EQ(rig.screen.At(10, 25).attr, 0x30);
    {
      Window inner(rig.screen, 9, 25, 6, 35, 0x70);  // no help name: kept
      EXPECT_EQ(rig.screen.help_window(), "FORM");
    }
    // The inner window covered this cell too; its end must bring back the box's colour, not the
    // menu item's colour beneath both.
    EXPECT_EQ(rig.screen.At(10, 25).attr, 0x30);
  }
  EXPECT_TRUE(rig.screen.cells() == before);
  EXPECT_EQ(rig.screen.help_window(), "MAIN");
  EXPECT_TRUE(rig.screen.cursor().visible);
  EXPECT_EQ(rig.screen.cursor().row, 3);
  EXPECT_EQ(rig.screen.cursor().col, 19);
}

TEST(ScreenTest, WindowDrawingIsRelativeAndClipped) {
  ScreenRig rig;
  Window screen(rig.screen, 0x70);
  Window w(rig.screen, 21, 14, 5, 54, 0x0F);
  w.Write(3, 50, "ABCDEFGH", 0x0F);  // only ABCDE fits in 54 columns
  // Window column 50 is screen column 14 + 50 - 1 = 63, and the window ends at column 67. AreaText
  // drops trailing blanks, so eight cells give five letters.
  EXPECT_EQ(AreaText(rig.screen, 23, 63, 1, 8), "ABCDE");
  EXPECT_EQ(rig.screen.At(23, 68).attr, 0x70);
  // Window row 4 is screen row 24, so of the ten rows asked for just 24 and 25 are filled.
  w.Fill(4, 1, 10, 54, 0x1F);  // rows below the window are not touched
  EXPECT_EQ(rig.screen.At(25, 14).attr, 0x1F);
  EXPECT_EQ(rig.screen.At(24, 13).attr, 0x70);
  rig.screen.Write(25, 78, "XYZW", 0x70);  // off the screen's edge: dropped
  EXPECT_EQ(AreaText(rig.screen, 25, 78, 1, 3), "XYZ");
}

// The screen and a window are one drawing surface: the same calls draw the
// same cells through either, and a window past the screen's edge draws only
// where both are.
void DrawSample(Surface& s) {
  s.Fill(2, 3, 4, 10, 0x1F, '.');
  s.Write(3, 4, "Sample", 0x4E);
  s.WriteCentred(5, 3, 10, "mid");
  s.Frame(7, 2, 4, 20, FrameStyle::kDouble, 0x7F, 0x78);
  s.Divider(8, 2, 20, FrameStyle::kDouble, 0x7F);
  s.Paint(2, 3, 1, 4, 0x2A);
  s.Reverse(3, 4, 1, 3);
  // Moves rows 2 to 5 up by one, which takes "Sample" from row 3 to row 2. The order of the calls
  // matters, because later ones work on cells drawn earlier.
  s.Scroll(2, 3, 4, 10, 1);
  s.Blank(4, 5, 1, 2);
  s.PutChar(25, 80, 'Z', 0x0E);
  // Two letters fit, and the V replaces the Z just put in the last cell.
  s.Write(25, 79, "OVER", 0x0E);
  s.ShowCursor(30, 90);
}

TEST(ScreenTest, TheScreenAndAWindowDrawAlike) {
  ScreenRig direct;
  DrawSample(direct.screen);
  ScreenRig through;
  {
    // The fill has to match a fresh screen, since the grids are compared whole, including cells
    // DrawSample leaves alone. The comparison must come before this window closes and puts the old
    // cells back.
    Window whole(through.screen, 0x07);
    DrawSample(whole);
    EXPECT_TRUE(through.screen.cells() == direct.screen.cells());
    EXPECT_EQ(through.screen.cursor().row, direct.screen.cursor().row);
    EXPECT_EQ(through.screen.cursor().col, direct.screen.cursor().col);
    EXPECT_EQ(direct.screen.cursor().row, 25);  // kept on the screen
    EXPECT_EQ(direct.screen.cursor().col, 80);
    EXPECT_EQ(whole.RowText(25), direct.screen.RowText(25));
  }
}

TEST(ScreenTest, AWindowPastTheEdgeDrawsWhereBothAre) {
  ScreenRig rig;
  Window screen(rig.screen, 0x70);
  Window w(rig.screen, 22, 76, 6, 10, 0x1F);  // 4 rows and 5 columns on screen
  EXPECT_EQ(AreaAttributes(rig.screen, 22, 75, 4, 6, {{0x70, '.'}, {0x1F, 'w'}}),
            ".wwwww\n.wwwww\n.wwwww\n.wwwww");
  for (int r = 1; r <= 4; ++r) w.Write(r, 1, std::string(1, static_cast<char>('A' + r - 1)));
  w.Scroll(1, 1, 6, 10, 1);  // only the rows on screen move
  // The A leaves at the top and row 25 comes out blank: window rows 5 and 6 have no cells that
  // could move in.
  EXPECT_EQ(AreaText(rig.screen, 22, 76, 4, 1), "B\nC\nD\n");
  w.Frame(FrameStyle::kSingle, 0x1E);
  EXPECT_EQ(rig.screen.At(22, 76).ch, 0xDA);  // the corner on screen
  EXPECT_EQ(rig.screen.At(23, 80).ch, ' ');   // the right side is off it
  EXPECT_EQ(w.At(6, 1).ch, ' ');              // below the screen: nothing
  EXPECT_EQ(w.RowText(1).size(), 10u);
}

TEST(ScreenTest, ScrollMovesCellsAndBlanksTheFreedLines) {
  struct Case {
    // Positive counts move the text up, negative ones down. A count of 0 clears the whole area
    // instead of doing nothing, the same result as 4, the area's height.
    int lines;
    const char* picture;
  } cases[] = {
      {1, "B\nC\nD\n"}, {2, "C\nD\n\n"}, {-1, "\nA\nB\nC"},
      {-3, "\n\n\nA"},  {4, "\n\n\n"},   {0, "\n\n\n"},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    Window screen(rig.screen, 0x70);
    const char* rows[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) screen.Write(2 + i, 1, rows[i], 0x1F);
    screen.Write(2, 2, "x", 0x70);  // outside the scrolled column: stays
    screen.Scroll(2, 1, 4, 1, c.lines);
    EXPECT_EQ(AreaText(rig.screen, 2, 1, 4, 1), c.picture) << "lines " << c.lines;
    EXPECT_EQ(rig.screen.At(2, 2).ch, 'x');
    // The freed lines keep the column's 0x1F and do not take the window's 0x70.
    for (int r = 2; r <= 5; ++r) EXPECT_EQ(rig.screen.At(r, 1).attr, 0x1F);
  }
}

TEST(ScreenTest, BlankKeepsAttributesAndReverseSwapsColours) {
  ScreenRig rig;
  Window screen(rig.screen, 0x70);
  screen.Write(5, 2, "ROW", 0x71);
  screen.Blank(5, 2, 1, 3);
  EXPECT_EQ(AreaText(rig.screen, 5, 2, 1, 3), "");
  EXPECT_EQ(rig.screen.At(5, 3).attr, 0x71);
  screen.Reverse(5, 2, 1, 2);
  EXPECT_EQ(rig.screen.At(5, 2).attr, 0x17);
  EXPECT_EQ(rig.screen.At(5, 4).attr, 0x71);
  EXPECT_EQ(Reversed(0x0B), 0xB0);
}

TEST(ScreenTest, CentredTextAndFill) {
  ScreenRig rig;
  Window screen(rig.screen, 0x70);
  screen.WriteCentred(25, 1, 80, "OPENING FILE: ZEVUZOVE", 0x07);
  // The text has 22 characters, so (80 - 22) / 2 = 29 blanks stand before it; find counts from 0.
  EXPECT_EQ(rig.screen.RowText(25).find("OPENING"), 29u);
  EXPECT_EQ(rig.screen.At(25, 1).attr, 0x07);
}

TEST(ScreenTest, AlertKeysHoldSixteenRanges) {
  ScreenRig rig;
  // Fills all sixteen places with the keys 600 to 615, so the next registration has to be refused
  // and leave no trace.
  for (int i = 0; i < kMaxAlertRanges; ++i) EXPECT_TRUE(rig.screen.Alert(600 + i));
  EXPECT_FALSE(rig.screen.Alert(kKeyCtrlEnter));
  EXPECT_FALSE(rig.screen.IsAlert(kKeyCtrlEnter));
  EXPECT_TRUE(rig.screen.IsAlert(615));
  rig.screen.ClearAlerts();
  EXPECT_FALSE(rig.screen.IsAlert(600));
  EXPECT_TRUE(rig.screen.Alert(kKeyCtrlEsc, kKeyCtrlEnter));
  EXPECT_TRUE(rig.screen.IsAlert(kKeyCtrlEsc));
  EXPECT_TRUE(rig.screen.IsAlert(kKeyCtrlEnter));
}

TEST(ScreenTest, WaitingKeyIsNotTaken) {
  ScreenRig rig;
  EXPECT_EQ(rig.screen.WaitingKey(), kKeyNone);
  rig.terminal.Wait(30).Keys({'5', kKeyEnter});
  const auto start = rig.screen.Hundredths();
  EXPECT_EQ(rig.screen.WaitForKey(20), kKeyNone);  // 20 of the 30 passed
  EXPECT_EQ(rig.screen.Hundredths() - start, 20);
  // The first wait used 20 of the 30, so this one returns after 10 more and not at its limit of
  // 50. Neither it nor WaitingKey removes the key; ReadKey does.
  EXPECT_EQ(rig.screen.WaitForKey(50), '5');
  EXPECT_EQ(rig.screen.Hundredths() - start, 30);
  EXPECT_EQ(rig.screen.WaitingKey(), '5');
  EXPECT_EQ(rig.screen.ReadKey(), '5');
  EXPECT_EQ(rig.screen.LastKey(), '5');
  EXPECT_EQ(rig.screen.ReadKey(), kKeyEnter);
}

TEST(ScreenTest, HeadlessDrawsInMemoryAndAnswersEsc) {
  testing::FakeClock clock;
  Screen screen(clock);
  EXPECT_FALSE(screen.interactive());
  Window w(screen, 0x70);
  w.Write(1, 1, "x");
  EXPECT_EQ(screen.At(1, 1).ch, 'x');
  // Without a terminal the answer is Esc, so a caller that reads keys is not left waiting.
  EXPECT_EQ(screen.ReadKey(), kKeyEsc);
  EXPECT_EQ(screen.WaitingKey(), kKeyNone);
  screen.Beep();  // no terminal: only counted
  EXPECT_EQ(screen.beeps(), 1);
}

TEST(ScreenTest, ReadKeyShowsThePresentScreenFirst) {
  ScreenRig rig;
  Window w(rig.screen, 0x70);
  w.Write(12, 40, "Q");
  rig.terminal.Key(kKeyEnter);
  rig.screen.ReadKey();
  // shown() is one flat run of cells counted from 0: row 12, column 40 is index 11 * 80 + 39 =
  // 919.
  EXPECT_EQ(rig.terminal.shown()[11 * 80 + 39].ch, 'Q');
}

}  // namespace
}  // namespace tidylist

namespace tidylist {
namespace {

TEST(CodePageTest, GlyphsAndTheWayBack) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {{'A', U'A'},  {0x82, U'é'}, {0xC4, U'─'}, {0xDA, U'┌'},     {0xCD, U'═'},
               {0xDB, U'█'}, {0xDF, U'▀'}, {0xDC, U'▄'}, {0x18, U'↑'},     {0x19, U'↓'},
               {0xE1, U'ß'}, {0x9C, U'£'}, {0x00, U' '}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
  }
  // Byte 0 is left out: it shows as a blank, which converts back to 0x20, so the round trip cannot
  // return it.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
}

}  // namespace
}  // namespace tidylist
