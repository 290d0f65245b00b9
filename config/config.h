// Lookup of the settings in TIDYLIST.INI: lines of key "=" value.
#ifndef TIDYLIST_CONFIG_CONFIG_H_
#define TIDYLIST_CONFIG_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos_fs.h"

namespace tidylist {

/// How a setting takes a value that starts with a blank.
enum class BlankValue {
  kReadsOff,  ///< a yes/no setting that is then off
  kReadsOn,   ///< FILTER: then on (it is off only for a value beginning OFF)
  kInPath,    ///< a path, which then begins with the blank
  kInText,    ///< a text, which then begins with the blank
  kHarmless,  ///< LIMIT, MSG and HOLD: the blank changes nothing
};

/// A key that the program reads, and how it takes a leading blank.
struct SettingKey {
  std::string_view key;
  BlankValue blank;
};

/// The keys of TIDYLIST.INI that the program reads.
inline constexpr std::array<SettingKey, 20> kSettingKeys{{
    {"D", BlankValue::kInPath},       {"I", BlankValue::kInPath},
    {"E", BlankValue::kInPath},       {"S", BlankValue::kReadsOff},
    {"R", BlankValue::kReadsOff},     {"DIZ", BlankValue::kReadsOff},
    {"MSG", BlankValue::kHarmless},   {"SPEC", BlankValue::kInText},
    {"LIMIT", BlankValue::kHarmless}, {"FILTER", BlankValue::kReadsOn},
    {"GONE", BlankValue::kInText},    {"SKIPEXT", BlankValue::kReadsOff},
    {"DATE", BlankValue::kReadsOff},  {"README", BlankValue::kReadsOff},
    {"NODIZ", BlankValue::kReadsOff}, {"ISO", BlankValue::kReadsOff},
    {"TEST", BlankValue::kReadsOff},  {"DUPES", BlankValue::kReadsOff},
    {"SDI", BlankValue::kReadsOff},   {"HOLD", BlankValue::kHarmless},
}};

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

  /// True when the file was there at the last lookup (or now, when there
  /// was none yet).
  bool present();

  /// What in the file switches a setting off or away without a word, one
  /// text per line, in file order: a line whose value starts with a blank
  /// where that changes what the setting does ("TIDYLIST.INI line 7: the
  /// value of SKIPEXT starts with a blank, so it reads as off"), and a line
  /// whose key is none the program reads ("TIDYLIST.INI line 3: SKIPEX is
  /// no setting; the line is ignored"). Lines of a key seen earlier in the
  /// file are never read and say nothing. Empty for a missing file.
  std::vector<std::string> Warnings();

 private:
  void Refresh();
  void Load();

  DosFs& dos_;
  std::string ini_;
  bool loaded_ = false;
  bool present_ = false;
  bool racy_ = false;  // the file changed too recently to trust its times
  static constexpr std::int64_t kRacyWindowNs = 2'000'000'000;
  FileIdentity identity_;
  std::unordered_map<std::string, std::string> values_;
  std::vector<std::string> warnings_;
};

/// Width of a configuration line after tab expansion.
inline constexpr std::size_t kConfigRecordWidth = 132;

/// A number from the start of `value`: optional leading blanks, an optional
/// sign, decimal digits up to the first other character (none: 0), taken
/// modulo 256 (300 -> 44, -1 -> 255).
std::uint8_t LimitValue(std::string_view value);

}  // namespace tidylist

#endif  // TIDYLIST_CONFIG_CONFIG_H_
