// The key-word moves of DosFs on a POSIX host, and the copies they and
// DosFs::Copy write.
//
// A move within one file system is a rename: the file is under exactly one
// DOS name at every moment, nothing is copied and nothing needs syncing.
// When the target name is taken, the file is first linked under a hidden
// name beside it, so that the old file stays until the move is committed.
// Across file systems the file is copied under a hidden name, synced, and
// the upload removed only after the copy has its name on disk.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/fatal_signal.h"
#include "dos/host_path_posix.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::string_view kCopyPrefix = ".tidylist-copy-";

bool SameIdentity(const struct stat& st, const FileMove& move) {
  return static_cast<std::uint64_t>(st.st_dev) == move.device &&
         static_cast<std::uint64_t>(st.st_ino) == move.inode;
}

// True when the entry at `path` is the move's file.
bool IsMoved(const std::string& path, const FileMove& move) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0 && SameIdentity(st, move);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A rename that never replaces an entry: 0, or the errno of the failure.
int RenameNoReplace(const HostWriteGuard& guard, const std::string& from, const std::string& to) {
  if (host::RenameNoReplace(guard, from, to) == 0) return 0;
  const int e = errno;
  if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
  // A file system without that rename: a link and an unlink, which never
  // replace either, leave the file under one of its names at every moment.
  if (host::Link(guard, from, to) != 0) return errno;
  if (host::Unlink(guard, from) != 0) {
    const int u = errno;
    (void)host::Unlink(guard, to);
    return u;
  }
  return 0;
}

// The writer's process id in a partial copy's name, or 0.
pid_t WriterOf(std::string_view name) {
  if (!name.starts_with(kCopyPrefix)) return 0;
  name.remove_prefix(kCopyPrefix.size());
  long pid = 0;
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10) {
    pid = pid * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

std::string DosFs::HiddenName(std::string_view kind) {
  return ".tidylist-" + std::string(kind) + "-" + std::to_string(getpid()) + "-" +
         std::to_string(++hidden_count_);
}

bool DosFs::WriteCopy(int in, const std::string& dir, const struct stat* keep,
                      std::string* copy_path, int* failure) {
  *failure = 0;
  // A signal that ends the run while the copy is written removes it. The
  // cleanup knows each name before a file of that name is created, so that
  // no moment is left in which the copy exists and a signal would leave it.
  const int signal_cleanup =
      AddSignalCleanup([](void* dos) { static_cast<DosFs*>(dos)->RemovePartialCopy(); }, this);
  std::string path;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    path = host::Join(dir, HiddenName("copy"));
    if (path.size() < partial_copy_.size()) {
      partial_copy_set_ = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      std::memcpy(partial_copy_.data(), path.c_str(), path.size() + 1);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      partial_copy_set_ = 1;
    }
    out = host::Open(guard_, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    *failure = errno;
    // The name was another file's, or none was made: nothing to remove.
    partial_copy_set_ = 0;
    RemoveSignalCleanup(signal_cleanup);
    return false;
  }
  // The lock tells a run that cleans up partial copies that this one is
  // being written; it goes with the descriptor.
  (void)flock(out, LOCK_EX | LOCK_NB);
  NoteHostPath(path, true);
  std::vector<char> buf(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *failure = errno;
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        *failure = errno;
        break;
      }
      done += w;
    }
    if (*failure != 0) break;
  }
  struct stat st;
  if (*failure == 0 && fstat(in, &st) != 0) *failure = errno;
  if (*failure == 0) {
    if (fchmod(out, st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0) {
      *failure = errno;
    }
  }
  if (*failure == 0 && keep != nullptr) {
    const timespec times[2] = {keep->st_atim, keep->st_mtim};
    if (futimens(out, times) != 0) *failure = errno;
  }
  if (*failure == 0 && fsync(out) != 0) *failure = errno;
  if (close(out) != 0 && *failure == 0) *failure = errno;
  if (*failure != 0) {
    (void)host::Unlink(guard_, path);
    NoteHostPath(path, false);
  }
  partial_copy_set_ = 0;
  RemoveSignalCleanup(signal_cleanup);
  if (*failure != 0) return false;
  *copy_path = path;
  return true;
}

