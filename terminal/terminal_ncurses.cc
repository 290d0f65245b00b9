// The real terminal: ncursesw for output, raw bytes from standard input
// through the key decoder for input.
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1  // NOLINT(bugprone-reserved-identifier): ncursesw wants it
#endif

#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "process/fatal_signal.h"
#include "process/program_exit.h"
#include "screen/key_codes.h"
#include "screen/key_decoder.h"
#include "terminal/open_terminal.h"
#include "text/code_page.h"

namespace tidylist {
namespace {

// What a signal handler needs to put the terminal back: prepared at open,
// used with async-signal-safe calls only.
struct RestoreState {
  bool active = false;
  struct termios saved;
  char sequence[256];
  std::size_t sequence_length = 0;
};
RestoreState g_restore;  // process-wide by nature, like the signal handlers
volatile sig_atomic_t g_resized = 0;

// A signal cleanup: puts the terminal back with async-signal-safe calls.
void RestoreFromSignal(void* /*unused*/) {
  if (g_restore.active) {
    ssize_t ignored = write(STDOUT_FILENO, g_restore.sequence, g_restore.sequence_length);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_restore.saved);
    g_restore.active = false;
  }
}

void OnResize(int) { g_resized = 1; }

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AppendCap(const char* name, std::string& out) {
  char* cap = tigetstr(const_cast<char*>(name));
  // tigetstr reports a capability that is not a string as (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (cap != nullptr && cap != reinterpret_cast<char*>(-1)) out += cap;
}

// PC colour numbers to the terminal's (red and blue change places).
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Frame and block characters for a terminal without UTF-8.
char AsciiFallback(std::uint8_t b) {
  if (b >= 32 && b < 127) return static_cast<char>(b);
  switch (b) {
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDF:
      return '#';
    case 0x18:
      return '^';
    case 0x19:
      return 'v';
    default:
      if (b >= 0xB3 && b <= 0xDA) return '+';
      return b == 0 ? ' ' : '?';
  }
}

class NcursesTerminal : public Terminal {
 public:
  explicit NcursesTerminal(ProgramEnd end) : end_(std::move(end)) {}
  ~NcursesTerminal() override { Close(); }

  bool Open(std::string* why);
  void Present(const CellGrid& cells, const CursorState& cursor) override;
  int ReadKey(int timeout_hundredths) override;
  void Beep() override { beep(); }

 private:
  void Close();
  void HandleResize();
  bool TooSmall() const { return LINES < kScreenRows || COLS < kScreenCols; }
  // The 80 x 25 screen stands in the middle of a larger terminal.
  int Top() const { return std::max(0, (LINES - kScreenRows) / 2); }
  int Left() const { return std::max(0, (COLS - kScreenCols) / 2); }
  void ShowTooSmall();
  // A key taken from the decoder, or kKeyNone when it must not reach the
  // screens: while the terminal is too small the operator cannot see what
  // a key would do, so every key is dropped but Ctrl-C, which ends the
  // program.
  int Deliver(int key);
  attr_t CellAttributes(Attribute a, short* pair) const;

  // Gone, or Ctrl-C while too small: the program ends by the end its
  // owner gave (which does not return).
  void End() {
    if (end_) end_();
  }

