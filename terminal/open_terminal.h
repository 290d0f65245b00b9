// The real terminal under the screen runtime, driven through ncurses.
#ifndef TIDYLIST_TERMINAL_OPEN_TERMINAL_H_
#define TIDYLIST_TERMINAL_OPEN_TERMINAL_H_

#include <memory>
#include <string>

#include "screen/terminal.h"

namespace tidylist {

/// Opens the real terminal (ncurses) when standard input and output are a
/// terminal of at least 80 x 25; nullptr otherwise, with the reason in
/// `*why` (for instance that the terminal is too small). The terminal is put
/// back to its normal state when the object is destroyed, at EndProgram, and
/// on SIGINT, SIGTERM and SIGHUP.
std::unique_ptr<Terminal> OpenTerminal(std::string* why);

}  // namespace tidylist

#endif  // TIDYLIST_TERMINAL_OPEN_TERMINAL_H_
