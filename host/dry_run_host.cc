/*
 * Answers file calls from a map of changed names laid over the disk. A call first asks whether its
 * path may be written for real and, if so, passes it straight on. Otherwise Find looks the name up
 * by its directory's identity, and NodeOf yields the node it stands for, which names the disk file
 * holding the data and any truncation. Changing calls enter nodes, or null for a removed name, in
 * that map, and later calls consult it before the disk. Open files share the node with the names,
 * so a truncation made through one is seen through the others.
 */
#include "host/dry_run_host.h"

#include <cerrno>
#include <chrono>
#include <optional>

namespace tidylist {

// A file of the overlay: the disk's file whose data it has, or one the
// overlay made (empty), and how much of the data is left.
struct DryRunHost::Node {
  // This path stays the same when the file is renamed in the overlay, since the disk still has the
  // file under its old name.
  std::string backing;              // the disk path of its data; "" for a file the overlay made
  HostStat made;                    // a made file's identity and times
  // Unset means the disk's own size counts. With 50 here, a disk file of 80 bytes reads and stats
  // as 50 bytes long.
  std::optional<std::int64_t> cut;  // a truncation: nothing is read beyond it
};

namespace {

// Inodes of files the overlay made: far from any the disk gives out.
constexpr std::uint64_t kMadeInodes = std::uint64_t{1} << 63;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::size_t LineFeeds(const char* data, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += data[i] == '\n' ? 1 : 0;
  return count;
}

// A file open on a node: reads go to the disk's file (up to the node's
// truncation), writes are counted and dropped.
class OverlayFile : public HostFile {
 public:
  // The disk file is null when the node was a made one at opening. The stat passed in is a
  // fallback for such a file, used if CopyData later gives its node a backing.
  OverlayFile(DryRunHost& host, std::shared_ptr<DryRunHost::Node> node,
              std::unique_ptr<HostFile> disk, bool writable, HostStat stat)
      : host_(host),
        node_(std::move(node)),
        disk_(std::move(disk)),
        writable_(writable),
        stat_(stat) {}

  HostStatus ReadAt(std::int64_t offset, char* data, std::size_t size, std::size_t* got) override;
  HostStatus Read(char* data, std::size_t size, std::size_t* got) override {
    const HostStatus s = ReadAt(read_at_, data, size, got);
    read_at_ += static_cast<std::int64_t>(*got);
    return s;
  }
  HostStatus Write(const char* data, std::size_t size, std::size_t* written) override {
    *written = 0;
    if (!writable_) return HostStatus(EBADF);
    // The full size is reported as written, so that a caller does not take the dropped data for a
    // short write.
    host_.NoteWithheldLines(LineFeeds(data, size));
    *written = size;
    appended_ += static_cast<std::int64_t>(size);
    return HostStatus();
  }
  HostStatus WriteAt(std::int64_t, const char* data, std::size_t size,
                     std::size_t* written) override {
    *written = 0;
    if (!writable_) return HostStatus(EBADF);
    host_.NoteWithheldLines(LineFeeds(data, size));
    *written = size;
    return HostStatus();
  }
  // Dropped bytes never enter Size(), so they are added here: after two writes of 20 bytes to a
  // 100-byte file the position is 140. WriteAt leaves it alone.
  HostStatus Position(std::int64_t* offset) override {
    *offset = Size() + appended_;
    return HostStatus();
  }
  HostStatus Truncate(std::int64_t size) override;
  HostStatus Sync() override { return HostStatus(); }
  HostStatus Stat(HostStat* stat) override;
  HostStatus SetMode(std::uint32_t) override { return HostStatus(); }
  HostStatus SetTimes(std::int64_t, std::int64_t) override { return HostStatus(); }
  HostStatus Lock(HostLock lock, bool wait) override {
    // A lock changes nothing on the disk, and another run's lock must be
    // seen.
    return disk_ ? disk_->Lock(lock, wait) : HostStatus();
  }
  HostStatus Unlock() override { return disk_ ? disk_->Unlock() : HostStatus(); }
  HostStatus Close() override { return disk_ ? disk_->Close() : HostStatus(); }

  const std::shared_ptr<DryRunHost::Node>& node() const { return node_; }

 private:
  std::int64_t Size();

