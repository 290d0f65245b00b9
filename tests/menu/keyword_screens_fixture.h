// A key-word table in a temporary directory and a scripted screen, for the
// tests of the menu, the browse and the entry form.
#ifndef TIDYLIST_TESTS_MENU_KEYWORD_SCREENS_FIXTURE_H_
#define TIDYLIST_TESTS_MENU_KEYWORD_SCREENS_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dos/error_state.h"
#include "keywords/keyword_table.h"
#include "menu/keyword_screens.h"
#include "tests/support/run/run_fakes.h"
#include "tests/support/screen/screen_support.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist::testing {

/// A scripted terminal that keeps a picture of the screen each time a key
/// is awaited without a time limit: pictures()[n] is what the operator saw
/// before the n-th such key (the last picture is the one at the end).
class SnapshotTerminal : public ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  void Present(const CellGrid& cells, const CursorState& cursor) override {
    last_ = cells;
    cursor_ = cursor;
    ScriptedTerminal::Present(cells, cursor);
  }
  int ReadKey(int timeout_hundredths) override {
    if (timeout_hundredths < 0) {
      pictures_.push_back(last_);
      cursors_.push_back(cursor_);
    }
    return ScriptedTerminal::ReadKey(timeout_hundredths);
  }
  const std::vector<CellGrid>& pictures() const { return pictures_; }
  const std::vector<CursorState>& cursors() const { return cursors_; }

 private:
  CellGrid last_{};
  CursorState cursor_;
  std::vector<CellGrid> pictures_;
  std::vector<CursorState> cursors_;
};

/// A row of a picture as text: frame characters as Unicode glyphs, arrows
/// as arrows, trailing blanks removed.
inline std::string PictureRow(const CellGrid& cells, int row, int col = 1, int cols = kScreenCols);
/// Rows `first`..`last` of a picture, joined by '\n'.
inline std::string PictureRows(const CellGrid& cells, int first, int last);
/// The attribute of a cell of a picture.
inline Attribute PictureAttr(const CellGrid& cells, int row, int col) {
  return cells[static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1))].attr;
}
/// The list row (1-17) that shows the browse's selection bar, 0 for none.
inline int BarRowOf(const CellGrid& cells);

inline std::string Glyph(std::uint8_t ch) {
  switch (ch) {
    case 0xC4:
      return "─";
    case 0xB3:
      return "│";
    case 0xDA:
      return "┌";
    case 0xBF:
      return "┐";
    case 0xC0:
      return "└";
    case 0xD9:
      return "┘";
    case 24:
      return "↑";
    case 25:
      return "↓";
    default:
      return std::string(1, static_cast<char>(ch));
  }
}

inline std::string PictureRow(const CellGrid& cells, int row, int col, int cols) {
  std::string bytes;
  for (int c = col; c < col + cols && c <= kScreenCols; ++c) {
    bytes +=
        static_cast<char>(cells[static_cast<std::size_t>((row - 1) * kScreenCols + (c - 1))].ch);
  }
  std::string out;
  for (char ch : TrimRight(bytes)) out += Glyph(static_cast<std::uint8_t>(ch));
  return out;
}

inline std::string PictureRows(const CellGrid& cells, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    if (r > first) out += '\n';
    out += PictureRow(cells, r);
  }
  return out;
}

inline int BarRowOf(const CellGrid& cells) {
  for (int r = 5; r <= 21; ++r) {
    if (PictureAttr(cells, r, 40) == Reversed(0x70)) return r - 4;
  }
  return 0;
}

class KeywordScreensTest : public ::testing::Test {
 protected:
  KeywordScreensTest() : table_(errors_) {
    table_.set_name("C:\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
    table_.CREATE();
    EXPECT_EQ(errors_.ERRORCODE(), 0);
  }

  /// Adds a record straight to the table.
  void Add(int priority, std::string_view one, std::string_view two = "",
           std::string_view listing = "", std::string_view directory = "") {
    SMA& r = table_.record();
    r = SMA{};
    r.PRIORITY = static_cast<std::uint8_t>(priority);
    r.WORD_ONE = one;
    r.WORD_TWO = two;
    r.DEST_LISTING = listing;
    r.DEST_DIRECTO = directory;
    table_.GET(0);
    table_.ADD();
    ASSERT_EQ(errors_.ERRORCODE(), 0) << priority << " " << one;
  }

  /// Every record in key order as "priority word_one/word_two listing directory".
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    table_.CLEAR();
    table_.SET();
    for (;;) {
      table_.NEXT();
      if (!errors_.ok()) break;
      const SMA& r = table_.record();
      out.push_back(std::to_string(r.PRIORITY) + " " + std::string(r.WORD_ONE.trimmed()) + "/" +
                    std::string(r.WORD_TWO.trimmed()) + " " +
                    std::string(r.DEST_LISTING.trimmed()) + " " +
                    std::string(r.DEST_DIRECTO.trimmed()));
    }
    return out;
  }

  /// The picture before the n-th awaited key (negative: from the end).
  const CellGrid& Picture(int n) {
    const auto& p = terminal_.pictures();
    const int i = n < 0 ? static_cast<int>(p.size()) + n : n;
    EXPECT_TRUE(i >= 0 && i < static_cast<int>(p.size())) << n;
    return p.at(static_cast<std::size_t>(i));
  }
  /// A list row (1-17) of a picture: screen row 4 + index, columns 2-79.
  std::string ListRow(const CellGrid& cells, int index) {
    return PictureRow(cells, 4 + index, 2, 78);
  }
  void Browse() { KEYWORD_ACD(screens_); }
  void EditForm(std::uint16_t action) {
    screens_.ACTION = action;
    UPD_KEYWORD(screens_);
  }

  TempDir dir_;
  ErrorState errors_;
  KeywordTable table_;
  FakeClock clock_;
  SnapshotTerminal terminal_{clock_};
  Screen screen_{terminal_, clock_};
  RecordingStopBox stop_{true};
  KeywordScreens screens_{screen_, table_, stop_, kActionDone, {}};
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_MENU_KEYWORD_SCREENS_FIXTURE_H_
