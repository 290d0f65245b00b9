#include "entries/cleanup.h"

#include <algorithm>

#include "text/text.h"

namespace tidylist {
namespace {

// GONE is read only up to this many characters.
constexpr std::size_t kGoneWidth = 81;
// ELIM keeps at most this much of what follows a removed occurrence.
constexpr std::size_t kElimTail = 80;
// The blanks that stand before every shown description line but the first.
constexpr std::string_view kShowIndent = "                                 ";
static_assert(kShowIndent.size() == 33);

std::string Joined(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

// Where `wanted` (in capitals) first stands in `text` read in capitals,
// without making a capitalised copy of the text.
std::size_t FindUpper(std::string_view text, std::string_view wanted) {
  // Without a letter in `wanted` a byte matches only itself, so a plain
  // search finds the same place (most of what the clean-up removes is
  // punctuation).
  if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), [](char w) {
        return (w >= 'A' && w <= 'Z') || (w >= 'a' && w <= 'z');
      })) {
    return text.find(wanted);
  }
  const auto at = std::search(text.begin(), text.end(), wanted.begin(), wanted.end(),
                              [](char t, char w) { return UpperChar(t) == w; });
  return at == text.end() ? std::string::npos : static_cast<std::size_t>(at - text.begin());
}

}  // namespace

std::string ELIM(std::string_view remove, std::string_view text, std::size_t count) {
  std::string current(TrimRight(text));
  if (remove.empty() || count == 0) return current;
  const std::string wanted = Upper(remove);
  for (;;) {
    const std::size_t p = FindUpper(current, wanted);
    if (p == std::string::npos) return current;
    const std::string_view whole(current);
    const std::string_view before = TrimRight(whole.substr(0, p));
    std::string_view after;
    if (p + count < whole.size()) after = TrimRight(whole.substr(p + count, kElimTail));
    current = std::string(TrimLeft(Joined(before, after)));
  }
}

std::string REPL(std::string_view text, std::string_view old_text, std::string_view new_text) {
  const std::size_t width = text.size();
  std::string current(text);
  if (old_text.empty()) return current;
  // A replacement that contains the text it replaces would be found again
  // at the same place forever; the bound only stops such a call.
  for (std::size_t rounds = 0; rounds <= 4 * width + 16; ++rounds) {
    const std::size_t p = TrimRight(current).find(old_text);
    if (p == std::string::npos) return current;
    std::string next(current.substr(0, p));
    next.append(new_text);
    next.append(current.substr(p + old_text.size()));
    current = Fit(next, width);
    if (p >= TrimRight(current).size()) return current;
  }
  return current;
}

std::vector<std::string> GoneWords(std::string_view gone) {
  std::vector<std::string> words;
  std::string rest = Upper(gone.substr(0, std::min(gone.size(), kGoneWidth)));
  std::string_view walk(rest);
  for (;;) {
    const std::size_t tilde = walk.find('~');
    if (tilde == std::string_view::npos) {
      const std::string_view last = TrimRight(walk);
      if (!last.empty()) words.emplace_back(last);
      return words;
    }
    if (tilde == 0) {
      walk.remove_prefix(1);
      continue;
    }
    const std::string_view word = walk.substr(0, tilde);
    if (!IsBlank(word)) words.emplace_back(word);
    walk.remove_prefix(tilde + 1);
  }
}

std::string RemoveWord(std::string_view line, std::string_view word) {
  const std::size_t w = word.size();
  std::string current = Fit(line, kDescWidth);
  if (w == 0 || w > kDescWidth) return std::string(TrimRight(current));
  std::string upper = Upper(current);
  std::size_t j = 0;
  while (j + w <= kDescWidth) {
    if (std::string_view(upper).substr(j, w) != word) {
      ++j;
      continue;
    }
    const std::string_view whole(current);
    std::string next;
    if (j == 0) {
      next = std::string(TrimRight(whole.substr(w)));
    } else {
      next = Joined(TrimRight(whole.substr(0, j)), TrimRight(whole.substr(j + w)));
    }
    current = Fit(next, kDescWidth);
    upper = Upper(current);
    // Position j is examined again on the changed line.
  }
  return std::string(TrimRight(current));
}

