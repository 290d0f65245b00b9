// An ARJ archive file read in-process by ArjReader, member by member in the
// terms of ArchiveReader (which hands ARJ archives to it).
#ifndef TIDYLIST_EXEC_ARJ_ARCHIVE_H_
#define TIDYLIST_EXEC_ARJ_ARCHIVE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "exec/archive_reader.h"

namespace tidylist {

class ArjReader;
class HostFs;

class ArjArchiveFile {
 public:
  /// Opens the file `path` of `fs` (never through a link) and reads its
  /// main header; opened() tells whether that worked, error() why not.
  ArjArchiveFile(HostFs& fs, const std::string& path);
  ~ArjArchiveFile();
  ArjArchiveFile(const ArjArchiveFile&) = delete;
  ArjArchiveFile& operator=(const ArjArchiveFile&) = delete;

  bool opened() const { return opened_; }
  const std::string& error() const { return error_; }

  /// As ArchiveReader::Next, ArchiveReader::Read and ArchiveReader::Drain.
  ArchiveReader::Step Next(ArchiveEntry& entry);
  ArchiveReader::Data Read(std::uint64_t max_bytes, std::string& data);
  ArchiveReader::Data Drain(std::uint64_t max_bytes, std::chrono::steady_clock::time_point deadline,
                            std::uint64_t& bytes);
  /// As ArchiveReader::unsupported.
  bool unsupported() const { return unsupported_; }

 private:
  class FileSource;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<ArjReader> reader_;
  bool opened_ = false;
  bool unsupported_ = false;
  std::string error_;
};

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_ARJ_ARCHIVE_H_
