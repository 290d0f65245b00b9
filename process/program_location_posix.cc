// The running executable's directory, from /proc/self/exe.
#include <unistd.h>

#include <climits>

#include "process/program_location.h"

namespace tidylist {

std::string ProgramDirectory() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // A result that fills the buffer may have been cut: better no answer.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
  std::string path(buffer, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  path.resize(slash);
  return path;
}

}  // namespace tidylist
