// Ending the program from anywhere, with the terminal put back first.
#ifndef TIDYLIST_DOS_PROGRAM_EXIT_H_
#define TIDYLIST_DOS_PROGRAM_EXIT_H_

#include <functional>

namespace tidylist {

/// Exit statuses of the program.
enum class ExitStatus : int {
  kNormal = 0,   ///< the run or the menu ended normally
  kStopped = 1,  ///< ended at a stop box (Esc) or on a fatal error
  kUsage = 2,    ///< usage or environment error
};

/// Registers `hook` to run, last registered first, before EndProgram exits
/// (the terminal backend restores the terminal this way). Returns an id for
/// RemoveProgramEndHook.
int AddProgramEndHook(std::function<void()> hook);
void RemoveProgramEndHook(int id);

/// Runs the end hooks, flushes standard output and error and exits.
[[noreturn]] void EndProgram(ExitStatus status);

}  // namespace tidylist

#endif  // TIDYLIST_DOS_PROGRAM_EXIT_H_
