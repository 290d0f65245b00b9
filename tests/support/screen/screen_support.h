// The screen runtime without a terminal, for golden-screen tests: a clock
// the test moves, a terminal that plays a script of keys and pauses, and
// helpers that read the screen back as text and as attributes.
#ifndef TIDYLIST_TESTS_SUPPORT_SCREEN_SCREEN_SUPPORT_H_
#define TIDYLIST_TESTS_SUPPORT_SCREEN_SCREEN_SUPPORT_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"
#include "screen/terminal.h"
#include "tests/support/process/fake_clock.h"

namespace tidylist::testing {

/// A terminal that hands out scripted keys. A pause in the script moves the
/// clock when it is waited out; a read that must wait for a key while a
/// pause is pending takes the key after the pause. Reading past the end of
/// the script fails the test and answers Esc (a runaway screen is ended
/// after 200 such reads).
class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(FakeClock& clock) : clock_(clock) {}
  ~ScriptedTerminal() override;

  /// Appends keys to the script.
  ScriptedTerminal& Keys(std::initializer_list<int> keys);
  ScriptedTerminal& Key(int key) { return Keys({key}); }
  /// Appends the characters of `text` as keys.
  ScriptedTerminal& Type(std::string_view text);
  /// Appends a pause of `hundredths` before the next key.
  ScriptedTerminal& Wait(int hundredths);
  /// Appends an action, run when the screen reads its next key after the
  /// steps before it (to do something while a screen waits for the operator).
  ScriptedTerminal& Do(std::function<void()> action);

  void Present(const CellGrid& cells, const CursorState& cursor) override;
  int ReadKey(int timeout_hundredths) override;
  void Beep() override { ++beeps_; }

  int beeps() const { return beeps_; }
  int presents() const { return presents_; }
  /// Script entries not yet used.
  std::size_t remaining() const { return script_.size(); }
  /// What the last Present showed.
  const CellGrid& shown() const { return shown_; }
  /// The characters shown (2000 code-page bytes) each time a key was read.
  const std::vector<std::string>& seen() const { return seen_; }
  /// True when some key was read while `text` was on the screen.
  bool Saw(std::string_view text) const;
  /// Expect the script to be used up when the terminal is destroyed.
  void set_expect_used_up(bool on) { expect_used_up_ = on; }

 private:
  struct Step {
    int key;         // kKeyNone for a pause or an action
    int hundredths;  // pause length
    std::function<void()> action = {};
  };
  FakeClock& clock_;
  std::deque<Step> script_;
  CellGrid shown_{};
  std::vector<std::string> seen_;
  int beeps_ = 0;
  int presents_ = 0;
  int overruns_ = 0;
  bool expect_used_up_ = true;
};

/// The characters of an area, one line per row joined by '\n', with the
/// code page's frame and block characters shown as their Unicode glyphs
/// (UTF-8) and trailing blanks of each line removed.
std::string AreaText(const Screen& screen, int row, int col, int rows, int cols);
/// The whole screen as 25 such lines.
std::string ScreenText(const Screen& screen);
/// One row as plain code-page bytes (80 of them).
std::string RowBytes(const Screen& screen, int row);

/// The attributes of an area, one character per cell taken from `legend`
/// (attribute -> character); an attribute not in the legend shows as '?'.
std::string AreaAttributes(const Screen& screen, int row, int col, int rows, int cols,
                           const std::map<Attribute, char>& legend);

/// A screen on a scripted terminal with its own clock, for tests.
struct ScreenRig {
  FakeClock clock;
  ScriptedTerminal terminal{clock};
  Screen screen{terminal, clock};
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_SCREEN_SCREEN_SUPPORT_H_
