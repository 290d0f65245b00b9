// The device under the screen runtime: shows the 80 x 25 cells and delivers
// key codes. The real one drives a terminal through ncurses
// (terminal/open_terminal.h); tests use an in-memory one with scripted keys
// (tests/support/screen/screen_support.h).
#ifndef TIDYLIST_SCREEN_TERMINAL_H_
#define TIDYLIST_SCREEN_TERMINAL_H_

#include <array>
#include <cstdint>

namespace tidylist {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

/// A PC text attribute: background colour in the high four bits,
/// foreground in the low four (0x70 is black on light grey).
using Attribute = std::uint8_t;

/// One character cell: a PC code-page (CP437) byte and its attribute.
struct Cell {
  std::uint8_t ch = ' ';
  Attribute attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// The whole screen, row-major; cells[(row - 1) * 80 + (col - 1)].
using CellGrid = std::array<Cell, kScreenRows * kScreenCols>;

/// Where the cursor is, rows and columns from 1.
struct CursorState {
  bool visible = false;
  int row = 1;
  int col = 1;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Makes the device show `cells` and `cursor`.
  virtual void Present(const CellGrid& cells, const CursorState& cursor) = 0;

  /// The next key code (screen/key_codes.h), waiting at most
  /// `timeout_hundredths` hundredths of a second (negative: no limit).
  /// Returns kKeyNone when no key came in time.
  virtual int ReadKey(int timeout_hundredths) = 0;

  /// Sounds a tone.
  virtual void Beep() = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_SCREEN_TERMINAL_H_
