// Copies written whole or not at all: a file's data goes to a new hidden
// file beside where the copy is wanted, synced, and only then may the
// caller rename it into place. While it is written, the file is locked (so
// that a run cleaning up the partial copies of dead runs leaves it alone)
// and a fatal signal that ends the program removes it.
#ifndef TIDYLIST_DOS_COPY_WRITER_H_
#define TIDYLIST_DOS_COPY_WRITER_H_

#include <sys/types.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_fs.h"

namespace tidylist {

/// The name every partial copy starts with: ".tidylist-copy-<pid>-<n>".
inline constexpr std::string_view kPartialCopyPrefix = ".tidylist-copy-";

/// The writer's process id in a partial copy's name, or 0 when the name is
/// none of a partial copy.
pid_t PartialCopyWriter(std::string_view name);

class CopyWriter {
 public:
  explicit CopyWriter(HostFs& host) : host_(host) {}
  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;

  /// Writes the data of `in` to a new partial copy in the host directory
  /// `dir`, with the mode of `in` and, when `keep` is given, its dates, and
  /// puts it on disk. Its path in `*copy_path`; on failure nothing is left
  /// behind and the host's failure is returned.
  HostStatus Write(HostFile& in, const std::string& dir, const HostStat* keep,
                   std::string* copy_path);

  /// Removes the copy being written at this moment, if any. Safe in a
  /// signal handler (only unlink is called).
  void RemovePartial() noexcept;

 private:
  HostFs& host_;
  std::uint64_t count_ = 0;
  // The copy being written, for RemovePartial (a fixed buffer, so that a
  // signal handler can read it).
  std::array<char, 4096> partial_{};
  volatile std::sig_atomic_t partial_set_ = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_DOS_COPY_WRITER_H_
