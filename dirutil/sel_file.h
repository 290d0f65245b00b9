// The DOS directory utility: a file picker that lists the current
// directory, walks into sub-directories and up to the parent, changes drive
// and directory, deletes files and empty directories, copies a file or runs
// a DOS command, and returns the path of the file chosen with Enter.
#ifndef TIDYLIST_DIRUTIL_SEL_FILE_H_
#define TIDYLIST_DIRUTIL_SEL_FILE_H_

#include <functional>
#include <string>
#include <string_view>

namespace tidylist {

class CommandInterpreter;
class DosFs;
class ErrorState;
class Screen;
class StopBox;

/// Leaves the full-screen mode for a command the operator typed, and comes
/// back to it.
class ShellEscape {
 public:
  virtual ~ShellEscape() = default;
  /// Puts the terminal back into its normal mode, calls `run` (whose output
  /// the operator then sees), waits for a key there, and returns to the
  /// full-screen mode with the screen drawn as it was.
  virtual void RunOutside(const std::function<void()>& run) = 0;
};

/// What the directory utility works with. All references must outlive the
/// call.
struct DirUtilServices {
  ErrorState& errors;         ///< the error state of `dos`
  DosFs& dos;                 ///< drives, current directory, search, removal
  Screen& screen;             ///< the 80 x 25 screen and keyboard
  CommandInterpreter& shell;  ///< runs the operator's DOS commands
  StopBox& stop_box;
  /// Leaves and restores the full-screen mode around an operator's command;
  /// when null the command runs under the shell screen, which waits for a
  /// key afterwards.
  ShellEscape* escape = nullptr;
};

/// Longest path SEL_FILE returns or searches with (the program's path limit).
inline constexpr std::size_t kSelPathWidth = 80;

/// What the directory utility lets the operator choose besides a file.
struct SelOptions {
  /// Ctrl-Enter (or F10, which stands in for it) chooses the directory
  /// shown, returned with a final "\" ("C:\BBS\UPLOAD\"): an empty
  /// directory can be chosen too.
  bool directory = false;
};

/// Shows the directory utility with `caption` (centred in 52 columns) and
/// lets the operator work in it. Returns the full DOS path of the file
/// chosen with Enter, such as "C:\BBS\UPLOAD\FILE.ZIP" ("C:\README." for a
/// file without extension), or "" when the operator leaves with Esc or the
/// first directory read finds nothing at all. The current drive and
/// directory are those at the call again when it returns. Everything it
/// covered on the screen is restored.
std::string SEL_FILE(DirUtilServices& services, std::string_view caption, SelOptions options = {});

}  // namespace tidylist

#endif  // TIDYLIST_DIRUTIL_SEL_FILE_H_
