// The 80 x 25 text screen of the program: cells of a PC code-page byte and
// an attribute, windows that put back what they covered, the cursor, the
// keyboard with its alert keys, the clock and the help windows.
//
// Rows and columns count from 1. The screen and every window are one kind
// of drawing surface: an origin and a clip rectangle over the same cells.
// Every drawing call is clipped: what falls outside the surface (the
// screen, or the window) is dropped.
// Without a terminal (headless) the cells are kept in memory only, nothing
// is shown, and reading a key gives Esc at once.
#ifndef TIDYLIST_SCREEN_SCREEN_H_
#define TIDYLIST_SCREEN_SCREEN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process/clock.h"
#include "screen/key_codes.h"
#include "screen/terminal.h"

namespace tidylist {

/// Colours used throughout the screens.
namespace colour {
inline constexpr Attribute kScreen = 0x70;    ///< black on light grey
inline constexpr Attribute kBar = 0x1F;       ///< white on blue
inline constexpr Attribute kRaised = 0x7F;    ///< white on light grey
inline constexpr Attribute kMenuItem = 0x71;  ///< blue on light grey
inline constexpr Attribute kNormal = 0x07;    ///< light grey on black
}  // namespace colour

/// The same colours with foreground and background exchanged (a field or
/// bar with the focus). 0x71 becomes 0x17.
constexpr Attribute Reversed(Attribute attr) {
  return static_cast<Attribute>(((attr & 0x0F) << 4) | ((attr >> 4) & 0x0F));
}

enum class FrameStyle {
  kSingle,  ///< single-line box characters
  kDouble,  ///< double-line box characters
  kBlock,   ///< full blocks at the sides, half blocks along top and bottom
};

/// Most alert-key ranges held at once.
inline constexpr int kMaxAlertRanges = 16;

class Screen;

/// Where drawing goes: an area of the screen's cells with an origin of its
/// own (its row 1, column 1 is the area's top left corner), clipped to the
/// area and to the screen. The screen is one, its area the whole screen;
/// each Window is one, its area the window.
class Surface {
 public:
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  /// The area: its top left corner in screen terms, and its size.
  int row() const { return row_; }
  int col() const { return col_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  /// The cell at `row`, `col` (a blank 0x07 cell outside the area or the
  /// screen).
  Cell At(int row, int col) const;
  /// The characters of `row` (cols() bytes, code-page bytes as they are).
  std::string RowText(int row) const;

  /// Writes `text` from `row`, `col` on one row, keeping the attributes of
  /// the cells under it.
  void Write(int row, int col, std::string_view text);
  /// Writes `text` in `attr`.
  void Write(int row, int col, std::string_view text, Attribute attr);
  /// `text` centred in `width` columns from `col` (cut when longer); the
  /// columns beside it are blanked.
  void WriteCentred(int row, int col, int width, std::string_view text);
  void WriteCentred(int row, int col, int width, std::string_view text, Attribute attr);
  void PutChar(int row, int col, std::uint8_t ch, Attribute attr);
  /// Fills an area with `ch` in `attr`.
  void Fill(int row, int col, int rows, int cols, Attribute attr, std::uint8_t ch = ' ');
  /// Spaces over an area; the attributes stay.
  void Blank(int row, int col, int rows, int cols);
  /// Sets the attribute of an area; the characters stay.
  void Paint(int row, int col, int rows, int cols, Attribute attr);
  /// Exchanges foreground and background of every cell of an area.
  void Reverse(int row, int col, int rows, int cols);
  /// Scrolls an area by `lines` (1 to 25 up when positive, down when
  /// negative). The lines that come free are blanked, keeping their
  /// attributes. 0, or more lines than the area holds, blanks it all.
  void Scroll(int row, int col, int rows, int cols, int lines);
  /// A frame along the edges of the area, all in `attr`.
  void Frame(int row, int col, int rows, int cols, FrameStyle style, Attribute attr);
  /// A raised or sunken frame: the top edge, the left edge and the lower
  /// left corner in `top_left`; the upper right corner, the right edge and
  /// the bottom edge (with the lower right corner) in `bottom_right`.
  void Frame(int row, int col, int rows, int cols, FrameStyle style, Attribute top_left,
             Attribute bottom_right);
  /// A frame along the surface's own edges.
  void Frame(FrameStyle style, Attribute attr) { Frame(1, 1, rows_, cols_, style, attr); }
  void Frame(FrameStyle style, Attribute top_left, Attribute bottom_right) {
    Frame(1, 1, rows_, cols_, style, top_left, bottom_right);
  }
  /// A horizontal dividing line of `cols` columns from `col`, joined to the
  /// frame sides at both ends (a tee at each end).
  void Divider(int row, int col, int cols, FrameStyle style, Attribute attr);

  /// Shows the screen's cursor at `row`, `col` (kept on the screen, not
  /// clipped to the area).
  void ShowCursor(int row, int col);
  void HideCursor();

 protected:
  Surface(Screen& screen, int row, int col, int rows, int cols)
      : screen_(screen), row_(row), col_(col), rows_(rows), cols_(cols) {}
  ~Surface() = default;

  // Clips an area of the surface to the surface and the screen, and turns
  // it into screen terms; false when nothing is left.
  bool Clip(int& row, int& col, int& rows, int& cols) const;

  Screen& screen_;

 private:
  // The cell at a surface position; null outside the area or the screen.
  Cell* CellAt(int row, int col);

  int row_, col_, rows_, cols_;
};

class Screen : public Surface {
 public:
  /// A headless screen: drawing goes to memory only; interactive() is false.
  explicit Screen(const Clock& clock);
  /// A screen shown on `terminal`, which must outlive it.
  Screen(Terminal& terminal, const Clock& clock);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  ~Screen();

