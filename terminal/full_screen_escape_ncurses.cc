#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "terminal/full_screen_escape.h"

namespace tidylist {

namespace {

// Waits for one key on the plain terminal, without echo and without Enter.
void WaitForPlainKey() {
  std::fputs("\r\nPress any key to return to TIDYLIST . . .", stdout);
  std::fflush(stdout);
  termios saved{};
  const bool have_tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_tty) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) < 0) {
  }
  if (have_tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);  // drops the rest of a key sequence
}

}  // namespace

void RunOutsideFullScreen(const std::function<void()>& run) {
  if (stdscr == nullptr || isendwin()) {
    run();
    return;
  }
  def_prog_mode();
  endwin();
  std::fflush(stdout);
  run();
  WaitForPlainKey();
  reset_prog_mode();
  clearok(curscr, TRUE);
  refresh();
}

}  // namespace tidylist
