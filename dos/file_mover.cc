/*
 * Moves a file between two DOS paths in stages that can be finished or taken back. PlanMove picks
 * a rename, a link or a copy and records the file's identity; StageMove then puts the file under
 * its target name or under a hidden name beside it. CommitMove turns a hidden name into the target
 * and drops the source, while UndoMove takes the staging back. SettleMove judges from the disk how
 * far a move got and brings it to one end. Names are tested by device and inode, and changes of
 * name are passed on to dos_ through NoteHostPath.
 */
#include "dos/file_mover.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "dos/dos_fs.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Inode numbers repeat between file systems, so the device has to match too. A hard link to the
// file matches, which is how a staged link is recognised; a copy has an inode of its own and does
// not.
bool SameIdentity(const HostStat& st, const FileMove& move) {
  return st.device == move.device && st.inode == move.inode;
}

}  // namespace

FileMover::FileMover(DosFs& dos) : dos_(dos), host_(dos.host()), copies_(dos.host()) {}

// The process id keeps runs that work at the same time apart, and the counter keeps the names of
// one run apart. In process 4321 with hidden_count_ at 1, the next name is
// ".tidylist-move-4321-2".
std::string FileMover::HiddenName() {
  return ".tidylist-move-" + std::to_string(getpid()) + "-" + std::to_string(++hidden_count_);
}

// Lstat looks at a link itself, matching the identity PlanMove recorded. A failed look-up counts
// as not being there.
bool FileMover::IsMoved(const std::string& path, const FileMove& move) const {
  HostStat st;
  return !path.empty() && host_.Lstat(path, &st).ok() && SameIdentity(st, move);
}

// A link whose target is gone still exists here, because its name is taken.
bool FileMover::Exists(const std::string& path) const {
  HostStat st;
  return !path.empty() && host_.Lstat(path, &st).ok();
}

// Returns 0 or an errno, which StageMove uses to choose another kind of move.
int FileMover::RenameNoReplace(const std::string& from, const std::string& to) {
  const HostStatus renamed = host_.RenameNoReplace(from, to);
  if (renamed.ok()) return 0;
  const int e = renamed.error();
  // These three mean that the call is not supported. Other errors, EEXIST among them, must reach
  // the caller unchanged.
  if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
  // A file system without that rename: a link and an unlink, which never
  // replace either, leave the file under one of its names at every moment.
  if (const HostStatus s = host_.Link(from, to); !s.ok()) return s.error();
  // When the old name cannot be removed, the new one is taken away again, so that a failed move
  // does not leave the file under both.
  if (const HostStatus s = host_.Unlink(from); !s.ok()) {
    (void)host_.Unlink(to);
    return s.error();
  }
  return 0;
}

// The source path uses source_name, the host spelling found by PlanMove, instead of searching
// again. Fails when either path cannot be split into a host directory and a name.
bool FileMover::MovePaths(const FileMove& move, MoveEnd* source, MoveEnd* target,
                          bool look_up_target) const {
  if (!dos_.SplitHostPath(move.source, &source->dir, &source->name) ||
      !dos_.SplitHostPath(move.target, &target->dir, &target->name)) {
    return false;
  }
  source->path = host::Join(source->dir, move.source_name);
  // Without the look-up, exists is false only because nobody asked; the caller must then use a
  // rename that refuses to replace.
  if (!look_up_target) {
    target->exists = false;
    target->path = host::Join(target->dir, target->name);
    return true;
  }
  // An existing target may be spelled differently on the host. Its own path is used, so that a
  // rename replaces that file instead of adding a second one beside it.
  const auto existing = dos_.HostPath(move.target);
  target->exists = existing.has_value();
  target->path = existing ? *existing : host::Join(target->dir, target->name);
  return true;
}

// With no_replace false, a file already at the target is replaced. The names are noted only once
// the rename has succeeded.
int FileMover::PutName(const MoveEnd& from, const MoveEnd& to, bool no_replace) {
  int e = 0;
  if (no_replace) {
    e = RenameNoReplace(from.path, to.path);
  } else if (const HostStatus s = host_.Rename(from.path, to.path); !s.ok()) {
    e = s.error();
  }
  if (e != 0) return e;
  dos_.NoteHostPath(from.path, false);
  dos_.NoteHostPath(to.path, true);
  return 0;
}

