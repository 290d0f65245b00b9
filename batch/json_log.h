// The log of a run without a terminal for monitoring (--log=json): one JSON
// object a line, each with an "event" member naming what it tells. Field
// names are stable; new members may be added, none renamed.
//
//   start    time ("2024-05-06T04:30:01", local)
//   options  text (the options line without "Options:")
//   warning  text, reason (the host's words, or null)
//   message  text (status messages, with --verbose only)
//   upload   name, outcome, listing, moved_to, source, source_kind,
//            renamed, key_words, detail (the fields of an upload's line;
//            null where the line has "-")
//   stop     text, detail, reason (a stop message, also on standard error)
//   summary  listed, moved, not_found, not_moved, missing_directories,
//            damaged, duplicates, failures, no_uploads, dry_run
//
// Strings are UTF-8, every byte of a DOS name or message as its PC (CP437)
// character.
#ifndef TIDYLIST_BATCH_JSON_LOG_H_
#define TIDYLIST_BATCH_JSON_LOG_H_

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "batch/headless_log.h"

namespace tidylist {

/// The JSON object of one upload (event "upload").
std::string UploadJson(const UploadReport& report);

/// The JSON object of a run's summary (event "summary").
std::string SummaryJson(const RunSummary& summary);

/// The JSON log, one object a line to `out`, each flushed as it is written;
/// with `verbose`, every status message too.
class JsonLog : public BatchLog {
 public:
  JsonLog(std::ostream& out, bool verbose) : out_(out), verbose_(verbose) {}

  void ScrollAndShow(std::string_view message) override;
  void Overwrite(std::string_view message) override { ScrollAndShow(message); }
  void ScrollUp() override {}
  void WriteRow22(std::string_view message) override { ScrollAndShow(message); }
  void Warn(std::string_view message) override { WarnBecause(message, {}); }
  void WarnBecause(std::string_view message, std::string_view reason) override;

  void SetOptionsLine(std::string_view line) override { options_ = line; }
  void SetListingLine(std::string_view) override {}
  bool ShowsMessages() const override { return verbose_; }
  bool ShowsListingLine() const override { return false; }
  bool RedisplaysFields() const override { return !options_shown_; }
  void RedisplayFields() override;

  void UploadDone(const UploadReport& report) override;

  void Started(std::string_view when) override;
  void Stopped(std::string_view message, std::string_view detail, std::string_view reason) override;
  void Summary(const RunSummary& summary) override;

 private:
  void Line(const std::string& object);

  std::ostream& out_;
  bool verbose_;
  std::string options_;
  bool options_shown_ = false;
};

/// The log of runs without a terminal: JSON objects with `json`, else the
/// lines of HeadlessLog.
std::unique_ptr<BatchLog> OpenBatchLog(std::ostream& out, bool verbose, bool json);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_JSON_LOG_H_
