#include "screen/stop_box.h"

#include <ostream>
#include <string>

namespace tidylist {

void HeadlessStopBox::Show(std::string_view message) {
  // Line breaks inside a message (the disk-error report uses LF CR) become
  // blanks so that one box stays one line of the log.
  std::string line(message);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  err_ << line << '\n';
  err_.flush();
}

}  // namespace tidylist
