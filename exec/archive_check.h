// The integrity test of a whole archive: every member decompressed and its
// CRC checked, in-process where the reader decodes the archive, otherwise
// by the host archiver's own test command, within the time limit and the
// bound on what a test may decompress.
#ifndef TIDYLIST_EXEC_ARCHIVE_CHECK_H_
#define TIDYLIST_EXEC_ARCHIVE_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "exec/archiver.h"
#include "exec/command_interpreter.h"

namespace tidylist {

class HostFs;

/// Most a test decompresses, as a multiple of the archive's own size,
/// once past CommandOptions::max_extract_bytes. Deflate cannot expand
/// data more than about 1,032 times, so no honest ZIP reaches it; an
/// archive that does is a bomb and counts as damaged.
inline constexpr std::uint64_t kMaxExpansion = 1100;

/// The bytes a test of an archive of `archive_bytes` may decompress in all:
/// the larger of options.max_extract_bytes (0: no bound) and kMaxExpansion
/// times the archive's size.
std::uint64_t TestBound(const CommandOptions& options, std::uint64_t archive_bytes);

/// Tests the host file `archive` as an archive of `tool` (ZIP and LZH
/// in-process first, ARJ by the host's arj). A host archiver runs in a
/// private directory made inside the host directory `work_dir`. kIntact when every member
/// decompressed with the right CRC; kDamaged with the reason (a member with
/// a bad CRC or undecodable data, a damaged header, a file that ends before
/// the archive does, a file that is no archive of the type, an archive that
/// expands beyond TestBound); kUntested with the reason when nothing here
/// can decide (a method no archiver here decodes, encryption, no archiver
/// installed, a test that ran out of time).
/// The archive and the private directory are reached through `fs` (the
/// machine's own file system without it).
ArchiveTest CheckArchive(HostFs& fs, ArchiverTool tool, const std::string& archive,
                         const std::string& work_dir, const CommandOptions& options);
ArchiveTest CheckArchive(ArchiverTool tool, const std::string& archive, const std::string& work_dir,
                         const CommandOptions& options);

/// The verdict of a host archiver's test from its exit status and output
/// (unzip -tqq, arj t, lhasa t). `archive_bytes` is the archive's size, for
/// the reason of a file cut short.
ArchiveTest JudgeHostTest(ArchiverTool tool, int status, std::string_view output,
                          std::uint64_t archive_bytes);

/// What a host archiver's test command left: its exit status (RunChild)
/// and what it wrote.
struct HostTestRun {
  int status = 0;
  std::string output;
};
using RunHostTest = std::function<HostTestRun()>;

/// CheckArchive with the host archiver's test run by `host_test`, and the
/// archive's size and first bytes given.
ArchiveTest CheckArchiveWith(ArchiverTool tool, const std::string& archive,
                             std::uint64_t archive_bytes, std::string_view head,
                             const CommandOptions& options, const RunHostTest& host_test);

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_ARCHIVE_CHECK_H_
