// Reading the members of a ZIP, LZH or ARJ archive in-process, without
// running an archiver: the member directory in stored order and the data of
// one member into memory. ZIP and LZH are read by libarchive, ARJ (which
// libarchive does not read) by the program's own reader (exec/arj_reader.h).
#ifndef TIDYLIST_EXEC_ARCHIVE_READER_H_
#define TIDYLIST_EXEC_ARCHIVE_READER_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tidylist {

class HostFs;

enum class ArchiveFormat { kZip, kLha, kArj };

/// One member as its header describes it.
struct ArchiveEntry {
  std::string name;        ///< the stored name, path included, bytes as stored
  bool regular = false;    ///< a plain file (not a link, directory or device)
  bool encrypted = false;  ///< data or names encrypted
  bool size_known = false;
  std::uint64_t size = 0;  ///< the uncompressed size the header gives
};

/// A reader of one archive file. Every failure (a file that is not an
/// archive of the format, a damaged header, data it cannot decode) is
/// reported; nothing is guessed from the file name.
class ArchiveReader {
 public:
  enum class Step { kEntry, kEnd, kError };
  enum class Data { kRead, kTooLarge, kError, kTimedOut };

  /// Opens the file `path` of `fs` as an archive of `format` (never through
  /// a link); opened() tells whether that worked.
  ArchiveReader(HostFs& fs, ArchiveFormat format, const std::string& path);
  /// The same on the machine's own file system.
  ArchiveReader(ArchiveFormat format, const std::string& path);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool opened() const { return opened_; }

  /// The next member's header: kEntry with `entry` filled, kEnd after the
  /// last member, kError when a header cannot be read (the directory is
  /// then incomplete).
  Step Next(ArchiveEntry& entry);

  /// The data of the member Next() gave last, into `data`: kRead with all
  /// of it when it is shorter than `max_bytes`; kTooLarge (reading stops)
  /// at `max_bytes` bytes; kError when it cannot be decoded (unsupported
  /// method, damaged data, encryption).
  Data Read(std::uint64_t max_bytes, std::string& data);

  /// Reads the data of the member Next() gave last to its end and drops it,
  /// so that its CRC is checked: kRead when it decoded whole; kTooLarge once
  /// `bytes` (what was read before, added to) passes `max_bytes`; kTimedOut
  /// past `deadline`; kError when it cannot be decoded (unsupported()
  /// tells a method the reader does not know from damage).
  Data Drain(std::uint64_t max_bytes, std::chrono::steady_clock::time_point deadline,
             std::uint64_t& bytes);

  /// True when the last failure was a method or feature the reader does
  /// not decode (another archiver may), not damage.
  bool unsupported() const { return unsupported_; }

  /// What went wrong last, in the library's words.
  const std::string& error() const { return error_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  bool opened_ = false;
  bool unsupported_ = false;
  std::string error_;
};

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_ARCHIVE_READER_H_
