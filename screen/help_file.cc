#include "screen/help_file.h"

#include "host/host_fs.h"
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

// The lines of a file's bytes, each without its LF; a last line without
// one is kept.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    const std::size_t end = lf == std::string::npos ? bytes.size() : lf;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

HelpText LoadHelpWindow(const std::string& host_path, std::string_view name) {
  return LoadHelpWindow(DefaultHost(), host_path, name);
}

HelpText LoadHelpWindow(HostFs& fs, const std::string& host_path, std::string_view name) {
  HelpText text;
  text.name = std::string(TrimRight(name));
  std::string bytes;
  if (!ReadAll(fs, host_path, &bytes).ok()) return text;
  text.file_found = true;
  const std::string wanted = Upper(text.name);
  bool inside = false;
  for (std::string& raw : SplitLines(bytes)) {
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
  return HelpWindowNames(DefaultHost(), host_path);
}

std::vector<std::string> HelpWindowNames(HostFs& fs, const std::string& host_path) {
  std::vector<std::string> names;
  std::string bytes;
  if (!ReadAll(fs, host_path, &bytes).ok()) return names;
  for (std::string& raw : SplitLines(bytes)) {
    std::string name, title;
    if (SectionName(WithoutLineEnd(std::move(raw)), &name, &title)) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace tidylist
