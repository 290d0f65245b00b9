// ArjArchiveFile on a file of the host file system, read at offsets.
#include "exec/arj_archive.h"

#include "exec/arj_reader.h"
#include "host/host_fs.h"

namespace tidylist {

// Adapts ArjReader to the steps and results of ArchiveReader, for one archive opened through
// HostFs. The constructor puts the open file behind a ByteSource and has the reader check the main
// header. Next then moves to a member, and Read or Drain takes the data of the member Next last
// gave. Reader failures are copied into error_ and unsupported_; while opened_ is false, all three
// calls answer kError.
class ArjArchiveFile::FileSource : public ByteSource {
 public:
  explicit FileSource(std::unique_ptr<HostFile> file) : file_(std::move(file)) {}

  std::int64_t ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
    std::size_t got = 0;
    if (!file_->ReadAt(static_cast<std::int64_t>(offset), out, size, &got).ok()) return -1;
    return static_cast<std::int64_t>(got);
  }

 private:
  std::unique_ptr<HostFile> file_;
};

ArjArchiveFile::ArjArchiveFile(HostFs& fs, const std::string& path) {
  std::unique_ptr<HostFile> file;
  if (!fs.Open(path, OpenFlags::kRead | OpenFlags::kNoFollow, 0, &file).ok()) {
    error_ = "cannot open the archive";
    return;
  }
  // The reader keeps a reference to *source_, so the source must exist first and outlive it.
  source_ = std::make_unique<FileSource>(std::move(file));
  reader_ = std::make_unique<ArjReader>(*source_);
  opened_ = reader_->opened();
  if (!opened_) {
    error_ = reader_->error();
    unsupported_ = reader_->unsupported();
  }
}

ArjArchiveFile::~ArjArchiveFile() = default;

ArchiveReader::Step ArjArchiveFile::Next(ArchiveEntry& entry) {
  // Cleared on each call, so unsupported() speaks of the latest call only.
  unsupported_ = false;
  if (!opened_) return ArchiveReader::Step::kError;
  ArjMember member;
  switch (reader_->Next(member)) {
    case ArjReader::Step::kMember:
      break;
    case ArjReader::Step::kEnd:
      return ArchiveReader::Step::kEnd;
    case ArjReader::Step::kError:
      error_ = reader_->error();
      unsupported_ = reader_->unsupported();
      return ArchiveReader::Step::kError;
  }
  // The name can be moved out because the reader keeps its own copy of the member for Read and
  // Drain.
  entry.name = std::move(member.name);
  entry.regular = member.regular();
  entry.encrypted = member.garbled();
  entry.size_known = true;
  entry.size = member.original_size;
  return ArchiveReader::Step::kEntry;
}

ArchiveReader::Data ArjArchiveFile::Read(std::uint64_t max_bytes, std::string& data) {
  unsupported_ = false;
  if (!opened_) return ArchiveReader::Data::kError;
  switch (reader_->Read(max_bytes, data)) {
    case ArjReader::Data::kRead:
      return ArchiveReader::Data::kRead;
    case ArjReader::Data::kTooLarge:
    case ArjReader::Data::kStopped:
      return ArchiveReader::Data::kTooLarge;
    case ArjReader::Data::kError:
      break;
  }
  error_ = reader_->error();
  unsupported_ = reader_->unsupported();
  return ArchiveReader::Data::kError;
}

ArchiveReader::Data ArjArchiveFile::Drain(std::uint64_t max_bytes,
                                          std::chrono::steady_clock::time_point deadline,
                                          std::uint64_t& bytes) {
  unsupported_ = false;
  if (!opened_) return ArchiveReader::Data::kError;
  ArchiveReader::Data ended = ArchiveReader::Data::kRead;
  const ArjReader::Data read = reader_->ReadPieces([&](std::string_view piece) {
    // Adds to the caller's total, so one limit can span several members. From 0 with max_bytes
    // 100, pieces of 60 and 40 pass and one more byte stops the run; max_bytes 0 sets no limit.
    bytes += piece.size();
    if (max_bytes > 0 && bytes > max_bytes) {
      ended = ArchiveReader::Data::kTooLarge;
    } else if (std::chrono::steady_clock::now() > deadline) {
      ended = ArchiveReader::Data::kTimedOut;
    }
    return ended == ArchiveReader::Data::kRead;
  });
  switch (read) {
    case ArjReader::Data::kRead:
      return ArchiveReader::Data::kRead;
    case ArjReader::Data::kStopped:
      // kStopped comes only from the callback returning false, and by then ended holds the reason.
      return ended;
    case ArjReader::Data::kTooLarge:
    case ArjReader::Data::kError:
      break;
  }
  error_ = reader_->error();
  unsupported_ = reader_->unsupported();
  return ArchiveReader::Data::kError;
}

}  // namespace tidylist
