// The key-word moves of DosFs, and the copies they and DosFs::Copy write.
//
// A move within one file system is a rename: the file is under exactly one
// DOS name at every moment, nothing is copied and nothing needs syncing.
// When the target name is taken, the file is first linked under a hidden
// name beside it, so that the old file stays until the move is committed.
// Across file systems the file is copied under a hidden name, synced, and
// the upload removed only after the copy has its name on disk.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/fatal_signal.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::string_view kCopyPrefix = ".tidylist-copy-";

bool SameIdentity(const HostStat& st, const FileMove& move) {
  return st.device == move.device && st.inode == move.inode;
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

bool DosFs::IsMoved(const std::string& path, const FileMove& move) const {
  HostStat st;
  return !path.empty() && host_.Lstat(path, &st).ok() && SameIdentity(st, move);
}

bool DosFs::Exists(const std::string& path) const {
  HostStat st;
  return !path.empty() && host_.Lstat(path, &st).ok();
}

int DosFs::RenameNoReplace(const std::string& from, const std::string& to) {
  const HostStatus renamed = host_.RenameNoReplace(from, to);
  if (renamed.ok()) return 0;
  const int e = renamed.error();
  if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
  // A file system without that rename: a link and an unlink, which never
  // replace either, leave the file under one of its names at every moment.
  if (const HostStatus s = host_.Link(from, to); !s.ok()) return s.error();
  if (const HostStatus s = host_.Unlink(from); !s.ok()) {
    (void)host_.Unlink(to);
    return s.error();
  }
  return 0;
}

bool DosFs::WriteCopy(HostFile& in, const std::string& dir, const HostStat* keep,
                      std::string* copy_path, int* failure) {
  *failure = 0;
  // A signal that ends the run while the copy is written removes it. The
  // cleanup knows each name before a file of that name is created, so that
  // no moment is left in which the copy exists and a signal would leave it.
  const int signal_cleanup =
      AddSignalCleanup([](void* dos) { static_cast<DosFs*>(dos)->RemovePartialCopy(); }, this);
  std::string path;
  std::unique_ptr<HostFile> out;
  for (int attempt = 0; attempt < 100 && !out; ++attempt) {
    path = host::Join(dir, HiddenName("copy"));
    if (path.size() < partial_copy_.size()) {
      partial_copy_set_ = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      std::memcpy(partial_copy_.data(), path.c_str(), path.size() + 1);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      partial_copy_set_ = 1;
    }
    const HostStatus s = host_.Open(
        path, OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kExclusive, 0600, &out);
    if (!s.ok()) {
      *failure = s.error();
      if (s.error() != EEXIST) break;
    }
  }
  if (!out) {
    // The name was another file's, or none was made: nothing to remove.
    partial_copy_set_ = 0;
    RemoveSignalCleanup(signal_cleanup);
    return false;
  }
  *failure = 0;
  // The lock tells a run that cleans up partial copies that this one is
  // being written; it goes with the file.
  (void)out->Lock(HostLock::kExclusive, false);
  NoteHostPath(path, true);
  auto step = [failure](const HostStatus& s) {
    if (*failure == 0 && !s.ok()) *failure = s.error();
  };
  step(host_.CopyData(in, *out));
  HostStat st;
  if (*failure == 0) step(in.Stat(&st));
  if (*failure == 0) step(out->SetMode(st.mode & ~std::uint32_t{06000}));
  if (*failure == 0 && keep != nullptr) step(out->SetTimes(keep->atime_ns, keep->mtime_ns));
  if (*failure == 0) step(out->Sync());
  step(out->Close());
  out.reset();
  if (*failure != 0) {
    (void)host_.Unlink(path);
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
  // In a signal handler: the system call itself, the only safe way.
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

int DosFs::PutName(const MoveEnd& from, const MoveEnd& to, bool no_replace) {
  int e = 0;
  if (no_replace) {
    e = RenameNoReplace(from.path, to.path);
  } else if (const HostStatus s = host_.Rename(from.path, to.path); !s.ok()) {
    e = s.error();
  }
  if (e != 0) return e;
  NoteHostPath(from.path, false);
  NoteHostPath(to.path, true);
  return 0;
}

int DosFs::MakeHidden(const MoveEnd& from, const std::string& dir, const std::string& hidden_name,
                      bool copy) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (!copy) {
    if (const HostStatus s = host_.Link(from.path, hidden); !s.ok()) return s.error();
    NoteHostPath(hidden, true);
    return 0;
  }
  std::unique_ptr<HostFile> in;
  if (const HostStatus s = host_.Open(from.path, OpenFlags::kRead, 0, &in); !s.ok()) {
    return s.error();
  }
  std::string partial;
  int failure = 0;
  const bool written = WriteCopy(*in, dir, nullptr, &partial, &failure);
  in.reset();
  if (!written) return failure;
  if (const int e = RenameNoReplace(partial, hidden); e != 0) {
    (void)host_.Unlink(partial);
    NoteHostPath(partial, false);
    return e;
  }
  NoteHostPath(partial, false);
  NoteHostPath(hidden, true);
  return 0;
}

int DosFs::PutHidden(const std::string& dir, const std::string& hidden_name, const MoveEnd& to) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (const HostStatus s = host_.Rename(hidden, to.path); !s.ok()) return s.error();
  NoteHostPath(hidden, false);
  NoteHostPath(to.path, true);
  return 0;
}

bool DosFs::DropHidden(const std::string& dir, const std::string& hidden_name) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (!host_.Unlink(hidden).ok()) return false;
  NoteHostPath(hidden, false);
  return true;
}

