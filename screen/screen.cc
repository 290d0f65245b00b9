/*
 * Draws on one grid of character cells held by the Screen, hands it to a terminal and takes keys
 * back. Drawing calls use positions relative to a surface; Clip turns them into screen positions
 * and cuts away what falls outside. Changes stay in memory until Refresh, which the key functions
 * call before asking the terminal for a key. A Window copies the screen's state on opening and
 * puts it back on destruction, so nested windows must close in reverse order. ReadKey opens help
 * on F1, and the help window reads its own keys through ReadKey again, with in_help_ preventing a
 * second one.
 */
#include "screen/screen.h"

#include <algorithm>

#include "screen/help_file.h"
#include "text/text.h"

namespace tidylist {
namespace {

// CharsOf fills these members by position, so their order here must match its brace lists. The two
// tees and `line` serve DrawDivider; the rest serve DrawFrame.
struct BoxChars {
  std::uint8_t top_left, top, top_right, side_left, side_right, bottom_left, bottom, bottom_right,
      tee_left, tee_right, line;
};

// Code-page bytes of the frame characters.
BoxChars CharsOf(FrameStyle style) {
  switch (style) {
    case FrameStyle::kDouble:
      return {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xB9, 0xCD};
    case FrameStyle::kBlock:
      return {0xDF, 0xDF, 0xDF, 0xDB, 0xDB, 0xDC, 0xDC, 0xDC, 0xDB, 0xDB, 0xDF};
    case FrameStyle::kSingle:
    // A value outside the enumeration also gets the single-line set.
    default:
      return {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xB4, 0xC4};
  }
}

// The help window spans the whole width, so that nothing of the screen
// under it shows beside it; its text stands in columns 4 to 77.
constexpr int kHelpRow = 3;
constexpr int kHelpCol = 1;
constexpr int kHelpRows = 21;
constexpr int kHelpCols = 80;
// This gives 17 text rows, window rows 3 to 19: the frame takes rows 1 and 21, row 2 stays empty
// and the key line is on row 20.
constexpr int kTextRows = kHelpRows - 4;  // frame, and the key line
constexpr int kTextCol = 4;
constexpr int kTextCols = kHelpCols - 6;
constexpr Attribute kHelpColour = 0x1F;
constexpr Attribute kHelpFrame = 0x1E;

// The note shown for a missing help file: where it was looked for, one
// place a line.
void ShowMissingHelp(Screen& screen, const std::vector<std::string>& looked_in) {
  constexpr int kMostPlaces = 4;
  const int places = std::min(static_cast<int>(looked_in.size()), kMostPlaces);
  // The seven fixed rows are the two frame rows, two message rows, the key line and an empty row
  // on either side of the list. With 2 places the note has 9 rows and starts at screen row (25 -
  // 9) / 2 + 1 = 9; the places stand on its rows 5 and 6 and the key line on row 8.
  const int rows = 7 + places;
  Window note(screen, (kScreenRows - rows) / 2 + 1, 1, rows, kScreenCols, kHelpColour);
  note.Frame(FrameStyle::kDouble, kHelpFrame);
  note.WriteCentred(2, 2, kScreenCols - 2, "No help: the help file is missing");
  note.WriteCentred(
      3, 2, kScreenCols - 2,
      looked_in.empty() ? "(there was no place to look for it)" : "It was looked for as:");
  for (int i = 0; i < places; ++i) {
    note.Write(5 + i, kTextCol, Fit(looked_in[static_cast<std::size_t>(i)], kTextCols));
  }
  note.WriteCentred(rows - 1, 2, kScreenCols - 2, "Press any key");
  note.HideCursor();
  // The key's value is not used. The note stays up until this returns, then its destructor
  // uncovers the screen.
  screen.ReadKey();
}

// Shows `text` in a framed window until Esc, Enter or F1; Up, Down, PgUp,
// PgDn, Home and End scroll a text longer than the window. A missing file
// gives a note that names the places in `looked_in`, a missing window a
// short "no help" note.
void ShowHelpWindow(Screen& screen, const HelpText& text,
                    const std::vector<std::string>& looked_in) {
  if (!text.file_found) return ShowMissingHelp(screen, looked_in);
  if (!text.window_found) {
    Window note(screen, 10, 16, 5, 50, kHelpColour);
    note.Frame(FrameStyle::kDouble, kHelpFrame);
    std::string message = "No help for this screen";
    if (!text.name.empty()) message += " (" + text.name + ")";
    note.WriteCentred(2, 2, 48, message);
    note.WriteCentred(4, 2, 48, "Press any key");
    note.HideCursor();
    screen.ReadKey();
    return;
  }
  Window window(screen, kHelpRow, kHelpCol, kHelpRows, kHelpCols, kHelpColour);
  window.Frame(FrameStyle::kDouble, kHelpFrame);
  const std::string title = text.title.empty() ? "Help" : text.title;
  // Cutting the title to 74 characters keeps the caption, with its two spaces, at 76 or fewer. The
  // longest one then starts in column (80 - 76) / 2 + 1 = 3 and leaves the frame corners whole.
  const std::string caption = " " + title.substr(0, kHelpCols - 6) + " ";
  window.Write(1, (kHelpCols - static_cast<int>(caption.size())) / 2 + 1, caption, kHelpFrame);
  window.HideCursor();
  const int count = static_cast<int>(text.lines.size());
  // The highest first line that still fills the window: 40 lines give 23, so the last page shows
  // indexes 23 to 39. A text of 17 lines or fewer gives 0, which makes the scroll keys do nothing.
  const int last_top = std::max(0, count - kTextRows);
  int top = 0;
  for (;;) {
    // Clears only the inside, rows 2 to 20 and columns 2 to 79, so the frame and the caption need
    // no redrawing on each pass.
    window.Blank(2, 2, kHelpRows - 2, kHelpCols - 2);
    for (int i = 0; i < kTextRows && top + i < count; ++i) {
      window.Write(3 + i, kTextCol, Fit(text.lines[top + i], kTextCols));
    }
    std::string keys = "Esc to return";
    if (count > kTextRows) keys += "   Up/Down PgUp/PgDn to scroll";
    window.WriteCentred(kHelpRows - 1, 2, kHelpCols - 2, keys);
    const int key = screen.ReadKey();
    switch (key) {
      case kKeyUp:
        top = std::max(0, top - 1);
        break;
      case kKeyDown:
        top = std::min(last_top, top + 1);
        break;
      case kKeyPgUp:
        top = std::max(0, top - kTextRows);
        break;
      case kKeyPgDn:
        top = std::min(last_top, top + kTextRows);
        break;
      case kKeyHome:
        top = 0;
        break;
      case kKeyEnd:
        top = last_top;
        break;
      case kKeyEsc:
      case kKeyEnter:
      // F1 arrives here as an ordinary key because ShowHelp has set in_help_, which stops ReadKey
      // from opening help again.
      case kKeyF1:
        return;
      default:
        break;
    }
  }
}

}  // namespace

// ---- Surface ----------------------------------------------------------------

bool Surface::Clip(int& row, int& col, int& rows, int& cols) const {
  // The area within the surface, then within the screen.
  const int r0 = std::max({row, 1, 2 - row_});
  // The third limit comes from the screen edge: surface row r lies on screen row row_ + r - 1,
  // which must not pass 25. For a 10-row surface at row 20, asking for rows 1 to 10 gives r1 =
  // min(10, 10, 6) = 6, so screen rows 20 to 25 remain.
  const int r1 = std::min({row + rows - 1, rows_, kScreenRows + 1 - row_});
  const int c0 = std::max({col, 1, 2 - col_});
  const int c1 = std::min({col + cols - 1, cols_, kScreenCols + 1 - col_});
  if (r0 > r1 || c0 > c1) return false;
  // The arguments are overwritten only on success, and from here on they are screen positions.
  // Passing them to Clip or a drawing call again would add the origin twice.
  row = row_ + r0 - 1;
  col = col_ + c0 - 1;
  rows = r1 - r0 + 1;
  cols = c1 - c0 + 1;
  return true;
}

// Clips a 1 x 1 area, which also changes `row` and `col` into the screen position used for the
// index. The grid is stored row by row, so screen row 2, column 1 is index 80.
Cell* Surface::CellAt(int row, int col) {
  int rows = 1;
  int cols = 1;
  if (!Clip(row, col, rows, cols)) return nullptr;
  return &screen_.cells_[static_cast<std::size_t>(row - 1) * kScreenCols +
                         static_cast<std::size_t>(col - 1)];
}

Cell Surface::At(int row, int col) const {
  int rows = 1;
  int cols = 1;
  if (!Clip(row, col, rows, cols)) return Cell{};
  return screen_
      .cells_[static_cast<std::size_t>(row - 1) * kScreenCols + static_cast<std::size_t>(col - 1)];
}

std::string Surface::RowText(int row) const {
  // A negative width is raised to 0 first, since converting it to std::size_t would ask for an
  // enormous string.
  std::string text(static_cast<std::size_t>(std::max(cols_, 0)), ' ');
  for (int c = 1; c <= cols_; ++c) text[c - 1] = static_cast<char>(At(row, c).ch);
  return text;
}

// Each byte is clipped by itself, so text that starts left of the area loses its first bytes and
// the rest still lands in the right columns. Nothing wraps to the next row.
void Surface::Write(int row, int col, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Cell* cell = CellAt(row, col + static_cast<int>(i))) {
      cell->ch = static_cast<std::uint8_t>(text[i]);
    }
  }
}

