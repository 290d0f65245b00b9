#include "menu/ini_rewrite.h"

#include <cstddef>
#include <optional>

#include "config/config.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr char kCtrlZ = '\x1A';

struct Line {
  std::size_t begin;  // first byte
  std::size_t value;  // first byte after the first "=", or npos
  std::size_t end;    // the byte that ends the text (CR, LF or size)
};

// The key a lookup would see in `raw` (the bytes before the first "="),
// or nullopt when the "=" lies beyond the columns a lookup reads.
std::optional<std::string> LookupKey(std::string_view raw) {
  std::string expanded;
  for (char c : raw) {
    if (c == '\t') {
      do expanded += ' ';
      while (expanded.size() % 8 != 0);
    } else if (c == '\r') {
      expanded.clear();  // a lone CR starts the line over
    } else {
      expanded += c;
    }
  }
  if (expanded.size() + 1 > kConfigRecordWidth) return std::nullopt;
  return Upper(TrimRight(expanded));
}

}  // namespace

std::string RewriteIni(std::string_view contents, const std::vector<IniEdit>& edits) {
  // What a lookup reads ends at the first Ctrl-Z.
  const std::size_t text_end = std::min(contents.find(kCtrlZ), contents.size());

  std::vector<Line> lines;
  for (std::size_t pos = 0; pos < text_end;) {
    std::size_t lf = contents.find('\n', pos);
    if (lf == std::string_view::npos || lf > text_end) lf = text_end;
    std::size_t end = lf;
    if (end > pos && contents[end - 1] == '\r') --end;
    const std::size_t eq = contents.substr(pos, end - pos).find('=');
    lines.push_back(
        {pos, eq == std::string_view::npos ? std::string_view::npos : pos + eq + 1, end});
    pos = lf + 1;
  }

  // For each edit, the line it rewrites (npos: a line to append).
  std::vector<std::size_t> target(edits.size(), std::string_view::npos);
  for (std::size_t e = 0; e < edits.size(); ++e) {
    const std::string wanted = Upper(TrimRight(edits[e].key));
    for (std::size_t l = 0; l < lines.size(); ++l) {
      if (lines[l].value == std::string_view::npos) continue;
      const auto key =
          LookupKey(contents.substr(lines[l].begin, lines[l].value - 1 - lines[l].begin));
      if (key && *key == wanted) {
        target[e] = l;
        break;
      }
    }
  }

  std::string out;
  out.reserve(contents.size() + 64);
  std::size_t copied = 0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (std::size_t e = 0; e < edits.size(); ++e) {
      if (target[e] != l) continue;
      out.append(contents.substr(copied, lines[l].value - copied));
      out.append(edits[e].value);
      copied = lines[l].end;
      break;  // two edits of one key: the first counts
    }
  }
  out.append(contents.substr(copied, text_end - copied));

  const std::string_view newline = contents.find("\r\n") == std::string_view::npos &&
                                           contents.find('\n') != std::string_view::npos
                                       ? "\n"
                                       : "\r\n";
  bool need_break = !out.empty() && out.back() != '\n';
  for (std::size_t e = 0; e < edits.size(); ++e) {
    if (target[e] != std::string_view::npos) continue;
    bool seen = false;  // the same key twice among the additions
    for (std::size_t f = 0; f < e; ++f) {
      seen = seen || (target[f] == std::string_view::npos &&
                      Upper(TrimRight(edits[f].key)) == Upper(TrimRight(edits[e].key)));
    }
    if (seen) continue;
    // A last line that a CR alone ends needs only the LF after it.
    if (need_break) out.append(out.back() == '\r' ? std::string_view("\n") : newline);
    out.append(edits[e].key);
    out.append("=");
    out.append(edits[e].value);
    out.append(newline);
    need_break = false;
  }
  out.append(contents.substr(text_end));
  return out;
}

}  // namespace tidylist
