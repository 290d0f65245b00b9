/*
 * Passes calls on to a real file system and makes chosen ones fail on the way. A call that changes
 * the disk first asks FaultHost::Take, which answers with an injected fault or with nothing, and
 * only in the second case reaches the disk unaltered. Open wraps each real file in a FaultFile
 * that refers back to its host, so all open files share one count of calls and bytes. Writes also
 * ask Room beforehand and report to Stored afterwards, which is how the fill mark set by
 * FillDiskAfter is kept.
 */
#include "tests/support/host/fault_host.h"

#include <cerrno>

namespace tidylist::testing {
namespace {

// Keeps the path it was opened with, so calls made after a rename are still recorded under the old
// name.
class FaultFile : public HostFile {
 public:
  FaultFile(FaultHost& host, std::string path, std::unique_ptr<HostFile> file)
      : host_(host), path_(std::move(path)), file_(std::move(file)) {}

  HostStatus ReadAt(std::int64_t offset, char* data, std::size_t size, std::size_t* got) override {
    return file_->ReadAt(offset, data, size, got);
  }
  HostStatus Read(char* data, std::size_t size, std::size_t* got) override {
    return file_->Read(data, size, got);
  }
  HostStatus Write(const char* data, std::size_t size, std::size_t* written) override {
    return Put(data, size, written,
               [&](const char* d, std::size_t n, std::size_t* w) { return file_->Write(d, n, w); });
  }
  HostStatus WriteAt(std::int64_t offset, const char* data, std::size_t size,
                     std::size_t* written) override {
    return Put(data, size, written, [&](const char* d, std::size_t n, std::size_t* w) {
      return file_->WriteAt(offset, d, n, w);
    });
  }
  HostStatus Position(std::int64_t* offset) override { return file_->Position(offset); }
  HostStatus Truncate(std::int64_t size) override {
    // The error alone is enough here: Take turns a short write into ENOSPC for calls other than
    // kWrite.
    if (auto f = host_.Take(HostCall::kTruncate, path_)) return HostStatus(f->error);
    return file_->Truncate(size);
  }
  HostStatus Sync() override {
    if (auto f = host_.Take(HostCall::kSync, path_)) return HostStatus(f->error);
    return file_->Sync();
  }
  HostStatus Stat(HostStat* stat) override { return file_->Stat(stat); }
  HostStatus SetMode(std::uint32_t mode) override {
    if (auto f = host_.Take(HostCall::kSetMode, path_)) return HostStatus(f->error);
    return file_->SetMode(mode);
  }
  HostStatus SetTimes(std::int64_t atime_ns, std::int64_t mtime_ns) override {
    if (auto f = host_.Take(HostCall::kSetTimes, path_)) return HostStatus(f->error);
    return file_->SetTimes(atime_ns, mtime_ns);
  }
  HostStatus Lock(HostLock lock, bool wait) override {
    if (auto f = host_.Take(HostCall::kLock, path_)) return HostStatus(f->error);
    return file_->Lock(lock, wait);
  }
  HostStatus Unlock() override { return file_->Unlock(); }
  HostStatus Close() override { return file_->Close(); }
  int native_handle() const override { return file_->native_handle(); }

 private:
  template <typename Call>
  HostStatus Put(const char* data, std::size_t size, std::size_t* written, Call call) {
    *written = 0;
    // Returns before Take, so a write to a full file is not recorded and does not use up a pending
    // fault.
    if (full_) return HostStatus(ENOSPC);
    std::size_t room = host_.Room(size);
    if (const auto f = host_.Take(HostCall::kWrite, path_, size)) {
      // Leaves full_ alone, so the next write to this file may succeed, unlike after a short
      // write.
      if (f->kind == Fault::Kind::kError) return HostStatus(f->error);
      // A short write: half of it lands, and the disk is full for the next.
      room = size / 2;
      // Of 5 bytes 2 land; of a single byte none does, and the write fails with ENOSPC at once.
      full_ = true;
    }
    // With 10 bytes left before the mark, a write of 25 stores 10 and marks the file full.
    if (room < size) full_ = true;
    if (room == 0) return HostStatus(ENOSPC);
    // The status is that of the real call, so the caller learns of a cut only from *written being
    // less than size.
    const HostStatus s = call(data, room, written);
    // Counts what really landed, which may be less than room.
    host_.Stored(*written);
    return s;
  }

