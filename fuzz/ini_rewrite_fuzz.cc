// Rewrites an arbitrary TIDYLIST.INI as the configuration screen saves it.
// The first bytes of the input give up to three edits (a key of letters, a
// value of printable characters), the rest is the file. With no edits the
// file comes back byte for byte; what follows its first Ctrl-Z is kept; and
// saving the same edits again changes nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "menu/ini_rewrite.h"

namespace tidylist {
namespace {

// Takes `count` bytes from the front of `input` (fewer when it is shorter).
std::string_view Take(std::string_view& input, std::size_t count) {
  const std::string_view taken = input.substr(0, count);
  input.remove_prefix(taken.size());
  return taken;
}

std::size_t TakeByte(std::string_view& input) {
  const std::string_view b = Take(input, 1);
  return b.empty() ? 0 : static_cast<unsigned char>(b[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<IniEdit> edits(TakeByte(input) % 4);
  for (IniEdit& edit : edits) {
    for (char c : Take(input, 1 + TakeByte(input) % 8)) {
      edit.key +=
          c >= 'A' && c <= 'Z' ? c : static_cast<char>('A' + static_cast<unsigned char>(c) % 26);
    }
    for (char c : Take(input, TakeByte(input) % 41)) {
      edit.value +=
          c >= ' ' && c <= '~' ? c : static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
    }
  }
  const std::string_view contents = input;

  if (RewriteIni(contents, {}) != contents) std::abort();
  const std::string once = RewriteIni(contents, edits);
  const std::size_t ctrl_z = contents.find('\x1A');
  if (ctrl_z != std::string_view::npos &&
      !std::string_view(once).ends_with(contents.substr(ctrl_z))) {
    std::abort();
  }
  if (RewriteIni(once, edits) != once) std::abort();
  return 0;
}

}  // namespace tidylist
