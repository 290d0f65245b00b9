#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/error_state.h"
#include "dos/run_lock.h"

namespace tidylist {
namespace {

// Opens the lock file of the host directory `host_dir`, making it when
// missing with `create`. Only a regular file serves. The descriptor, or -1
// with `*failure` the DOS code of why not and `*missing` set when there is
// no file of that name (and none was made).
int OpenLockFile(const std::string& host_dir, bool create, int* failure, bool* missing) {
  std::string path = host_dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(kRunLockName);
  // O_NOFOLLOW: a link of that name planted in the upload directory is not
  // followed to some other file. O_NONBLOCK: a FIFO of that name cannot
  // hold the run at the open. O_CLOEXEC: archivers started by the run do
  // not inherit the lock and cannot keep it after the run ends.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  *failure = 0;
  *missing = false;
  int fd;
  do {
    fd = open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *failure = errno == ELOOP ? err::kAccessDenied : DosErrorFromErrno(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *failure = err::kAccessDenied;
    return -1;
  }
  return fd;
}

// flock without waiting: 0, or the errno of the failure.
int Flock(int fd, int operation) {
  int rc;
  do {
    rc = flock(fd, operation | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

}  // namespace

RunLock::Outcome RunLock::TryAcquire(const std::string& host_dir) {
  Release();
  bool missing = false;
  const int fd = OpenLockFile(host_dir, /*create=*/true, &failure_, &missing);
  if (fd < 0) return Outcome::kUnavailable;
  // flock locks belong to the open file description: a second RunLock in
  // the same process is refused like another process, and the lock goes
  // when the process dies.
  if (const int e = Flock(fd, LOCK_EX); e != 0) {
    const bool busy = e == EWOULDBLOCK;
    failure_ = busy ? 0 : DosErrorFromErrno(e);
    close(fd);
    return busy ? Outcome::kBusy : Outcome::kUnavailable;
  }
  fd_ = fd;
  return Outcome::kHeld;
}

RunLock::Outcome RunLock::Probe(const std::string& host_dir) {
  Release();
  bool missing = false;
  const int fd = OpenLockFile(host_dir, /*create=*/false, &failure_, &missing);
  if (fd < 0) {
    if (!missing) return Outcome::kUnavailable;
    // TryAcquire would make the file: it could where the directory takes it.
    if (access(host_dir.c_str(), W_OK | X_OK) == 0) {
      failure_ = 0;
      return Outcome::kFree;
    }
    failure_ = DosErrorFromErrno(errno);
    return Outcome::kUnavailable;
  }
  // A shared lock conflicts only with a run's exclusive one, and is let go
  // at once: a real run starting now finds the lock free.
  const int e = Flock(fd, LOCK_SH);
  close(fd);
  if (e == EWOULDBLOCK) return Outcome::kBusy;
  failure_ = DosErrorFromErrno(e);
  return e == 0 ? Outcome::kFree : Outcome::kUnavailable;
}

void RunLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace tidylist
