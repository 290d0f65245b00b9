/*
 * Writes a run's progress as plain text to a stream, one line per event. Free functions build the
 * text of upload lines, the summary and the time, and HeadlessLog trims it, passes it through
 * charset_.Show and writes it. Most output goes through Line, which drops blank text and flushes;
 * status messages get there only in verbose mode. Started opens a run and lets RedisplayFields
 * print the options once more.
 */
#include "batch/headless_log.h"

#include <cstdio>
#include <ostream>
#include <sstream>

#include "process/clock.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::size_t kNameColumns = 12;
constexpr std::size_t kOutcomeColumns = 9;
// Status messages stand indented under the log's own lines.
constexpr std::string_view kMessageIndent = "  ";

}  // namespace

// The switch has no default, so a compiler can point out an enumerator added later. kUnlisted
// leaves the switch and shares the final return with any value outside the enumeration.
std::string_view OutcomeWord(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::kListed:
      return "listed";
    case UploadOutcome::kMoved:
      return "moved";
    case UploadOutcome::kNotFound:
      return "not-found";
    case UploadOutcome::kGone:
      return "gone";
    case UploadOutcome::kDamaged:
      return "damaged";
    case UploadOutcome::kDuplicate:
      return "duplicate";
    case UploadOutcome::kUnlisted:
      break;
  }
  return "unlisted";
}

// The view may point into report.source_name, so it must not outlive the report. An empty result
// ends up as "-" in the log line.
std::string_view SourceField(const UploadReport& report) {
  switch (report.source) {
    case DescriptionSource::kFileId:
      return "FILE_ID.DIZ";
    case DescriptionSource::kCheckListing:
    case DescriptionSource::kReadme:
    case DescriptionSource::kOtherDizFile:
      return report.source_name;
    case DescriptionSource::kNone:
      break;
  }
  return {};
}

namespace {

// `text` followed by blanks up to `columns` (never cut), then one blank.
void AddPadded(std::string& line, std::string_view text, std::size_t columns) {
  line += text;
  // The comparison keeps the unsigned subtraction from wrapping when the text is wider than its
  // column; such text pushes the rest of the line to the right.
  line.append(text.size() < columns ? columns - text.size() : 0, ' ');
  line += ' ';
}

// The dash holds the place of an empty value, so that the later fields keep their position in the
// line.
void AddField(std::string& line, std::string_view value) {
  line += value.empty() ? std::string_view("-") : value;
  line += ' ';
}

// The last field: a move's key words, a damaged upload's reason, the file
// whose content a duplicate has.
std::string KeyWords(const UploadReport& report) {
  if (report.outcome == UploadOutcome::kDamaged || report.outcome == UploadOutcome::kDuplicate) {
    return report.detail.empty() ? "-" : report.detail;
  }
  // Without a first key word the second is not looked at. With both, the field reads "ONE" &
  // "TWO", quotes included.
  if (report.outcome != UploadOutcome::kMoved || report.word_one.empty()) return "-";
  std::string words = "\"" + report.word_one + "\"";
  if (!report.word_two.empty()) words += " & \"" + report.word_two + "\"";
  return words;
}

}  // namespace

// Only the first two fields are aligned: a name of up to 12 characters takes 13 columns with its
// blank and the outcome 10, so the listing starts in column 24. The others are parted by single
// blanks, and the key words stand last because they contain blanks themselves.
std::string UploadLogLine(const UploadReport& report) {
  std::string line;
  // Room for the usual line at once.
  line.reserve(kNameColumns + kOutcomeColumns + report.listing.size() + report.moved_to.size() +
               report.renamed.size() + 96);
  AddPadded(line, report.name, kNameColumns);
  AddPadded(line, OutcomeWord(report.outcome), kOutcomeColumns);
  AddField(line, report.listing);
  AddField(line, report.moved_to);
  AddField(line, SourceField(report));
  AddField(line, report.renamed);
  line += KeyWords(report);
  return line;
}

