// Leaving the full-screen terminal for a while, so that a command the
// operator typed can use the plain terminal, and coming back.
#ifndef TIDYLIST_TERMINAL_FULL_SCREEN_ESCAPE_H_
#define TIDYLIST_TERMINAL_FULL_SCREEN_ESCAPE_H_

#include <functional>

namespace tidylist {

/// When the full-screen terminal is open: puts the terminal back into its
/// normal mode, calls `run`, asks on the plain terminal for a key and waits
/// for it, then returns to the full-screen mode and draws the screen again
/// as it was. Without an open full-screen terminal it only calls `run`.
void RunOutsideFullScreen(const std::function<void()>& run);

}  // namespace tidylist

#endif  // TIDYLIST_TERMINAL_FULL_SCREEN_ESCAPE_H_
