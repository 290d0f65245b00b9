// The host report on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/host_report.h"
#include "text/text.h"

namespace tidylist {

// With no drives the plural form is used and nothing follows it.
std::string DriveMapText(const DosFs& dos) {
  const std::vector<char> drives = dos.Drives();
  std::string text = drives.size() == 1 ? "drive " : "drives: ";
  for (std::size_t i = 0; i < drives.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::string(1, drives[i]) + ": is " + dos.DriveRoot(drives[i]);
  }
  return text;
}

std::string HostPlace(const DosFs& dos, std::string_view dos_path) {
  const std::string absolute = dos.Absolute(dos_path);
  if (const std::optional<std::string> host = dos.HostPath(absolute)) {
    return absolute + " is " + *host;
  }
  // Tried only after the plain lookup has failed, which keeps "would be" for names that do not
  // resolve as they stand.
  if (const std::optional<std::string> host = dos.HostPathForCreate(absolute)) {
    return absolute + " would be " + *host;
  }
  const char letter = absolute.size() >= 2 && absolute[1] == ':' ? absolute[0] : '?';
  const std::string root = dos.DriveRoot(letter);
  if (root.empty()) return absolute + ": no drive " + std::string(1, letter) + ": is mapped";
  // The first leading directory that is not there.
  std::size_t at = 3;
  while (at < absolute.size()) {
    const std::size_t next = absolute.find('\\', at);
    const std::string step = absolute.substr(0, next == std::string::npos ? absolute.size() : next);
    if (next == std::string::npos || !dos.HostPath(step)) {
      return absolute + ": there is no " + step;
    }
    at = next + 1;
  }
  // Reached when no component is left to blame: the path is no longer than its root, or it ends in
  // a backslash and each directory before that resolved.
  return absolute + ": not there";
}

std::string WriteRefusal(const DosFs& dos, std::string_view dos_path) {
  const std::optional<std::string> host = dos.HostPath(dos.Absolute(dos_path));
  if (!host) return {};
  struct stat st;
  if (stat(host->c_str(), &st) != 0) return HostErrorText(errno);
  // No write bit is DOS's read-only attribute, which holds even for root.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "it is marked read-only";
  // AT_EACCESS tests the effective user and group, the ones an open would be judged by, where the
  // default is the real ones.
  if (faccessat(AT_FDCWD, host->c_str(), W_OK, AT_EACCESS) == 0) return {};
  return HostErrorText(errno);
}

std::vector<std::string> NonDosNames(const std::string& host_dir) {
  std::vector<std::string> names;
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The name is raised to upper case before the test, so lower case alone does not make it
    // non-DOS. The dot test also drops "." and "..".
    if (name.empty() || name[0] == '.' || IsDosName(Upper(name))) continue;
    struct stat st;
    // Looked up relative to the open directory, so no path has to be joined; links are not
    // followed and so are skipped.
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tidylist
