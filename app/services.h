// Connects the program's start-up to the modules that do the work: the
// screen and its stop box, the key-word table, the command interpreter, the
// batch engine and the menu.
#ifndef TIDYLIST_APP_SERVICES_H_
#define TIDYLIST_APP_SERVICES_H_

#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "run/run_context.h"

namespace tidylist {

class BatchLog;
class CommandInterpreter;
class KeywordTable;
class Screen;
class Terminal;

/// What the program sets up beyond its Program object, alive from the
/// start hook to the finish hook.
struct Services {
  Services();
  ~Services();

  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<Screen> screen;  ///< null without a usable terminal
  /// The key-word table and its own error state.
  ErrorState keyword_errors;
  std::unique_ptr<KeywordTable> keywords;
  std::unique_ptr<CommandInterpreter> shell;
  /// The log of runs without a screen (text or JSON); null with one.
  std::unique_ptr<BatchLog> log;
  /// Why a terminal could not be used (for instance too small), or blank.
  std::string terminal_problem;
  /// Warnings that came while the screen was up, printed when it is gone.
  std::vector<std::string> notes;
  /// The summary of the latest batch run.
  RunSummary last_run;
  bool any_run = false;
};

/// Hooks that wire the real modules into `program`, keeping their objects
/// in `services`, which must outlive the program run.
ProgramHooks MakeProgramHooks(Services& services);

}  // namespace tidylist

#endif  // TIDYLIST_APP_SERVICES_H_