void Surface::Write(int row, int col, std::string_view text, Attribute attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Cell* cell = CellAt(row, col + static_cast<int>(i))) {
      *cell = Cell{static_cast<std::uint8_t>(text[i]), attr};
    }
  }
}

void Surface::WriteCentred(int row, int col, int width, std::string_view text) {
  // Must come before the cast below, which would turn a negative width into a huge one.
  if (width <= 0) return;
  Write(row, col, Centre(text, static_cast<std::size_t>(width)));
}

void Surface::WriteCentred(int row, int col, int width, std::string_view text, Attribute attr) {
  if (width <= 0) return;
  Write(row, col, Centre(text, static_cast<std::size_t>(width)), attr);
}

void Surface::PutChar(int row, int col, std::uint8_t ch, Attribute attr) {
  if (Cell* cell = CellAt(row, col)) *cell = Cell{ch, attr};
}

namespace {

// Calls `each` with every cell of the screen area `row`, `col`, `rows` x
// `cols` (screen terms, already clipped).
template <typename Each>
void ForEachCell(CellGrid& cells, int row, int col, int rows, int cols, Each each) {
  for (int r = row; r < row + rows; ++r) {
    for (int c = col; c < col + cols; ++c) {
      each(cells[static_cast<std::size_t>(r - 1) * kScreenCols + static_cast<std::size_t>(c - 1)]);
    }
  }
}

}  // namespace

