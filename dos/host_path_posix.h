// Small host-path helpers shared by the POSIX files of DosFs.
#ifndef TIDYLIST_DOS_HOST_PATH_POSIX_H_
#define TIDYLIST_DOS_HOST_PATH_POSIX_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace tidylist::host

#endif  // TIDYLIST_DOS_HOST_PATH_POSIX_H_