// Returns 0 or an errno. A copy is written under a partial name first and gets its hidden name
// only when complete, so SettleMove can take the presence of that name as proof of a finished
// copy.
int FileMover::MakeHidden(const MoveEnd& from, const std::string& dir,
                          const std::string& hidden_name, bool copy) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (!copy) {
    if (const HostStatus s = host_.Link(from.path, hidden); !s.ok()) return s.error();
    dos_.NoteHostPath(hidden, true);
    return 0;
  }
  std::unique_ptr<HostFile> in;
  if (const HostStatus s = host_.Open(from.path, OpenFlags::kRead, 0, &in); !s.ok()) {
    return s.error();
  }
  std::string partial;
  const HostStatus written = copies_.Write(*in, dir, nullptr, &partial);
  in.reset();
  if (!written.ok()) return written.error();
  // A file that already holds the hidden name is not overwritten; the finished partial copy is
  // given up instead.
  if (const int e = RenameNoReplace(partial, hidden); e != 0) {
    (void)host_.Unlink(partial);
    dos_.NoteHostPath(partial, false);
    return e;
  }
  dos_.NoteHostPath(partial, false);
  dos_.NoteHostPath(hidden, true);
  return 0;
}

// The old file at the target lasts until this rename, which replaces it in one step, so the target
// name is never missing in between.
int FileMover::PutHidden(const std::string& dir, const std::string& hidden_name,
                         const MoveEnd& to) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (const HostStatus s = host_.Rename(hidden, to.path); !s.ok()) return s.error();
  dos_.NoteHostPath(hidden, false);
  dos_.NoteHostPath(to.path, true);
  return 0;
}

bool FileMover::DropHidden(const std::string& dir, const std::string& hidden_name) {
  const std::string hidden = host::Join(dir, hidden_name);
  if (!host_.Unlink(hidden).ok()) return false;
  dos_.NoteHostPath(hidden, false);
  return true;
}

HostStatus FileMover::DropName(const MoveEnd& end) {
  if (HostStatus s = host_.Unlink(end.path); !s.ok()) return s;
  dos_.NoteHostPath(end.path, false);
  return HostStatus();
}

// A file whose date we may not change keeps its old one, and this counts as success, since the
// file itself has already been moved. Other errors are returned.
HostStatus FileMover::DateNow(const std::string& path) {
  const HostStatus s = host_.TouchNow(path);
  const int e = s.error();
  return e == EPERM || e == EACCES || e == EROFS ? HostStatus() : s;
}

int FileMover::SyncDirectory(const std::string& dir) { return SyncPath(host_, dir).error(); }

// Checks both ends and fills in the plan. On failure the error is in dos_.errors() and *move is
// left as it was; same_file may be null.
bool FileMover::PlanMove(std::string_view from, std::string_view to, FileMove* move,
                         bool* same_file) {
  dos_.errors().Clear();
  if (same_file != nullptr) *same_file = false;
  // The look-up's own lstat of the file: a link is seen as one.
  HostStat st;
  const auto src = dos_.HostPathNoFollow(from, &st);
  if (!src) {
    dos_.errors().Set(dos_.MissingCode(from));
    return false;
  }
  // For a link, data describes the file it leads to and st the link itself. The checks use data,
  // but the identity stored in the move comes from st.
  HostStat data = st;
  if ((st.is_link() && !host_.Stat(*src, &data).ok()) || !data.is_file() || dos_.IsReserved(from)) {
    dos_.errors().Set(err::kAccessDenied);
    return false;
  }
  DosFs::HostTarget target;
  if (!dos_.ResolveTarget(to, &target)) return false;
  // Comparing identities also catches a hard link or another spelling of the same file. The flag
  // lets the caller tell this refusal from the others with the same code.
  if (target.exists && target.device == data.device && target.inode == data.inode) {
    if (same_file != nullptr) *same_file = true;
    dos_.errors().Set(err::kAccessDenied);
    return false;
  }
  *move = FileMove();
  // A link among the uploads is copied, never moved itself.
  if (st.is_link() || target.parent_device != st.device) {
    move->kind = FileMove::Kind::kCopy;
  } else {
    // A free target needs just one rename. A taken one needs the hidden link, so that the old file
    // can stay until the commit.
    move->kind = target.exists ? FileMove::Kind::kLink : FileMove::Kind::kRename;
  }
  if (move->kind != FileMove::Kind::kRename) move->hidden_name = HiddenName();
  move->source = dos_.Absolute(from);
  move->target = dos_.Absolute(to);
  move->source_name = std::string(host::Leaf(*src));
  move->device = st.device;
  move->inode = st.inode;
  // SettleMove compares this time later to see whether a renamed file has been dated yet.
  move->mtime_ns = st.mtime_ns;
  return true;
}

