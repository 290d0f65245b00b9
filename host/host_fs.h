// The program's one route to the host file system. Every file the program
// opens, reads or writes, every directory it lists, makes or changes, and
// every rename, link and removal goes through a HostFs: PosixHost on the
// machine itself (host/posix_host.h), DryRunHost for a run that changes
// nothing (host/dry_run_host.h), and in tests a host that fails calls on
// command. The DOS layer (dos/) builds drives, 8.3 names and DOS error
// codes on top of it; nothing above dos/ calls it for board files.
//
// Calls report errno values (HostStatus): the one place where they become
// DOS error codes is dos/error_state.h. A file is named by a HostPath: a
// path, or a name inside a directory opened with OpenDirectory, so that a
// host can resolve a directory once and reach its entries relative to it
// (openat, renameat, unlinkat).
#ifndef TIDYLIST_HOST_HOST_FS_H_
#define TIDYLIST_HOST_HOST_FS_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tidylist {

/// What a host call reports: success, or the errno value of its failure.
class [[nodiscard]] HostStatus {
 public:
  constexpr HostStatus() = default;
  constexpr explicit HostStatus(int error) : error_(error) {}
  /// The failure that errno holds now (EIO when errno says none).
  static HostStatus FromErrno();
  bool ok() const { return error_ == 0; }
  /// The errno value; 0 for success.
  int error() const { return error_; }
  /// The system's words for the failure ("No space left on device"); "" for success.
  std::string reason() const;

 private:
  int error_ = 0;
};

/// What stands under a name.
enum class HostType : std::uint8_t { kFile, kDirectory, kLink, kOther, kUnknown };

/// What stat(2) tells of an entry.
struct HostStat {
  HostType type = HostType::kOther;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::uint32_t mode = 0;  ///< the permission bits (07777)
  std::uint32_t owner = 0;
  std::uint64_t links = 0;
  std::int64_t atime_ns = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;

  bool is_file() const { return type == HostType::kFile; }
  bool is_dir() const { return type == HostType::kDirectory; }
  bool is_link() const { return type == HostType::kLink; }
  /// The modification time in whole seconds (rounded down).
  std::int64_t mtime_seconds() const;
  /// True when nobody may write the entry (no write bit is set).
  bool unwritable() const { return (mode & 0222) == 0; }
};

/// One entry of a directory listing ("." and ".." are never listed).
struct HostDirEntry {
  std::string name;
  HostType type = HostType::kUnknown;  ///< as the directory tells it; kUnknown when it does not
};

