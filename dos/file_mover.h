// Key-word moves of one file into another directory, as a transaction in
// steps over the DOS layer and its host: Plan decides how, Stage carries
// out everything that can fail, Commit or Undo ends it, and Settle ends a
// move that a killed run left open (from the journal's copy of it). The
// caller writes the file's entry between Stage and Commit, so that a crash
// at any moment leaves the file under a DOS name in one of the two places.
//
// A move within one file system is a rename: the file is under exactly one
// DOS name at every moment, nothing is copied and nothing needs syncing.
// When the target name is taken, the file is first linked under a hidden
// name beside it, so that the old file stays until the move is committed.
// Across file systems the file is copied under a hidden name, synced, and
// the upload removed only after the copy has its name on disk.
#ifndef TIDYLIST_DOS_FILE_MOVER_H_
#define TIDYLIST_DOS_FILE_MOVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/copy_writer.h"
#include "host/host_fs.h"

namespace tidylist {

class DosFs;

/// One move. Everything here is plain data, so that a journal can keep it
/// and the next run can settle a move that a killed run left open.
struct FileMove {
  enum class Kind : std::uint8_t {
    /// One file system, no file of the target's name: the file is renamed
    /// into place by StageMove (never over another file).
    kRename,
    /// One file system, a file of the target's name exists: StageMove links
    /// the file under a hidden name beside the target, CommitMove renames
    /// that over the target and removes the upload.
    kLink,
    /// Another file system: StageMove copies the file under a hidden name
    /// beside the target, CommitMove renames that over the target and
    /// removes the upload.
    kCopy,
  };
  Kind kind = Kind::kRename;
  std::string source;        ///< full DOS path of the file
  std::string target;        ///< full DOS path it is moved to
  std::string hidden_name;   ///< kLink, kCopy: host name of the file beside the target
  std::string source_name;   ///< host name of the source file in its directory
  std::uint64_t device = 0;  ///< identity of the source file
  std::uint64_t inode = 0;
  std::int64_t mtime_ns = 0;  ///< its modification time before the move
  /// kRename: the host path StageMove renamed the file to, for CommitMove
  /// in the same run ("" otherwise; no journal keeps it).
  std::string staged_path;
};

/// Where SettleMove left a file.
enum class MovePlace : std::uint8_t { kAtTarget, kAtSource, kNowhere };

class FileMover {
 public:
  /// Moves between the drives of `dos`, on its host; failures set the DOS
  /// error code of `dos` as its operations do.
  explicit FileMover(DosFs& dos);
  FileMover(const FileMover&) = delete;
  FileMover& operator=(const FileMover&) = delete;

  /// Prepares the move of the file `from` to `to` (replacing a file of that
  /// name), changing nothing: 2 source missing, 3 target directory missing
  /// or the target name not a DOS name, 5 the source is no plain file, the
  /// target a directory or the same file (`*same_file` is then set), or
  /// either is reserved.
  bool PlanMove(std::string_view from, std::string_view to, FileMove* move,
                bool* same_file = nullptr);
  enum class Stage : std::uint8_t { kStaged, kReplanned, kFailed };
  /// Carries out the planned move as far as it can be taken back: kRename
  /// renames the file to its target, kLink and kCopy put it under its
  /// hidden name beside the target (a copy is on disk, synced, when this
  /// returns). kReplanned: the plan no longer fits (another file system, a
  /// target that appeared meanwhile, no hard links), `move` holds a new
  /// one and nothing was changed; call again once it is noted. kFailed: the
  /// error code says why and nothing was changed (a partial copy is
  /// removed).
  Stage StageMove(FileMove& move);
  /// Ends a staged move: the file stands under its target name, dated now,
  /// and the source is gone (for kLink the target's directory is synced
  /// first). A failure stops it where it is (the file stays findable, at
  /// its target or at both places) and is returned, so that the move's
  /// journal note stays for the next run to settle. A file the program may
  /// not re-date keeps its own date; that is no failure.
  [[nodiscard]] HostStatus CommitMove(const FileMove& move);
  /// Takes a staged move back: the file is in the source directory again
  /// and nothing is left beside the target. False when the source name was
  /// taken meanwhile (the file then stays at its target).
  bool UndoMove(const FileMove& move);
  /// Settles a move that a run left open (journal of a killed run): with
  /// `forward` the file is put at its target, dated now, and the source
  /// removed; otherwise the file is put back at the source and a hidden or
  /// partial file beside the target is removed. Only the file with the
  /// move's identity is ever moved or removed. Returns where the file is.
  MovePlace SettleMove(const FileMove& move, bool forward);
  /// Removes from `dos_dir` the partial copies of runs that died while
  /// writing them: hidden files named after their writer's process, removed
  /// only when that process is gone and no one holds the file's lock.
  void RemoveStaleCopies(std::string_view dos_dir);
  /// Removes the copy that is being written at this moment, if any. Safe in
  /// a signal handler (only unlink is called).
  void RemovePartialCopy() noexcept { copies_.RemovePartial(); }

 private:
  // One end of a move: the host directory, the DOS name of the file there,
  // and the host path of that file (for the source, the host name the move
  // noted; for the target, an existing file of the name or the name as
  // given).
  struct MoveEnd {
    std::string dir;
    std::string name;
    std::string path;
    bool exists = false;  // the target: a file of its name is there
  };

  // The two ends of a move: false when their directories are gone. Without
  // `look_up_target` the target is the name as given, taken as free (for a
  // rename that never replaces, planned a moment ago).
  bool MovePaths(const FileMove& move, MoveEnd* source, MoveEnd* target,
                 bool look_up_target = true) const;
  // True when the entry at `path` is the move's file.
  bool IsMoved(const std::string& path, const FileMove& move) const;
  bool Exists(const std::string& path) const;
  // The steps of a move that change the host. Each returns 0 or the errno
  // of its failure.
  // The file of `from` goes under the name of `to` (`no_replace`: only
  // where nothing has that name).
  int PutName(const MoveEnd& from, const MoveEnd& to, bool no_replace);
  // A rename that never replaces an entry: 0, or the errno of the failure.
  int RenameNoReplace(const std::string& from, const std::string& to);
  // A hidden file beside the target in `dir`: a link to the file of
  // `from`, or with `copy` a copy of it (on disk, synced).
  int MakeHidden(const MoveEnd& from, const std::string& dir, const std::string& hidden_name,
                 bool copy);
  // The hidden file goes over the target's name.
  int PutHidden(const std::string& dir, const std::string& hidden_name, const MoveEnd& to);
  // Removes the hidden file; true when it was removed.
  bool DropHidden(const std::string& dir, const std::string& hidden_name);
  // Removes the file of the end's name.
  HostStatus DropName(const MoveEnd& end);
  // Dates the file now (a moved file carries the time of its move); a file
  // the program may not re-date is no failure.
  HostStatus DateNow(const std::string& path);
  // Puts a directory's entries on disk.
  int SyncDirectory(const std::string& dir);
  // A name of this process that no DOS name can be: ".tidylist-move-<pid>-<n>".
  std::string HiddenName();

  DosFs& dos_;
  HostFs& host_;
  CopyWriter copies_;
  std::uint64_t hidden_count_ = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_DOS_FILE_MOVER_H_
