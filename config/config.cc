#include "config/config.h"

#include <chrono>

#include "dos/text_file.h"
#include "text/text.h"

namespace tidylist {

namespace {

const SettingKey* FindSettingKey(std::string_view upper_key) {
  for (const SettingKey& k : kSettingKeys) {
    if (k.key == upper_key) return &k;
  }
  return nullptr;
}

std::string_view BlankEffect(BlankValue blank) {
  switch (blank) {
    case BlankValue::kReadsOff:
      return "so it reads as off";
    case BlankValue::kReadsOn:
      return "so it reads as on";
    case BlankValue::kInPath:
      return "so the path begins with that blank";
    case BlankValue::kInText:
      return "so the text begins with that blank";
    case BlankValue::kHarmless:
      break;
  }
  return {};
}

// The warning for line `number` of the file called `file` (its name
// without the directory), or "" when the line says what it means. `seen`
// holds the keys read so far.
std::string LineWarning(std::string_view file, int number, std::string_view key_text,
                        std::string_view value,
                        const std::unordered_map<std::string, std::string>& seen) {
  const std::string prefix = std::string(file) + " line " + std::to_string(number) + ": ";
  const std::string key = Upper(TrimRight(key_text));
  if (key.empty()) return prefix + "the line starts with \"=\", so no setting reads it";
  if (const SettingKey* known = FindSettingKey(key)) {
    if (seen.contains(key)) return {};  // never read: the first line of a key wins
    if (value.empty() || value.front() != ' ' || known->blank == BlankValue::kHarmless) return {};
    return prefix + "the value of " + key + " starts with a blank, " +
           std::string(BlankEffect(known->blank));
  }
  const std::string_view bare = TrimLeft(key);
  if (bare.size() != key.size() && FindSettingKey(bare) != nullptr) {
    return prefix + "the key " + std::string(bare) + " is indented, so no setting reads the line";
  }
  return prefix + key + " is no setting; the line is ignored";
}

}  // namespace

Config::Config(DosFs& dos, std::string ini_dos_path) : dos_(dos), ini_(std::move(ini_dos_path)) {}

void Config::Load() {
  values_.clear();
  warnings_.clear();
  const std::size_t slash = ini_.rfind('\\');
  const std::string_view file_name = slash == std::string::npos
                                         ? std::string_view(ini_)
                                         : std::string_view(ini_).substr(slash + 1);
  int number = 0;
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
    ++number;
    const std::string& line = file.record();
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view key_text = std::string_view(line).substr(0, eq);
    std::string value = Upper(TrimRight(std::string_view(line).substr(eq + 1)));
    if (std::string warning = LineWarning(file_name, number, key_text, value, values_);
        !warning.empty()) {
      warnings_.push_back(std::move(warning));
    }
    // The first line of a key wins; emplace keeps it.
    values_.emplace(Upper(TrimRight(key_text)), std::move(value));
  }
}

bool Config::present() {
  Refresh();
  return present_;
}

std::vector<std::string> Config::Warnings() {
  Refresh();
  return warnings_;
}

std::string Config::COMMAND(std::string_view key) {
  Refresh();
  const auto it = values_.find(Upper(TrimRight(key)));
  return it == values_.end() ? std::string() : it->second;
}

void Config::Refresh() {
  ErrorState& errors = dos_.errors();
  const int saved = errors.ERRORCODE();
  FileIdentity now;
  const bool present = dos_.Identity(ini_, &now);
  if (!loaded_ || racy_ || present != present_ || (present && !(now == identity_))) {
    if (present) {
      Load();
    } else {
      values_.clear();
      warnings_.clear();
    }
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