void Surface::Fill(int row, int col, int rows, int cols, Attribute attr, std::uint8_t ch) {
  // Clip rewrites the four arguments in screen terms, the form ForEachCell needs, as it does no
  // checking of its own. Blank, Paint and Reverse work the same way.
  if (!Clip(row, col, rows, cols)) return;
  ForEachCell(screen_.cells_, row, col, rows, cols, [&](Cell& cell) { cell = Cell{ch, attr}; });
}

void Surface::Blank(int row, int col, int rows, int cols) {
  if (!Clip(row, col, rows, cols)) return;
  ForEachCell(screen_.cells_, row, col, rows, cols, [](Cell& cell) { cell.ch = ' '; });
}

void Surface::Paint(int row, int col, int rows, int cols, Attribute attr) {
  if (!Clip(row, col, rows, cols)) return;
  ForEachCell(screen_.cells_, row, col, rows, cols, [&](Cell& cell) { cell.attr = attr; });
}

// Swaps the two halves of each attribute, so a second call on the same area restores the first
// state.
void Surface::Reverse(int row, int col, int rows, int cols) {
  if (!Clip(row, col, rows, cols)) return;
  ForEachCell(screen_.cells_, row, col, rows, cols,
              [](Cell& cell) { cell.attr = Reversed(cell.attr); });
}

void Surface::Scroll(int row, int col, int rows, int cols, int lines) {
  // Clipped first, so that cells outside the area never move in.
  if (!Clip(row, col, rows, cols)) return;
  CellGrid& cells = screen_.cells_;
  const auto at = [&cells](int r, int c) -> Cell& {
    return cells[static_cast<std::size_t>(r - 1) * kScreenCols + static_cast<std::size_t>(c - 1)];
  };
  // Changes characters only, so freed rows keep the attributes they had before the scroll, while
  // moved rows carry theirs along.
  const auto blank = [&cells, col, cols](int r, int n) {
    ForEachCell(cells, r, col, n, cols, [](Cell& cell) { cell.ch = ' '; });
  };
  const int n = lines < 0 ? -lines : lines;
  // `rows` is the clipped height here, so a scroll that would be partial on the full area can
  // blank everything that is visible of it.
  if (lines == 0 || n >= rows) {
    blank(row, rows);
    return;
  }
  const int last = row + rows - 1;
  if (lines > 0) {
    // Goes from the top down so that each source row is read before it is overwritten. For rows 5
    // to 10 scrolled up by 2, rows 7 to 10 move to 5 to 8, then 9 and 10 are blanked.
    for (int r = row; r <= last - n; ++r) {
      for (int c = col; c < col + cols; ++c) at(r, c) = at(r + n, c);
    }
    blank(last - n + 1, n);
  } else {
    // Scrolling down needs the opposite order, from the bottom up, for the same reason.
    for (int r = last; r >= row + n; --r) {
      for (int c = col; c < col + cols; ++c) at(r, c) = at(r - n, c);
    }
    blank(row, n);
  }
}

