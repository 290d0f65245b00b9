// The private directory below TMPDIR where a run unpacks archives. A run
// holds it (an exclusive lock on the directory itself) from its start to
// its end and removes it then; a fatal signal removes it too. What a run
// killed outright leaves behind, the next run removes: a scratch directory
// that no live run holds.
#ifndef TIDYLIST_EXEC_SCRATCH_DIRECTORY_H_
#define TIDYLIST_EXEC_SCRATCH_DIRECTORY_H_

#include <memory>
#include <string>

#include "host/host_fs.h"

namespace tidylist {

/// The name every scratch directory starts with.
inline constexpr const char* kScratchPrefix = "tidylist-scratch-";

class ScratchDirectory {
 public:
  /// A scratch directory on `fs`.
  explicit ScratchDirectory(HostFs& fs = DefaultHost()) : fs_(fs) {}
  ~ScratchDirectory() { (void)Remove(); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  /// Makes a fresh private (mode 0700) scratch directory below the host
  /// directory `parent` and holds it; false when it cannot. Removes one
  /// this object held before.
  [[nodiscard]] bool Create(const std::string& parent);
  /// The host's errno of why the last Create failed.
  int failure() const { return failure_; }
  /// Its host path; empty when there is none.
  const std::string& path() const { return path_; }
  /// Removes the directory with everything in it; harmless without one.
  /// The first removal that failed is returned (the lock goes anyway).
  HostStatus Remove();

  /// Removes the scratch directories below `parent` that belong to this
  /// user and that no live run holds (a run that is just making its own is
  /// left alone: only directories older than a minute go). Returns how many
  /// it removed.
  static int RemoveStale(HostFs& fs, const std::string& parent);
  static int RemoveStale(const std::string& parent) { return RemoveStale(DefaultHost(), parent); }

 private:
  HostFs& fs_;
  int failure_ = 0;
  std::string path_;
  std::unique_ptr<HostFile> lock_;  // open on the directory, holding its lock
  int signal_cleanup_ = -1;
  char signal_path_[4096] = {};  // path_ for the signal cleanup
};

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_SCRATCH_DIRECTORY_H_