// kReplanned means that nothing was staged and move now holds a new kind and hidden name, so the
// caller must stage it again. A rename can become a link or a copy, and a link can become a copy
// or a link under a fresh name; a copy is not replanned.
FileMover::Stage FileMover::StageMove(FileMove& move) {
  dos_.errors().Clear();
  MoveEnd src;
  MoveEnd target;
  // The plan looked for a file of the target's name in every spelling; the
  // rename itself refuses to replace one of its own spelling that came
  // since (and the move is planned again as a link).
  if (!MovePaths(move, &src, &target, move.kind != FileMove::Kind::kRename)) {
    dos_.errors().Set(err::kPathNotFound);
    return Stage::kFailed;
  }
  // Another file may have taken the source name since the plan was made; it must not be moved in
  // place of the planned one.
  if (!IsMoved(src.path, move)) {
    dos_.errors().Set(err::kFileNotFound);
    return Stage::kFailed;
  }
  auto replan = [&](FileMove::Kind kind) {
    move.kind = kind;
    move.hidden_name = HiddenName();
    return Stage::kReplanned;
  };
  auto fail = [&](int e) {
    dos_.errors().SetHost(e);
    return Stage::kFailed;
  };
  switch (move.kind) {
    case FileMove::Kind::kRename: {
      if (target.exists) return replan(FileMove::Kind::kLink);
      const int e = PutName(src, target, /*no_replace=*/true);
      if (e == EEXIST) return replan(FileMove::Kind::kLink);
      // Equal device numbers do not rule this out: a rename between two mounts of one file system
      // fails with EXDEV as well.
      if (e == EXDEV) return replan(FileMove::Kind::kCopy);
      if (e != 0) return fail(e);
      move.staged_path = target.path;
      return Stage::kStaged;
    }
    case FileMove::Kind::kLink: {
      const int e = MakeHidden(src, target.dir, move.hidden_name, /*copy=*/false);
      if (e == 0) return Stage::kStaged;
      if (e == EEXIST) return replan(FileMove::Kind::kLink);
      // The file system or the file refuses another hard link, which a copy does not need.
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

// The order matters: target name, date, sync, and the source last. A failure before the last step
// leaves the source in place, and SettleMove can carry on from there.
HostStatus FileMover::CommitMove(const FileMove& move) {
  // A rename staged in this run: the file stands at the path it was given.
  if (move.kind == FileMove::Kind::kRename && !move.staged_path.empty()) {
    return DateNow(move.staged_path);
  }
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return HostStatus(ENOENT);
  if (move.kind == FileMove::Kind::kRename) return DateNow(target.path);
  if (const int e = PutHidden(target.dir, move.hidden_name, target); e != 0) return HostStatus(e);
  HostStatus dated;
  // A link shares the inode of the source and so its old date.
  if (move.kind == FileMove::Kind::kLink) dated = DateNow(target.path);
  // The file's new name is on disk before its old one goes.
  if (const int e = SyncDirectory(target.dir); e != 0) return HostStatus(e);
  // A file that someone else has since put under the source name is left alone, and a source
  // already gone is no error.
  if (IsMoved(src.path, move)) {
    if (HostStatus s = DropName(src); !s.ok()) return s;
  }
  // A failed dating is reported only now, so that it does not keep the source from being dropped.
  return dated;
}

// Returns true when the file stands at its source afterwards, also when there was nothing to take
// back.
bool FileMover::UndoMove(const FileMove& move) {
  MoveEnd src;
  MoveEnd target;
  if (!MovePaths(move, &src, &target)) return false;
  if (move.kind == FileMove::Kind::kRename) {
    if (!IsMoved(target.path, move)) return IsMoved(src.path, move);
    // Does not replace, because a new file may have taken the old name meanwhile.
    return PutName(target, src, /*no_replace=*/true) == 0;
  }
  const std::string hidden = host::Join(target.dir, move.hidden_name);
  // A hidden link can be checked by identity. A copy has a different inode, so its name has to be
  // enough.
  if (Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move))) {
    (void)DropHidden(target.dir, move.hidden_name);
  }
  return IsMoved(src.path, move);
}

// The place returned comes from looking at the disk, not from the results of the steps, so a move
// interrupted at different points can be settled.
MovePlace FileMover::SettleMove(const FileMove& move, bool forward) {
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
      // When the file has left its source, the rename was already done and only the checks below
      // remain.
      if (at_source && PutName(src, target, /*no_replace=*/false) != 0) {
        return MovePlace::kAtSource;
      }
      HostStat st;
      if (!host_.Lstat(target.path, &st).ok() || !SameIdentity(st, move)) {
        return MovePlace::kNowhere;
      }
      // An unchanged time means the rename was staged but not yet dated. If the time differs, the
      // date is left as it is.
      if (st.mtime_ns == move.mtime_ns) (void)DateNow(target.path);
      return MovePlace::kAtTarget;
    }
    case FileMove::Kind::kLink:
    case FileMove::Kind::kCopy: {
      // The commit renames the hidden name away first, so finding it here means that staging ended
      // and the commit did not begin or failed at once.
      const bool hidden_there =
          Exists(hidden) && (move.kind == FileMove::Kind::kCopy || IsMoved(hidden, move));
      if (hidden_there) {
        (void)CommitMove(move);
      } else if (at_source) {
        HostStat sst;
        HostStat tst;
        // With no hidden name but the source still there, the commit may have stopped before
        // dropping the source. A copy at the target is matched by size, a link by identity.
        const bool copied = move.kind == FileMove::Kind::kCopy && host_.Stat(src.path, &sst).ok() &&
                            host_.Stat(target.path, &tst).ok() && sst.size == tst.size;
        const bool linked = move.kind == FileMove::Kind::kLink && IsMoved(target.path, move);
        if (!copied && !linked) {
          // The file never reached its target: move it there now.
          FileMove again = move;
          if (Stage s = StageMove(again); s == Stage::kReplanned) s = StageMove(again);
          if (dos_.errors().ERRORCODE() != 0) {
            // The returned place tells the outcome, so the code set by StageMove is not left
            // behind.
            dos_.errors().Clear();
            return MovePlace::kAtSource;
          }
          (void)CommitMove(again);
        } else if (SyncDirectory(target.dir) == 0) {
          (void)DropName(src);
        }
      }
      // The source is asked first: while the file is still there, the move does not count as done,
      // even if the target exists.
      if (IsMoved(src.path, move)) return MovePlace::kAtSource;
      return Exists(target.path) ? MovePlace::kAtTarget : MovePlace::kNowhere;
    }
  }
  return MovePlace::kNowhere;
}