namespace {

// A frame along the edges of an area, drawn cell by cell through `put` (the
// screen's or a window's PutChar, which clips).
template <typename Put>
void DrawFrame(Put put, int row, int col, int rows, int cols, const BoxChars& b, Attribute top_left,
               Attribute bottom_right) {
  // Smaller areas have no room for four separate corners and get no frame at all. At exactly 2
  // rows or columns the edge loops between the corners run zero times.
  if (rows < 2 || cols < 2) return;
  const int bottom = row + rows - 1;
  const int right = col + cols - 1;
  put(row, col, b.top_left, top_left);
  for (int c = col + 1; c < right; ++c) put(row, c, b.top, top_left);
  put(row, right, b.top_right, bottom_right);
  for (int r = row + 1; r < bottom; ++r) {
    put(r, col, b.side_left, top_left);
    put(r, right, b.side_right, bottom_right);
  }
  put(bottom, col, b.bottom_left, top_left);
  for (int c = col + 1; c < right; ++c) put(bottom, c, b.bottom, bottom_right);
  put(bottom, right, b.bottom_right, bottom_right);
}

template <typename Put>
void DrawDivider(Put put, int row, int col, int cols, const BoxChars& b, Attribute attr) {
  if (cols < 2) return;
  put(row, col, b.tee_left, attr);
  for (int c = col + 1; c < col + cols - 1; ++c) put(row, c, b.line, attr);
  put(row, col + cols - 1, b.tee_right, attr);
}

}  // namespace

void Surface::Frame(int row, int col, int rows, int cols, FrameStyle style, Attribute attr) {
  Frame(row, col, rows, cols, style, attr, attr);
}

void Surface::Frame(int row, int col, int rows, int cols, FrameStyle style, Attribute top_left,
                    Attribute bottom_right) {
  DrawFrame([this](int r, int c, std::uint8_t ch, Attribute a) { PutChar(r, c, ch, a); }, row, col,
            rows, cols, CharsOf(style), top_left, bottom_right);
}

void Surface::Divider(int row, int col, int cols, FrameStyle style, Attribute attr) {
  DrawDivider([this](int r, int c, std::uint8_t ch, Attribute a) { PutChar(r, c, ch, a); }, row,
              col, cols, CharsOf(style), attr);
}

void Surface::ShowCursor(int row, int col) {
  // The position is held to the screen rather than dropped: row 30 of a surface at row 5 would be
  // screen row 34 and becomes 25. There is one cursor for the screen and all its windows.
  screen_.cursor_ = CursorState{true, std::clamp(row_ + row - 1, 1, kScreenRows),
                                std::clamp(col_ + col - 1, 1, kScreenCols)};
}

void Surface::HideCursor() { screen_.cursor_.visible = false; }

// ---- Screen -----------------------------------------------------------------

Screen::Screen(const Clock& clock)
    : Surface(*this, 1, 1, kScreenRows, kScreenCols), clock_(clock) {}

// The Surface base is built before the cells exist; that works because its constructor only stores
// the reference to the screen.
Screen::Screen(Terminal& terminal, const Clock& clock)
    : Surface(*this, 1, 1, kScreenRows, kScreenCols), terminal_(&terminal), clock_(clock) {}

Screen::~Screen() = default;

// Counts headless calls too, so the count does not depend on a terminal.
void Screen::Beep() {
  ++beeps_;
  if (terminal_ != nullptr) terminal_->Beep();
}

void Screen::Refresh() {
  if (terminal_ != nullptr) terminal_->Present(cells_, cursor_);
}

// Needs a terminal; ReadKey checks for one before calling. A key that WaitingKey or WaitForKey
// already fetched is handed out first, which keeps keys in the order they came.
int Screen::TakeKey() {
  if (pending_key_ != kKeyNone) {
    const int key = pending_key_;
    pending_key_ = kKeyNone;
    return key;
  }
  Refresh();
  for (;;) {
    const int key = terminal_->ReadKey(-1);
    // An empty answer from the terminal is asked again, so the caller never receives kKeyNone.
    if (key != kKeyNone) return key;
  }
}

