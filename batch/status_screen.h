// The status screen of a batch run: title, the scrolling message area, the
// listing line being examined and the options line. Without a terminal the
// same messages go to a stream, one per line.
#ifndef TIDYLIST_BATCH_STATUS_SCREEN_H_
#define TIDYLIST_BATCH_STATUS_SCREEN_H_

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "run/run_context.h"
#include "run/run_log.h"

namespace tidylist {

class Screen;

/// Width of a message on the status screen.
inline constexpr std::size_t kMessageWidth = 78;

/// The run's display: the message area plus the two fields of rows 24-25,
/// which show their values when the fields are redisplayed.
class StatusDisplay : public MessageArea {
 public:
  /// Sets the options line (the field shows its first 71 characters).
  virtual void SetOptionsLine(std::string_view line) = 0;
  /// Sets the row-24 field: the listing line being examined.
  virtual void SetListingLine(std::string_view line) = 0;
  /// Draws both fields from their values.
  virtual void RedisplayFields() = 0;
  /// False when the row-24 field is never shown (a log).
  virtual bool ShowsListingLine() const { return true; }
  /// False when redisplaying the fields would show nothing more (a log
  /// shows them once).
  virtual bool RedisplaysFields() const { return true; }
};

/// A display that shows what it is given through another, each message in
/// its place among the upload reports of a log (RunLog::Say): while the
/// reports of uploads whose batch has not settled wait, so does what the
/// run showed after them.
class LoggedDisplay : public StatusDisplay {
 public:
  explicit LoggedDisplay(StatusDisplay& inner) : inner_(inner) {}
  /// The log whose reports the messages keep their place among; none: they
  /// go out at once.
  void set_log(RunLog* log) { log_ = log; }

  void ScrollAndShow(std::string_view message) override;
  void Overwrite(std::string_view message) override;
  void ScrollUp() override;
  void WriteRow22(std::string_view message) override;
  void Warn(std::string_view message) override;
  void WarnBecause(std::string_view message, std::string_view reason) override;
  void SetOptionsLine(std::string_view line) override;
  void SetListingLine(std::string_view line) override;
  void RedisplayFields() override;
  bool ShowsMessages() const override { return inner_.ShowsMessages(); }
  bool ShowsListingLine() const override { return inner_.ShowsListingLine(); }
  bool RedisplaysFields() const override { return inner_.RedisplaysFields(); }

 private:
  void Show(std::function<void()> output);

  StatusDisplay& inner_;
  RunLog* log_ = nullptr;
};

/// The status screen on `screen`, open while the object lives; destroying
/// it puts back what the screen showed before.
std::unique_ptr<StatusDisplay> OpenStatusScreen(Screen& screen);

/// The display without a terminal that shows every message: each non-blank
/// message is one line of `out` (trailing blanks removed); the options line
/// is written once, as "Options:" followed by the line, at the first
/// redisplay. The verbose headless log (batch/headless_log.h).
std::unique_ptr<StatusDisplay> OpenPlainStatus(std::ostream& out);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_STATUS_SCREEN_H_
