#include "config/config.h"

#include <chrono>

#include "dos/text_file.h"
#include "text/text.h"

namespace tidylist {

Config::Config(DosFs& dos, std::string ini_dos_path) : dos_(dos), ini_(std::move(ini_dos_path)) {}

void Config::Load() {
  values_.clear();
  ErrorState& errors = dos_.errors();
  TextFile file(dos_, kConfigRecordWidth);
  file.set_name(ini_);
  file.OPEN();
  // A file marked read-only is still a good configuration: the program
  // never writes it.
  if (!file.is_open()) return;
  file.SET();
  if (!errors.ok()) return;
  while (!file.IsEof()) {
    file.NEXT();
    if (!errors.ok()) break;
    const std::string& line = file.record();
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Upper(TrimRight(std::string_view(line).substr(0, eq)));
    // The first line of a key wins; emplace keeps it.
    values_.emplace(std::move(key), Upper(TrimRight(std::string_view(line).substr(eq + 1))));
  }
}

std::string Config::COMMAND(std::string_view key) {
  ErrorState& errors = dos_.errors();
  const int saved = errors.ERRORCODE();
  FileIdentity now;
  const bool present = dos_.Identity(ini_, &now);
  if (!loaded_ || racy_ || present != present_ || (present && !(now == identity_))) {
    if (present)
      Load();
    else
      values_.clear();
    loaded_ = true;
    present_ = present;
    identity_ = now;
    // File times are coarser than the clock: an edit in the same tick as
    // the file was read would leave its identity unchanged. Until the file
    // is older than that window, read it at every lookup.
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    racy_ = present && now.mtime_ns >= wall - kRacyWindowNs;
    errors.Set(saved);
  }
  const auto it = values_.find(Upper(TrimRight(key)));
  return it == values_.end() ? std::string() : it->second;
}

std::uint8_t LimitValue(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  unsigned acc = 0;  // kept modulo 256 as it grows, so no digit count overflows
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    acc = (acc * 10 + static_cast<unsigned>(value[i] - '0')) & 0xFF;
  }
  if (negative) acc = (256 - acc) & 0xFF;
  return static_cast<std::uint8_t>(acc);
}

}  // namespace tidylist
