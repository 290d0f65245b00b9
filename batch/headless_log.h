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
#include "run/run_log.h"
#include "text/log_charset.h"

namespace tidylist {

class Clock;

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

/// What became of an upload, as its line and the JSON log name it
/// ("listed", "not-found", ...).
std::string_view OutcomeWord(UploadOutcome outcome);

/// Field 5 of an upload's line: where its description came from ("" none).
std::string_view SourceField(const UploadReport& report);

/// The summary of a run: "tidylist: 12 listed, 3 moved, 1 without
/// description", for a dry run "tidylist (dry run): 12 would be listed,
/// ...", with ", N could not be moved (no directory C:\GAMES)" when key
/// words matched uploads they could not move.
std::string SummaryLine(const RunSummary& summary);

/// The local date and time of `clock` as "2024-05-06 04:30:01".
std::string LocalTimeText(const Clock& clock);

/// The log of a run without a terminal as the program keeps it: what the
/// run's display and steps report, and, from the program around the run,
/// its start, its stop messages and its summary.
class BatchLog : public StatusDisplay, public UploadReportSink {
 public:
  /// A run starts at the local time `when` ("2024-05-06 04:30:01").
  virtual void Started(std::string_view when) = 0;
  /// A stop message was shown (on standard error), with the detail or the
  /// host's reason it was shown with ("" none).
  virtual void Stopped(std::string_view message, std::string_view detail,
                       std::string_view reason) = 0;
  /// The run is over; what it did.
  virtual void Summary(const RunSummary& summary) = 0;
};

/// The log for a sysop, writing lines to `out`: "tidylist: started" and the
/// run's local date and time, the options line once ("Options:" and the
/// line, at the first redisplay), warnings, the line of each upload when it
/// is done, and the summary line; with `verbose`, every status message too,
/// indented by two blanks, so that only an upload's own line starts with its
/// name. Stop messages are left to standard error. Each line is flushed as
/// it is written, but the lines of uploads settled together, which are
/// flushed together; trailing blanks are removed; blank messages write
/// nothing.
/// Every line goes out as `charset` shows the code page (text/log_charset.h):
/// a name or description that holds control codes can never reach the
/// reader's terminal as such.
class HeadlessLog : public BatchLog {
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
  bool ShowsMessages() const override { return verbose_; }
  bool ShowsListingLine() const override { return false; }
  bool RedisplaysFields() const override { return !options_shown_; }

  /// The upload's line, given out at the next Flush or other line.
  void UploadDone(const UploadReport& report) override;
  void Flush() override { out_.flush(); }

  void Started(std::string_view when) override;
  void Stopped(std::string_view, std::string_view, std::string_view) override {}
  void Summary(const RunSummary& summary) override;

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