  DryRunHost& host_;
  std::shared_ptr<DryRunHost::Node> node_;
  std::unique_ptr<HostFile> disk_;
  bool writable_;
  HostStat stat_;
  std::int64_t appended_ = 0;
  std::int64_t read_at_ = 0;
};

// A failing Stat counts as size 0, so Truncate then sets no cut and Position reports only the
// bytes written.
std::int64_t OverlayFile::Size() {
  HostStat st;
  return Stat(&st).ok() ? st.size : 0;
}

HostStatus OverlayFile::ReadAt(std::int64_t offset, char* data, std::size_t size,
                               std::size_t* got) {
  *got = 0;
  // A made file reads as empty, and so does one opened before CopyData gave its node a backing,
  // since this object still has no disk file.
  if (!disk_ || node_->backing.empty()) return HostStatus();
  if (node_->cut) {
    // At or past the cut the read succeeds with 0 bytes, as at the end of a file. Before it the
    // size is clipped: with a cut of 50, asking for 20 bytes at offset 40 reads 10. The test also
    // keeps the difference below from going negative before the cast.
    if (offset >= *node_->cut) return HostStatus();
    size = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), *node_->cut - offset));
  }
  return disk_->ReadAt(offset, data, size, got);
}

HostStatus OverlayFile::Truncate(std::int64_t size) {
  if (!writable_) return HostStatus(EINVAL);
  // Only shortening is recorded. Comparing with the size already cut keeps a later, larger value
  // from bringing back data: after a cut to 50, a call with 70 changes nothing.
  if (size < Size()) node_->cut = size;
  return HostStatus();
}

HostStatus OverlayFile::Stat(HostStat* stat) {
  if (node_->backing.empty()) {
    *stat = node_->made;
    // The size stays 0 whatever has been written, in line with what ReadAt can return.
    stat->size = 0;
    return HostStatus();
  }
  if (disk_) {
    if (HostStatus s = disk_->Stat(stat); !s.ok()) return s;
  } else {
    *stat = stat_;
  }
  if (node_->cut && stat->size > *node_->cut) stat->size = *node_->cut;
  return HostStatus();
}

}  // namespace

DryRunHost::DryRunHost(HostFs& disk) : disk_(disk) {}
DryRunHost::~DryRunHost() = default;

// An empty directory withdraws the permission. If the real path cannot be found, real_root_ stays
// empty and Allowed goes by spelling alone.
void DryRunHost::AllowWritesBelow(const std::string& dir) {
  root_ = dir;
  real_root_.clear();
  if (!dir.empty() && !disk_.RealPath(dir, &real_root_).ok()) real_root_.clear();
}

bool DryRunHost::Allowed(const std::string& full) const {
  if (root_.empty() || full.empty()) return false;
  if (host::IsUnder(full, root_)) return true;
  // The same directory reached by another spelling (a link on the way):
  // the real path of the entry's directory decides.
  if (real_root_.empty()) return false;
  // The parent is resolved rather than the entry, because the entry may not exist yet, and a link
  // must be judged by where it lies and not by its target. With root /a/run and /b a link to /a,
  // /b/run/x resolves to /a/run/x and is allowed.
  std::string parent;
  if (!disk_.RealPath(host::Parent(full), &parent).ok()) return false;
  return host::IsUnder(host::Join(parent, host::Leaf(full)), real_root_);
}

bool DryRunHost::Withholds(const std::string& path) const { return !Allowed(path); }

DryRunHost::Found DryRunHost::Find(const std::string& full) const {
  Found found;
  HostStat dir;
  // Keying by the directory's device and inode makes two spellings of one directory reach the same
  // entry. When the directory cannot be examined there is no key, and callers must not enter
  // anything in names_.
  if (!disk_.Stat(host::Parent(full), &dir).ok()) return found;
  found.key = Key{dir.device, dir.inode, std::string(host::Leaf(full))};
  found.have_key = true;
  const auto it = names_.find(found.key);
  if (it != names_.end()) {
    found.known = true;
    found.node = it->second;
  }
  return found;
}