void DosFs::RemovePartialCopy() noexcept {
  if (partial_copy_set_ == 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  (void)unlink(partial_copy_.data());
  partial_copy_set_ = 0;
}

bool DosFs::MovePaths(const FileMove& move, MoveEnd* source, MoveEnd* target) const {
  const Resolved rs = Resolve(move.source);
  const Resolved rt = Resolve(move.target);
  if (rs.parts.empty() || rt.parts.empty()) return false;
  const auto source_dir = HostOf(rs, rs.parts.size() - 1);
  const auto target_dir = HostOf(rt, rt.parts.size() - 1);
  if (!source_dir || !target_dir) return false;
  source->dir = *source_dir;
  source->name = Upper(rs.parts.back());
  source->path = host::Join(*source_dir, move.source_name);
  target->dir = *target_dir;
  target->name = Upper(rt.parts.back());
  const auto existing = HostOf(rt, rt.parts.size());
  target->exists = existing.has_value();
  target->path = existing ? *existing : host::Join(*target_dir, rt.parts.back());
  return true;
}

std::string DosFs::Current(const MoveEnd& end) const {
  if (!dry_run()) return end.path;
  // The overlay may have given the name another file, or taken it.
  struct stat st;
  const auto found = Lookup(end.dir, end.name, end.name, nullptr, &st);
  return found ? EntryPath(end.dir, *found) : std::string();
}

std::string DosFs::HiddenNow(const std::string& dir, const std::string& hidden_name) const {
  std::string path = host::Join(dir, hidden_name);
  if (!dry_run()) return path;
  if (hidden_name.empty()) return {};
  if (const auto it = dry_hidden_.find(path); it != dry_hidden_.end()) return it->second;
  // One that a killed run left on the disk, unless the dry run took it.
  return Exists(path) && !DryGone(dir, hidden_name) ? path : std::string();
}

int DosFs::PutName(const MoveEnd& from, const MoveEnd& to, bool no_replace) {
  if (!dry_run()) {
    int e = 0;
    if (no_replace) {
      e = RenameNoReplace(guard_, from.path, to.path);
    } else if (host::Rename(guard_, from.path, to.path) != 0) {
      e = errno;
    }
    if (e != 0) return e;
    NoteHostPath(from.path, false);
    NoteHostPath(to.path, true);
    return 0;
  }
  const std::string file = Current(from);
  if (file.empty()) return ENOENT;
  if (no_replace && !Current(to).empty()) return EEXIST;
  DryUnlink(from.dir, from.name, file);
  DryReach(to.dir, to.name, file);
  return 0;
}

int DosFs::MakeHidden(const MoveEnd& from, const std::string& dir, const std::string& hidden_name,
                      bool copy) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (dry_run()) {
    if (!HiddenNow(dir, hidden_name).empty()) return EEXIST;
    const std::string file = Current(from);
    if (file.empty()) return ENOENT;
    dry_hidden_[hidden] = file;
    return 0;
  }
  if (!copy) {
    if (host::Link(guard_, from.path, hidden) != 0) return errno;
    NoteHostPath(hidden, true);
    return 0;
  }
  const int in = open(from.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  std::string partial;
  int failure = 0;
  const bool written = WriteCopy(in, dir, nullptr, &partial, &failure);
  close(in);
  if (!written) return failure;
  if (const int e = RenameNoReplace(guard_, partial, hidden); e != 0) {
    (void)host::Unlink(guard_, partial);
    NoteHostPath(partial, false);
    return e;
  }
  NoteHostPath(partial, false);
  NoteHostPath(hidden, true);
  return 0;
}

int DosFs::PutHidden(const std::string& dir, const std::string& hidden_name, const MoveEnd& to) {
  if (dry_run()) {
    const std::string file = HiddenNow(dir, hidden_name);
    if (file.empty()) return ENOENT;
    (void)DropHidden(dir, hidden_name);
    DryReach(to.dir, to.name, file);
    return 0;
  }
  const std::string hidden = host::Join(dir, hidden_name);
  if (host::Rename(guard_, hidden, to.path) != 0) return errno;
  NoteHostPath(hidden, false);
  NoteHostPath(to.path, true);
  return 0;
}

bool DosFs::DropHidden(const std::string& dir, const std::string& hidden_name) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (dry_run()) {
    if (dry_hidden_.erase(hidden) != 0) return true;
    if (HiddenNow(dir, hidden_name).empty()) return false;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return false;
    const DirKey key{st.st_dev, st.st_ino};
    dry_dirs_[key].gone.insert(hidden_name);
    return true;
  }
  if (host::Unlink(guard_, hidden) != 0) return false;
  NoteHostPath(hidden, false);
  return true;
}

