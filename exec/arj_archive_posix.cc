// ArjArchiveFile on a POSIX file: the archive read with pread.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "exec/arj_archive.h"
#include "exec/arj_reader.h"

namespace tidylist {

// Reads an ARJ archive through a POSIX descriptor and gives ArjReader's results in the terms of
// ArchiveReader. FileSource owns the descriptor and serves the reader's reads at offsets, so no
// file position is shared. Next must give a member before Read can take its data.
class ArjArchiveFile::FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)) {}
  ~FileSource() override {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool ok() const { return fd_ >= 0; }

  std::int64_t ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
    for (;;) {
      // A call interrupted by a signal is repeated; other failures return -1, which the reader
      // takes as a failed read.
      const ssize_t n = pread(fd_, out, size, static_cast<off_t>(offset));
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int fd_;
};

ArjArchiveFile::ArjArchiveFile(const std::string& path)
    : source_(std::make_unique<FileSource>(path)) {
  if (!source_->ok()) {
    error_ = "cannot open the archive";
    // reader_ stays null here, and opened_ being false keeps Next and Read from using it.
    return;
  }
  reader_ = std::make_unique<ArjReader>(*source_);
  opened_ = reader_->opened();
  if (!opened_) error_ = reader_->error();
}

ArjArchiveFile::~ArjArchiveFile() = default;

ArchiveReader::Step ArjArchiveFile::Next(ArchiveEntry& entry) {
  if (!opened_) return ArchiveReader::Step::kError;
  ArjMember member;
  switch (reader_->Next(member)) {
    case ArjReader::Step::kMember:
      break;
    case ArjReader::Step::kEnd:
      return ArchiveReader::Step::kEnd;
    case ArjReader::Step::kError:
      error_ = reader_->error();
      return ArchiveReader::Step::kError;
  }
  entry.name = std::move(member.name);
  entry.regular = member.regular();
  entry.encrypted = member.garbled();
  entry.size_known = true;
  entry.size = member.original_size;
  return ArchiveReader::Step::kEntry;
}

// With max_bytes 100, a regular member whose header states 100 bytes is already too large, while
// one of 99 is read; 0 sets no limit.
ArchiveReader::Data ArjArchiveFile::Read(std::uint64_t max_bytes, std::string& data) {
  if (!opened_) return ArchiveReader::Data::kError;
  switch (reader_->Read(max_bytes, data)) {
    case ArjReader::Data::kRead:
      return ArchiveReader::Data::kRead;
    case ArjReader::Data::kTooLarge:
      return ArchiveReader::Data::kTooLarge;
    case ArjReader::Data::kError:
      break;
  }
  error_ = reader_->error();
  return ArchiveReader::Data::kError;
}

}  // namespace tidylist
