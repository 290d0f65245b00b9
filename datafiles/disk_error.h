// The disk-error report: a failed file operation shown to the operator with
// its cause, code and text.
#ifndef TIDYLIST_DATAFILES_DISK_ERROR_H_
#define TIDYLIST_DATAFILES_DISK_ERROR_H_

#include <string>
#include <string_view>

#include "dos/error_state.h"
#include "screen/stop_box.h"

namespace tidylist {

/// The message of the report: "Cause: " + cause + LF CR + "Error: " + code
/// + " - " + text + LF CR (cut to 180 characters).
std::string DiskErrorMessage(int code, std::string_view cause);

/// Returns the last error code of `errors`. When it is 0 nothing is shown;
/// otherwise the report goes to the stop box (Esc ends the program, Enter
/// returns and the caller decides how to go on).
int DISKERROR(ErrorState& errors, StopBox& stop, std::string_view cause);

}  // namespace tidylist

#endif  // TIDYLIST_DATAFILES_DISK_ERROR_H_
