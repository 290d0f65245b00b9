// Shared pieces of the fuzz targets: a scratch board directory mapped as
// drive C:, and quiet stand-ins for the services a run needs.
#ifndef TIDYLIST_FUZZ_FUZZ_SUPPORT_H_
#define TIDYLIST_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exec/command_interpreter.h"
#include "process/clock.h"
#include "run/run_context.h"
#include "screen/stop_box.h"

namespace tidylist::fuzz {

/// A directory made once per process (under TMPDIR or /tmp), mapped as C:.
const std::string& BoardDir();

/// Writes `data` to `name` inside BoardDir(), replacing the file.
void WriteBoardFile(std::string_view name, const std::uint8_t* data, std::size_t size);

class QuietMessages : public MessageArea {
 public:
  void ScrollAndShow(std::string_view) override {}
  void Overwrite(std::string_view) override {}
  void ScrollUp() override {}
  void WriteRow22(std::string_view) override {}
};

class QuietStopBox : public StopBox {
 public:
  void Show(std::string_view) override {}
  bool interactive() const override { return false; }
};

class NoShell : public CommandInterpreter {
 public:
  void Run(std::string_view) override {}
};

class FixedDayClock : public Clock {
 public:
  CalendarDate Today() const override { return {1994, 1, 5}; }
  std::int64_t Hundredths() const override { return 0; }
};

}  // namespace tidylist::fuzz

#endif  // TIDYLIST_FUZZ_FUZZ_SUPPORT_H_
