// The host file system of the machine itself: each call is the POSIX call
// of its name (with *at calls for names inside an open directory), EINTR
// retried, every descriptor opened close-on-exec.
#ifndef TIDYLIST_HOST_POSIX_HOST_H_
#define TIDYLIST_HOST_POSIX_HOST_H_

#include <memory>
#include <string>
#include <vector>

#include "host/host_fs.h"

namespace tidylist {

namespace posix_watch {
class InotifyQueue;
}

class PosixHost : public HostFs {
 public:
  HostStatus Open(const HostPath& path, OpenFlags flags, std::uint32_t mode,
                  std::unique_ptr<HostFile>* file) override;
  HostStatus OpenDirectory(const HostPath& path, std::unique_ptr<HostDirectory>* dir) override;
  HostStatus Stat(const HostPath& path, HostStat* stat) override;
  HostStatus Lstat(const HostPath& path, HostStat* stat) override;
  HostStatus List(const HostPath& dir, std::vector<HostDirEntry>* entries) override;
  HostStatus RealPath(const HostPath& path, std::string* real) override;
  HostStatus Access(const HostPath& path, int how) override;
  HostStatus Rename(const HostPath& from, const HostPath& to) override;
  HostStatus RenameNoReplace(const HostPath& from, const HostPath& to) override;
  HostStatus Link(const HostPath& from, const HostPath& to) override;
  HostStatus Symlink(const std::string& target, const HostPath& link) override;
  HostStatus Unlink(const HostPath& path) override;
  HostStatus MakeDir(const HostPath& path, std::uint32_t mode) override;
  HostStatus RemoveDir(const HostPath& path) override;
  HostStatus TouchNow(const HostPath& path) override;
  /// By inotify, on the directory's own descriptor; the watches of one
  /// host share one queue.
  HostStatus Watch(const HostDirectory& dir, std::unique_ptr<HostWatch>* watch) override;

 private:
  std::weak_ptr<posix_watch::InotifyQueue> watch_queue_;
};

}  // namespace tidylist

#endif  // TIDYLIST_HOST_POSIX_HOST_H_