std::optional<DescLine> FilterLine(const DescLine& line,
                                   const std::vector<std::string>& gone_words) {
  std::string text(line.trimmed());
  // Codes 128-255, then 0-31, each removed in ascending order. A code that
  // does not occur would leave the text as it is, so only present codes
  // are handed to ELIM.
  auto drop_code = [&text](int code) {
    const char c = static_cast<char>(code);
    if (text.find(c) != std::string::npos) text = ELIM(std::string_view(&c, 1), text, 1);
  };
  // Most lines hold none of these codes: one look over the line spares the
  // search for each code in turn.
  const bool has_codes = std::any_of(text.begin(), text.end(), [](char ch) {
    const auto code = static_cast<unsigned char>(ch);
    return code < 32 || code >= 128;
  });
  if (has_codes) {
    for (int code = 128; code <= 255; ++code) drop_code(code);
    for (int code = 0; code <= 31; ++code) drop_code(code);
  }
  // The text stands trimmed on the right here, as ELIM leaves it: where
  // the text does not hold what ELIM removes, the call would change
  // nothing, and it is spared.
  auto drop = [&text](std::string_view remove, std::size_t count) {
    if (FindUpper(text, remove) != std::string::npos) text = ELIM(remove, text, count);
  };
  drop("|", 1);
  for (const std::string& word : gone_words) text = RemoveWord(text, word);
  drop("**", 2);
  drop("(CRS)", 5);
  drop("--", 2);
  drop("~ ", 2);
  const std::string_view left = TrimLeft(text);
  if (IsBlank(left)) return std::nullopt;
  return DescLine(REPL(Fit(left, kDescWidth), "  ", " "));
}

DescLines Reflow(const DescLines& lines) {
  if (lines.size() <= 1) return lines;
  DescLines out;
  out.reserve(lines.size() + 1);
  std::string carry(lines.front().view());
  std::string joined;  // one buffer for every line
  for (std::size_t k = 1; k < lines.size(); ++k) {
    joined.assign(TrimRight(carry));
    joined += ' ';
    joined.append(TrimLeft(lines[k].view()));
    carry.assign(TrimLeft(joined));
    while (TrimRight(carry).size() > kDescWidth) {
      std::size_t p = kDescWidth;  // no blank in the first 46: cut at 46
      for (std::size_t i = kDescWidth; i >= 1; --i) {
        if (carry[i - 1] == ' ') {
          p = i;
          break;
        }
      }
      out.emplace_back(std::string_view(carry).substr(0, p));
      carry.erase(0, p);
    }
  }
  if (!IsBlank(carry)) out.emplace_back(carry);
  return out;
}

std::string ShownLine(std::string_view prefix, const DescLine& line) {
  std::string shown(prefix);
  shown.append(line.trimmed());
  return shown;
}

void CleanDescription(DescLines& lines, const CleanupOptions& options,
                      std::string_view first_prefix, MessageArea& messages) {
  if (lines.empty()) return;
  if (options.filter) {
    const std::vector<std::string> gone_words = GoneWords(options.gone);
    // Filtered in place: a kept line never lands after the one read.
    std::size_t kept = 0;
    for (const DescLine& line : lines) {
      if (auto filtered = FilterLine(line, gone_words)) lines[kept++] = *filtered;
    }
    lines.resize(kept);
  }
  if (lines.empty()) lines.emplace_back("** Description Removed **");
  if (lines.size() > 1) lines = Reflow(lines);

  std::size_t shown = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].blank()) continue;
    if (messages.ShowsMessages()) {
      messages.ScrollAndShow(ShownLine(k == 0 ? first_prefix : kShowIndent, lines[k]));
    }
    lines[shown++] = lines[k];
  }
  lines.resize(shown);

  if (options.limit > 0 && lines.size() > options.limit) lines.resize(options.limit);
}

}  // namespace tidylist
