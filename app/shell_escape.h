// The ShellEscape of a real terminal.
#ifndef TIDYLIST_APP_SHELL_ESCAPE_H_
#define TIDYLIST_APP_SHELL_ESCAPE_H_

#include "dirutil/sel_file.h"
#include "terminal/full_screen_escape.h"

namespace tidylist {

/// Leaves the full-screen terminal around an operator's command (see
/// RunOutsideFullScreen). Give it to DirUtilServices::escape when the
/// screen is interactive.
class FullScreenShellEscape : public ShellEscape {
 public:
  void RunOutside(const std::function<void()>& run) override { RunOutsideFullScreen(run); }
};

}  // namespace tidylist

#endif  // TIDYLIST_APP_SHELL_ESCAPE_H_
