// Lookup of the settings in TIDYLIST.INI: lines of key "=" value.
#ifndef TIDYLIST_CONFIG_CONFIG_H_
#define TIDYLIST_CONFIG_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dos/dos_fs.h"

namespace tidylist {

class Config {
 public:
  /// `ini_dos_path` is the full DOS name of the configuration file.
  Config(DosFs& dos, std::string ini_dos_path);

  /// The value of `key`: the first line whose text before its first "="
  /// equals the key (both in capitals, trailing blanks removed; a leading
  /// blank is kept, so an indented line never matches an ordinary key).
  /// The value is what follows that "=" up to column 132, in capitals,
  /// trailing blanks removed, leading blanks kept. Blank when the key is
  /// absent or the file is missing, empty or unreadable. The file is read
  /// again only when it was changed or replaced, so an edit counts at the
  /// next lookup. Leaves the error code as it was.
  std::string COMMAND(std::string_view key);

  const std::string& file_name() const { return ini_; }

 private:
  void Load();

  DosFs& dos_;
  std::string ini_;
  bool loaded_ = false;
  bool present_ = false;
  bool racy_ = false;  // the file changed too recently to trust its times
  static constexpr std::int64_t kRacyWindowNs = 2'000'000'000;
  FileIdentity identity_;
  std::unordered_map<std::string, std::string> values_;
};

/// Width of a configuration line after tab expansion.
inline constexpr std::size_t kConfigRecordWidth = 132;

/// A number from the start of `value`: optional leading blanks, an optional
/// sign, decimal digits up to the first other character (none: 0), taken
/// modulo 256 (300 -> 44, -1 -> 255).
std::uint8_t LimitValue(std::string_view value);

}  // namespace tidylist

#endif  // TIDYLIST_CONFIG_CONFIG_H_
