// A full disk for a whole program, loaded with LD_PRELOAD: every write to a
// regular file below one of the host directories named in
// TIDYLIST_FULL_DISK (separated by ":") fails with ENOSPC, as on a file
// system that has no free block left. Creating, renaming, truncating and
// removing files still work, as they do on a full disk. Children of the
// program (archivers) inherit it.
//
// TIDYLIST_FULL_DISK_AFTER=N lets the first N bytes written below those
// directories through, the last of them as a short write, and fails every
// write after: a disk that fills up in the middle of a run.
//
// Built without the sanitizers, so that it loads into any program; a
// sanitized program needs ASAN_OPTIONS=verify_asan_link_order=0 beside it.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>

namespace {

// True when `fd` is a regular file below one of the full directories.
bool OnFullDisk(int fd) {
  const char* dirs = getenv("TIDYLIST_FULL_DISK");
  if (dirs == nullptr || dirs[0] == '\0') return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  for (const char* dir = dirs; *dir != '\0';) {
    const char* end = strchr(dir, ':');
    const size_t len = end == nullptr ? strlen(dir) : static_cast<size_t>(end - dir);
    if (len > 0 && strncmp(path, dir, len) == 0 && path[len] == '/') return true;
    if (end == nullptr) break;
    dir = end + 1;
  }
  return false;
}

// How many of `count` bytes may still be written (0: none, the disk is full).
size_t Room(size_t count) {
  static long long left = -1;
  static bool read = false;
  if (!read) {
    read = true;
    const char* after = getenv("TIDYLIST_FULL_DISK_AFTER");
    left = after == nullptr ? 0 : atoll(after);
  }
  if (left <= 0) return 0;
  const size_t room = static_cast<size_t>(left) < count ? static_cast<size_t>(left) : count;
  left -= static_cast<long long>(room);
  return room;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (count > 0 && OnFullDisk(fd)) {
    count = Room(count);
    if (count == 0) {
      errno = ENOSPC;
      return -1;
    }
  }
  return real(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (count > 0 && OnFullDisk(fd)) {
    count = Room(count);
    if (count == 0) {
      errno = ENOSPC;
      return -1;
    }
  }
  return real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (count > 0 && OnFullDisk(fd)) {
    count = Room(count);
    if (count == 0) {
      errno = ENOSPC;
      return -1;
    }
  }
  return real(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (iovcnt > 0 && OnFullDisk(fd) && Room(iov[0].iov_len) == 0) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, iov, iovcnt);
}

}  // extern "C"
