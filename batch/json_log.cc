/*
 * Builds each report of a run as a complete JSON object and writes it through one function, so
 * every event has the same framing. UploadJson and SummaryJson only make text and touch no stream,
 * while the JsonLog methods decide whether an event is written at all. The state kept between
 * calls is the options line and a flag saying it has been written. Started clears that flag, so it
 * has to come before the first redisplay of a run.
 */
#include "batch/json_log.h"

#include <ostream>

#include "text/json.h"
#include "text/text.h"

namespace tidylist {
namespace {

// kNone leaves the switch and yields an empty view, which the upload object shows as null.
std::string_view SourceKind(DescriptionSource source) {
  switch (source) {
    case DescriptionSource::kFileId:
      return "file_id";
    case DescriptionSource::kCheckListing:
      return "check_listing";
    case DescriptionSource::kReadme:
      return "readme";
    case DescriptionSource::kOtherDizFile:
      return "other_diz_file";
    case DescriptionSource::kNone:
      break;
  }
  return {};
}

// The result is finished JSON, so the caller adds it with Raw; words A and B give ["A","B"]. A
// second word without a first is dropped.
std::string KeyWordsJson(const UploadReport& report) {
  if (report.outcome != UploadOutcome::kMoved || report.word_one.empty()) return "[]";
  std::string words = "[" + JsonString(report.word_one);
  if (!report.word_two.empty()) words += "," + JsonString(report.word_two);
  return words + "]";
}

std::string TextEvent(std::string_view event, std::string_view text) {
  return JsonObject().String("event", event).String("text", TrimRight(text)).str();
}

}  // namespace

std::string UploadJson(const UploadReport& report) {
  return JsonObject()
      .String("event", "upload")
      .String("name", report.name)
      .String("outcome", OutcomeWord(report.outcome))
      .StringOrNull("listing", report.listing)
      .StringOrNull("moved_to", report.moved_to)
      .StringOrNull("source", SourceField(report))
      .StringOrNull("source_kind", SourceKind(report.source))
      .StringOrNull("renamed", report.renamed)
      .Raw("key_words", KeyWordsJson(report))
      .StringOrNull("detail", report.detail)
      .str();
}

std::string SummaryJson(const RunSummary& summary) {
  std::string missing = "[";
  for (std::size_t i = 0; i < summary.missing_directories.size(); ++i) {
    if (i > 0) missing += ",";
    missing += JsonString(summary.missing_directories[i]);
  }
  missing += "]";
  return JsonObject()
      .String("event", "summary")
      .Number("listed", summary.listed)
      .Number("moved", summary.moved)
      .Number("not_found", summary.not_found)
      .Number("not_moved", summary.not_moved)
      .Raw("missing_directories", missing)
      .Number("damaged", summary.damaged)
      .Number("duplicates", summary.duplicates)
      .Number("failures", summary.failures)
      .Bool("no_uploads", summary.no_uploads)
      .Bool("dry_run", summary.dry_run)
      .str();
}

void JsonLog::ScrollAndShow(std::string_view message) {
  // Overwrite and WriteRow22 forward here too, so text that replaces a row on the screen becomes a
  // further event in the log.
  if (verbose_ && !IsBlank(message)) Line(TextEvent("message", message));
}

void JsonLog::WarnBecause(std::string_view message, std::string_view reason) {
  // A blank message drops the whole warning, even when a reason came with it.
  if (IsBlank(message)) return;
  Line(JsonObject()
           .String("event", "warning")
           .String("text", TrimRight(message))
           .StringOrNull("reason", reason)
           .str());
}

void JsonLog::RedisplayFields() {
  if (options_shown_) return;
  // Later redisplays write nothing until Started clears the flag.
  options_shown_ = true;
  Line(TextEvent("options", TrimLeft(options_)));
}

void JsonLog::UploadDone(const UploadReport& report) { Line(UploadJson(report)); }

void JsonLog::Started(std::string_view when) {
  options_shown_ = false;
  std::string time(when);
  // Only the first blank changes: "2024-05-06 04:30:01" becomes "2024-05-06T04:30:01".
  if (const std::size_t blank = time.find(' '); blank != std::string::npos) time[blank] = 'T';
  Line(JsonObject().String("event", "start").String("time", time).str());
}

void JsonLog::Stopped(std::string_view message, std::string_view detail, std::string_view reason) {
  Line(JsonObject()
           .String("event", "stop")
           .String("text", TrimRight(message))
           .StringOrNull("detail", detail)
           .StringOrNull("reason", reason)
           .str());
}

void JsonLog::Summary(const RunSummary& summary) { Line(SummaryJson(summary)); }

// The object must hold no raw line break, because the newline added here ends the record.
void JsonLog::Line(const std::string& object) {
  out_ << object << '\n';
  out_.flush();
}

// Either log keeps a reference to the stream, so `out` must outlive the returned object.
std::unique_ptr<BatchLog> OpenBatchLog(std::ostream& out, bool verbose, bool json) {
  if (json) return std::make_unique<JsonLog>(out, verbose);
  return std::make_unique<HeadlessLog>(out, verbose);
}

}  // namespace tidylist
