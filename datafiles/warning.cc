/*
 * Puts a pending warning in front of the operator in a framed window and waits for an accepting
 * key, or writes its lines to a stream when nobody can answer.
 */
#include "datafiles/warning.h"

#include <ostream>

#include "screen/key_codes.h"

namespace tidylist {
namespace {

constexpr int kRows = 9;
constexpr int kCols = 53;
constexpr Attribute kWarning = 0x4F;  // white on red
constexpr Attribute kShadow = 0x40;   // black on red
constexpr std::uint8_t kLowerHalfBlock = 0xDC;
constexpr std::uint8_t kUpperHalfBlock = 0xDF;

bool Accepts(int key) {
  return key == kKeyEnter || key == kKeyEsc || key == kKeyCtrlEnter || key == kKeyCtrlEsc ||
         key == ' ';
}

}  // namespace

void SHOWWARNING(WarningLines& warning, Screen* screen, std::ostream& out) {
  if (screen == nullptr || !screen->interactive()) {
    for (const auto& line : warning.line) {
      if (!line.blank()) out << line.trimmed() << '\n';
    }
    out.flush();
  } else {
    Window window(*screen, (kScreenRows - kRows) / 2 + 1, (kScreenCols - kCols) / 2 + 1, kRows,
                  kCols, kWarning);
    window.Frame(FrameStyle::kBlock, kWarning);
    for (int i = 0; i < 3; ++i) window.Write(3 + i, 5, warning.line[i].view(), kWarning);
    window.Write(7, 24, "  Ok  ", colour::kBar);
    // The half blocks sit right of and below the button (columns 24-29), one cell over, to draw
    // its shadow.
    window.PutChar(7, 30, kLowerHalfBlock, kShadow);
    for (int col = 25; col <= 30; ++col) window.PutChar(8, col, kUpperHalfBlock, kShadow);
    window.HideCursor();
    while (!Accepts(screen->ReadKey())) {
    }
  }
  // Both paths end here, so an old text cannot turn up in the next warning.
  for (auto& line : warning.line) line.clear();
}

}  // namespace tidylist
