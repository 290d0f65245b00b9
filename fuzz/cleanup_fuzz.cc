// The clean-up over arbitrary description bytes: the input is cut into
// 46-character lines (the last bytes also give the options), filtered,
// re-flowed and limited; ELIM and REPL get pieces of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "entries/cleanup.h"
#include "fuzz/fuzz_support.h"

namespace tidylist {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t flags = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  CleanupOptions options;
  options.filter = (flags & 1) == 0;
  options.limit = static_cast<std::uint8_t>((flags >> 1) % 10);
  // GONE: the first line of the input when it starts with "~", else a fixed list.
  if (!text.empty() && text.front() == '~') {
    const std::size_t end = std::min(text.find('\n'), text.size());
    options.gone = std::string(text.substr(1, end == 0 ? 0 : end - 1));
    text.remove_prefix(end);
  } else {
    options.gone = "WAREZ~ BBS ~CALL NOW~";
  }

  DescLines lines;
  for (std::size_t at = 0; at < text.size() && lines.size() < kMaxDescLines; at += kDescWidth) {
    lines.emplace_back(text.substr(at, kDescWidth));
  }
  if (lines.empty()) return 0;

  const std::vector<std::string> words = GoneWords(options.gone);
  for (const DescLine& line : lines) {
    if (auto filtered = FilterLine(line, words); filtered) {
      if (filtered->view().size() != kDescWidth) std::abort();
    }
    for (const std::string& word : words) (void)RemoveWord(line.view(), word);
  }
  const DescLines flowed = Reflow(lines);
  for (const DescLine& line : flowed) {
    if (line.view().size() != kDescWidth) std::abort();
  }

  fuzz::QuietMessages messages;
  DescLines cleaned = lines;
  CleanDescription(cleaned, options, std::string(33, ' '), messages);
  if (options.limit > 0 && cleaned.size() > options.limit) std::abort();

  const std::string_view a = text.substr(0, std::min<std::size_t>(text.size(), 7));
  const std::string_view b =
      text.substr(a.size(), std::min<std::size_t>(text.size() - a.size(), 5));
  (void)ELIM(a, text, a.size());
  const std::string replaced = REPL(text, a, b);
  if (replaced.size() != text.size()) std::abort();
  return 0;
}

}  // namespace tidylist
