#include "process/command_tail.h"

#include "text/text.h"

namespace tidylist {
namespace {

// What the DOS program segment prefix holds of a command tail.
constexpr std::size_t kMaxTail = 127;

}  // namespace

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (const auto& a : args) {
    tail += ' ';
    tail += a;
  }
  if (tail.size() > kMaxTail) tail.resize(kMaxTail);
  return std::string(TrimRight(tail));
}

}  // namespace tidylist
