// The menu of the interactive mode, INTERACTIVE, and the services it and
// the screens it opens work with.
#ifndef TIDYLIST_MENU_INTERACTIVE_H_
#define TIDYLIST_MENU_INTERACTIVE_H_

#include <functional>
#include <string>
#include <string_view>

#include "menu/keyword_screens.h"
#include "run/run_context.h"

namespace tidylist {

class Screen;

/// Everything the menu and its screens need: the services of a run (the
/// interactive processing opens one) and the screen. The references must
/// outlive the INTERACTIVE call.
struct MenuServices : RunServices {
  Screen& screen;
  /// `BATCH`: one batch run as in batch mode (Ctrl-B on the menu).
  std::function<void()> batch;
  /// Full DOS name of TIDYLIST.INI ("C:\BBS\TIDYLIST.INI").
  std::string ini_dos_path;
  /// The start directory ("C:\BBS", "C:\" at a root); current again when
  /// a screen that changes directory returns.
  std::string start_dir;
  /// The directory utility (`SEL_FILE`) with a caption: the full DOS path
  /// of the file chosen, "" when the operator left it; with `directory`,
  /// the directory shown may be chosen too (its path ends in "\"). Empty:
  /// the configuration screen offers no picking.
  std::function<std::string(std::string_view caption, bool directory)> select_file;
  /// What the latest `batch` did, in one line for the menu (its summary,
  /// or why it did not run). Empty: the menu says nothing after Ctrl-B.
  std::function<std::string()> batch_summary;
};

/// `INTERACTIVE`: the main menu. Item 1 opens the key-word browse, 2 the
/// configuration screen, 3 the interactive processing; Ctrl-B runs `batch`
/// and comes back; Esc or Ctrl-Esc return. What a screen or run reports on
/// its return (a save, a run's summary) shows on the bottom bar until the
/// next one. Everything the menu covered is restored when it returns.
void INTERACTIVE(MenuServices& services);

/// `CONFIG`: the configuration screen (menu/config_screen.cc). Returns
/// what became of the file, for the menu to show ("Saved C:\TIDYLIST.INI
/// (previous in TIDYLIST.BAK)"), or "" when the operator left without saving.
std::string CONFIG(MenuServices& services);

/// `INTERACT`: uploads handled one by one under the operator's eye
/// (menu/interact.cc). Returns a line for the menu when there was
/// nothing to work through, else "".
std::string INTERACT(MenuServices& services);

}  // namespace tidylist

#endif  // TIDYLIST_MENU_INTERACTIVE_H_
