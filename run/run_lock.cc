#include "run/run_lock.h"

#include <errno.h>

#include "dos/error_state.h"

namespace tidylist {
namespace {

// Opens the lock file of the host directory `host_dir`, making it when
// missing with `create`. Only a regular file serves. The file, or null with
// `*failure` the DOS code of why not and `*missing` set when there is no
// file of that name (and none was made).
std::unique_ptr<HostFile> OpenLockFile(HostFs& fs, const std::string& host_dir, bool create,
                                       int* failure, int* failure_errno, bool* missing) {
  std::string path = host_dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(kRunLockName);
  // kNoFollow: a link of that name planted in the upload directory is not
  // followed to some other file. kNonBlock: a FIFO of that name cannot hold
  // the run at the open. Archivers started by the run do not inherit the
  // lock (no descriptor of the host is inherited) and cannot keep it after
  // the run ends.
  OpenFlags flags = OpenFlags::kRead | OpenFlags::kNoFollow | OpenFlags::kNonBlock;
  if (create) flags = flags | OpenFlags::kCreate;
  *failure = 0;
  *failure_errno = 0;
  *missing = false;
  std::unique_ptr<HostFile> file;
  if (const HostStatus s = fs.Open(path, flags, 0644, &file); !s.ok()) {
    *missing = s.error() == ENOENT;
    *failure = s.error() == ELOOP ? err::kAccessDenied : DosErrorFromErrno(s.error());
    *failure_errno = s.error();
    return nullptr;
  }
  HostStat st;
  if (!file->Stat(&st).ok() || !st.is_file()) {
    *failure = err::kAccessDenied;
    return nullptr;
  }
  return file;
}

}  // namespace

RunLock::Outcome RunLock::TryAcquire(const std::string& host_dir) {
  Release();
  bool missing = false;
  std::unique_ptr<HostFile> file =
      OpenLockFile(host_, host_dir, /*create=*/true, &failure_, &failure_errno_, &missing);
  if (!file) return Outcome::kUnavailable;
  // The lock belongs to the open file: a second RunLock in the same process
  // is refused like another process, and the lock goes when the process
  // dies.
  if (const HostStatus s = file->Lock(HostLock::kExclusive, false); !s.ok()) {
    const bool busy = s.error() == EWOULDBLOCK;
    failure_ = busy ? 0 : DosErrorFromErrno(s.error());
    failure_errno_ = busy ? 0 : s.error();
    return busy ? Outcome::kBusy : Outcome::kUnavailable;
  }
  file_ = std::move(file);
  return Outcome::kHeld;
}

RunLock::Outcome RunLock::Probe(const std::string& host_dir) {
  Release();
  bool missing = false;
  std::unique_ptr<HostFile> file =
      OpenLockFile(host_, host_dir, /*create=*/false, &failure_, &failure_errno_, &missing);
  if (!file) {
    if (!missing) return Outcome::kUnavailable;
    // TryAcquire would make the file: it could where the directory takes it.
    if (const HostStatus s = host_.Access(host_dir, kAccessWrite | kAccessSearch); !s.ok()) {
      failure_ = DosErrorFromErrno(s.error());
      failure_errno_ = s.error();
      return Outcome::kUnavailable;
    }
    failure_ = 0;
    return Outcome::kFree;
  }
  // A shared lock conflicts only with a run's exclusive one, and is let go
  // at once: a real run starting now finds the lock free.
  const HostStatus s = file->Lock(HostLock::kShared, false);
  file.reset();
  if (s.error() == EWOULDBLOCK) return Outcome::kBusy;
  failure_ = DosErrorFromErrno(s.error());
  failure_errno_ = s.error();
  return s.ok() ? Outcome::kFree : Outcome::kUnavailable;
}

void RunLock::Release() {
  // Closing the only open file of the lock drops the lock.
  file_.reset();
}

}  // namespace tidylist
