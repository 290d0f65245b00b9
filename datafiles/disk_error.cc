#include "datafiles/disk_error.h"

#include "text/fixed_text.h"

namespace tidylist {

std::string DiskErrorMessage(int code, std::string_view cause) {
  std::string message = "Cause: ";
  message += cause;
  message += "\n\rError: ";
  message += std::to_string(code);
  message += " - ";
  message += ErrorText(code);
  message += "\n\r";
  // The report is a 180-character text: a longer one is cut.
  if (message.size() > 180) message.resize(180);
  return message;
}

int DISKERROR(ErrorState& errors, StopBox& stop, std::string_view cause) {
  const int code = errors.ERRORCODE();
  if (code == 0) return 0;
  stop.ShowBecause(DiskErrorMessage(code, cause), errors.HostReason());
  return code;
}

}  // namespace tidylist
