/*
 * Builds the message lines, sizes a framed window to them and holds the caller in a key loop until
 * Enter or Esc; other keys only beep. When the screen is not interactive, the message goes to
 * standard error and no key is read. The last key code is saved before the box opens and put back
 * after it closes, so callers still see their own key.
 */
#include <iostream>
#include <string>
#include <vector>

#include "process/program_exit.h"
#include "screen/form.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr Attribute kBoxColour = 0x4F;  // white on red
constexpr Attribute kBoxFrame = 0x4E;   // yellow on red
constexpr int kBoxCols = kStopBoxWidth + 6;
constexpr int kBoxCol = (kScreenCols - kBoxCols) / 2 + 1;

}  // namespace

ScreenStopBox::ScreenStopBox(Screen& screen, ProgramEnd stop)
    : screen_(screen), stop_(std::move(stop)) {}

void ScreenStopBox::Show(std::string_view message) {
  if (!screen_.interactive()) {
    HeadlessStopBox(std::cerr).Show(message);
    return;
  }
  // The box shows the first 46 characters; LF starts a new line, CR and
  // other control bytes are dropped.
  const std::string_view shown = message.substr(0, kStopBoxWidth);
  // The cut comes before the split, so line feeds and dropped bytes use up part of the limit. An
  // empty message still gives one blank line.
  std::vector<std::string> lines(1);
  for (char c : shown) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (static_cast<unsigned char>(c) >= 32) {
      lines.back().push_back(c);
    }
  }
  while (lines.size() > 1 && IsBlank(lines.back())) lines.pop_back();
  // One line gives 6 rows: text in row 3, the prompt in row 5, the frame in rows 1 and 6.
  const int rows = static_cast<int>(lines.size()) + 5;
  const int row = (kScreenRows - rows) / 2 + 1;
  const int last_key = screen_.LastKey();
  {
    Window box(screen_, row, kBoxCol, rows, kBoxCols, kBoxColour);
    box.Frame(FrameStyle::kDouble, kBoxFrame);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      box.WriteCentred(static_cast<int>(i) + 3, 4, static_cast<int>(kStopBoxWidth),
                       TrimRight(lines[i]));
    }
    box.WriteCentred(rows - 1, 2, kBoxCols - 2, "ENTER to Continue    ESC to Stop", kBoxFrame);
    box.HideCursor();
    screen_.Beep();
    for (;;) {
      const int key = screen_.ReadKey();
      if (key == kKeyEnter) break;
      if (key == kKeyEsc) {
        // With no `stop_` set, Esc closes the box as Enter does.
        if (stop_) stop_();
        break;  // only reached when `stop` returns (tests)
      }
      screen_.Beep();
    }
  }
  screen_.SetLastKey(last_key);
}

}  // namespace tidylist
