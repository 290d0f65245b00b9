// A host for a run that changes nothing: every call that would change the
// disk changes an overlay in memory instead, and every later call sees the
// disk as the real call would have left it. A deleted name is gone, a
// renamed, linked or copied file is reached by its new name (it is the
// disk's file it was) and by its old one no longer, a file made is there
// and empty, a truncation shortens what is read. Data written to a file is
// counted and dropped: it cannot be read back. Below one directory (the
// run's scratch directory, AllowWritesBelow) the calls reach the disk.
//
// Since the program above runs unchanged on it, a dry run checks, reports
// and decides exactly as a real run does.
#ifndef TIDYLIST_HOST_DRY_RUN_HOST_H_
#define TIDYLIST_HOST_DRY_RUN_HOST_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/host_fs.h"

namespace tidylist {

class DryRunHost : public HostFs {
 public:
  /// Reads go to `disk`; nothing is ever written there outside the
  /// directory of AllowWritesBelow.
  explicit DryRunHost(HostFs& disk);
  ~DryRunHost() override;

  HostStatus Open(const HostPath& path, OpenFlags flags, std::uint32_t mode,
                  std::unique_ptr<HostFile>* file) override;
  HostStatus OpenDirectory(const HostPath& path, std::unique_ptr<HostDirectory>* dir) override;
  HostStatus Stat(const HostPath& path, HostStat* stat) override;
  HostStatus Lstat(const HostPath& path, HostStat* stat) override;
  HostStatus List(const HostPath& dir, std::vector<HostDirEntry>* entries) override;
  HostStatus RealPath(const HostPath& path, std::string* real) override;
  HostStatus Access(const HostPath& path, int how) override;
  /// Changes of names within the overlay; EXDEV between the overlay and
  /// the directory that is written for real.
  HostStatus Rename(const HostPath& from, const HostPath& to) override;
  HostStatus RenameNoReplace(const HostPath& from, const HostPath& to) override;
  HostStatus Link(const HostPath& from, const HostPath& to) override;
  /// Links and directories are neither made nor removed (EROFS) outside
  /// the directory that is written for real: no run makes or removes them.
  HostStatus Symlink(const std::string& target, const HostPath& link) override;
  HostStatus Unlink(const HostPath& path) override;
  HostStatus MakeDir(const HostPath& path, std::uint32_t mode) override;
  HostStatus RemoveDir(const HostPath& path) override;
  HostStatus TouchNow(const HostPath& path) override;
  /// A copy into the overlay stands for the file copied (nothing is read).
  HostStatus CopyData(HostFile& from, HostFile& to) override;

  bool Withholds(const std::string& path) const override;
  bool withholds_writes() const override { return true; }
  void AllowWritesBelow(const std::string& dir) override;
  std::string PathForChild(const std::string& path) const override;
  HostFs& disk() override { return disk_; }

  /// Lines (line feeds) written to files of the overlay, none of them kept.
  std::uint64_t withheld_lines() const { return withheld_lines_; }
  void NoteWithheldLines(std::uint64_t lines) { withheld_lines_ += lines; }

  /// What a name of the overlay stands for (shared by its hard links and
  /// by the files open on it).
  struct Node;

 private:
  // A name of a directory that the overlay changed: the directory by its
  // identity, and the entry's name in it.
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::string>;
  // What Find tells of a name: the overlay does not know it (the disk's
  // entry, if any, stands), it took the name away, or it gave it a node.
  struct Found {
    bool known = false;
    std::shared_ptr<Node> node;  // null: gone
    Key key;
    bool have_key = false;
  };

  bool Allowed(const std::string& full) const;
  Found Find(const std::string& full) const;
  // The node that a name stands for now: the overlay's, or one made for the
  // disk's entry of that name (not yet entered); null when there is none.
  std::shared_ptr<Node> NodeOf(const std::string& full, const Found& found) const;
  HostStatus StatNode(const Node& node, bool follow, HostStat* stat) const;
  HostStatus Move(const HostPath& from, const HostPath& to, bool keep_source, bool replace);

  HostFs& disk_;
  std::string root_;                            // as given
  std::string real_root_;                       // its real path
  std::map<Key, std::shared_ptr<Node>> names_;  // null: the name is gone
  std::uint64_t next_inode_ = 0;
  std::uint64_t withheld_lines_ = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_HOST_DRY_RUN_HOST_H_
