// The help file: named sections that the screen shows in a window when the
// operator presses F1 (Screen::ShowHelp). The file format is described in
// doc/help-format.md.
#ifndef TIDYLIST_SCREEN_HELP_FILE_H_
#define TIDYLIST_SCREEN_HELP_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace tidylist {

class HostFs;

/// One help window as read from a help file.
struct HelpText {
  bool file_found = false;    ///< the help file could be read
  bool window_found = false;  ///< it holds a window of the name asked for
  std::string name;           ///< the window name asked for
  std::string title;          ///< the text after the name on its line
  std::vector<std::string> lines;
};

/// Reads the window `name` (compared ignoring case) from the help file at
/// `host_path` of `fs` (the machine's own file system without it).
HelpText LoadHelpWindow(HostFs& fs, const std::string& host_path, std::string_view name);
HelpText LoadHelpWindow(const std::string& host_path, std::string_view name);

/// The names of all windows in the help file at `host_path`, in file order.
std::vector<std::string> HelpWindowNames(HostFs& fs, const std::string& host_path);
std::vector<std::string> HelpWindowNames(const std::string& host_path);

}  // namespace tidylist

#endif  // TIDYLIST_SCREEN_HELP_FILE_H_