std::string SummaryLine(const RunSummary& summary) {
  std::ostringstream line;
  if (summary.dry_run) {
    line << "tidylist (dry run): " << summary.listed << " would be listed, " << summary.moved
         << " moved, " << summary.not_found << " without description";
  } else {
    line << "tidylist: " << summary.listed << " listed, " << summary.moved << " moved, "
         << summary.not_found << " without description";
  }
  // Failed moves are mentioned only when there are some, with the missing directories in brackets:
  // ", 2 could not be moved (no directory C:\A, C:\B)".
  if (summary.not_moved > 0) {
    line << ", " << summary.not_moved << " could not be moved";
    if (!summary.missing_directories.empty()) {
      line << " (no directory ";
      for (std::size_t i = 0; i < summary.missing_directories.size(); ++i) {
        line << (i == 0 ? "" : ", ") << summary.missing_directories[i];
      }
      line << ")";
    }
  }
  // Only a run that tested archives or looked for duplicates has these.
  if (summary.damaged > 0) line << ", " << summary.damaged << " damaged";
  if (summary.duplicates > 0) line << ", " << summary.duplicates << " duplicate";
  // Completes the word written just before, so nothing may be put between the two: "1 duplicate",
  // but "2 duplicates".
  if (summary.duplicates > 1) line << "s";
  return line.str();
}

std::string LocalTimeText(const Clock& clock) {
  const CalendarDate today = clock.Today();
  // Counted from midnight: 4529678 hundredths are 45296 seconds, which the divisions below split
  // into 12:34:56.
  const std::int64_t seconds = clock.Hundredths() / 100;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", today.year % 10000,
                today.month % 100, today.day % 100, static_cast<int>(seconds / 3600 % 24),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

void HeadlessLog::ScrollAndShow(std::string_view message) {
  if (verbose_ && !IsBlank(message)) Line(std::string(kMessageIndent) + std::string(message));
}

// A log cannot take back a line, so a message meant to replace another is simply added below it.
void HeadlessLog::Overwrite(std::string_view message) { ScrollAndShow(message); }

void HeadlessLog::WriteRow22(std::string_view message) { ScrollAndShow(message); }

void HeadlessLog::Started(std::string_view when) {
  // Lets the next RedisplayFields write the options again for the new run.
  options_shown_ = false;
  Line("tidylist: started " + std::string(when));
}

void HeadlessLog::Summary(const RunSummary& summary) { Line(SummaryLine(summary)); }

void HeadlessLog::Warn(std::string_view message) { Line(message); }

void HeadlessLog::WarnBecause(std::string_view message, std::string_view reason) {
  // A blank message is dropped together with its reason, since Line writes nothing for it.
  if (reason.empty() || IsBlank(message)) return Line(message);
  Line(std::string(TrimRight(message)) + " (" + std::string(reason) + ")");
}

void HeadlessLog::RedisplayFields() {
  // However often the fields are redisplayed, the options appear once after each Started.
  if (options_shown_) return;
  options_shown_ = true;
  out_ << "Options:" << charset_.Show(TrimRight(options_)) << '\n';
  out_.flush();
}

void HeadlessLog::UploadDone(const UploadReport& report) {
  const std::string line = UploadLogLine(report);
  // Unlike Line, this does not flush: upload lines may stay in the stream's buffer until a later
  // message or the summary flushes it.
  if (!IsBlank(line)) out_ << charset_.Show(TrimRight(line)) << '\n';
}

void HeadlessLog::Line(std::string_view text) {
  if (IsBlank(text)) return;
  out_ << charset_.Show(TrimRight(text)) << '\n';
  // Flushed at once, so that the message is not left in the stream's buffer if the run stops
  // abruptly.
  out_.flush();
}

// The log writes to `out` for as long as it lives, so the stream must outlive the returned object.
std::unique_ptr<HeadlessLog> OpenHeadlessLog(std::ostream& out, bool verbose) {
  return std::make_unique<HeadlessLog>(out, verbose);
}

}  // namespace tidylist
