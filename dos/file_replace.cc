// Whole-file reads and the safe replacement of a small file, over the host
// file system.
#include "dos/file_replace.h"

#include <cerrno>
#include <optional>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "host/host_fs.h"

namespace tidylist {
namespace {

// Writes `bytes` to a new scratch file in `dir` and syncs it; its path in
// `*path`, or the failure (nothing is left behind then).
HostStatus WriteScratch(HostFs& fs, const std::string& dir, std::string_view bytes,
                        std::uint32_t mode, std::string* path) {
  std::unique_ptr<HostFile> file;
  if (HostStatus s = MakeUniqueFile(fs, dir, ".tidylist-", 0600, path, &file); !s.ok()) return s;
  HostStatus failure = WriteAll(*file, bytes);
  if (failure.ok()) failure = file->SetMode(mode);
  if (failure.ok()) failure = file->Sync();
  if (const HostStatus closed = file->Close(); failure.ok()) failure = closed;
  if (!failure.ok()) (void)fs.Unlink(*path);
  return failure;
}

}  // namespace

bool ReadFileBytes(DosFs& dos, std::string_view dos_path, std::string* bytes) {
  bytes->clear();
  const std::optional<std::string> host = dos.HostPath(dos_path);
  if (!host) {
    dos.errors().Set(dos.MissingCode(dos_path));
    return false;
  }
  if (const HostStatus s = ReadAll(dos.host(), *host, bytes); !s.ok()) {
    dos.errors().SetHost(s.error());
    return false;
  }
  dos.errors().Set(0);
  return true;
}

void ReplaceFileKeepingBackup(DosFs& dos, std::string_view dos_path,
                              std::string_view backup_dos_path, std::string_view bytes) {
  ErrorState& errors = dos.errors();
  HostFs& fs = dos.host();
  const std::optional<std::string> target = dos.HostPathForCreate(dos_path);
  const std::optional<std::string> backup = dos.HostPathForCreate(backup_dos_path);
  if (!target || !backup) {
    errors.Set(!target ? dos.MissingCode(dos_path) : dos.MissingCode(backup_dos_path));
    return;
  }
  const std::string dir = host::Parent(*target);

  HostStat old_stat;
  const bool had_old = fs.Stat(*target, &old_stat).ok();
  const std::uint32_t mode = had_old ? old_stat.mode : 0644;

  std::string fresh;
  if (const HostStatus s = WriteScratch(fs, dir, bytes, mode, &fresh); !s.ok()) {
    errors.SetHost(s.error());
    return;
  }
  if (had_old) {
    // The backup is a complete copy of the old file, made the same safe way.
    std::string old_bytes;
    if (!ReadFileBytes(dos, dos_path, &old_bytes)) {
      (void)fs.Unlink(fresh);
      return;
    }
    std::string copy;
    HostStatus s = WriteScratch(fs, host::Parent(*backup), old_bytes, mode, &copy);
    if (s.ok()) {
      s = fs.Rename(copy, *backup);
      if (!s.ok()) (void)fs.Unlink(copy);
    }
    if (!s.ok()) {
      (void)fs.Unlink(fresh);
      errors.SetHost(s.error());
      return;
    }
  }
  if (const HostStatus s = fs.Rename(fresh, *target); !s.ok()) {
    (void)fs.Unlink(fresh);
    errors.SetHost(s.error());
    return;
  }
  // The new file stands under the name, but a crash could still undo the
  // rename while the directory is not on disk: say so rather than report
  // success.
  std::unique_ptr<HostFile> directory;
  HostStatus synced;
  if (fs.Open(dir, OpenFlags::kRead | OpenFlags::kDirectory, 0, &directory).ok()) {
    synced = directory->Sync();
  }
  if (synced.ok()) {
    errors.Set(0);
  } else {
    errors.SetHost(synced.error());
  }
}

}  // namespace tidylist