HostStatus DosFs::DropName(const MoveEnd& end) {
  if (HostStatus s = host_.Unlink(end.path); !s.ok()) return s;
  NoteHostPath(end.path, false);
  return HostStatus();
}

HostStatus DosFs::DateNow(const std::string& path) {
  const HostStatus s = host_.TouchNow(path);
  const int e = s.error();
  return e == EPERM || e == EACCES || e == EROFS ? HostStatus() : s;
}

int DosFs::SyncDirectory(const std::string& dir) { return SyncPath(host_, dir).error(); }

bool DosFs::PlanMove(std::string_view from, std::string_view to, FileMove* move, bool* same_file) {
  errors_.Clear();
  if (same_file != nullptr) *same_file = false;
  const auto src = HostPath(from);
  HostStat st;
  if (!src || !host_.Lstat(*src, &st).ok()) {
    errors_.Set(MissingCode(from));
    return false;
  }
  HostStat data = st;
  if ((st.is_link() && !host_.Stat(*src, &data).ok()) || !data.is_file() || IsReserved(from)) {
    errors_.Set(err::kAccessDenied);
    return false;
  }
  HostTarget target;
  if (!ResolveTarget(to, &target)) return false;
  if (target.exists && target.device == data.device && target.inode == data.inode) {
    if (same_file != nullptr) *same_file = true;
    errors_.Set(err::kAccessDenied);
    return false;
  }
  HostStat dir;
  if (!host_.Stat(target.parent, &dir).ok()) {
    errors_.Set(err::kPathNotFound);
    return false;
  }
  *move = FileMove();
  // A link among the uploads is copied, never moved itself.
  if (st.is_link() || dir.device != st.device) {
    move->kind = FileMove::Kind::kCopy;
  } else {
    move->kind = target.exists ? FileMove::Kind::kLink : FileMove::Kind::kRename;
  }
  if (move->kind != FileMove::Kind::kRename) move->hidden_name = HiddenName("move");
  move->source = Absolute(from);
  move->target = Absolute(to);
  move->source_name = std::string(host::Leaf(*src));
  move->device = st.device;
  move->inode = st.inode;
  move->mtime_ns = st.mtime_ns;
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
  if (!IsMoved(src.path, move)) {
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

HostStatus DosFs::CommitMove(const FileMove& move) {
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return HostStatus(ENOENT);
  if (move.kind == FileMove::Kind::kRename) return DateNow(target.path);
  if (const int e = PutHidden(target.dir, move.hidden_name, target); e != 0) return HostStatus(e);
  HostStatus dated;
  if (move.kind == FileMove::Kind::kLink) dated = DateNow(target.path);
  // The file's new name is on disk before its old one goes.
  if (const int e = SyncDirectory(target.dir); e != 0) return HostStatus(e);
  if (IsMoved(src.path, move)) {
    if (HostStatus s = DropName(src); !s.ok()) return s;
  }
  return dated;
}

bool DosFs::UndoMove(const FileMove& move) {
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return false;
  if (move.kind == FileMove::Kind::kRename) {
    if (!IsMoved(target.path, move)) return IsMoved(src.path, move);
    return PutName(target, src, /*no_replace=*/true) == 0;
  }
  const std::string hidden = host::Join(target.dir, move.hidden_name);
  if (Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move))) {
    (void)DropHidden(target.dir, move.hidden_name);
  }
  return IsMoved(src.path, move);
}