  ProgramEnd end_;
  SCREEN* screen_ = nullptr;
  bool open_ = false;
  bool utf8_ = false;
  int colour_mode_ = 0;  // 256: a pair for each attribute, 64: eight colours, 0: none
  int end_hook_ = 0;
  CellGrid last_cells_{};
  CursorState last_cursor_;
  bool have_last_ = false;
  KeyDecoder decoder_;
  int signal_cleanup_ = -1;
  struct sigaction old_winch_;
};

bool NcursesTerminal::Open(std::string* why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *why = "standard input and output are not a terminal";
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8_ = MB_CUR_MAX > 1;
  if (tcgetattr(STDIN_FILENO, &g_restore.saved) != 0) {
    *why = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    *why = "the terminal type (TERM) is unknown to ncurses";
    return false;
  }
  set_term(screen_);
  // A terminal that cannot put the cursor anywhere (TERM=dumb) would show
  // the screens as a stream of stray characters.
  char* cup = tigetstr(const_cast<char*>("cup"));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's "not a string"
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    const std::string type = termname() != nullptr ? termname() : "";
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    *why = "the terminal type \"" + type +
           "\" cannot move the cursor; TIDYLIST needs one that can (TERM=xterm, linux, screen, "
           "...)";
    return false;
  }
  if (TooSmall()) {
    const int lines = LINES, cols = COLS;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    *why = "the terminal is " + std::to_string(cols) + " x " + std::to_string(lines) +
           "; TIDYLIST needs at least 80 columns by 25 rows";
    return false;
  }
  raw();
  noecho();
  nonl();
  // The key decoder reads the raw bytes. keypad(FALSE) also leaves the
  // terminal's keypad in its numeric mode, so grey * - + arrive as the
  // characters; no screen needs them told apart from the main keys.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    if (COLORS >= 16 && COLOR_PAIRS > 256) {
      colour_mode_ = 256;
      for (int bg = 0; bg < 16; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          init_pair(static_cast<short>(bg * 16 + fg + 1),
                    static_cast<short>(kAnsi[fg & 7] + (fg & 8)),
                    static_cast<short>(kAnsi[bg & 7] + (bg & 8)));
        }
      }
    } else if (COLOR_PAIRS > 64) {
      colour_mode_ = 64;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          init_pair(static_cast<short>(bg * 8 + fg + 1), kAnsi[fg], kAnsi[bg]);
        }
      }
    }
  }
  // What a signal handler writes to put the terminal back.
  std::string restore;
  AppendCap("rmkx", restore);
  AppendCap("sgr0", restore);
  AppendCap("cnorm", restore);
  AppendCap("rmcup", restore);
  restore += "\r\n";
  g_restore.sequence_length = std::min(restore.size(), sizeof(g_restore.sequence));
  std::memcpy(g_restore.sequence, restore.data(), g_restore.sequence_length);
  g_restore.active = true;

  signal_cleanup_ = AddSignalCleanup(RestoreFromSignal, nullptr);
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &old_winch_);

  end_hook_ = AddProgramEndHook([this] { Close(); });
  open_ = true;
  clear();
  refresh();
  return true;
}

void NcursesTerminal::Close() {
  if (!open_) return;
  open_ = false;
  RemoveProgramEndHook(end_hook_);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_restore.saved);
  g_restore.active = false;
  RemoveSignalCleanup(signal_cleanup_);
  signal_cleanup_ = -1;
  sigaction(SIGWINCH, &old_winch_, nullptr);
}

attr_t NcursesTerminal::CellAttributes(Attribute a, short* pair) const {
  const int fg = a & 0x0F;
  int bg = (a >> 4) & 0x0F;
  attr_t extra = A_NORMAL;
  // A dark grey background (0x8_) is the PC's blinking text on black; the
  // other high backgrounds are shown bright.
  if (bg == 8) {
    bg = 0;
    extra |= A_BLINK;
  }
  switch (colour_mode_) {
    case 256:
      *pair = static_cast<short>(bg * 16 + fg + 1);
      return extra;
    case 64:
      *pair = static_cast<short>((bg & 7) * 8 + (fg & 7) + 1);
      return extra | ((fg & 8) ? A_BOLD : A_NORMAL);
    default:
      *pair = 0;
      // Without colours: light backgrounds as reverse video.
      return extra | ((bg & 7) >= 4 && (bg & 7) != 4 ? A_REVERSE : A_NORMAL) |
             ((fg & 8) ? A_BOLD : A_NORMAL);
  }
}

