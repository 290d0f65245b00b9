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
  err_ << charset_.Show(line) << '\n';
  err_.flush();
}

void HeadlessStopBox::ShowWithDetail(std::string_view message, std::string_view detail) {
  Show(message);
  if (detail.empty()) return;
  std::string line = "tidylist: " + std::string(detail);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  err_ << line << '\n';
  err_.flush();
}

void HeadlessStopBox::ShowBecause(std::string_view message, std::string_view reason) {
  if (reason.empty()) return Show(message);
  std::string line(message);
  // A report that ends in its own line break gets the reason after it.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  Show(line + " (" + std::string(reason) + ")");
}

}  // namespace tidylist
