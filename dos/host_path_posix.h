// Small host-path helpers shared by the POSIX files of DosFs.
#ifndef TIDYLIST_DOS_HOST_PATH_POSIX_H_
#define TIDYLIST_DOS_HOST_PATH_POSIX_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tidylist {
class HostWriteGuard;
}

namespace tidylist::host {

/// `dir` and `name` joined by one "/".
std::string Join(const std::string& dir, std::string_view name);
/// The directory part of a host path ("/a/b" -> "/a", "/a" -> "/").
std::string Parent(const std::string& path);
/// The last component of a host path.
std::string_view Leaf(const std::string& path);
/// A time of a stat result in nanoseconds.
std::int64_t Nanoseconds(const struct timespec& t);
/// fsync of the file or directory at `path`: 0, or the errno of the failure.
int SyncPath(const std::string& path);

/// The host calls of dos/ that change files and directories. Each asks
/// `guard` first; where it does not allow the write, the call does nothing
/// and fails as on a read-only file system (-1, errno EROFS). Otherwise
/// each is the system call of its name.
/// open(2); flags that read only are never refused.
int Open(const HostWriteGuard& guard, const std::string& path, int flags, mode_t mode = 0);
int Unlink(const HostWriteGuard& guard, const std::string& path);
/// unlinkat(2) of `name` in the directory `dir_fd` (host path `dir`).
int UnlinkAt(const HostWriteGuard& guard, int dir_fd, const std::string& dir,
             const std::string& name);
int Rename(const HostWriteGuard& guard, const std::string& from, const std::string& to);
/// renameat2(2) with RENAME_NOREPLACE.
int RenameNoReplace(const HostWriteGuard& guard, const std::string& from, const std::string& to);
int Link(const HostWriteGuard& guard, const std::string& from, const std::string& to);
int MakeDir(const HostWriteGuard& guard, const std::string& path, mode_t mode);
int RemoveDir(const HostWriteGuard& guard, const std::string& path);
/// Sets the file's times to now (utimensat(2)).
int TouchNow(const HostWriteGuard& guard, const std::string& path);
/// mkstemp(3) of `pattern` (changed in place).
int MakeTemp(const HostWriteGuard& guard, std::string& pattern);

}  // namespace tidylist::host

#endif  // TIDYLIST_DOS_HOST_PATH_POSIX_H_
