// A host file system for tests that fails calls on command: it passes every
// call to the host beneath (a real tree in a temporary directory), counts
// and records the calls that change something, and makes one of them fail
// as the disk would: an errno (ENOSPC, EIO ...), a short write after which
// the disk is full, or a disk that fills at a given byte.
#ifndef TIDYLIST_TESTS_SUPPORT_HOST_FAULT_HOST_H_
#define TIDYLIST_TESTS_SUPPORT_HOST_FAULT_HOST_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_fs.h"

namespace tidylist::testing {

/// The calls of a host that change what is on the disk.
enum class HostCall : std::uint8_t {
  kOpenForWriting,  ///< an open that makes or empties a file
  kWrite,
  kTruncate,
  kSync,
  kSetMode,
  kSetTimes,
  kRename,
  kLink,
  kSymlink,
  kUnlink,
  kMakeDir,
  kRemoveDir,
  kTouch,
  kLock,  ///< not a change, but it can fail; not counted among the writes
};

/// "write", "rename" ...
const char* HostCallName(HostCall call);

/// How an injected failure fails its call.
struct Fault {
  enum class Kind : std::uint8_t {
    kError,  ///< the call does nothing and fails with `error`
    kShort,  ///< a write stores half its bytes; the file's next write fails with ENOSPC
  };
  Kind kind = Kind::kError;
  int error = 0;
  static Fault Error(int e) { return {Kind::kError, e}; }
  static Fault Short() { return {Kind::kShort, 0}; }
};

class FaultHost : public HostFs {
 public:
  /// One call that changes the disk: what it was and the path it named.
  struct Record {
    HostCall call;
    std::string path;
  };

  explicit FaultHost(HostFs& disk);
  ~FaultHost() override;

  /// Fails the `n`-th write call from now on (1 is the next one) with `fault`.
  void FailWriteCall(std::uint64_t n, Fault fault);
  /// Fails the next call of kind `call` with `error`.
  void FailNext(HostCall call, int error);
  /// The disk fills once `bytes` more bytes are written: the write that
  /// crosses the mark stores what fits, every later one fails with ENOSPC.
  void FillDiskAfter(std::uint64_t bytes);
  /// No fault is pending any more (the records stay).
  void Heal();

  /// The write calls so far (every call of HostCall but kLock), in order.
  const std::vector<Record>& writes() const { return writes_; }
  /// The bytes writes have stored so far.
  std::uint64_t stored() const { return written_; }
  /// The stat and lstat calls by path so far (what a look-up costs).
  std::uint64_t looks() const { return looks_; }
  /// Whether Watch is passed on to the disk (the default) or refused with
  /// ENOTSUP, as a host without inotify refuses it.
  void set_watches(bool on) { watches_ = on; }
  /// The write call that was failed, when one was.
  const std::optional<Record>& failed() const { return failed_; }

  // HostFs
  HostStatus Open(const HostPath& path, OpenFlags flags, std::uint32_t mode,
                  std::unique_ptr<HostFile>* file) override;
  HostStatus OpenDirectory(const HostPath& path, std::unique_ptr<HostDirectory>* dir) override;
  HostStatus Stat(const HostPath& path, HostStat* stat) override;
  HostStatus Lstat(const HostPath& path, HostStat* stat) override;
  HostStatus List(const HostPath& dir, std::vector<HostDirEntry>* entries) override;
  HostStatus RealPath(const HostPath& path, std::string* real) override;
  HostStatus Access(const HostPath& path, int how) override;
  HostStatus Rename(const HostPath& from, const HostPath& to) override;
  HostStatus RenameNoReplace(const HostPath& from, const HostPath& to) override;
  HostStatus Link(const HostPath& from, const HostPath& to) override;
  HostStatus Symlink(const std::string& target, const HostPath& link) override;
  HostStatus Unlink(const HostPath& path) override;
  HostStatus MakeDir(const HostPath& path, std::uint32_t mode) override;
  HostStatus RemoveDir(const HostPath& path) override;
  HostStatus TouchNow(const HostPath& path) override;
  HostStatus Watch(const HostDirectory& dir, std::unique_ptr<HostWatch>* watch) override;

  /// Decides the fate of one call (for the files this host opens): an
  /// injected failure, or nullopt to let it through. `bytes` is what a
  /// write would store.
  std::optional<Fault> Take(HostCall call, const std::string& path, std::size_t bytes = 0);
  /// A write stored `n` bytes (for FillDiskAfter).
  void Stored(std::size_t n) { written_ += n; }
  /// How many bytes a write of `bytes` may still store before the disk is full.
  std::size_t Room(std::size_t bytes) const;

 private:
  HostFs& disk_;
  std::vector<Record> writes_;
  std::optional<Record> failed_;
  std::uint64_t fail_at_ = 0;  // index into writes_ + 1; 0 none
  Fault fault_;
  std::optional<HostCall> next_call_;
  int next_error_ = 0;
  std::optional<std::uint64_t> fill_at_;
  std::uint64_t written_ = 0;
  std::uint64_t looks_ = 0;
  bool watches_ = true;
};

/// Whether this machine lets the program watch a directory at all (a
/// process may have only so many inotify queues, counted per user across
/// every container of a machine): the tests of what a watch spares skip
/// where it cannot.
bool HostCanWatch();

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_HOST_FAULT_HOST_H_
