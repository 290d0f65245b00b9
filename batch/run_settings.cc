#include "batch/run_settings.h"

#include <string>
#include <string_view>

#include "config/config.h"

namespace tidylist {
namespace {

char FirstChar(const std::string& value) { return value.empty() ? ' ' : value[0]; }

bool StartsWith(const std::string& value, std::string_view prefix) {
  return value.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

BatchSettings ReadBatchSettings(Config& config) {
  BatchSettings s;
  s.diz_switch = FirstChar(config.COMMAND("DIZ"));
  s.message_files = config.COMMAND("MSG");
  s.spec_line = config.COMMAND("SPEC");
  s.upload_dir = config.COMMAND("D");
  s.check_pattern = config.COMMAND("I");
  s.export_name = config.COMMAND("E");
  // S is read once more when it begins with "O", to tell ON from OFF; R is
  // read once for each of its two tests.
  s.smart_switch = FirstChar(config.COMMAND("S"));
  if (s.smart_switch == 'O') s.smart_switch = StartsWith(config.COMMAND("S"), "ON") ? 'Y' : 'N';
  s.recheck =
      (FirstChar(config.COMMAND("R")) == 'Y' || StartsWith(config.COMMAND("R"), "ON")) ? 1 : 0;
  if (s.smart_switch != 'Y') s.smart_switch = 'N';
  return s;
}

}  // namespace tidylist
