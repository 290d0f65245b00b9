// The host environment on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/host_env.h"

namespace tidylist {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

DriveMap DriveMapFromEnvironment(const std::string& start_dir) {
  DriveMap drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string var = std::string("TIDYLIST_DRIVE_") + letter;
    const auto value = EnvironmentValue(var.c_str());
    if (value && !value->empty()) drives[letter] = *value;
  }
  if (drives.empty()) drives['C'] = start_dir;
  return drives;
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HostWorkingDirectory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof(buf)) == nullptr) return "";
  return buf;
}

bool ReadHostFile(const std::string& path, std::string* bytes, std::string* reason) {
  bytes->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  // A directory opens, and its first read says EISDIR.
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *reason = std::strerror(errno);
      close(fd);
      return false;
    }
    bytes->append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

bool HaveTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace tidylist