// For a name the overlay does not know, each call makes a new node. A caller that changes it must
// enter it in names_, or the change is lost to later calls.
std::shared_ptr<DryRunHost::Node> DryRunHost::NodeOf(const std::string& full,
                                                     const Found& found) const {
  if (found.known) return found.node;
  HostStat st;
  // Lstat is used so that a link counts as an entry even when its target is missing.
  if (!disk_.Lstat(full, &st).ok()) return nullptr;
  auto node = std::make_shared<Node>();
  node->backing = full;
  return node;
}

HostStatus DryRunHost::StatNode(const Node& node, bool follow, HostStat* stat) const {
  if (node.backing.empty()) {
    *stat = node.made;
    return HostStatus();
  }
  if (HostStatus s = follow ? disk_.Stat(node.backing, stat) : disk_.Lstat(node.backing, stat);
      !s.ok()) {
    return s;
  }
  // The cut applies to regular files only, so a link examined without following keeps its own
  // size.
  if (node.cut && stat->is_file() && stat->size > *node.cut) stat->size = *node.cut;
  return HostStatus();
}

// Works out from the node what the real open would have answered, making or cutting the file in
// the overlay if asked, and then opens the backing file for reading only. The error checks come
// before names_ is changed, so a refused open leaves no entry behind.
HostStatus DryRunHost::Open(const HostPath& path, OpenFlags flags, std::uint32_t mode,
                            std::unique_ptr<HostFile>* file) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.Open(full, flags, mode, file);
  const Found found = Find(full);
  std::shared_ptr<Node> node = NodeOf(full, found);
  const bool writes = Writes(flags) && !Has(flags, OpenFlags::kDirectory);
  if (!node) {
    if (!Has(flags, OpenFlags::kCreate)) {
      if (found.known) return HostStatus(ENOENT);
      HostStat st;
      // Lstat is repeated so that errno holds the reason for this very lookup, which may be
      // something other than a missing name.
      return disk_.Lstat(full, &st).ok() ? HostStatus(ENOENT) : HostStatus::FromErrno();
    }
    if (!found.have_key) return HostStatus(ENOENT);
    // What making the file would have found.
    if (HostStatus s = disk_.Access(host::Parent(full), kAccessWrite | kAccessSearch); !s.ok()) {
      return s;
    }
    node = std::make_shared<Node>();
    node->made.type = HostType::kFile;
    node->made.device = std::get<0>(found.key);
    // The high bit is combined with a running counter, so made files get distinct inodes: the
    // first has 2^63 + 1.
    node->made.inode = kMadeInodes | ++next_inode_;
    node->made.mode = mode & 0755;
    node->made.links = 1;
    node->made.atime_ns = node->made.mtime_ns = node->made.ctime_ns = NowNs();
    names_[found.key] = node;
  } else {
    if (Has(flags, OpenFlags::kCreate) && Has(flags, OpenFlags::kExclusive)) {
      return HostStatus(EEXIST);
    }
    HostStat st;
    if (HostStatus s = StatNode(*node, !Has(flags, OpenFlags::kNoFollow), &st); !s.ok()) return s;
    // This must be refused here, as the no-follow flag is not passed on when the disk file is
    // opened below.
    if (Has(flags, OpenFlags::kNoFollow) && st.is_link()) return HostStatus(ELOOP);
    if (writes && st.is_dir()) return HostStatus(EISDIR);
    if (Has(flags, OpenFlags::kDirectory) && !st.is_dir()) return HostStatus(ENOTDIR);
    if (writes && !node->backing.empty()) {
      // The disk file is opened only for reading, so a missing write permission would go unnoticed
      // without this question.
      if (HostStatus s = disk_.Access(node->backing, kAccessWrite); !s.ok()) return s;
    }
    // Entering the node makes later opens of the name share it, and with it the cut set next.
    if (writes && found.have_key) names_[found.key] = node;
    if (Has(flags, OpenFlags::kTruncate)) node->cut = 0;
  }
  std::unique_ptr<HostFile> disk_file;
  HostStat st;
  if (!node->backing.empty()) {
    // Create, truncate and exclusive are left out on purpose: they have been dealt with in the
    // overlay and must not reach the disk.
    OpenFlags read = OpenFlags::kRead;
    if (Has(flags, OpenFlags::kNonBlock)) read = read | OpenFlags::kNonBlock;
    if (Has(flags, OpenFlags::kDirectory)) read = read | OpenFlags::kDirectory;
    if (HostStatus s = disk_.Open(node->backing, read, 0, &disk_file); !s.ok()) return s;
  } else {
    st = node->made;
  }
  *file = std::make_unique<OverlayFile>(*this, node, std::move(disk_file), writes, st);
  return HostStatus();
}

