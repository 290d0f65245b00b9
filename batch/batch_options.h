// The options of a batch run: read once from the configuration at the start
// of the run, shown as the options line, and the values derived from them
// (run date, upload path, check-listing directory, skip-extension key).
#ifndef TIDYLIST_BATCH_BATCH_OPTIONS_H_
#define TIDYLIST_BATCH_BATCH_OPTIONS_H_

#include <string>
#include <string_view>

#include "run/run_context.h"

namespace tidylist {

class Clock;
class Config;

/// Width of the options field on the status screen.
inline constexpr std::size_t kOptionsFieldWidth = 71;

/// Options of a run together with the line that shows them.
struct LoadedOptions {
  RunOptions options;
  /// " Smart AddSpec ... ISO9660 D I E": every enabled option's text in its
  /// fixed order, then the upload directory, check pattern and export name.
  std::string line;
};

/// Reads LIMIT, DIZ (from `settings`), MSG, SPEC, FILTER, GONE, SKIPEXT,
/// DATE, README, NODIZ, ISO, TEST, DUPES, SDI and HOLD through `config`,
/// each once, and builds the options line. `keyword_records` is the number of key-word records
/// (Smart shows only when there is at least one). The run date is left blank.
LoadedOptions LoadRunOptions(Config& config, const BatchSettings& settings, long keyword_records);

/// The run date: the day after `clock`'s today, as MM-DD-YY.
ListingDate RunDate(const Clock& clock);

/// The upload path: the upload directory with "\" appended, unless the value
/// is exactly 3 characters long (a drive root such as C:\). A blank
/// directory gives "\".
std::string UploadPath(std::string_view upload_dir);

/// The directory part of a check-listing pattern: up to and including its
/// last "\", or empty when it holds none.
std::string PatternDirectory(std::string_view pattern);

/// The 8-character key by which skip-extension matching compares names: the
/// first 8 characters of the upper-cased, left-justified name, and when
/// these hold a ".", everything after the first "." replaced by "ZIP" and
/// cut to 8 again. Trailing blanks are removed. FOO.ARJ -> FOO.ZIP,
/// ABCDEFG.LZH -> ABCDEFG., ABCDEFGH.ZIP -> ABCDEFGH.
std::string SkipExtKey(std::string_view name);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_BATCH_OPTIONS_H_
