// The log of a run without a terminal, as a sysop reads it the next
// morning: the options line, one line per upload saying what became of it,
// every warning and error, and (printed by the program afterwards) the
// summary. With verbose on, every status-screen message as well, where the
// screen would have shown it.
#ifndef TIDYLIST_BATCH_HEADLESS_LOG_H_
#define TIDYLIST_BATCH_HEADLESS_LOG_H_

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "batch/status_screen.h"
#include "listing/run_log.h"
#include "text/log_charset.h"

namespace tidylist {

/// The line of one upload: seven fields separated by blanks, in this order
/// (a field that does not apply reads "-"):
///   1 the DOS name the upload was found under (padded to 12 columns)
///   2 what became of it: listed, moved, not-found, unlisted, gone,
///     damaged or duplicate (padded to 9 columns)
///   3 the listing that received the entry (full DOS path)
///   4 where the file was moved to (full DOS path)
///   5 where the description came from: FILE_ID.DIZ, the check listing
///     (full DOS path) or the README member
///   6 the ISO 9660 name the file was given
///   7 to the end of the line: for a move, the record's key words in double
///     quotes, two of them joined by " & "; for a damaged upload, why; for a
///     duplicate, the full DOS path of the file that has its content
///   (a damaged or duplicate upload moved to HOLD has its place in field 4)
/// DOS names and paths hold no blanks, so fields 1 to 6 are the first six
/// words of the line.
std::string UploadLogLine(const UploadReport& report);

/// The display of a run without a terminal, writing to `out`: the options
/// line once ("Options:" and the line, at the first redisplay), warnings,
/// and the line of each upload when it is done; with `verbose`, every
/// status message too. Each line is flushed as it is written, trailing
/// blanks removed; blank messages write nothing. Every line goes out as
/// `charset` shows the code page (text/log_charset.h): a name or description
/// that holds control codes can never reach the reader's terminal as such.
class HeadlessLog : public StatusDisplay, public UploadReportSink {
 public:
  HeadlessLog(std::ostream& out, bool verbose, LogCharset charset = LogCharset::FromEnvironment())
      : out_(out), verbose_(verbose), charset_(std::move(charset)) {}

  void ScrollAndShow(std::string_view message) override;
  void Overwrite(std::string_view message) override;
  void ScrollUp() override {}
  void WriteRow22(std::string_view message) override;
  void Warn(std::string_view message) override;
  /// The warning and, on the same line in parentheses, the reason.
  void WarnBecause(std::string_view message, std::string_view reason) override;

  void SetOptionsLine(std::string_view line) override { options_ = line; }
  void SetListingLine(std::string_view) override {}
  void RedisplayFields() override;

  void UploadDone(const UploadReport& report) override;

 private:
  void Line(std::string_view text);

  std::ostream& out_;
  bool verbose_;
  LogCharset charset_;
  std::string options_;
  bool options_shown_ = false;
};

std::unique_ptr<HeadlessLog> OpenHeadlessLog(std::ostream& out, bool verbose);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_HEADLESS_LOG_H_