bool DosFs::DropName(const MoveEnd& end) {
  if (dry_run()) {
    const std::string file = Current(end);
    if (file.empty()) return false;
    DryUnlink(end.dir, end.name, file);
    return true;
  }
  if (host::Unlink(guard_, end.path) != 0) return false;
  NoteHostPath(end.path, false);
  return true;
}

// A file the program may not re-date keeps its own date; the move stands.
void DosFs::DateNow(const std::string& path) {
  if (!dry_run()) (void)host::TouchNow(guard_, path);
}

int DosFs::SyncDirectory(const std::string& dir) { return dry_run() ? 0 : host::SyncPath(dir); }

bool DosFs::PlanMove(std::string_view from, std::string_view to, FileMove* move, bool* same_file) {
  errors_.Clear();
  if (same_file != nullptr) *same_file = false;
  const auto src = HostPath(from);
  struct stat st;
  if (!src || lstat(src->c_str(), &st) != 0) {
    errors_.Set(MissingCode(from));
    return false;
  }
  struct stat data = st;
  if ((S_ISLNK(st.st_mode) && stat(src->c_str(), &data) != 0) || !S_ISREG(data.st_mode) ||
      IsReserved(from)) {
    errors_.Set(err::kAccessDenied);
    return false;
  }
  HostTarget target;
  if (!ResolveTarget(to, &target)) return false;
  if (target.exists && target.device == static_cast<std::uint64_t>(data.st_dev) &&
      target.inode == static_cast<std::uint64_t>(data.st_ino)) {
    if (same_file != nullptr) *same_file = true;
    errors_.Set(err::kAccessDenied);
    return false;
  }
  struct stat dir;
  if (stat(target.parent.c_str(), &dir) != 0) {
    errors_.Set(err::kPathNotFound);
    return false;
  }
  *move = FileMove();
  // A link among the uploads is copied, never moved itself.
  if (S_ISLNK(st.st_mode) || dir.st_dev != st.st_dev) {
    move->kind = FileMove::Kind::kCopy;
  } else {
    move->kind = target.exists ? FileMove::Kind::kLink : FileMove::Kind::kRename;
  }
  if (move->kind != FileMove::Kind::kRename) move->hidden_name = HiddenName("move");
  move->source = Absolute(from);
  move->target = Absolute(to);
  move->source_name = std::string(host::Leaf(*src));
  move->device = st.st_dev;
  move->inode = st.st_ino;
  move->mtime_ns = host::Nanoseconds(st.st_mtim);
  return true;
}

DosFs::Stage DosFs::StageMove(FileMove& move) {
  errors_.Clear();
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) {
    errors_.Set(err::kPathNotFound);
    return Stage::kFailed;
  }
  if (!IsMoved(Current(src), move)) {
    errors_.Set(err::kFileNotFound);
    return Stage::kFailed;
  }
  auto replan = [&](FileMove::Kind kind) {
    move.kind = kind;
    move.hidden_name = HiddenName("move");
    return Stage::kReplanned;
  };
  auto fail = [&](int e) {
    errors_.SetHost(e);
    return Stage::kFailed;
  };
  switch (move.kind) {
    case FileMove::Kind::kRename: {
      if (target.exists) return replan(FileMove::Kind::kLink);
      const int e = PutName(src, target, /*no_replace=*/true);
      if (e == EEXIST) return replan(FileMove::Kind::kLink);
      if (e == EXDEV) return replan(FileMove::Kind::kCopy);
      if (e != 0) return fail(e);
      return Stage::kStaged;
    }
    case FileMove::Kind::kLink: {
      const int e = MakeHidden(src, target.dir, move.hidden_name, /*copy=*/false);
      if (e == 0) return Stage::kStaged;
      if (e == EEXIST) return replan(FileMove::Kind::kLink);
      if (e == EXDEV || e == EPERM || e == EMLINK || e == ENOTSUP) {
        return replan(FileMove::Kind::kCopy);
      }
      return fail(e);
    }
    case FileMove::Kind::kCopy: {
      const int e = MakeHidden(src, target.dir, move.hidden_name, /*copy=*/true);
      if (e != 0) return fail(e);
      return Stage::kStaged;
    }
  }
  return Stage::kFailed;
}

void DosFs::CommitMove(const FileMove& move) {
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return;
  if (move.kind == FileMove::Kind::kRename) {
    DateNow(Current(target));
    return;
  }
  if (PutHidden(target.dir, move.hidden_name, target) != 0) return;
  if (move.kind == FileMove::Kind::kLink) DateNow(Current(target));
  // The file's new name is on disk before its old one goes.
  if (SyncDirectory(target.dir) != 0) return;
  if (IsMoved(Current(src), move)) (void)DropName(src);
}

