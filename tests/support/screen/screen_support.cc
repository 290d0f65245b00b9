/*
 * Plays a scripted operator against the screen code and reads the result back. Keys, Type, Wait
 * and Do append to one queue; ReadKey takes steps from its front and moves the shared clock over
 * pauses. Present stores the latest grid, which ReadKey turns into the snapshots that Saw
 * searches.
 */
#include "tests/support/screen/screen_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "text/code_page.h"

namespace tidylist::testing {

ScriptedTerminal::~ScriptedTerminal() {
  if (!expect_used_up_) return;
  int keys = 0;
  // Only keys count; pauses and actions left over do not fail the test.
  for (const Step& s : script_) keys += s.key != kKeyNone ? 1 : 0;
  EXPECT_EQ(keys, 0) << "keys left unread in the script";
}

ScriptedTerminal& ScriptedTerminal::Keys(std::initializer_list<int> keys) {
  for (int k : keys) script_.push_back({k, 0});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::Type(std::string_view text) {
  // Without the cast, bytes above 127 would become negative key codes where char is signed.
  for (char c : text) script_.push_back({static_cast<unsigned char>(c), 0});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::Wait(int hundredths) {
  script_.push_back({kKeyNone, hundredths});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::Do(std::function<void()> action) {
  script_.push_back({kKeyNone, 0, std::move(action)});
  return *this;
}

void ScriptedTerminal::Present(const CellGrid& cells, const CursorState&) {
  shown_ = cells;
  ++presents_;
}

bool ScriptedTerminal::Saw(std::string_view text) const {
  for (const std::string& screen : seen_) {
    if (screen.find(text) != std::string::npos) return true;
  }
  return false;
}

int ScriptedTerminal::ReadKey(int timeout_hundredths) {
  std::string screen;
  screen.reserve(shown_.size());
  // Cells are joined without row separators, so text searched for with Saw can match across a
  // row's end.
  for (const Cell& cell : shown_) screen.push_back(static_cast<char>(cell.ch));
  seen_.push_back(std::move(screen));
  int budget = timeout_hundredths;
  while (!script_.empty()) {
    Step& step = script_.front();
    if (step.action) {
      // Taken off the queue before it runs, so an action that reads a key itself does not meet
      // itself again.
      const std::function<void()> action = std::move(step.action);
      script_.pop_front();
      action();
      continue;
    }
    if (step.key != kKeyNone) {
      const int key = step.key;
      script_.pop_front();
      return key;
    }
    // A negative budget means waiting without limit, so the whole pause is passed.
    if (budget < 0 || step.hundredths <= budget) {
      clock_.Advance(step.hundredths);
      if (budget >= 0) budget -= step.hundredths;
      script_.pop_front();
      continue;
    }
    // The pause outlasts the timeout. After Wait(50), ReadKey(20) moves the clock by 20, leaves 30
    // and returns no key; a following ReadKey(40) passes those 30 and returns the key behind them.
    clock_.Advance(budget);
    step.hundredths -= budget;
    return kKeyNone;
  }
  if (timeout_hundredths >= 0) {
    clock_.Advance(timeout_hundredths);
    return kKeyNone;
  }
  ADD_FAILURE() << "the screen waited for a key after the end of the script";
  if (++overruns_ > 200) {
    std::fprintf(stderr, "screen test ran away past its key script\n");
    std::abort();
  }
  return kKeyEsc;
}

std::string AreaText(const Screen& screen, int row, int col, int rows, int cols) {
  std::string out;
  for (int r = row; r < row + rows; ++r) {
    std::string line;
    for (int c = col; c < col + cols; ++c) line.push_back(static_cast<char>(screen.At(r, c).ch));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // The separator precedes every row but the first, so the text has no final newline.
    if (r > row) out.push_back('\n');
    out += Cp437ToUtf8(line);
  }
  return out;
}

std::string ScreenText(const Screen& screen) {
  return AreaText(screen, 1, 1, kScreenRows, kScreenCols);
}

std::string RowBytes(const Screen& screen, int row) { return screen.RowText(row); }

std::string AreaAttributes(const Screen& screen, int row, int col, int rows, int cols,
                           const std::map<Attribute, char>& legend) {
  std::string out;
  for (int r = row; r < row + rows; ++r) {
    if (r > row) out.push_back('\n');
    for (int c = col; c < col + cols; ++c) {
      const auto it = legend.find(screen.At(r, c).attr);
      out.push_back(it == legend.end() ? '?' : it->second);
    }
  }
  return out;
}

}  // namespace tidylist::testing
