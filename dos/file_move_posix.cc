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

// The file's dates become now: a moved file carries the time of its move.
// A file the program may not re-date keeps its own; the move stands.
void DateNow(const std::string& path) { (void)utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

// A rename that never replaces an entry: 0, or the errno of the failure.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int e = errno;
  if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
  // A file system without that rename: a link and an unlink, which never
  // replace either, leave the file under one of its names at every moment.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    const int u = errno;
    (void)unlink(to.c_str());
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
  std::string path;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    path = host::Join(dir, HiddenName("copy"));
    out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    *failure = errno;
    return false;
  }
  // The lock tells a run that cleans up partial copies that this one is
  // being written; it goes with the descriptor.
  (void)flock(out, LOCK_EX | LOCK_NB);
  if (path.size() < partial_copy_.size()) {
    std::memcpy(partial_copy_.data(), path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    partial_copy_set_ = 1;
  }
  // A signal that ends the run while the copy is written removes it.
  const int signal_cleanup =
      AddSignalCleanup([](void* dos) { static_cast<DosFs*>(dos)->RemovePartialCopy(); }, this);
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
    (void)unlink(path.c_str());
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

bool DosFs::MovePaths(const FileMove& move, std::string* source, HostTarget* target) const {
  const Resolved rs = Resolve(move.source);
  const Resolved rt = Resolve(move.target);
  if (rs.parts.empty() || rt.parts.empty()) return false;
  const auto source_dir = HostOf(rs, rs.parts.size() - 1);
  const auto target_dir = HostOf(rt, rt.parts.size() - 1);
  if (!source_dir || !target_dir) return false;
  *source = host::Join(*source_dir, move.source_name);
  target->parent = *target_dir;
  const auto existing = HostOf(rt, rt.parts.size());
  target->exists = existing.has_value();
  target->path = existing ? *existing : host::Join(*target_dir, rt.parts.back());
  return true;
}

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
  std::string src;
  HostTarget target;
  if (!MovePaths(move, &src, &target)) {
    errors_.Set(err::kPathNotFound);
    return Stage::kFailed;
  }
  if (!IsMoved(src, move)) {
    errors_.Set(err::kFileNotFound);
    return Stage::kFailed;
  }
  auto replan = [&](FileMove::Kind kind) {
    move.kind = kind;
    move.hidden_name = HiddenName("move");
    return Stage::kReplanned;
  };
  auto fail = [&](int e) {
    errors_.Set(DosErrorFromErrno(e) == err::kNone ? err::kAccessDenied : DosErrorFromErrno(e));
    return Stage::kFailed;
  };
  switch (move.kind) {
    case FileMove::Kind::kRename: {
      if (target.exists) return replan(FileMove::Kind::kLink);
      const int e = RenameNoReplace(src, target.path);
      if (e == EEXIST) return replan(FileMove::Kind::kLink);
      if (e == EXDEV) return replan(FileMove::Kind::kCopy);
      if (e != 0) return fail(e);
      NoteHostPath(src, false);
      NoteHostPath(target.path, true);
      return Stage::kStaged;
    }
    case FileMove::Kind::kLink: {
      const std::string hidden = host::Join(target.parent, move.hidden_name);
      if (link(src.c_str(), hidden.c_str()) == 0) {
        NoteHostPath(hidden, true);
        return Stage::kStaged;
      }
      const int e = errno;
      if (e == EEXIST) return replan(FileMove::Kind::kLink);
      if (e == EXDEV || e == EPERM || e == EMLINK || e == ENOTSUP) {
        return replan(FileMove::Kind::kCopy);
      }
      return fail(e);
    }
    case FileMove::Kind::kCopy: {
      const int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0) return fail(errno);
      std::string partial;
      int failure = 0;
      const bool written = WriteCopy(in, target.parent, nullptr, &partial, &failure);
      close(in);
      if (!written) return fail(failure);
      const std::string hidden = host::Join(target.parent, move.hidden_name);
      if (const int e = RenameNoReplace(partial, hidden); e != 0) {
        (void)unlink(partial.c_str());
        NoteHostPath(partial, false);
        return fail(e);
      }
      NoteHostPath(partial, false);
      NoteHostPath(hidden, true);
      return Stage::kStaged;
    }
  }
  return Stage::kFailed;
}

