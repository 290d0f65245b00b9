// The run's scratch directory, where archives are unpacked: what may be
// read from it and how it is emptied.
#ifndef TIDYLIST_EXEC_ARCHIVER_SCRATCH_H_
#define TIDYLIST_EXEC_ARCHIVER_SCRATCH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_fs.h"

namespace tidylist {

/// Makes sure that what stands in the directory `dir` of `fs` under the DOS name
/// `name` (any letter case) is one plain file: entries of that name that
/// are symbolic links, directories, devices or larger than `max_bytes` are
/// removed (never followed), and a regular file found under other letters
/// is renamed to `name` exactly. True when a regular file `name` is there.
bool KeepPlainFile(HostFs& fs, const std::string& dir, std::string_view name,
                   std::uint64_t max_bytes);

/// Removes every entry of the directory `dir` of `fs` (sub-trees included,
/// links removed, never followed); `dir` itself stays. ENOTDIR when `dir`
/// is not a directory; otherwise the first removal that failed.
HostStatus EmptyDirectory(HostFs& fs, const std::string& dir);

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_ARCHIVER_SCRATCH_H_
