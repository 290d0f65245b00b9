#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/error_state.h"
#include "dos/run_lock.h"

namespace tidylist {

RunLock::Outcome RunLock::TryAcquire(const std::string& host_dir) {
  Release();
  std::string path = host_dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(kRunLockName);
  // O_NOFOLLOW: a link of that name planted in the upload directory is not
  // followed to some other file. O_NONBLOCK: a FIFO of that name cannot
  // hold the run at the open. O_CLOEXEC: archivers started by the run do
  // not inherit the lock and cannot keep it after the run ends.
  failure_ = 0;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failure_ = errno == ELOOP ? err::kAccessDenied : DosErrorFromErrno(errno);
    return Outcome::kUnavailable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    failure_ = err::kAccessDenied;
    return Outcome::kUnavailable;
  }
  // flock locks belong to the open file description: a second RunLock in
  // the same process is refused like another process, and the lock goes
  // when the process dies.
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    failure_ = busy ? 0 : DosErrorFromErrno(errno);
    close(fd);
    return busy ? Outcome::kBusy : Outcome::kUnavailable;
  }
  fd_ = fd;
  return Outcome::kHeld;
}

RunLock::Outcome RunLock::Probe(const std::string& host_dir) {
  Release();
  std::string path = host_dir;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(kRunLockName);
  failure_ = 0;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) {
      // TryAcquire would make the file: it could if the directory takes it.
      if (access(host_dir.c_str(), W_OK | X_OK) == 0) return Outcome::kFree;
      failure_ = DosErrorFromErrno(errno);
      return Outcome::kUnavailable;
    }
    failure_ = errno == ELOOP ? err::kAccessDenied : DosErrorFromErrno(errno);
    return Outcome::kUnavailable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    failure_ = err::kAccessDenied;
    return Outcome::kUnavailable;
  }
  // A shared lock conflicts only with a run's exclusive one, and is let go
  // at once: a real run starting now finds the lock free.
  int rc;
  do {
    rc = flock(fd, LOCK_SH | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  const bool busy = rc != 0 && errno == EWOULDBLOCK;
  if (rc != 0 && !busy) failure_ = DosErrorFromErrno(errno);
  close(fd);
  if (busy) return Outcome::kBusy;
  return rc == 0 ? Outcome::kFree : Outcome::kUnavailable;
}

void RunLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace tidylist
