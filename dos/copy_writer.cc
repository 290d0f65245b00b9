#include "dos/copy_writer.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "process/fatal_signal.h"

namespace tidylist {

pid_t PartialCopyWriter(std::string_view name) {
  if (!name.starts_with(kPartialCopyPrefix)) return 0;
  name.remove_prefix(kPartialCopyPrefix.size());
  long pid = 0;
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10) {
    pid = pid * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
  return static_cast<pid_t>(pid);
}

HostStatus CopyWriter::Write(HostFile& in, const std::string& dir, const HostStat* keep,
                             std::string* copy_path) {
  // A signal that ends the run while the copy is written removes it. The
  // cleanup knows each name before a file of that name is created, so that
  // no moment is left in which the copy exists and a signal would leave it.
  const int signal_cleanup = AddSignalCleanup(
      [](void* writer) { static_cast<CopyWriter*>(writer)->RemovePartial(); }, this);
  std::string path;
  std::unique_ptr<HostFile> out;
  HostStatus failure;
  for (int attempt = 0; attempt < 100 && !out; ++attempt) {
    path = host::Join(dir, std::string(kPartialCopyPrefix) + std::to_string(getpid()) + "-" +
                               std::to_string(++count_));
    if (path.size() < partial_.size()) {
      partial_set_ = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      std::memcpy(partial_.data(), path.c_str(), path.size() + 1);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      partial_set_ = 1;
    }
    failure = host_.Open(path, OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kExclusive, 0600,
                         &out);
    if (!failure.ok() && failure.error() != EEXIST) break;
  }
  if (!out) {
    // The name was another file's, or none was made: nothing to remove.
    partial_set_ = 0;
    RemoveSignalCleanup(signal_cleanup);
    return failure;
  }
  failure = HostStatus();
  // The lock tells a run that cleans up partial copies that this one is
  // being written; it goes with the file.
  (void)out->Lock(HostLock::kExclusive, false);
  auto step = [&failure](const HostStatus& s) {
    if (failure.ok() && !s.ok()) failure = s;
  };
  step(host_.CopyData(in, *out));
  HostStat st;
  if (failure.ok()) step(in.Stat(&st));
  if (failure.ok()) step(out->SetMode(st.mode & ~std::uint32_t{06000}));
  if (failure.ok() && keep != nullptr) step(out->SetTimes(keep->atime_ns, keep->mtime_ns));
  if (failure.ok()) step(out->Sync());
  step(out->Close());
  out.reset();
  if (!failure.ok()) (void)host_.Unlink(path);
  partial_set_ = 0;
  RemoveSignalCleanup(signal_cleanup);
  if (failure.ok()) *copy_path = path;
  return failure;
}

void CopyWriter::RemovePartial() noexcept {
  if (partial_set_ == 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // In a signal handler: the system call itself, the only safe way.
  (void)unlink(partial_.data());
  partial_set_ = 0;
}

}  // namespace tidylist
