/*
 * Ends the process with a status after running the end hooks, directly or through a stored
 * callback.
 */
#include "app/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace tidylist {

void EndProgram(ExitStatus status) {
  RunProgramEndHooks();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(static_cast<int>(status));
}

ProgramEnd EndWith(ExitStatus status) {
  return [status] { EndProgram(status); };
}

}  // namespace tidylist
