// What one batch run shares between the batch engine, the archive
// extraction and the entry writer: the services it works through, its
// options, and the records that pass from one step to the next.
#ifndef TIDYLIST_BATCH_RUN_CONTEXT_H_
#define TIDYLIST_BATCH_RUN_CONTEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fixed_text.h"

namespace tidylist {

class Clock;
class CommandInterpreter;
class Config;
class DosFs;
class ErrorState;
class KeywordTable;
class StopBox;
class TextFile;

/// Widths of the run's records.
inline constexpr std::size_t kNameWidth = 12;
inline constexpr std::size_t kDateWidth = 8;
inline constexpr std::size_t kDescWidth = 46;
inline constexpr std::size_t kMaxDescLines = 251;

using FileName = FixedText<kNameWidth>;
using ListingDate = FixedText<kDateWidth>;   ///< MM-DD-YY
using DescLine = FixedText<kDescWidth>;
using DescLines = std::vector<DescLine>;  ///< `DESC_LINES`

/// One upload as the queues hold it (`UPLOAD_QUEUE`, `NODIZ_QUEUE`).
struct Upload {
  FileName name;          ///< upper case, blank-padded
  std::uint32_t size = 0;
  ListingDate date;       ///< the file's own date, MM-DD-YY
};

/// The options of one run, read at its start.
struct RunOptions {
  std::uint8_t limit = 0;     ///< LIMIT: 0 none, else most lines per entry
  bool filter = true;         ///< FILTER: off only when it begins with OFF
  bool skip_ext = false;      ///< SKIPEXT
  bool real_date = false;     ///< DATE begins with R
  bool iso = false;           ///< ISO begins with 9
  bool readme = false;        ///< README is exactly YES
  bool nodiz = false;         ///< NODIZ is exactly YES
  char diz_switch = ' ';      ///< DIZ, first character
  FixedText<60> message_files;  ///< MSG
  FixedText<46> spec_line;      ///< SPEC
  bool smart = false;         ///< S (switch "Y")
  bool recheck = false;       ///< R
  FixedText<60> upload_dir;   ///< D
  FixedText<64> check_pattern;  ///< I
  FixedText<64> export_name;    ///< E
  ListingDate run_date;       ///< tomorrow, MM-DD-YY
};

/// The scrolling message area of the status screen (rows 2-23). Without a
/// terminal every shown message is one line of standard output.
class MessageArea {
 public:
  virtual ~MessageArea() = default;
  /// Scrolls rows 2-23 up one line and writes `message` on row 23; a blank
  /// message does nothing.
  virtual void ScrollAndShow(std::string_view message) = 0;
  /// Writes `message` on row 23 over what stands there; blank does nothing.
  virtual void Overwrite(std::string_view message) = 0;
  /// Scrolls rows 2-23 up one line without writing anything.
  virtual void ScrollUp() = 0;
  /// Writes `message` on row 22 from column 1, without scrolling.
  virtual void WriteRow22(std::string_view message) = 0;
};

/// Services and state of one batch run. Everything a run touches is reached
/// through here, so a test can run a whole batch twice in one process.
struct RunContext {
  ErrorState& errors;
  DosFs& dos;
  Config& config;
  CommandInterpreter& shell;
  StopBox& stop;
  MessageArea& messages;
  KeywordTable& keywords;
  const Clock& clock;

  RunOptions options;
  /// The export listing, open for appending from the main flow to the end.
  TextFile* export_listing = nullptr;
  /// The name of the record last taken from or added to `NODIZ_QUEUE`.
  FileName nodiz_record_name;
  /// Host directory where archives are unpacked, outside the upload
  /// directory so that an upload is never overwritten by a scratch file.
  std::string scratch_dir;
};

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_RUN_CONTEXT_H_
