#include "screen/help_file.h"

#include <fstream>

#include "text/text.h"

namespace tidylist {
namespace {

// A section line is "[NAME]" in column 1, optionally followed by a title.
bool SectionName(std::string_view line, std::string* name, std::string* title) {
  if (line.empty() || line[0] != '[') return false;
  const std::size_t close = line.find(']');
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
    std::string line = WithoutLineEnd(std::move(raw));
    std::string section, title;
    if (SectionName(line, &section, &title)) {
      if (inside) break;
      if (!wanted.empty() && Upper(section) == wanted) {
        inside = true;
        text.window_found = true;
        text.title = title;
      }
      continue;
    }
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

}  // namespace tidylist
