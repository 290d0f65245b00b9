#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/file_replace.h"
#include "dos/host_path_posix.h"

namespace tidylist {
namespace {

std::string DirectoryOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
}

// Writes `bytes` to a new scratch file in `dir` and syncs it; returns its
// path, or "" with errno set.
std::string WriteScratch(const HostWriteGuard& guard, const std::string& dir,
                         std::string_view bytes, mode_t mode) {
  std::string path = dir + ".tidylist-XXXXXX";
  const int fd = host::MakeTemp(guard, path);
  if (fd < 0) return "";
  std::size_t done = 0;
  int failure = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (failure == 0 && fchmod(fd, mode) != 0) failure = errno;
  if (failure == 0 && fsync(fd) != 0) failure = errno;
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    (void)host::Unlink(guard, path);
    errno = failure;
    return "";
  }
  return path;
}

// Puts the renames done in `dir` on disk; 0, or the errno of the failure.
int SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  const int e = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return e;
}

}  // namespace

bool ReadFileBytes(DosFs& dos, std::string_view dos_path, std::string* bytes) {
  bytes->clear();
  const std::optional<std::string> host = dos.HostPath(dos_path);
  if (!host) {
    dos.errors().Set(dos.MissingCode(dos_path));
    return false;
  }
  const int fd = open(host->c_str(), O_RDONLY);
  if (fd < 0) {
    dos.errors().Set(DosErrorFromErrno(errno));
    return false;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      close(fd);
      dos.errors().Set(DosErrorFromErrno(e));
      return false;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  dos.errors().Set(0);
  return true;
}

void ReplaceFileKeepingBackup(DosFs& dos, std::string_view dos_path,
                              std::string_view backup_dos_path, std::string_view bytes) {
  ErrorState& errors = dos.errors();
  const std::optional<std::string> target = dos.HostPathForCreate(dos_path);
  const std::optional<std::string> backup = dos.HostPathForCreate(backup_dos_path);
  if (!target || !backup) {
    errors.Set(!target ? dos.MissingCode(dos_path) : dos.MissingCode(backup_dos_path));
    return;
  }
  const std::string dir = DirectoryOf(*target);

  struct stat old_stat;
  const bool had_old = stat(target->c_str(), &old_stat) == 0;
  const mode_t mode = had_old ? (old_stat.st_mode & 07777) : 0644;

  const HostWriteGuard& guard = dos.write_guard();
  const std::string fresh = WriteScratch(guard, dir, bytes, mode);
  if (fresh.empty()) {
    errors.Set(DosErrorFromErrno(errno));
    return;
  }
  if (had_old) {
    // The backup is a complete copy of the old file, made the same safe way.
    std::string old_bytes;
    if (!ReadFileBytes(dos, dos_path, &old_bytes)) {
      (void)host::Unlink(guard, fresh);
      return;
    }
    const std::string copy = WriteScratch(guard, DirectoryOf(*backup), old_bytes, mode);
    if (copy.empty() || host::Rename(guard, copy, *backup) != 0) {
      const int e = errno;
      if (!copy.empty()) (void)host::Unlink(guard, copy);
      (void)host::Unlink(guard, fresh);
      errors.Set(DosErrorFromErrno(e));
      return;
    }
  }
  if (host::Rename(guard, fresh, *target) != 0) {
    const int e = errno;
    (void)host::Unlink(guard, fresh);
    errors.Set(DosErrorFromErrno(e));
    return;
  }
  // The new file stands under the name, but a crash could still undo the
  // rename while the directory is not on disk: say so rather than report
  // success.
  const int e = SyncDirectory(dir);
  errors.Set(e == 0 ? 0 : DosErrorFromErrno(e));
}

}  // namespace tidylist
