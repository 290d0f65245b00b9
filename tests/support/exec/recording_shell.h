// A command interpreter for tests: records every command line and can act
// on it (for instance "extract" a file into the current directory).
#ifndef TIDYLIST_TESTS_SUPPORT_EXEC_RECORDING_SHELL_H_
#define TIDYLIST_TESTS_SUPPORT_EXEC_RECORDING_SHELL_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/command_interpreter.h"

namespace tidylist::testing {

class RecordingShell : public CommandInterpreter {
 public:
  /// Called with each line (already cut to kMaxCommandLine characters).
  using Action = std::function<void(const std::string& line)>;

  RecordingShell() = default;
  explicit RecordingShell(Action action) : action_(std::move(action)) {}

  void Run(std::string_view command_line) override;

  /// Every line run so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }
  void set_action(Action action) { action_ = std::move(action); }
  void clear() { lines_.clear(); }

 private:
  Action action_;
  std::vector<std::string> lines_;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_EXEC_RECORDING_SHELL_H_
