/*
 * Puts host facts into words for messages, asking DosFs for drive roots and path translations and
 * a HostFs for the state of files. A DOS path is made absolute first, then looked up, and the
 * result of each lookup picks the wording. The functions share no state and can be called in any
 * order.
 */
#include "dos/host_report.h"

#include <algorithm>
#include <cerrno>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "host/host_fs.h"
#include "text/text.h"

namespace tidylist {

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
  if (const std::optional<std::string> host = dos.HostPathForCreate(absolute)) {
    return absolute + " would be " + *host;
  }
  const char letter = absolute.size() >= 2 && absolute[1] == ':' ? absolute[0] : '?';
  if (dos.DriveRoot(letter).empty()) {
    return absolute + ": no drive " + std::string(1, letter) + ": is mapped";
  }
  // The first leading directory that is not there.
  std::size_t at = 3;
  // Starts past the three characters of "C:\" and tries ever longer prefixes. For
  // C:\NOWHERE\NEW.DIR the next backslash is at 10, so C:\NOWHERE is tried first. The last
  // component needs no lookup, since the whole path has already failed.
  while (at < absolute.size()) {
    const std::size_t next = absolute.find('\\', at);
    const std::string step = absolute.substr(0, next == std::string::npos ? absolute.size() : next);
    if (next == std::string::npos || !dos.HostPath(step)) {
      return absolute + ": there is no " + step;
    }
    at = next + 1;
  }
  return absolute + ": not there";
}

std::string WriteRefusal(const DosFs& dos, std::string_view dos_path) {
  const std::optional<std::string> host = dos.HostPath(dos.Absolute(dos_path));
  if (!host) return {};
  HostStat st;
  if (const HostStatus status = dos.host().Stat(*host, &st); !status.ok()) {
    return HostErrorText(status.error());
  }
  // A directory can pass the write access check below, yet cannot be opened for writing, so it is
  // answered first.
  if (st.is_dir()) return HostErrorText(EISDIR);
  // No write bit is DOS's read-only attribute, which holds even for root.
  if (st.unwritable()) return "it is marked read-only";
  if (const HostStatus status = dos.host().Access(*host, kAccessWrite); !status.ok()) {
    return HostErrorText(status.error());
  }
  return {};
}

std::vector<std::string> NonDosFiles(HostFs& host, const std::string& host_dir,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> files;
  for (const std::string& name : names) {
    HostStat st;
    // Lstat does not follow links, so a symbolic link is left out even when it leads to a regular
    // file.
    if (host.Lstat(host::Join(host_dir, name), &st).ok() && st.is_file()) files.push_back(name);
  }
  return files;
}

}  // namespace tidylist