  // A reference, so the host must outlive the files it opened.
  FaultHost& host_;
  std::string path_;
  std::unique_ptr<HostFile> file_;
  // Belongs to this open file and is not reset: opening the path again starts afresh.
  bool full_ = false;
};

}  // namespace

const char* HostCallName(HostCall call) {
  switch (call) {
    case HostCall::kOpenForWriting:
      return "create";
    case HostCall::kWrite:
      return "write";
    case HostCall::kTruncate:
      return "truncate";
    case HostCall::kSync:
      return "sync";
    case HostCall::kSetMode:
      return "set mode";
    case HostCall::kSetTimes:
      return "set times";
    case HostCall::kRename:
      return "rename";
    case HostCall::kLink:
      return "link";
    case HostCall::kSymlink:
      return "symlink";
    case HostCall::kUnlink:
      return "unlink";
    case HostCall::kMakeDir:
      return "make directory";
    case HostCall::kRemoveDir:
      return "remove directory";
    case HostCall::kTouch:
      return "touch";
    case HostCall::kLock:
      return "lock";
  }
  return "?";
}

FaultHost::FaultHost(HostFs& disk) : disk_(disk) {}
FaultHost::~FaultHost() = default;

void FaultHost::FailWriteCall(std::uint64_t n, Fault fault) {
  // With 5 calls recorded and n = 1 this is 6, the size writes_ has just after the next call is
  // recorded.
  fail_at_ = writes_.size() + n;
  fault_ = fault;
}

void FaultHost::FailNext(HostCall call, int error) {
  next_call_ = call;
  next_error_ = error;
}

// Counts from now: with 100 bytes stored, 50 more put the mark at 150.
void FaultHost::FillDiskAfter(std::uint64_t bytes) { fill_at_ = written_ + bytes; }

void FaultHost::Heal() {
  fail_at_ = 0;
  next_call_.reset();
  fill_at_.reset();
}

std::size_t FaultHost::Room(std::size_t bytes) const {
  if (!fill_at_) return bytes;
  // Must come before the subtraction below, which is unsigned and would wrap once the mark is
  // passed.
  if (written_ >= *fill_at_) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(bytes, *fill_at_ - written_));
}

// Tries the fault set by FailNext first, then the one set by FailWriteCall. Each is used up when
// it strikes, so a retry goes through.
std::optional<Fault> FaultHost::Take(HostCall call, const std::string& path, std::size_t bytes) {
  (void)bytes;
  // A call failed here is not added to writes_, so it does not bring the count closer to fail_at_.
  if (next_call_ && *next_call_ == call) {
    next_call_.reset();
    failed_ = Record{call, path};
    return Fault::Error(next_error_);
  }
  // Locks leave only after the check above, so FailNext can fail them while they stay out of the
  // count.
  if (call == HostCall::kLock) return std::nullopt;
  // Recorded before the disk is asked, so a call that the disk itself refuses counts too.
  writes_.push_back({call, path});
  if (fail_at_ != 0 && writes_.size() == fail_at_) {
    fail_at_ = 0;
    failed_ = writes_.back();
    // A short write is a write's own failure; another call fails with the
    // disk's error of a full disk.
    if (fault_.kind == Fault::Kind::kShort && call != HostCall::kWrite) {
      return Fault::Error(ENOSPC);
    }
    return fault_;
  }
  return std::nullopt;
}

HostStatus FaultHost::Open(const HostPath& path, OpenFlags flags, std::uint32_t mode,
                           std::unique_ptr<HostFile>* file) {
  const std::string full = path.full();
  // An open that makes or empties a file changes the disk; one that only
  // may write later does not (its writes are the calls).
  if (Has(flags, OpenFlags::kCreate) || Has(flags, OpenFlags::kTruncate)) {
    if (auto f = Take(HostCall::kOpenForWriting, full)) return HostStatus(f->error);
  }
  std::unique_ptr<HostFile> inner;
  // On a real failure *file is left untouched, though the open may already be recorded.
  if (HostStatus s = disk_.Open(path, flags, mode, &inner); !s.ok()) return s;
  *file = std::make_unique<FaultFile>(*this, full, std::move(inner));
  return HostStatus();
}