bool DosFs::UndoMove(const FileMove& move) {
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return false;
  if (move.kind == FileMove::Kind::kRename) {
    if (!IsMoved(Current(target), move)) return IsMoved(Current(src), move);
    return PutName(target, src, /*no_replace=*/true) == 0;
  }
  const std::string hidden = HiddenNow(target.dir, move.hidden_name);
  if (Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move))) {
    (void)DropHidden(target.dir, move.hidden_name);
  }
  return IsMoved(Current(src), move);
}

MovePlace DosFs::SettleMove(const FileMove& move, bool forward) {
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return MovePlace::kNowhere;
  const std::string hidden =
      move.hidden_name.empty() ? std::string() : HiddenNow(target.dir, move.hidden_name);
  const bool at_source = IsMoved(Current(src), move);
  if (!forward) {
    // Back: the upload is where it was, nothing is left beside the target.
    if (move.kind == FileMove::Kind::kRename) {
      if (at_source) return MovePlace::kAtSource;
      if (!IsMoved(Current(target), move)) return MovePlace::kNowhere;
      return UndoMove(move) ? MovePlace::kAtSource : MovePlace::kAtTarget;
    }
    (void)UndoMove(move);
    if (at_source) return MovePlace::kAtSource;
    // Committed already: the upload is gone and the file stays where it is.
    return Exists(Current(target)) ? MovePlace::kAtTarget : MovePlace::kNowhere;
  }

  // Forward: the file ends at its target, the upload is gone.
  switch (move.kind) {
    case FileMove::Kind::kRename: {
      if (at_source && PutName(src, target, /*no_replace=*/false) != 0) {
        return MovePlace::kAtSource;
      }
      const std::string at = Current(target);
      struct stat st;
      if (at.empty() || lstat(at.c_str(), &st) != 0 || !SameIdentity(st, move)) {
        return MovePlace::kNowhere;
      }
      if (host::Nanoseconds(st.st_mtim) == move.mtime_ns) DateNow(at);
      return MovePlace::kAtTarget;
    }
    case FileMove::Kind::kLink:
    case FileMove::Kind::kCopy: {
      const bool hidden_there =
          Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move));
      if (hidden_there) {
        CommitMove(move);
      } else if (at_source) {
        const std::string source_file = Current(src);
        const std::string target_file = Current(target);
        struct stat sst;
        struct stat tst;
        const bool copied = move.kind == FileMove::Kind::kCopy &&
                            stat(source_file.c_str(), &sst) == 0 &&
                            stat(target_file.c_str(), &tst) == 0 && sst.st_size == tst.st_size;
        const bool linked = move.kind == FileMove::Kind::kLink && IsMoved(target_file, move);
        if (!copied && !linked) {
          // The file never reached its target: move it there now.
          FileMove again = move;
          if (Stage s = StageMove(again); s == Stage::kReplanned) s = StageMove(again);
          if (errors_.ERRORCODE() != 0) {
            errors_.Clear();
            return MovePlace::kAtSource;
          }
          CommitMove(again);
        } else if (SyncDirectory(target.dir) == 0) {
          (void)DropName(src);
        }
      }
      if (IsMoved(Current(src), move)) return MovePlace::kAtSource;
      return Exists(Current(target)) ? MovePlace::kAtTarget : MovePlace::kNowhere;
    }
  }
  return MovePlace::kNowhere;
}

void DosFs::RemoveStaleCopies(std::string_view dos_dir) {
  // A dry run leaves other runs' files alone.
  if (dry_run()) return;
  const auto host = HostPath(dos_dir);
  if (!host) return;
  DIR* dir = opendir(host->c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    const pid_t pid = WriterOf(name);
    if (pid <= 0 || pid == getpid()) continue;
    // A writer that still runs (or a process of that number that we may
    // not signal) keeps its copy.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    stale.push_back(name);
  }
  const int dir_fd = dirfd(dir);
  for (const std::string& name : stale) {
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // The lock is free only when no process writes the file any longer,
    // whatever process number a new program was given meanwhile.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        host::UnlinkAt(guard_, dir_fd, *host, name) == 0) {
      NoteHostPath(host::Join(*host, name), false);
    }
    close(fd);
  }
  closedir(dir);
}

}  // namespace tidylist