  /// True when there is a terminal and an operator to answer.
  bool interactive() const { return terminal_ != nullptr; }

  // ---- Cells (screen coordinates; drawing is the Surface's) --------------

  const CellGrid& cells() const { return cells_; }

  // ---- Cursor and tone ----------------------------------------------------

  const CursorState& cursor() const { return cursor_; }
  void Beep();
  /// How often Beep was called (tests read it).
  int beeps() const { return beeps_; }

  // ---- Keyboard and clock -------------------------------------------------

  /// The code of the last key taken (kKeyNone after ClearLastKey).
  int LastKey() const { return last_key_; }
  void SetLastKey(int code) { last_key_ = code; }
  void ClearLastKey() { last_key_ = kKeyNone; }

  /// Shows what was drawn, waits for a key, takes it and makes it the last
  /// key. F1 shows the current help window and waits on, unless F1 is an
  /// alert key. Headless: Esc at once.
  int ReadKey();
  /// The code of a key waiting to be taken, without taking it; kKeyNone
  /// when none is waiting.
  int WaitingKey();
  /// Waits until a key is waiting or `hundredths` have passed; returns the
  /// waiting key's code (not taken) or kKeyNone.
  int WaitForKey(int hundredths);
  /// Time of day in hundredths of a second.
  std::int64_t Hundredths() const { return clock_.Hundredths(); }

  // ---- Alert keys ---------------------------------------------------------

  /// Adds the key range `first`..`last` to the alert keys. False (nothing
  /// added) when 16 ranges are held already.
  bool Alert(int first, int last);
  bool Alert(int key) { return Alert(key, key); }
  void ClearAlerts() { alerts_.clear(); }
  bool IsAlert(int key) const;

  // ---- Help ---------------------------------------------------------------

  /// The help files to look in, first found wins (host paths; the file in
  /// the start directory first, then an installed copy).
  void SetHelpFiles(std::vector<std::string> host_paths);
  /// The help window that F1 shows (blank: none). Windows set it while
  /// they are open.
  const std::string& help_window() const { return help_window_; }
  void set_help_window(std::string name) { help_window_ = std::move(name); }
  /// Shows the current help window until Esc (a "no help" note when the
  /// file or the window is missing).
  void ShowHelp();

  /// Brings the terminal up to date with the cells and cursor.
  void Refresh();

 private:
  friend class Surface;
  friend class Window;
  int TakeKey();

  Terminal* terminal_ = nullptr;
  const Clock& clock_;
  CellGrid cells_{};
  CursorState cursor_;
  int last_key_ = kKeyNone;
  int pending_key_ = kKeyNone;
  int beeps_ = 0;
  bool in_help_ = false;
  struct Range {
    int first;
    int last;
  };
  std::vector<Range> alerts_;
  std::vector<std::string> help_files_;
  std::string help_window_;
};

/// A screen or window, open while the object lives: it paints its area in
/// `background` and, when destroyed, puts back the cells, the cursor and
/// the help window name it found. Opening clears the last key code. It
/// draws as a Surface whose area is the window: positions are relative to
/// it (row 1, column 1 is its top left corner) and clipped to it.
class Window : public Surface {
 public:
  /// A window of `rows` x `cols` at screen `row`, `col`. A non-blank `help`
  /// names the help window that F1 shows while this window is open.
  Window(Screen& screen, int row, int col, int rows, int cols, Attribute background,
         std::string_view help = {});
  /// The whole screen.
  Window(Screen& screen, Attribute background, std::string_view help = {});
  ~Window();

  Screen& screen() { return screen_; }
  Attribute background() const { return background_; }

 private:
  Attribute background_;
  CellGrid saved_cells_;
  CursorState saved_cursor_;
  std::string saved_help_;
};

}  // namespace tidylist

#endif  // TIDYLIST_SCREEN_SCREEN_H_
