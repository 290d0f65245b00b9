// The stop box: a message the operator must answer before the program goes on.
#ifndef TIDYLIST_SCREEN_STOP_BOX_H_
#define TIDYLIST_SCREEN_STOP_BOX_H_

#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <utility>

#include "text/log_charset.h"

namespace tidylist {

/// How much of a message the box shows.
inline constexpr std::size_t kStopBoxWidth = 46;

class StopBox {
 public:
  virtual ~StopBox() = default;

  /// Shows the first 46 characters of `message`. Returns when the operator
  /// presses Enter; Esc ends the program with ExitStatus::kStopped.
  /// Without a terminal the message goes to standard error as one line and
  /// the box answers as with Enter.
  virtual void Show(std::string_view message) = 0;
  /// As Show(message), for a failure of the host whose own words are
  /// `reason` ("no space left on device"; "" none). The box shows the
  /// program's message; the log of a run without a terminal adds the reason.
  virtual void ShowBecause(std::string_view message, std::string_view reason) {
    (void)reason;
    Show(message);
  }

  /// Shows `message` as Show() does. `detail` says more about it for the
  /// sysop (the DOS and host paths involved, the host's reason, a hint):
  /// without a terminal it follows the message as a line of its own,
  /// "tidylist: " + detail; the box on the screen shows the message only.
  virtual void ShowWithDetail(std::string_view message, std::string_view detail) {
    (void)detail;
    Show(message);
  }

  /// False when there is no operator to answer (no terminal): a box that
  /// would be shown again after Enter must then end the program instead.
  virtual bool interactive() const = 0;
};

/// The stop box without a terminal: writes the whole message as one line
/// to `err` (as the environment's charset shows the code page: no control
/// code of a name reaches the reader's terminal) and returns as if Enter
/// had been pressed.
class HeadlessStopBox : public StopBox {
 public:
  explicit HeadlessStopBox(std::ostream& err, LogCharset charset = LogCharset::FromEnvironment())
      : err_(err), charset_(std::move(charset)) {}
  void Show(std::string_view message) override;
  void ShowWithDetail(std::string_view message, std::string_view detail) override;
  /// The message and, on the same line in parentheses, the reason.
  void ShowBecause(std::string_view message, std::string_view reason) override;
  bool interactive() const override { return false; }

 private:
  std::ostream& err_;
  LogCharset charset_;
};

}  // namespace tidylist

#endif  // TIDYLIST_SCREEN_STOP_BOX_H_
