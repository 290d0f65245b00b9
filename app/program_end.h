// The one place the program ends before main returns: an operator's Esc at
// a stop box, a terminal that is gone, a failure of the key-word table
// that its operation cannot return. The libraries are handed this end by
// the composition root (app/services.cc); none ends the program itself.
#ifndef TIDYLIST_APP_PROGRAM_END_H_
#define TIDYLIST_APP_PROGRAM_END_H_

#include "process/program_exit.h"

namespace tidylist {

/// Runs the end hooks (the terminal is put back), flushes standard output
/// and error and exits with `status`.
[[noreturn]] void EndProgram(ExitStatus status);

/// EndProgram(status) as a ProgramEnd to hand a library.
ProgramEnd EndWith(ExitStatus status);

}  // namespace tidylist

#endif  // TIDYLIST_APP_PROGRAM_END_H_
