/*
 * Puts a run's messages on the terminal, or relays them so they keep their place in a run log.
 * ScreenStatus paints a fixed layout once, then writes messages straight into it; the options and
 * listing texts are only stored by their setters and reach the screen with RedisplayFields.
 * LoggedDisplay draws nothing itself: it wraps a call in a closure that runs at once without a
 * log, or is handed to the log to run in its turn.
 */
#include "batch/status_screen.h"

#include <cstdint>

#include "batch/headless_log.h"
#include "screen/screen.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::string_view kTitle = "TIDYLIST - Find File Descriptions, and Move Files";
constexpr int kTitleColumn = 16;
constexpr int kAreaTop = 2;
constexpr int kAreaRows = 22;  // rows 2-23
constexpr int kMessageRow = 23;
constexpr int kListingRow = 24;
constexpr int kOptionsRow = 25;
constexpr int kOptionsColumn = 10;
constexpr std::size_t kListingWidth = 80;

class ScreenStatus : public StatusDisplay {
 public:
  explicit ScreenStatus(Screen& screen) : screen_(screen), window_(screen, colour::kBar, "STATUS") {
    window_.Write(1, kTitleColumn, kTitle);
    // Covers 24 - 2 + 1 = 23 rows, so the listing row shares the message area's colour and only
    // the options row below it gets the bar colour.
    window_.Paint(kAreaTop, 1, kListingRow - kAreaTop + 1, kScreenCols, colour::kScreen);
    window_.Paint(kOptionsRow, 1, 1, kScreenCols, colour::kBar);
    window_.Write(kOptionsRow, 1, "Options:");
    window_.HideCursor();
    screen_.Refresh();
  }

  void ScrollAndShow(std::string_view message) override {
    // A blank message neither scrolls nor erases anything; ScrollUp is the call that opens an
    // empty line.
    if (IsBlank(message)) return;
    window_.Scroll(kAreaTop, 1, kAreaRows, kScreenCols, 1);
    window_.Write(kMessageRow, 1, Fit(message, kMessageWidth));
    screen_.Refresh();
  }
  void Overwrite(std::string_view message) override {
    if (IsBlank(message)) return;
    window_.Write(kMessageRow, 1, Fit(message, kMessageWidth));
    screen_.Refresh();
  }
  void ScrollUp() override {
    window_.Scroll(kAreaTop, 1, kAreaRows, kScreenCols, 1);
    screen_.Refresh();
  }
  // The key-word scan writes one such line for every record it tries, a
  // thousand per upload on a large table: the terminal is brought up to
  // date with them at most every 50 ms, and by the next shown message.
  void WriteRow22(std::string_view message) override {
    window_.Write(kMessageRow - 1, 1, message.substr(0, kScreenCols));
    const std::int64_t now = screen_.Hundredths();
    // The second test catches a clock that has gone back, which would otherwise hold refreshes off
    // until it caught up. With a last refresh at 100, a call at 104 only writes to the window and
    // one at 105 refreshes.
    if (now - last_row22_refresh_ >= kRow22RefreshHundredths || now < last_row22_refresh_) {
      screen_.Refresh();
      last_row22_refresh_ = now;
    }
  }

  void SetOptionsLine(std::string_view line) override { options_ = line.substr(0, 71); }
  void SetListingLine(std::string_view line) override {
    listing_.assign(line.substr(0, kListingWidth));
  }
  void RedisplayFields() override {
    window_.Write(kListingRow, 1, Fit(listing_, kListingWidth));
    // The field runs from column 10 to 80, which is 80 - 10 + 1 = 71 characters, the length
    // SetOptionsLine cuts to.
    window_.Write(kOptionsRow, kOptionsColumn, Fit(options_, kScreenCols - kOptionsColumn + 1));
    screen_.Refresh();
  }

 private:
  static constexpr std::int64_t kRow22RefreshHundredths = 5;

  Screen& screen_;
  Window window_;
  std::string options_;
  std::string listing_;
  // Starting one interval below zero lets the first row-22 message refresh even when the clock
  // reads 0.
  std::int64_t last_row22_refresh_ = -kRow22RefreshHundredths;
};

}  // namespace

std::unique_ptr<StatusDisplay> OpenStatusScreen(Screen& screen) {
  return std::make_unique<ScreenStatus>(screen);
}

void LoggedDisplay::Show(std::function<void()> output) {
  if (log_ == nullptr) {
    output();
  } else {
    log_->Say(std::move(output));
  }
}

void LoggedDisplay::ScrollAndShow(std::string_view message) {
  // What the display would not show is not kept waiting either.
  if (!inner_.ShowsMessages()) return;
  // The closure owns a copy of the text because the log may run it after the caller's string_view
  // has ceased to be valid. It also captures this, so the display and its inner one must outlive
  // whatever the log still holds.
  Show([this, text = std::string(message)] { inner_.ScrollAndShow(text); });
}
void LoggedDisplay::Overwrite(std::string_view message) {
  if (!inner_.ShowsMessages()) return;
  Show([this, text = std::string(message)] { inner_.Overwrite(text); });
}
void LoggedDisplay::ScrollUp() {
  if (!inner_.ShowsMessages()) return;
  Show([this] { inner_.ScrollUp(); });
}
void LoggedDisplay::WriteRow22(std::string_view message) {
  if (!inner_.ShowsMessages()) return;
  Show([this, text = std::string(message)] { inner_.WriteRow22(text); });
}
void LoggedDisplay::Warn(std::string_view message) {
  // Warnings are passed on without asking ShowsMessages, so a display that suppresses ordinary
  // messages still receives them.
  Show([this, text = std::string(message)] { inner_.Warn(text); });
}
void LoggedDisplay::WarnBecause(std::string_view message, std::string_view reason) {
  Show([this, text = std::string(message), why = std::string(reason)] {
    inner_.WarnBecause(text, why);
  });
}
void LoggedDisplay::SetOptionsLine(std::string_view line) {
  Show([this, text = std::string(line)] { inner_.SetOptionsLine(text); });
}
void LoggedDisplay::SetListingLine(std::string_view line) {
  if (!inner_.ShowsListingLine()) return;
  Show([this, text = std::string(line)] { inner_.SetListingLine(text); });
}
void LoggedDisplay::RedisplayFields() {
  if (!inner_.RedisplaysFields()) return;
  Show([this] { inner_.RedisplayFields(); });
}

std::unique_ptr<StatusDisplay> OpenPlainStatus(std::ostream& out) {
  return OpenHeadlessLog(out, /*verbose=*/true);
}

}  // namespace tidylist