/// How Open opens a file: one of kRead, kWrite, kReadWrite, with any of the
/// other flags. Descriptors are never inherited by child programs.
enum class OpenFlags : unsigned {
  kRead = 0,
  kWrite = 1u << 0,
  kReadWrite = 1u << 1,
  kAppend = 1u << 2,     ///< every write goes to the end
  kCreate = 1u << 3,     ///< a missing file is made (with the mode given)
  kExclusive = 1u << 4,  ///< with kCreate: only a file that did not exist
  kTruncate = 1u << 5,   ///< an existing file is emptied
  kNoFollow = 1u << 6,   ///< a symbolic link under the name is not followed (ELOOP)
  kNonBlock = 1u << 7,   ///< a FIFO or device under the name cannot hold the open
  kDirectory = 1u << 8,  ///< only a directory (ENOTDIR otherwise)
};
constexpr OpenFlags operator|(OpenFlags a, OpenFlags b) {
  return static_cast<OpenFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Has(OpenFlags flags, OpenFlags flag) {
  return (static_cast<unsigned>(flags) & static_cast<unsigned>(flag)) != 0;
}
/// True when the flags let the open change the file or make one.
constexpr bool Writes(OpenFlags flags) {
  return Has(flags, OpenFlags::kWrite) || Has(flags, OpenFlags::kReadWrite) ||
         Has(flags, OpenFlags::kAppend) || Has(flags, OpenFlags::kCreate) ||
         Has(flags, OpenFlags::kTruncate);
}

/// An advisory lock on a whole open file.
enum class HostLock : std::uint8_t { kShared, kExclusive };

/// An open file. Closed when destroyed (a failure of that close is lost:
/// call Close() where it matters).
class HostFile {
 public:
  virtual ~HostFile() = default;
  /// Reads up to `size` bytes at `offset` into `data`; `*got` is 0 at the end.
  virtual HostStatus ReadAt(std::int64_t offset, char* data, std::size_t size,
                            std::size_t* got) = 0;
  /// Reads up to `size` bytes at the file's position and moves it on (what
  /// a pipe allows too); `*got` is 0 at the end.
  virtual HostStatus Read(char* data, std::size_t size, std::size_t* got) = 0;
  /// One write at the file's position (its end, when opened with kAppend).
  /// `*written` may be less than `size` when the disk fills; callers that
  /// need all of it use WriteAll.
  virtual HostStatus Write(const char* data, std::size_t size, std::size_t* written) = 0;
  /// One write at `offset`, also in a file opened with kAppend; ESPIPE
  /// (nothing written) where the file cannot be written at a position.
  virtual HostStatus WriteAt(std::int64_t offset, const char* data, std::size_t size,
                             std::size_t* written) = 0;
  /// The offset just past the last byte written.
  virtual HostStatus Position(std::int64_t* offset) = 0;
  virtual HostStatus Truncate(std::int64_t size) = 0;
  /// Puts the file's data (for a directory: its entries) on disk.
  virtual HostStatus Sync() = 0;
  virtual HostStatus Stat(HostStat* stat) = 0;
  virtual HostStatus SetMode(std::uint32_t mode) = 0;
  virtual HostStatus SetTimes(std::int64_t atime_ns, std::int64_t mtime_ns) = 0;
  /// Takes the lock, waiting for it with `wait`, else failing with
  /// EWOULDBLOCK when another open file holds a conflicting one. It goes
  /// with Unlock or when the file is closed.
  virtual HostStatus Lock(HostLock lock, bool wait) = 0;
  virtual HostStatus Unlock() = 0;
  /// Closes the file; what a failing close reports (a lost write) is returned.
  virtual HostStatus Close() = 0;
  /// The descriptor a child program can be handed (as its standard output);
  /// -1 when this host has none.
  virtual int native_handle() const { return -1; }
};

/// A directory opened once, so that its entries are reached without
/// resolving its path again (HostPath(dir, name)).
class HostDirectory {
 public:
  explicit HostDirectory(std::string path) : path_(std::move(path)) {}
  virtual ~HostDirectory() = default;
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;
  /// The path it was opened by.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Tells what happened to the names of a directory since it began to be
/// watched (HostFs::Watch).
class HostWatch {
 public:
  virtual ~HostWatch() = default;
  /// Adds to `*names` each name of the directory that was made, removed or
  /// renamed (from or to) since the last call, as the host spells it.
  /// False once the watch can no longer tell: its queue ran over, or the
  /// directory itself was removed or moved. What it gathered until then
  /// still holds.
  virtual bool Changes(std::set<std::string>* names) = 0;
};

/// Names a file for the host: a path, or a name inside an open directory.
/// It refers to the strings it is made from, which must outlive it (as the
/// arguments of one call do).
class HostPath {
 public:
  HostPath(const std::string& path) : name_(path.c_str()) {}  // NOLINT: a path is a HostPath
  HostPath(const char* path) : name_(path) {}                 // NOLINT: a path is a HostPath
  HostPath(const HostDirectory& dir, const std::string& name) : dir_(&dir), name_(name.c_str()) {}

  /// The open directory the name is inside; null for a path.
  const HostDirectory* dir() const { return dir_; }
  /// The path, or the name inside dir().
  const char* name() const { return name_; }
  /// The whole path (the directory's path joined with the name).
  std::string full() const;

 private:
  const HostDirectory* dir_ = nullptr;
  const char* name_;
};

/// access(2) bits for HostFs::Access.
inline constexpr int kAccessRead = 4;
inline constexpr int kAccessWrite = 2;
inline constexpr int kAccessSearch = 1;

class HostFs {
 public:
  virtual ~HostFs() = default;

  /// Opens a file (or, with kDirectory, a directory for Sync and Lock);
  /// `mode` is the permission of a file made by kCreate.
  virtual HostStatus Open(const HostPath& path, OpenFlags flags, std::uint32_t mode,
                          std::unique_ptr<HostFile>* file) = 0;
  /// Opens a directory for HostPath(dir, name) (never through a link).
  virtual HostStatus OpenDirectory(const HostPath& path, std::unique_ptr<HostDirectory>* dir) = 0;
  /// stat(2): a link is followed. lstat(2): it is not.
  virtual HostStatus Stat(const HostPath& path, HostStat* stat) = 0;
  virtual HostStatus Lstat(const HostPath& path, HostStat* stat) = 0;
  /// The entries of a directory, in the order the host gives them.
  virtual HostStatus List(const HostPath& dir, std::vector<HostDirEntry>* entries) = 0;
  /// The absolute path with every link resolved.
  virtual HostStatus RealPath(const HostPath& path, std::string* real) = 0;
  /// Whether the program may read, write or search (kAccess* bits) the
  /// entry, by its effective ids.
  virtual HostStatus Access(const HostPath& path, int how) = 0;

  /// rename(2): `to` is replaced when it exists.
  virtual HostStatus Rename(const HostPath& from, const HostPath& to) = 0;
  /// A rename that never replaces: EEXIST when `to` exists (EINVAL or
  /// ENOSYS where the file system cannot do it).
  virtual HostStatus RenameNoReplace(const HostPath& from, const HostPath& to) = 0;
  virtual HostStatus Link(const HostPath& from, const HostPath& to) = 0;
  virtual HostStatus Symlink(const std::string& target, const HostPath& link) = 0;
  virtual HostStatus Unlink(const HostPath& path) = 0;
  virtual HostStatus MakeDir(const HostPath& path, std::uint32_t mode) = 0;
  virtual HostStatus RemoveDir(const HostPath& path) = 0;
  /// Sets the entry's times to now.
  virtual HostStatus TouchNow(const HostPath& path) = 0;
  /// Starts watching the names of the open directory `dir`. ENOTSUP where
  /// the host cannot (or, as a dry run that keeps its changes to itself,
  /// could not tell them all).
  virtual HostStatus Watch(const HostDirectory& dir, std::unique_ptr<HostWatch>* watch) {
    (void)dir;
    (void)watch;
    return HostStatus(ENOTSUP);
  }

  /// Appends all data of `from`, read from its start, to `to`. The loop of
  /// reads and WriteAll, here so that a host can copy its own way.
  virtual HostStatus CopyData(HostFile& from, HostFile& to);

  /// True when this host keeps changes of `path` from reaching the disk
  /// (a dry run outside its scratch directory).
  virtual bool Withholds(const std::string& path) const {
    (void)path;
    return false;
  }
  /// True when this host keeps every change outside one directory (a dry run).
  virtual bool withholds_writes() const { return false; }
  /// A dry run: from now on the changes below `dir` reach the disk ("" none).
  virtual void AllowWritesBelow(const std::string& dir) { (void)dir; }
  /// Where a child program finds the data of `path` on the disk: the path
  /// itself, except where a dry run keeps the file under another name.
  virtual std::string PathForChild(const std::string& path) const { return path; }
  /// The host beneath an overlay (this one when there is none): where a run
  /// makes its private scratch directory, which even a dry run writes.
  virtual HostFs& disk() { return *this; }
};

/// The machine's own file system (a PosixHost shared by the process).
HostFs& DefaultHost();

/// Writes all of `bytes` with as many writes as it takes: the one loop
/// for data that must land whole. ENOSPC when a write stores nothing.
/// `*written` (when given) tells how much was written, also on failure.
HostStatus WriteAll(HostFile& file, std::string_view bytes, std::size_t* written = nullptr);
/// The same from `offset` on (HostFile::WriteAt).
HostStatus WriteAllAt(HostFile& file, std::int64_t offset, std::string_view bytes,
                      std::size_t* written = nullptr);
/// Reads the whole file `path` into `*bytes`.
HostStatus ReadAll(HostFs& fs, const HostPath& path, std::string* bytes);
/// Puts the file or directory `path` on disk (fsync); a link is not followed.
HostStatus SyncPath(HostFs& fs, const HostPath& path);
/// Makes a new file `dir`/`prefix` + six random characters, open for
/// writing with `mode` (as mkstemp does): its path in `*path`.
HostStatus MakeUniqueFile(HostFs& fs, const std::string& dir, std::string_view prefix,
                          std::uint32_t mode, std::string* path, std::unique_ptr<HostFile>* file);
/// Makes a new private directory `dir`/`prefix` + six random characters (as
/// mkdtemp does): its path in `*path`.
HostStatus MakeUniqueDirectory(HostFs& fs, const std::string& dir, std::string_view prefix,
                               std::string* path);
/// Removes `path` and everything below it; links are removed, never
/// followed. What is left goes on being removed when one removal fails; the
/// first failure is returned (nothing there is no failure).
HostStatus RemoveTree(HostFs& fs, const std::string& path);

namespace host {

/// `dir` and `name` joined by one "/".
std::string Join(const std::string& dir, std::string_view name);
/// The directory part of a host path ("/a/b" -> "/a", "/a" -> "/", "a" -> ".").
std::string Parent(const std::string& path);
/// The last component of a host path.
std::string_view Leaf(const std::string& path);
/// True when `path` is `root` or lies below it (both absolute, without "..").
bool IsUnder(const std::string& path, const std::string& root);

}  // namespace host
}  // namespace tidylist

#endif  // TIDYLIST_HOST_HOST_FS_H_