void DosFs::CommitMove(const FileMove& move) {
  std::string src;
  HostTarget target;
  if (!MovePaths(move, &src, &target)) return;
  if (move.kind == FileMove::Kind::kRename) {
    DateNow(target.path);
    return;
  }
  const std::string hidden = host::Join(target.parent, move.hidden_name);
  if (rename(hidden.c_str(), target.path.c_str()) != 0) return;
  NoteHostPath(hidden, false);
  NoteHostPath(target.path, true);
  if (move.kind == FileMove::Kind::kLink) DateNow(target.path);
  // The file's new name is on disk before its old one goes.
  if (host::SyncPath(target.parent) != 0) return;
  if (IsMoved(src, move) && unlink(src.c_str()) == 0) NoteHostPath(src, false);
}

bool DosFs::UndoMove(const FileMove& move) {
  std::string src;
  HostTarget target;
  if (!MovePaths(move, &src, &target)) return false;
  if (move.kind == FileMove::Kind::kRename) {
    if (!IsMoved(target.path, move)) return IsMoved(src, move);
    if (RenameNoReplace(target.path, src) != 0) return false;
    NoteHostPath(target.path, false);
    NoteHostPath(src, true);
    return true;
  }
  const std::string hidden = host::Join(target.parent, move.hidden_name);
  if (Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move)) &&
      unlink(hidden.c_str()) == 0) {
    NoteHostPath(hidden, false);
  }
  return IsMoved(src, move);
}

MovePlace DosFs::SettleMove(const FileMove& move, bool forward) {
  std::string src;
  HostTarget target;
  if (!MovePaths(move, &src, &target)) return MovePlace::kNowhere;
  const std::string hidden =
      move.hidden_name.empty() ? std::string() : host::Join(target.parent, move.hidden_name);
  const bool at_source = IsMoved(src, move);
  if (!forward) {
    // Back: the upload is where it was, nothing is left beside the target.
    if (move.kind == FileMove::Kind::kRename) {
      if (at_source) return MovePlace::kAtSource;
      if (!IsMoved(target.path, move)) return MovePlace::kNowhere;
      return UndoMove(move) ? MovePlace::kAtSource : MovePlace::kAtTarget;
    }
    (void)UndoMove(move);
    if (at_source) return MovePlace::kAtSource;
    // Committed already: the upload is gone and the file stays where it is.
    return Exists(target.path) ? MovePlace::kAtTarget : MovePlace::kNowhere;
  }

  // Forward: the file ends at its target, the upload is gone.
  switch (move.kind) {
    case FileMove::Kind::kRename: {
      if (at_source) {
        if (rename(src.c_str(), target.path.c_str()) != 0) return MovePlace::kAtSource;
        NoteHostPath(src, false);
        NoteHostPath(target.path, true);
      }
      struct stat st;
      if (lstat(target.path.c_str(), &st) != 0 || !SameIdentity(st, move)) {
        return MovePlace::kNowhere;
      }
      if (host::Nanoseconds(st.st_mtim) == move.mtime_ns) DateNow(target.path);
      return MovePlace::kAtTarget;
    }
    case FileMove::Kind::kLink:
    case FileMove::Kind::kCopy: {
      const bool hidden_there =
          Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move));
      if (hidden_there) {
        CommitMove(move);
      } else if (at_source) {
        struct stat sst;
        struct stat tst;
        const bool copied = move.kind == FileMove::Kind::kCopy && stat(src.c_str(), &sst) == 0 &&
                            stat(target.path.c_str(), &tst) == 0 && sst.st_size == tst.st_size;
        const bool linked = move.kind == FileMove::Kind::kLink && IsMoved(target.path, move);
        if (!copied && !linked) {
          // The file never reached its target: move it there now.
          FileMove again = move;
          if (Stage s = StageMove(again); s == Stage::kReplanned) s = StageMove(again);
          if (errors_.ERRORCODE() != 0) {
            errors_.Clear();
            return MovePlace::kAtSource;
          }
          CommitMove(again);
        } else if (host::SyncPath(target.parent) == 0 && unlink(src.c_str()) == 0) {
          NoteHostPath(src, false);
        }
      }
      if (IsMoved(src, move)) return MovePlace::kAtSource;
      return Exists(target.path) ? MovePlace::kAtTarget : MovePlace::kNowhere;
    }
  }
  return MovePlace::kNowhere;
}

void DosFs::RemoveStaleCopies(std::string_view dos_dir) {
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
        unlinkat(dir_fd, name.c_str(), 0) == 0) {
      NoteHostPath(host::Join(*host, name), false);
    }
    close(fd);
  }
  closedir(dir);
}

}  // namespace tidylist
