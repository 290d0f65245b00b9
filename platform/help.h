// Help windows: named sections of the help file, shown in a window over the
// current screen when the operator presses F1. The file format is described
// in doc/help-format.md.
#ifndef TIDYLIST_PLATFORM_HELP_H_
#define TIDYLIST_PLATFORM_HELP_H_

#include <string>
#include <string_view>
#include <vector>

namespace tidylist {

class Screen;

/// One help window as read from a help file.
struct HelpText {
  bool file_found = false;    ///< the help file could be read
  bool window_found = false;  ///< it holds a window of the name asked for
  std::string name;           ///< the window name asked for
  std::string title;          ///< the text after the name on its line
  std::vector<std::string> lines;
};

/// Reads the window `name` (compared ignoring case) from the help file at
/// `host_path`.
HelpText LoadHelpWindow(const std::string& host_path, std::string_view name);

/// The names of all windows in the help file at `host_path`, in file order.
std::vector<std::string> HelpWindowNames(const std::string& host_path);

/// Shows `text` in a framed window until Esc, Enter or F1; Up, Down, PgUp,
/// PgDn, Home and End scroll a text longer than the window. A missing file
/// or window gives a short "no help" note instead.
void ShowHelpWindow(Screen& screen, const HelpText& text);

}  // namespace tidylist

#endif  // TIDYLIST_PLATFORM_HELP_H_
