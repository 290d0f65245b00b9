// The real terminal under the screen runtime, driven through ncurses.
#ifndef TIDYLIST_TERMINAL_OPEN_TERMINAL_H_
#define TIDYLIST_TERMINAL_OPEN_TERMINAL_H_

#include <memory>
#include <string>

#include "process/program_exit.h"
#include "screen/terminal.h"

namespace tidylist {

/// Opens the real terminal (ncurses) when standard input and output are a
/// terminal of at least 80 x 25; nullptr otherwise, with the reason in
/// `*why` (for instance that the terminal is too small). The terminal is put
/// back to its normal state when the object is destroyed, when the program
/// ends (its end hooks), and on SIGINT, SIGTERM and SIGHUP. When the
/// terminal goes away (a hang-up), or Ctrl-C is typed while it is too small
/// to show the screen, `end` ends the program: nobody is left to answer.
std::unique_ptr<Terminal> OpenTerminal(std::string* why, ProgramEnd end);

}  // namespace tidylist

#endif  // TIDYLIST_TERMINAL_OPEN_TERMINAL_H_