MovePlace DosFs::SettleMove(const FileMove& move, bool forward) {
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return MovePlace::kNowhere;
  const std::string hidden =
      move.hidden_name.empty() ? std::string() : host::Join(target.dir, move.hidden_name);
  const bool at_source = IsMoved(src.path, move);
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
      if (at_source && PutName(src, target, /*no_replace=*/false) != 0) {
        return MovePlace::kAtSource;
      }
      HostStat st;
      if (!host_.Lstat(target.path, &st).ok() || !SameIdentity(st, move)) {
        return MovePlace::kNowhere;
      }
      if (st.mtime_ns == move.mtime_ns) (void)DateNow(target.path);
      return MovePlace::kAtTarget;
    }
    case FileMove::Kind::kLink:
    case FileMove::Kind::kCopy: {
      const bool hidden_there =
          Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move));
      if (hidden_there) {
        (void)CommitMove(move);
      } else if (at_source) {
        HostStat sst;
        HostStat tst;
        const bool copied = move.kind == FileMove::Kind::kCopy && host_.Stat(src.path, &sst).ok() &&
                            host_.Stat(target.path, &tst).ok() && sst.size == tst.size;
        const bool linked = move.kind == FileMove::Kind::kLink && IsMoved(target.path, move);
        if (!copied && !linked) {
          // The file never reached its target: move it there now.
          FileMove again = move;
          if (Stage s = StageMove(again); s == Stage::kReplanned) s = StageMove(again);
          if (errors_.ERRORCODE() != 0) {
            errors_.Clear();
            return MovePlace::kAtSource;
          }
          (void)CommitMove(again);
        } else if (SyncDirectory(target.dir) == 0) {
          (void)DropName(src);
        }
      }
      if (IsMoved(src.path, move)) return MovePlace::kAtSource;
      return Exists(target.path) ? MovePlace::kAtTarget : MovePlace::kNowhere;
    }
  }
  return MovePlace::kNowhere;
}

void DosFs::RemoveStaleCopies(std::string_view dos_dir) {
  // A dry run leaves other runs' files alone.
  if (dry_run()) return;
  const auto host = HostPath(dos_dir);
  if (!host) return;
  std::unique_ptr<HostDirectory> dir;
  std::vector<HostDirEntry> entries;
  if (!host_.OpenDirectory(*host, &dir).ok() || !host_.List(*host, &entries).ok()) return;
  for (const HostDirEntry& entry : entries) {
    const pid_t pid = WriterOf(entry.name);
    if (pid <= 0 || pid == getpid()) continue;
    // A writer that still runs (or a process of that number that we may
    // not signal) keeps its copy.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    const tidylist::HostPath stale(*dir, entry.name);
    std::unique_ptr<HostFile> file;
    if (!host_.Open(stale, OpenFlags::kRead | OpenFlags::kNoFollow | OpenFlags::kNonBlock, 0, &file)
             .ok()) {
      continue;
    }
    HostStat st;
    // The lock is free only when no process writes the file any longer,
    // whatever process number a new program was given meanwhile.
    if (file->Stat(&st).ok() && st.is_file() && file->Lock(HostLock::kExclusive, false).ok() &&
        host_.Unlink(stale).ok()) {
      NoteHostPath(host::Join(*host, entry.name), false);
    }
  }
}

}  // namespace tidylist
