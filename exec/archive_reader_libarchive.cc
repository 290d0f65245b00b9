// ArchiveReader on libarchive: its seekable ZIP reader (the central
// directory, in the order the members are stored) and its LHA reader; ARJ
// archives go to ArjArchiveFile.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "exec/archive_reader.h"
#include "exec/arj_archive.h"

namespace tidylist {

struct ArchiveReader::Handle {
  struct archive* archive = nullptr;
  int fd = -1;
  std::unique_ptr<ArjArchiveFile> arj;
  ~Handle() {
    if (archive != nullptr) archive_read_free(archive);
    if (fd >= 0) close(fd);
  }
};

namespace {

constexpr std::size_t kBlockBytes = 64u << 10;

std::string ErrorOf(struct archive* archive, const char* fallback) {
  const char* text = archive_error_string(archive);
  return text != nullptr ? text : fallback;
}

}  // namespace

ArchiveReader::ArchiveReader(ArchiveFormat format, const std::string& path)
    : handle_(std::make_unique<Handle>()) {
  if (format == ArchiveFormat::kArj) {
    handle_->arj = std::make_unique<ArjArchiveFile>(path);
    opened_ = handle_->arj->opened();
    if (!opened_) error_ = handle_->arj->error();
    return;
  }
  // The archive itself is never followed through a link.
  handle_->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (handle_->fd < 0) {
    error_ = "cannot open the archive";
    return;
  }
  handle_->archive = archive_read_new();
  if (handle_->archive == nullptr) {
    error_ = "out of memory";
    return;
  }
  if (format == ArchiveFormat::kZip) {
    archive_read_support_format_zip_seekable(handle_->archive);
  } else {
    archive_read_support_format_lha(handle_->archive);
  }
  archive_read_support_filter_none(handle_->archive);
  if (archive_read_open_fd(handle_->archive, handle_->fd, kBlockBytes) != ARCHIVE_OK) {
    error_ = ErrorOf(handle_->archive, "not an archive");
    return;
  }
  opened_ = true;
}

ArchiveReader::~ArchiveReader() = default;

ArchiveReader::Step ArchiveReader::Next(ArchiveEntry& entry) {
  if (!opened_) return Step::kError;
  if (handle_->arj) {
    const Step step = handle_->arj->Next(entry);
    if (step == Step::kError) error_ = handle_->arj->error();
    return step;
  }
  struct archive_entry* header = nullptr;
  const int status = archive_read_next_header(handle_->archive, &header);
  if (status == ARCHIVE_EOF) return Step::kEnd;
  // A warning still delivers the header (a name that does not convert to
  // the locale, for one); worse ends the directory.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
    error_ = ErrorOf(handle_->archive, "damaged header");
    return Step::kError;
  }
  const char* name = archive_entry_pathname(header);
  if (name == nullptr) {
    // A member whose name cannot be read could be the one wanted.
    error_ = "member name cannot be read";
    return Step::kError;
  }
  entry.name = name;
  entry.regular =
      archive_entry_filetype(header) == AE_IFREG && archive_entry_hardlink(header) == nullptr;
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  entry.size_known = archive_entry_size_is_set(header) != 0;
  entry.size = entry.size_known
                   ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(header), 0))
                   : 0;
  return Step::kEntry;
}

ArchiveReader::Data ArchiveReader::Read(std::uint64_t max_bytes, std::string& data) {
  data.clear();
  if (!opened_) return Data::kError;
  if (handle_->arj) {
    const Data read = handle_->arj->Read(max_bytes, data);
    if (read == Data::kError) error_ = handle_->arj->error();
    return read;
  }
  std::array<char, kBlockBytes> buffer;
  for (;;) {
    const la_ssize_t n = archive_read_data(handle_->archive, buffer.data(), buffer.size());
    if (n == 0) return Data::kRead;
    if (n < 0) {
      error_ = ErrorOf(handle_->archive, "damaged data");
      data.clear();
      return Data::kError;
    }
    data.append(buffer.data(), static_cast<std::size_t>(n));
    if (max_bytes > 0 && data.size() >= max_bytes) {
      data.clear();
      return Data::kTooLarge;
    }
  }
}

}  // namespace tidylist
