/*
 * Cuts each line to kMaxCommandLine, records it, then hands it to any action.
 */
#include "tests/support/exec/recording_shell.h"

namespace tidylist::testing {

void RecordingShell::Run(std::string_view command_line) {
  std::string line(command_line.substr(0, kMaxCommandLine));
  lines_.push_back(line);
  if (action_) action_(line);
}

}  // namespace tidylist::testing