// Works as far as it can: a directory that cannot be read or a copy that cannot be opened is
// passed over without an error.
void FileMover::RemoveStaleCopies(std::string_view dos_dir) {
  // A dry run leaves other runs' files alone.
  if (dos_.dry_run()) return;
  const auto host = dos_.HostPath(dos_dir);
  if (!host) return;
  std::unique_ptr<HostDirectory> dir;
  std::vector<HostDirEntry> entries;
  if (!host_.OpenDirectory(*host, &dir).ok() || !host_.List(*host, &entries).ok()) return;
  for (const HostDirEntry& entry : entries) {
    const pid_t pid = PartialCopyWriter(entry.name);
    // Zero must not reach kill(), where it stands for the caller's whole process group.
    if (pid <= 0 || pid == getpid()) continue;
    // A writer that still runs (or a process of that number that we may
    // not signal) keeps its copy.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    const tidylist::HostPath stale(*dir, entry.name);
    std::unique_ptr<HostFile> file;
    // A link of that name is not followed, and a pipe cannot hold up the open.
    if (!host_.Open(stale, OpenFlags::kRead | OpenFlags::kNoFollow | OpenFlags::kNonBlock, 0, &file)
             .ok()) {
      continue;
    }
    HostStat st;
    // The lock is free only when no process writes the file any longer,
    // whatever process number a new program was given meanwhile.
    if (file->Stat(&st).ok() && st.is_file() && file->Lock(HostLock::kExclusive, false).ok() &&
        host_.Unlink(stale).ok()) {
      dos_.NoteHostPath(host::Join(*host, entry.name), false);
    }
  }
}

}  // namespace tidylist
