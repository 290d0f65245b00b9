// The move of a damaged or duplicate upload into the HOLD directory, where
// the sysop looks at it: as crash-safe as a key-word move (noted in the
// move journal before anything changes), and never over a file that HOLD
// holds already.
#ifndef TIDYLIST_ENTRIES_HOLD_MOVE_H_
#define TIDYLIST_ENTRIES_HOLD_MOVE_H_

#include <functional>
#include <string>
#include <string_view>

#include "run/run_context.h"

namespace tidylist {

/// The name the upload `name` gets in a directory that holds the names for
/// which `taken` is true: the name itself, else the name with its stem cut
/// to leave room for "~1" ... "~99" (FOO.ZIP -> FOO~1.ZIP); "" when all are
/// taken.
std::string FreeHoldName(std::string_view name,
                         const std::function<bool(const std::string&)>& taken);

/// Moves the upload `file` (in the current directory) into the HOLD
/// directory of the run's options. Returns its full DOS path there; "" when
/// HOLD is blank, or when the move failed (a warning says why: the upload
/// then stays where it is and is handled again by the next run).
std::string MoveToHold(RunContext& ctx, const CurrentFile& file);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_HOLD_MOVE_H_
