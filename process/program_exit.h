// How the program ends: its exit statuses, and what must be put right
// first (the terminal). The program is ended by app/ alone
// (app/program_end.h); a library that meets an end it cannot return from
// (an operator's Esc, a terminal that is gone) calls the end its owner gave
// it.
#ifndef TIDYLIST_PROCESS_PROGRAM_EXIT_H_
#define TIDYLIST_PROCESS_PROGRAM_EXIT_H_

#include <functional>

namespace tidylist {

/// Exit statuses of the program.
enum class ExitStatus : int {
  kNormal = 0,   ///< the run or the menu ended normally
  kStopped = 1,  ///< ended at a stop box (Esc) or on a fatal error
  kUsage = 2,    ///< usage or environment error
};

/// An end of the program that its owner hands a library: called, it does
/// not return.
using ProgramEnd = std::function<void()>;

/// Registers `hook` to run, last registered first, when the program ends
/// (the terminal backend restores the terminal this way). Returns an id for
/// RemoveProgramEndHook.
int AddProgramEndHook(std::function<void()> hook);
void RemoveProgramEndHook(int id);

/// Runs the end hooks registered so far, newest first, and forgets them.
void RunProgramEndHooks();

}  // namespace tidylist

#endif  // TIDYLIST_PROCESS_PROGRAM_EXIT_H_
