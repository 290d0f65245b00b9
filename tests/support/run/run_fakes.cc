/*
 * Keeps what a run tells the operator in plain vectors that tests query. Each message call is
 * logged unaltered in calls_, and its text also goes to lines_ when it counts as shown. Showed and
 * ShowedPart search lines_ alone, so WriteRow22 text is found only through calls().
 */
#include "tests/support/run/run_fakes.h"

#include "text/text.h"

namespace tidylist::testing {

void RecordingMessages::ScrollAndShow(std::string_view message) {
  calls_.push_back("scroll: " + std::string(message));
  // A blank message is logged as a call but adds no line.
  if (IsBlank(message)) return;
  lines_.emplace_back(TrimRight(message));
}

void RecordingMessages::Overwrite(std::string_view message) {
  calls_.push_back("overwrite: " + std::string(message));
  if (IsBlank(message)) return;
  lines_.emplace_back(TrimRight(message));
}

void RecordingMessages::Warn(std::string_view message) {
  calls_.push_back("warn: " + std::string(message));
  if (IsBlank(message)) return;
  lines_.emplace_back(TrimRight(message));
}

void RecordingMessages::WarnBecause(std::string_view message, std::string_view reason) {
  if (reason.empty()) return Warn(message);
  // Going through Warn logs one call: "disk" with "full" becomes "warn: disk (full)".
  Warn(std::string(message) + " (" + std::string(reason) + ")");
}

void RecordingMessages::ScrollUp() { calls_.push_back("scrollup"); }

void RecordingMessages::WriteRow22(std::string_view message) {
  calls_.push_back("row22: " + std::string(message));
}

bool RecordingMessages::Showed(std::string_view message) const {
  // Stored lines are already trimmed, so the wanted text must be too.
  const std::string wanted(TrimRight(message));
  for (const auto& line : lines_) {
    if (line == wanted) return true;
  }
  return false;
}

bool RecordingMessages::ShowedPart(std::string_view part) const {
  for (const auto& line : lines_) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

void RecordingMessages::Clear() {
  lines_.clear();
  calls_.clear();
}

// The empty detail keeps details_ in step with messages_.
void RecordingStopBox::Show(std::string_view message) { ShowWithDetail(message, {}); }

void RecordingStopBox::ShowWithDetail(std::string_view message, std::string_view detail) {
  messages_.emplace_back(message);
  details_.emplace_back(detail);
}

}  // namespace tidylist::testing