int Screen::ReadKey() {
  if (terminal_ == nullptr) {
    // Answering Esc lets a loop that waits for Esc finish without an operator.
    last_key_ = kKeyEsc;
    return last_key_;
  }
  for (;;) {
    const int key = TakeKey();
    // F1 used for help never becomes the last key. WaitingKey and WaitForKey do not filter it:
    // they report a waiting F1, and help opens only once ReadKey takes it.
    if (key == kKeyF1 && !in_help_ && !IsAlert(kKeyF1)) {
      ShowHelp();
      continue;
    }
    last_key_ = key;
    return key;
  }
}

int Screen::WaitingKey() {
  if (terminal_ == nullptr) return kKeyNone;
  if (pending_key_ == kKeyNone) {
    Refresh();
    // The key is kept in pending_key_, so repeated calls return the same one until ReadKey takes
    // it.
    pending_key_ = terminal_->ReadKey(0);
  }
  return pending_key_;
}

int Screen::WaitForKey(int hundredths) {
  if (terminal_ == nullptr) return kKeyNone;
  if (pending_key_ == kKeyNone) {
    Refresh();
    // A negative wait becomes 0, because -1 is what TakeKey passes for its own open-ended read.
    pending_key_ = terminal_->ReadKey(std::max(hundredths, 0));
  }
  return pending_key_;
}

bool Screen::Alert(int first, int last) {
  if (static_cast<int>(alerts_.size()) >= kMaxAlertRanges) return false;
  // Bounds may come in either order; IsAlert relies on first <= last and counts both ends as
  // inside. A repeated range is stored again and uses up another of the 16 places.
  if (first > last) std::swap(first, last);
  alerts_.push_back({first, last});
  return true;
}

bool Screen::IsAlert(int key) const {
  for (const Range& r : alerts_) {
    if (key >= r.first && key <= r.last) return true;
  }
  return false;
}

void Screen::SetHelpFiles(std::vector<std::string> host_paths) {
  help_files_ = std::move(host_paths);
}

void Screen::ShowHelp() {
  if (terminal_ == nullptr || in_help_) return;
  in_help_ = true;
  // Opening the help Window clears the last key and reading inside it sets new ones, so the value
  // is put back afterwards and the caller sees no change.
  const int last_key = last_key_;
  HelpText text;
  text.name = help_window_;
  for (const std::string& path : help_files_) {
    HelpText found = LoadHelpWindow(path, help_window_);
    // The search ends at the first file that is found, even if that file lacks the window; later
    // files are then not tried.
    if (found.file_found) {
      text = std::move(found);
      break;
    }
  }
  ShowHelpWindow(*this, text, help_files_);
  last_key_ = last_key;
  in_help_ = false;
}

// ---- Window -----------------------------------------------------------------

Window::Window(Screen& screen, int row, int col, int rows, int cols, Attribute background,
               std::string_view help)
    : Surface(screen, row, col, rows, cols),
      background_(background),
      saved_cells_(screen.cells_),
      saved_cursor_(screen.cursor_),
      saved_help_(screen.help_window_) {
  // The member initialisers have already copied the cells, cursor and help name, so this fill
  // cannot reach the saved state.
  Fill(1, 1, rows, cols, background_);
  screen_.ClearLastKey();
  // With a blank `help` the name set by the surrounding window stays in force for F1.
  if (!IsBlank(help)) screen_.set_help_window(std::string(help));
}

Window::Window(Screen& screen, Attribute background, std::string_view help)
    : Window(screen, 1, 1, kScreenRows, kScreenCols, background, help) {}

Window::~Window() {
  int row = 1;
  int col = 1;
  int rows = this->rows();
  int cols = this->cols();
  // Only the window's own visible area is put back, so drawing done elsewhere on the screen
  // meanwhile stays. A window wholly off the screen skips this but still restores the cursor and
  // help name.
  if (Clip(row, col, rows, cols)) {
    for (int r = row; r < row + rows; ++r) {
      for (int c = col; c < col + cols; ++c) {
        // One index serves both grids, since the saved copy holds the whole screen and not just
        // the window's area.
        const std::size_t i =
            static_cast<std::size_t>(r - 1) * kScreenCols + static_cast<std::size_t>(c - 1);
        screen_.cells_[i] = saved_cells_[i];
      }
    }
  }
  screen_.cursor_ = saved_cursor_;
  screen_.help_window_ = saved_help_;
}

}  // namespace tidylist
