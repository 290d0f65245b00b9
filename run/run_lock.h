// The lock that keeps two batch runs off the same upload directory at the
// same time (a cron run still busy when the next one starts, or Ctrl-B in
// the menu while cron runs). It is an advisory lock on the file
// TIDYLIST.$$$ in the upload directory: a name the upload scan passes over
// (uploads still being received end in "$$$"), and which lives with the
// uploads it protects, so that two configurations naming the same upload
// directory exclude each other too. The operating system drops the lock
// when the holding process ends in any way, so a killed run never leaves a
// stale lock behind. The file itself is left in place; it is never written.
#ifndef TIDYLIST_RUN_RUN_LOCK_H_
#define TIDYLIST_RUN_RUN_LOCK_H_

#include <memory>
#include <string>
#include <string_view>

#include "host/host_fs.h"

namespace tidylist {

/// Name of the lock file inside the upload directory.
inline constexpr std::string_view kRunLockName = "TIDYLIST.$$$";

class RunLock {
 public:
  enum class Outcome {
    kHeld,         ///< this object holds the lock until it is released
    kBusy,         ///< another run (another process or object) holds it
    kUnavailable,  ///< the lock file could not be opened or created
    kFree,         ///< (Probe) no run holds it; nothing was taken or made
  };

  /// A lock of files on `host`.
  explicit RunLock(HostFs& host = DefaultHost()) : host_(host) {}
  ~RunLock() { Release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  /// Tries, without waiting, to take the lock of the host directory
  /// `host_dir` (creating its lock file when missing). Only a regular file
  /// counts: a link, a FIFO, a device or a directory of that name makes the
  /// lock unavailable, and opening it never blocks. Releases a lock this
  /// object held before.
  [[nodiscard]] Outcome TryAcquire(const std::string& host_dir);
  /// Tells, taking and making nothing, what TryAcquire would find: kBusy
  /// when another run holds the lock, kUnavailable when it could not be
  /// taken (what stands under the name is no regular file, or a missing
  /// one could not be made), else kFree. For a dry run, which must neither
  /// make the file nor keep a real run out.
  [[nodiscard]] Outcome Probe(const std::string& host_dir);
  /// Why the last TryAcquire or Probe gave kUnavailable, as a DOS error code.
  int failure() const { return failure_; }
  /// The host's errno behind failure(); 0 when it came from no host call.
  int failure_errno() const { return failure_errno_; }
  /// Drops the lock; harmless when none is held.
  void Release();
  bool held() const { return file_ != nullptr; }

 private:
  HostFs& host_;
  std::unique_ptr<HostFile> file_;
  int failure_ = 0;
  int failure_errno_ = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_RUN_RUN_LOCK_H_
