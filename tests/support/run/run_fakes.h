// Recording fakes of the run's operator-facing services: the message area of
// the status screen and the stop box. Tests read back what a run showed.
#ifndef TIDYLIST_TESTS_SUPPORT_RUN_RUN_FAKES_H_
#define TIDYLIST_TESTS_SUPPORT_RUN_RUN_FAKES_H_

#include <string>
#include <string_view>
#include <vector>

#include "run/run_context.h"
#include "screen/stop_box.h"

namespace tidylist::testing {

/// A message area that keeps every call. `lines()` holds the messages in the
/// order they reached row 23 (scrolled or overwritten), `calls()` each call
/// with its way ("scroll: ", "overwrite: ", "scrollup", "row22: ", "warn: ").
class RecordingMessages : public MessageArea {
 public:
  void ScrollAndShow(std::string_view message) override;
  void Overwrite(std::string_view message) override;
  void ScrollUp() override;
  void WriteRow22(std::string_view message) override;
  void Warn(std::string_view message) override;
  /// Kept as a warning "message (reason)".
  void WarnBecause(std::string_view message, std::string_view reason) override;

  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<std::string>& calls() const { return calls_; }
  /// True when some shown message equals `message` (trailing blanks ignored).
  bool Showed(std::string_view message) const;
  /// True when some shown message contains `part`.
  bool ShowedPart(std::string_view part) const;
  void Clear();

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> calls_;
};

/// A stop box that records each message and answers as with Enter.
/// `interactive()` reports what the test set (false by default, as headless).
class RecordingStopBox : public StopBox {
 public:
  explicit RecordingStopBox(bool interactive = false) : interactive_(interactive) {}
  void Show(std::string_view message) override;
  void ShowWithDetail(std::string_view message, std::string_view detail) override;
  bool interactive() const override { return interactive_; }

  const std::vector<std::string>& messages() const { return messages_; }
  /// The detail given with each message ("" for none), in step with messages().
  const std::vector<std::string>& details() const { return details_; }
  void Clear() {
    messages_.clear();
    details_.clear();
  }

 private:
  bool interactive_;
  std::vector<std::string> messages_;
  std::vector<std::string> details_;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_RUN_RUN_FAKES_H_
