// The warning window: three lines of text and an "Ok" the operator accepts.
#ifndef TIDYLIST_DATAFILES_WARNING_H_
#define TIDYLIST_DATAFILES_WARNING_H_

#include <array>
#include <iosfwd>

#include "screen/screen.h"
#include "text/fixed_text.h"

namespace tidylist {

/// The three warning lines shown by SHOWWARNING (45 characters each).
struct WarningLines {
  std::array<FixedText<45>, 3> line;
};

/// Shows the warning window (9 x 53, white on red, block frame, the lines
/// on rows 3-5, the choice "  Ok  " on row 7) and waits until the operator
/// accepts it; then blanks the three lines. Without an interactive screen
/// (`screen` null or headless) the non-blank lines are written to `out`.
void SHOWWARNING(WarningLines& warning, Screen* screen, std::ostream& out);

}  // namespace tidylist

#endif  // TIDYLIST_DATAFILES_WARNING_H_
