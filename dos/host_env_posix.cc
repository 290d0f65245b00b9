// The host environment on POSIX.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "dos/error_state.h"
#include "dos/host_env.h"
#include "host/host_fs.h"

namespace tidylist {

// Answers start-up questions from the process environment, the C library and the default host,
// keeping no state of its own between calls.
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
  // With only TIDYLIST_DRIVE_D=/data set, the map holds D alone; C is added just when no letter
  // had a non-empty value.
  if (drives.empty()) drives['C'] = start_dir;
  return drives;
}

bool IsHostDirectory(const std::string& path) {
  HostStat st;
  return DefaultHost().Stat(path, &st).ok() && st.is_dir();
}

std::string HostWorkingDirectory() {
  char buf[PATH_MAX];
  // Fails, for example, when the directory was removed or its path does not fit the buffer.
  if (getcwd(buf, sizeof(buf)) == nullptr) return "";
  return buf;
}

bool ReadHostFile(const std::string& path, std::string* bytes, std::string* reason) {
  // A file named on the command line is the machine's, dry run or not.
  const HostStatus status = ReadAll(DefaultHost(), path, bytes);
  // Written on failure only; after success the caller's string keeps its old text.
  if (!status.ok()) *reason = HostErrorText(status.error());
  return status.ok();
}

// A closed descriptor also makes isatty return 0, so it counts as no terminal.
bool HaveTerminal() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace tidylist