HostStatus DryRunHost::OpenDirectory(const HostPath& path, std::unique_ptr<HostDirectory>* dir) {
  return disk_.OpenDirectory(path.full(), dir);
}

HostStatus DryRunHost::Stat(const HostPath& path, HostStat* stat) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.Stat(full, stat);
  const Found found = Find(full);
  // An unknown name is left to the disk, while a known name without a node is gone even though the
  // disk may still have it.
  if (!found.known) return disk_.Stat(full, stat);
  if (!found.node) return HostStatus(ENOENT);
  return StatNode(*found.node, true, stat);
}

HostStatus DryRunHost::Lstat(const HostPath& path, HostStat* stat) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.Lstat(full, stat);
  const Found found = Find(full);
  if (!found.known) return disk_.Lstat(full, stat);
  if (!found.node) return HostStatus(ENOENT);
  return StatNode(*found.node, false, stat);
}

HostStatus DryRunHost::List(const HostPath& dir, std::vector<HostDirEntry>* entries) {
  const std::string full = dir.full();
  // Allowed judges an entry by its directory, so any child name will do to ask about the
  // directory's contents.
  if (HostStatus s = disk_.List(full, entries); !s.ok() || Allowed(host::Join(full, "x"))) {
    return s;
  }
  HostStat st;
  if (!disk_.Stat(full, &st).ok()) return HostStatus();
  const Key first{st.device, st.inode, std::string()};
  // Every name the overlay knows is dropped first, and those with a node are added back below, so
  // none shows twice. After a.txt is renamed to b.txt, a.txt is dropped here and b.txt is added.
  std::erase_if(*entries, [&](const HostDirEntry& e) {
    return names_.count(Key{st.device, st.inode, e.name}) != 0;
  });
  // Keys sort by device, inode and then name, and the empty name comes before all others, so the
  // walk starts at this directory's first entry and stops at the first key of another directory.
  for (auto it = names_.lower_bound(first); it != names_.end(); ++it) {
    if (std::get<0>(it->first) != st.device || std::get<1>(it->first) != st.inode) break;
    if (!it->second) continue;
    HostStat node;
    HostType type = HostType::kFile;
    if (StatNode(*it->second, false, &node).ok()) type = node.type;
    entries->push_back({std::get<2>(it->first), type});
  }
  return HostStatus();
}

HostStatus DryRunHost::RealPath(const HostPath& path, std::string* real) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.RealPath(full, real);
  const Found found = Find(full);
  if (!found.known) return disk_.RealPath(full, real);
  if (!found.node) return HostStatus(ENOENT);
  // A renamed file resolves to the disk path of its data, not to its new name. A made file has no
  // such path, so its real directory and its own name are joined instead.
  if (!found.node->backing.empty()) return disk_.RealPath(found.node->backing, real);
  std::string parent;
  if (HostStatus s = disk_.RealPath(host::Parent(full), &parent); !s.ok()) return s;
  *real = host::Join(parent, host::Leaf(full));
  return HostStatus();
}

HostStatus DryRunHost::Access(const HostPath& path, int how) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.Access(full, how);
  const Found found = Find(full);
  if (!found.known) return disk_.Access(full, how);
  if (!found.node) return HostStatus(ENOENT);
  // A made file grants whatever is asked, without looking at its mode.
  if (found.node->backing.empty()) return HostStatus();
  return disk_.Access(found.node->backing, how);
}

