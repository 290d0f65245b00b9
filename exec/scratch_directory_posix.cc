/*
 * Does the scratch directory's work with direct POSIX calls: mkdtemp makes it, flock on an open
 * descriptor marks it as in use, and remove_all deletes it. Create leaves path_, fd_ and the
 * signal cleanup set only on success, and Remove relies on that. RemoveStale treats a lock it can
 * take as proof that the owner is gone.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/fatal_signal.h"
#include "exec/scratch_directory.h"

namespace tidylist {
namespace {

constexpr std::time_t kStaleAfterSeconds = 60;

void RemoveFromSignal(void* arg) { RemoveTreeFromSignal(static_cast<const char*>(arg)); }

// Opens the directory `path` and takes its lock without waiting; -1 when
// it is no directory or another run holds it.
int LockDirectory(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of programs the run executes; an inherited copy would keep
  // the lock alive after the run ends.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool ScratchDirectory::Create(const std::string& parent) {
  Remove();
  std::string pattern = parent.empty() ? std::string("/tmp") : parent;
  pattern += '/';
  pattern += kScratchPrefix;
  pattern += "XXXXXX";
  // mkdtemp overwrites the six X's in place, so from here on pattern is the real path.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  fd_ = LockDirectory(pattern);
  if (fd_ < 0 || pattern.size() >= sizeof signal_path_) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    (void)rmdir(pattern.c_str());
    return false;
  }
  path_ = pattern;
  std::memcpy(signal_path_, path_.c_str(), path_.size() + 1);
  signal_cleanup_ = AddSignalCleanup(RemoveFromSignal, signal_path_);
  return true;
}

void ScratchDirectory::Remove() {
  // A repeated call, or the destructor after Remove, stops here, so fd_ is closed just once.
  if (path_.empty()) return;
  RemoveSignalCleanup(signal_cleanup_);
  signal_cleanup_ = -1;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);  // never follows links
  close(fd_);                                   // the lock goes with the descriptor
  fd_ = -1;
  path_.clear();
}

int ScratchDirectory::RemoveStale(const std::string& parent) {
  const std::string dir = parent.empty() ? std::string("/tmp") : parent;
  std::vector<std::string> candidates;
  // Names are gathered first, so nothing is deleted while readdir still walks the parent.
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, kScratchPrefix, std::strlen(kScratchPrefix)) == 0) {
        candidates.push_back(dir + "/" + e->d_name);
      }
    }
    closedir(d);
  }
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  for (const std::string& path : candidates) {
    struct stat st;
    // lstat judges a symbolic link as itself, so it fails the directory test.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
      continue;
    }
    if (now - st.st_mtime < kStaleAfterSeconds) continue;
    const int fd = LockDirectory(path);
    if (fd < 0) continue;  // a live run holds it
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    // Held until the tree is gone, so no other run can lock it midway.
    close(fd);
    ++removed;
  }
  return removed;
}

}  // namespace tidylist