HostStatus FaultHost::OpenDirectory(const HostPath& path, std::unique_ptr<HostDirectory>* dir) {
  // The directory comes from the disk unwrapped, which lets Watch hand it straight back.
  return disk_.OpenDirectory(path.full(), dir);
}
HostStatus FaultHost::Stat(const HostPath& path, HostStat* stat) {
  ++looks_;
  return disk_.Stat(path.full(), stat);
}
HostStatus FaultHost::Lstat(const HostPath& path, HostStat* stat) {
  ++looks_;
  return disk_.Lstat(path.full(), stat);
}
HostStatus FaultHost::List(const HostPath& dir, std::vector<HostDirEntry>* entries) {
  return disk_.List(dir.full(), entries);
}
HostStatus FaultHost::RealPath(const HostPath& path, std::string* real) {
  return disk_.RealPath(path.full(), real);
}
HostStatus FaultHost::Access(const HostPath& path, int how) {
  return disk_.Access(path.full(), how);
}
HostStatus FaultHost::Rename(const HostPath& from, const HostPath& to) {
  // Recorded under the new name, as are links.
  if (auto f = Take(HostCall::kRename, to.full())) return HostStatus(f->error);
  return disk_.Rename(from.full(), to.full());
}
HostStatus FaultHost::RenameNoReplace(const HostPath& from, const HostPath& to) {
  // Shares kRename with Rename, so FailNext(kRename) strikes whichever of the two comes first.
  if (auto f = Take(HostCall::kRename, to.full())) return HostStatus(f->error);
  return disk_.RenameNoReplace(from.full(), to.full());
}
HostStatus FaultHost::Link(const HostPath& from, const HostPath& to) {
  if (auto f = Take(HostCall::kLink, to.full())) return HostStatus(f->error);
  return disk_.Link(from.full(), to.full());
}
HostStatus FaultHost::Symlink(const std::string& target, const HostPath& link) {
  // The record names the link itself, not its target.
  if (auto f = Take(HostCall::kSymlink, link.full())) return HostStatus(f->error);
  return disk_.Symlink(target, link.full());
}
HostStatus FaultHost::Unlink(const HostPath& path) {
  if (auto f = Take(HostCall::kUnlink, path.full())) return HostStatus(f->error);
  return disk_.Unlink(path.full());
}
HostStatus FaultHost::MakeDir(const HostPath& path, std::uint32_t mode) {
  if (auto f = Take(HostCall::kMakeDir, path.full())) return HostStatus(f->error);
  return disk_.MakeDir(path.full(), mode);
}
HostStatus FaultHost::RemoveDir(const HostPath& path) {
  if (auto f = Take(HostCall::kRemoveDir, path.full())) return HostStatus(f->error);
  return disk_.RemoveDir(path.full());
}
HostStatus FaultHost::Watch(const HostDirectory& dir, std::unique_ptr<HostWatch>* watch) {
  // Refused without Take, so it leaves no record and uses up no fault.
  if (!watches_) return HostStatus(ENOTSUP);
  return disk_.Watch(dir, watch);
}

HostStatus FaultHost::TouchNow(const HostPath& path) {
  if (auto f = Take(HostCall::kTouch, path.full())) return HostStatus(f->error);
  return disk_.TouchNow(path.full());
}

// Finds out by trying: opens the root directory of the default host and watches it. Both are
// released on return, the watch before its directory.
bool HostCanWatch() {
  HostFs& host = DefaultHost();
  std::unique_ptr<HostDirectory> dir;
  std::unique_ptr<HostWatch> watch;
  // The && keeps dir from being dereferenced when the open failed.
  return host.OpenDirectory("/", &dir).ok() && host.Watch(*dir, &watch).ok();
}

}  // namespace tidylist::testing