void NcursesTerminal::ShowTooSmall() {
  erase();
  const std::string lines[] = {
      "Terminal too small: " + std::to_string(COLS) + " x " + std::to_string(LINES),
      "TIDYLIST needs 80 x 25.",
      "Enlarge the window to go on;",
      "keys are ignored until then.",
      "Ctrl-C ends TIDYLIST.",
  };
  int row = 0;
  for (const std::string& line : lines) {
    if (row < LINES) mvaddnstr(row++, 0, line.c_str(), COLS);
  }
  refresh();
}

int NcursesTerminal::Deliver(int key) {
  if (!TooSmall()) return key;
  if (key == CtrlKey('C')) End();
  return kKeyNone;
}

void NcursesTerminal::HandleResize() {
  if (!g_resized) return;
  g_resized = 0;
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  // The screen is drawn anew where the new size centres it.
  erase();
  have_last_ = false;
  clearok(curscr, TRUE);
}

void NcursesTerminal::Present(const CellGrid& cells, const CursorState& cursor) {
  HandleResize();
  if (TooSmall()) {
    ShowTooSmall();
    last_cells_ = cells;
    last_cursor_ = cursor;
    have_last_ = false;
    return;
  }
  const int top = Top();
  const int left = Left();
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const Cell& cell =
          cells[static_cast<std::size_t>(r) * kScreenCols + static_cast<std::size_t>(c)];
      if (have_last_ && cell == last_cells_[static_cast<std::size_t>(r) * kScreenCols +
                                            static_cast<std::size_t>(c)]) {
        continue;
      }
      short pair = 0;
      const attr_t attrs = CellAttributes(cell.attr, &pair);
      wchar_t glyph[2] = {utf8_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.ch))
                                : static_cast<wchar_t>(AsciiFallback(cell.ch)),
                          L'\0'};
      if (glyph[0] == 0) glyph[0] = L' ';
      cchar_t cc;
      setcchar(&cc, glyph, attrs, pair, nullptr);
      mvadd_wch(top + r, left + c, &cc);
    }
  }
  last_cells_ = cells;
  have_last_ = true;
  last_cursor_ = cursor;
  curs_set(cursor.visible ? 1 : 0);
  move(top + cursor.row - 1, left + cursor.col - 1);
  refresh();
}

int NcursesTerminal::ReadKey(int timeout_hundredths) {
  const std::int64_t start = NowMs();
  const std::int64_t deadline =
      timeout_hundredths < 0 ? -1 : start + std::int64_t{timeout_hundredths} * 10;
  for (;;) {
    // A resize that came between two polls is seen here.
    if (g_resized) Present(last_cells_, last_cursor_);
    if (decoder_.HasKey()) {
      if (const int key = Deliver(decoder_.TakeKey()); key != kKeyNone) return key;
      continue;
    }
    const std::int64_t now = NowMs();
    decoder_.Tick(now);
    if (decoder_.HasKey()) continue;
    if (deadline >= 0 && now >= deadline) return kKeyNone;
    int wait = deadline < 0 ? -1 : static_cast<int>(deadline - now);
    const int decide = decoder_.MillisecondsToDecide(now);
    if (decide >= 0 && (wait < 0 || decide < wait)) wait = decide;
    struct pollfd fd {
      STDIN_FILENO, POLLIN, 0
    };
    const int ready = poll(&fd, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) {
        if (g_resized) Present(last_cells_, last_cursor_);
        continue;
      }
      End();
      return kKeyEsc;  // without an end given: every screen leaves as on Esc
    }
    if (ready == 0) continue;
    char bytes[64];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal went away (hang-up): nobody is left to answer.
      End();
      return kKeyEsc;  // without an end given: every screen leaves as on Esc
    }
    if (n > 0) decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), NowMs());
  }
}

}  // namespace

std::unique_ptr<Terminal> OpenTerminal(std::string* why, ProgramEnd end) {
  auto terminal = std::make_unique<NcursesTerminal>(std::move(end));
  std::string reason;
  if (!terminal->Open(&reason)) {
    if (why != nullptr) *why = reason;
    return nullptr;
  }
  return terminal;
}

}  // namespace tidylist