// Serves both renames and Link. With both names in the writable directory the disk does the work;
// otherwise only names_ changes, and only after all checks have passed.
HostStatus DryRunHost::Move(const HostPath& from_path, const HostPath& to_path, bool keep_source,
                            bool replace) {
  const std::string from = from_path.full();
  const std::string to = to_path.full();
  const bool from_allowed = Allowed(from);
  const bool to_allowed = Allowed(to);
  if (from_allowed && to_allowed) {
    if (keep_source) return disk_.Link(from, to);
    return replace ? disk_.Rename(from, to) : disk_.RenameNoReplace(from, to);
  }
  // One name lives on the disk and the other only in memory, so the pair is treated like two file
  // systems, which a rename or link cannot cross.
  if (from_allowed || to_allowed) return HostStatus(EXDEV);
  const Found source = Find(from);
  std::shared_ptr<Node> node = NodeOf(from, source);
  if (!node || !source.have_key) return HostStatus(ENOENT);
  HostStat st;
  if (HostStatus s = StatNode(*node, false, &st); !s.ok()) return s;
  // No run renames or links a directory.
  if (st.is_dir()) return HostStatus(keep_source ? EPERM : EROFS);
  const Found target = Find(to);
  if (!target.have_key) return HostStatus(ENOENT);
  // This must come before names_ is changed: with equal keys, a rename would enter the node and
  // then at once replace it with null, losing the file.
  if (target.key == source.key) return HostStatus();
  if (const std::shared_ptr<Node> there = NodeOf(to, target)) {
    if (!replace) return HostStatus(EEXIST);
    HostStat existing;
    if (StatNode(*there, false, &existing).ok() && existing.is_dir()) return HostStatus(EISDIR);
  }
  if (st.device != std::get<0>(target.key)) return HostStatus(EXDEV);
  names_[target.key] = node;
  // A link leaves both names on one node, so a truncation through either shows in both. A rename
  // leaves null rather than no entry, because the disk still has the old name and it would
  // reappear.
  names_[source.key] = keep_source ? node : nullptr;
  return HostStatus();
}

HostStatus DryRunHost::Rename(const HostPath& from, const HostPath& to) {
  return Move(from, to, false, true);
}

HostStatus DryRunHost::RenameNoReplace(const HostPath& from, const HostPath& to) {
  return Move(from, to, false, false);
}

HostStatus DryRunHost::Link(const HostPath& from, const HostPath& to) {
  return Move(from, to, true, false);
}

HostStatus DryRunHost::Symlink(const std::string& target, const HostPath& link) {
  const std::string full = link.full();
  if (Allowed(full)) return disk_.Symlink(target, full);
  return HostStatus(EROFS);
}

HostStatus DryRunHost::Unlink(const HostPath& path) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.Unlink(full);
  const Found found = Find(full);
  const std::shared_ptr<Node> node = NodeOf(full, found);
  if (!node || !found.have_key) return HostStatus(ENOENT);
  HostStat st;
  if (StatNode(*node, false, &st).ok() && st.is_dir()) return HostStatus(EISDIR);
  // Null hides the disk's entry; erasing the key would bring it back. Files already open keep
  // their node alive through the shared pointer and can still be read.
  names_[found.key] = nullptr;
  return HostStatus();
}

HostStatus DryRunHost::MakeDir(const HostPath& path, std::uint32_t mode) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.MakeDir(full, mode);
  return HostStatus(EROFS);
}

HostStatus DryRunHost::RemoveDir(const HostPath& path) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.RemoveDir(full);
  return HostStatus(EROFS);
}

HostStatus DryRunHost::TouchNow(const HostPath& path) {
  const std::string full = path.full();
  if (Allowed(full)) return disk_.TouchNow(full);
  HostStat st;
  // The times are left as they are; the call only tells whether the file can be found.
  return Stat(full, &st);
}

HostStatus DryRunHost::CopyData(HostFile& from, HostFile& to) {
  auto* target = dynamic_cast<OverlayFile*>(&to);
  auto* source = dynamic_cast<OverlayFile*>(&from);
  if (target == nullptr || source == nullptr) return HostFs::CopyData(from, to);
  // The copy has the data of the file it was copied from.
  target->node()->backing = source->node()->backing;
  target->node()->cut = source->node()->cut;
  return HostStatus();
}

std::string DryRunHost::PathForChild(const std::string& path) const {
  const Found found = Find(path);
  // Gives the disk path that holds the data, so a file renamed from a.txt to b.txt is handed out
  // as a.txt. Made and removed names have no such path and come back unchanged. A cut is not
  // reflected in the file at that path.
  if (found.known && found.node && !found.node->backing.empty()) return found.node->backing;
  return path;
}

}  // namespace tidylist
