/*
 * Reads bracket-named sections of a text file and shows one as a scrolling window. LoadHelpWindow
 * records in HelpText how far it got, first the file opened and then the section matched, and
 * ShowHelpWindow chooses between a short note and the scroller by those two flags. The loader and
 * the name list recognise section lines through the same two helpers, so they agree on what starts
 * a section.
 */
#include "platform/help.h"

#include <algorithm>
#include <fstream>

#include "platform/screen.h"
#include "platform/text.h"

namespace tidylist {
namespace {

constexpr int kHelpRow = 3;
constexpr int kHelpCol = 2;
constexpr int kHelpRows = 21;
constexpr int kHelpCols = 78;
// 21 - 4 = 17 text rows, 3 to 19: row 2 stays blank and row 20 holds the keys.
constexpr int kTextRows = kHelpRows - 4;  // frame, and the key line
constexpr int kTextCols = kHelpCols - 4;
constexpr Attribute kHelpColour = 0x1F;
constexpr Attribute kHelpFrame = 0x1E;

// A section line is "[NAME]" in column 1, optionally followed by a title.
bool SectionName(std::string_view line, std::string* name, std::string* title) {
  if (line.empty() || line[0] != '[') return false;
  const std::size_t close = line.find(']');
  // A line without a closing bracket, or with an empty name as in "[]", is ordinary text and does
  // not end a section.
  if (close == std::string_view::npos || close == 1) return false;
  *name = std::string(line.substr(1, close - 1));
  *title = std::string(TrimLeft(TrimRight(line.substr(close + 1))));
  return true;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
    line.pop_back();
  }
  // Tabs become blanks so that columns on the screen match the file.
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      // Pads to the next multiple of 4: after 5 characters a tab adds 3 blanks, after 8 it adds 4.
      out.append(4 - out.size() % 4, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

HelpText LoadHelpWindow(const std::string& host_path, std::string_view name) {
  HelpText text;
  text.name = std::string(TrimRight(name));
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return text;
  text.file_found = true;
  const std::string wanted = Upper(text.name);
  std::string raw;
  bool inside = false;
  while (std::getline(in, raw)) {
    // The moved-from string can be used again, since getline clears it before reading.
    std::string line = WithoutLineEnd(std::move(raw));
    std::string section, title;
    if (SectionName(line, &section, &title)) {
      // The next section line of whatever name ends the text, so of two sections with the same
      // name the first is shown.
      if (inside) break;
      // A blank name matches no section: file_found is then true and window_found stays false.
      if (!wanted.empty() && Upper(section) == wanted) {
        inside = true;
        text.window_found = true;
        text.title = title;
      }
      continue;
    }
    // A line is dropped as a comment only if ';' is its first character; an indented one is kept
    // as text.
    if (!inside || (!line.empty() && line[0] == ';')) continue;
    text.lines.push_back(std::string(TrimRight(line)));
  }
  // Blank lines at the end of a section are only the gap before the next.
  while (!text.lines.empty() && text.lines.back().empty()) text.lines.pop_back();
  return text;
}

std::vector<std::string> HelpWindowNames(const std::string& host_path) {
  std::vector<std::string> names;
  std::ifstream in(host_path, std::ios::binary);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string name, title;
    if (SectionName(WithoutLineEnd(std::move(raw)), &name, &title)) {
      names.push_back(name);
    }
  }
  return names;
}

void ShowHelpWindow(Screen& screen, const HelpText& text) {
  if (!text.file_found || !text.window_found) {
    Window note(screen, 10, 16, 5, 50, kHelpColour);
    note.Frame(FrameStyle::kDouble, kHelpFrame);
    std::string message = !text.file_found
                              ? std::string("No help: the help file is missing")
                              : "No help for this screen";
    if (text.file_found && !text.name.empty()) message += " (" + text.name + ")";
    note.WriteCentred(2, 2, 48, message);
    note.WriteCentred(4, 2, 48, "Press any key");
    note.HideCursor();
    screen.ReadKey();
    return;
  }
  Window window(screen, kHelpRow, kHelpCol, kHelpRows, kHelpCols, kHelpColour);
  window.Frame(FrameStyle::kDouble, kHelpFrame);
  const std::string title = text.title.empty() ? "Help" : text.title;
  // A title is cut to 72 characters, so with its two blanks the caption takes at most 74 of the 78
  // columns and starts at column 3 or later.
  const std::string caption = " " + title.substr(0, kHelpCols - 6) + " ";
  window.Write(1, (kHelpCols - static_cast<int>(caption.size())) / 2 + 1,
               caption, kHelpFrame);
  window.HideCursor();
  const int count = static_cast<int>(text.lines.size());
  const int last_top = std::max(0, count - kTextRows);
  int top = 0;
  for (;;) {
    window.Blank(2, 2, kHelpRows - 2, kHelpCols - 2);
    for (int i = 0; i < kTextRows && top + i < count; ++i) {
      window.Write(3 + i, 3, Fit(text.lines[top + i], kTextCols));
    }
    std::string keys = "Esc to return";
    if (count > kTextRows) keys += "   Up/Down PgUp/PgDn to scroll";
    window.WriteCentred(kHelpRows - 1, 2, kHelpCols - 2, keys);
    const int key = screen.ReadKey();
    switch (key) {
      case kKeyUp: top = std::max(0, top - 1); break;
      case kKeyDown: top = std::min(last_top, top + 1); break;
      case kKeyPgUp: top = std::max(0, top - kTextRows); break;
      case kKeyPgDn: top = std::min(last_top, top + kTextRows); break;
      case kKeyHome: top = 0; break;
      case kKeyEnd: top = last_top; break;
      case kKeyEsc:
      case kKeyEnter:
      case kKeyF1:
        return;
      default: break;
    }
  }
}

}  // namespace tidylist
