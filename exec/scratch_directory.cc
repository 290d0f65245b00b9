/*
 * Creates, locks and deletes a temporary directory through the HostFs interface. A successful
 * Create sets path_, lock_ and the signal cleanup together and Remove undoes them, so a non-empty
 * path_ means the directory is held. RemoveStale needs no object: it tries the same lock through
 * LockDirectory to tell abandoned directories from ones in use.
 */
#include "exec/scratch_directory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "process/fatal_signal.h"

namespace tidylist {
namespace {

constexpr std::time_t kStaleAfterSeconds = 60;

void RemoveFromSignal(void* arg) { RemoveTreeFromSignal(static_cast<const char*>(arg)); }

// Opens the directory `path` and takes its lock without waiting; null when
// it is no directory or another run holds it.
std::unique_ptr<HostFile> LockDirectory(HostFs& fs, const std::string& path) {
  std::unique_ptr<HostFile> dir;
  if (!fs.Open(path, OpenFlags::kRead | OpenFlags::kDirectory | OpenFlags::kNoFollow, 0, &dir)
           .ok()) {
    return nullptr;
  }
  if (!dir->Lock(HostLock::kExclusive, false).ok()) return nullptr;
  return dir;
}

}  // namespace

bool ScratchDirectory::Create(const std::string& parent) {
  (void)Remove();
  const std::string in = parent.empty() ? std::string("/tmp") : parent;
  std::string path;
  failure_ = 0;
  if (const HostStatus s = MakeUniqueDirectory(fs_, in, kScratchPrefix, &path); !s.ok()) {
    failure_ = s.error();
    return false;
  }
  lock_ = LockDirectory(fs_, path);
  // The path and its terminating NUL must fit signal_path_: 4095 characters pass, 4096 end in
  // ENAMETOOLONG.
  if (!lock_ || path.size() >= sizeof signal_path_) {
    failure_ = lock_ ? ENAMETOOLONG : EWOULDBLOCK;
    lock_.reset();
    (void)fs_.RemoveDir(path);
    return false;
  }
  path_ = path;
  // Filled before the cleanup is registered, since a signal may arrive right after that.
  std::memcpy(signal_path_, path_.c_str(), path_.size() + 1);
  signal_cleanup_ = AddSignalCleanup(RemoveFromSignal, signal_path_);
  return true;
}

HostStatus ScratchDirectory::Remove() {
  if (path_.empty()) return HostStatus();
  // Unregistered first, so that a later signal cannot delete by a name this object has given up.
  RemoveSignalCleanup(signal_cleanup_);
  signal_cleanup_ = -1;
  const HostStatus removed = RemoveTree(fs_, path_);  // never follows links
  lock_.reset();                                      // the lock goes with the open directory
  path_.clear();
  return removed;
}

int ScratchDirectory::RemoveStale(HostFs& fs, const std::string& parent) {
  const std::string dir = parent.empty() ? std::string("/tmp") : parent;
  std::vector<std::string> candidates;
  std::vector<HostDirEntry> entries;
  if (fs.List(dir, &entries).ok()) {
    for (const HostDirEntry& e : entries) {
      if (e.name.starts_with(kScratchPrefix)) candidates.push_back(dir + "/" + e.name);
    }
  }
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  for (const std::string& path : candidates) {
    HostStat st;
    if (!fs.Lstat(path, &st).ok() || !st.is_dir() || st.owner != geteuid()) continue;
    // Create makes the directory before it locks it, and the age covers that gap: 59 seconds old
    // is skipped, 60 goes on to the lock.
    if (now - st.mtime_seconds() < kStaleAfterSeconds) continue;
    const std::unique_ptr<HostFile> lock = LockDirectory(fs, path);
    if (!lock) continue;  // a live run holds it
    if (RemoveTree(fs, path).ok()) ++removed;
  }
  return removed;
}

}  // namespace tidylist
