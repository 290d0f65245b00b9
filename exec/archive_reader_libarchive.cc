// ArchiveReader on libarchive: its seekable ZIP reader (the central
// directory, in the order the members are stored) and its LHA reader, fed
// from a file of the host file system; ARJ archives go to ArjArchiveFile.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "exec/archive_reader.h"
#include "exec/arj_archive.h"
#include "host/host_fs.h"

namespace tidylist {

namespace {

// Both the block that feeds libarchive and the stack buffers in Read() and Drain() have this size,
// so limits and deadlines are checked at least once per 65,536 decompressed bytes.
constexpr std::size_t kBlockBytes = 64u << 10;

}  // namespace

// Holds one of two backends: `arj` for ARJ, or `archive` with `file`, `offset`, `size` and `block`
// for the rest. The methods choose by whether `arj` is set. libarchive gets this object's address
// as callback data, so it must stay in place while `archive` is open.
struct ArchiveReader::Handle {
  struct archive* archive = nullptr;
  std::unique_ptr<HostFile> file;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  // Not cleared first: only the bytes read are handed on.
  std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlockBytes);
  std::unique_ptr<ArjArchiveFile> arj;
  ~Handle() {
    // The destructor body runs before the members are destroyed, so the file and block still exist
    // while libarchive closes.
    if (archive != nullptr) archive_read_free(archive);
  }

  // Hands libarchive the next block at `offset`, which is the only read position kept. Zero bytes
  // mean the end of the file to libarchive. The block is overwritten by the next call.
  static la_ssize_t Read(struct archive* a, void* self, const void** buffer) {
    auto* h = static_cast<Handle*>(self);
    std::size_t got = 0;
    if (const HostStatus s = h->file->ReadAt(h->offset, h->block.get(), kBlockBytes, &got);
        !s.ok()) {
      archive_set_error(a, s.error(), "cannot read the archive");
      return -1;
    }
    h->offset += static_cast<std::int64_t>(got);
    *buffer = h->block.get();
    return static_cast<la_ssize_t>(got);
  }
  static la_int64_t Skip(struct archive*, void* self, la_int64_t request) {
    auto* h = static_cast<Handle*>(self);
    // Clamped to the size taken at opening: at offset 900 of 1,000, a request for 300 skips 100. A
    // position past the end leaves 0, never a negative count.
    const la_int64_t left = std::max<la_int64_t>(h->size - h->offset, 0);
    const la_int64_t skipped = std::min(request, left);
    h->offset += skipped;
    return skipped;
  }
  static la_int64_t Seek(struct archive*, void* self, la_int64_t offset, int whence) {
    auto* h = static_cast<Handle*>(self);
    // SEEK_SET takes the offset as it is. With SEEK_END, -22 in a file of 1,000 bytes gives 978.
    la_int64_t to = offset;
    if (whence == SEEK_CUR) to += h->offset;
    if (whence == SEEK_END) to += h->size;
    if (to < 0) return ARCHIVE_FATAL;
    h->offset = to;
    return to;
  }
};

namespace {

// The library's text may be null, from which a std::string must not be built; `fallback` covers
// that case.
std::string ErrorOf(struct archive* archive, const char* fallback) {
  const char* text = archive_error_string(archive);
  return text != nullptr ? text : fallback;
}

// libarchive says "Unsupported ..." of a compression method or feature it
// does not decode, as opposed to data it found damaged.
bool SaysUnsupported(const std::string& error) { return error.starts_with("Unsupported"); }

}  // namespace

ArchiveReader::ArchiveReader(ArchiveFormat format, const std::string& path)
    : ArchiveReader(DefaultHost(), format, path) {}

ArchiveReader::ArchiveReader(HostFs& fs, ArchiveFormat format, const std::string& path)
    : handle_(std::make_unique<Handle>()) {
  if (format == ArchiveFormat::kArj) {
    handle_->arj = std::make_unique<ArjArchiveFile>(fs, path);
    opened_ = handle_->arj->opened();
    if (!opened_) {
      error_ = handle_->arj->error();
      unsupported_ = handle_->arj->unsupported();
    }
    return;
  }
  // The archive itself is never followed through a link.
  HostStat st;
  if (!fs.Open(path, OpenFlags::kRead | OpenFlags::kNoFollow, 0, &handle_->file).ok() ||
      !handle_->file->Stat(&st).ok()) {
    error_ = "cannot open the archive";
    return;
  }
  handle_->size = st.size;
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
  // Accepts only the bare archive, not one wrapped in an outer compression such as gzip.
  archive_read_support_filter_none(handle_->archive);
  // Must be set before the open: the seekable ZIP reader looks for the central directory at the
  // end of the file.
  archive_read_set_seek_callback(handle_->archive, &Handle::Seek);
  if (archive_read_open2(handle_->archive, handle_.get(), nullptr, &Handle::Read, &Handle::Skip,
                         nullptr) != ARCHIVE_OK) {
    error_ = ErrorOf(handle_->archive, "not an archive");
    return;
  }
  opened_ = true;
}

// Defined here because Handle is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
ArchiveReader::~ArchiveReader() = default;

ArchiveReader::Step ArchiveReader::Next(ArchiveEntry& entry) {
  unsupported_ = false;
  if (!opened_) return Step::kError;
  if (handle_->arj) {
    const Step step = handle_->arj->Next(entry);
    if (step == Step::kError) error_ = handle_->arj->error();
    unsupported_ = handle_->arj->unsupported();
    return step;
  }
  struct archive_entry* header = nullptr;
  const int status = archive_read_next_header(handle_->archive, &header);
  if (status == ARCHIVE_EOF) return Step::kEnd;
  // A warning still delivers the header (a name that does not convert to
  // the locale, for one); worse ends the directory.
  if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
    error_ = ErrorOf(handle_->archive, "damaged header");
    unsupported_ = SaysUnsupported(error_);
    return Step::kError;
  }
  const char* name = archive_entry_pathname(header);
  if (name == nullptr) {
    // A member whose name cannot be read could be the one wanted.
    error_ = "member name cannot be read";
    return Step::kError;
  }
  entry.name = name;
  // A hard link can carry the regular file type but refers to another member's data, so it does
  // not count as a plain file.
  entry.regular =
      archive_entry_filetype(header) == AE_IFREG && archive_entry_hardlink(header) == nullptr;
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  // A size of 0 means an empty member only when `size_known` is true.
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
    unsupported_ = handle_->arj->unsupported();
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
    // Reaching the limit is already too much: with a limit of 100, 99 bytes are returned and 100
    // are refused. A limit of 0 means none. `data` may briefly exceed the limit by less than one
    // block.
    if (max_bytes > 0 && data.size() >= max_bytes) {
      data.clear();
      return Data::kTooLarge;
    }
  }
}

ArchiveReader::Data ArchiveReader::Drain(std::uint64_t max_bytes,
                                         std::chrono::steady_clock::time_point deadline,
                                         std::uint64_t& bytes) {
  unsupported_ = false;
  if (!opened_) return Data::kError;
  if (handle_->arj) {
    const Data read = handle_->arj->Drain(max_bytes, deadline, bytes);
    if (read == Data::kError) error_ = handle_->arj->error();
    unsupported_ = handle_->arj->unsupported();
    return read;
  }
  std::array<char, kBlockBytes> buffer;
  for (;;) {
    const la_ssize_t n = archive_read_data(handle_->archive, buffer.data(), buffer.size());
    if (n == 0) return Data::kRead;
    // ARCHIVE_WARN is negative too, so unlike in Next() a warning fails the member here.
    if (n < 0) {
      error_ = ErrorOf(handle_->archive, "damaged data");
      unsupported_ = SaysUnsupported(error_);
      return Data::kError;
    }
    bytes += static_cast<std::uint64_t>(n);
    // `bytes` carries on from earlier members, so the caller can bound a whole archive. Unlike in
    // Read(), reaching the limit exactly is allowed: with a limit of 1,000, 900 plus 100 passes
    // and one byte more does not.
    if (max_bytes > 0 && bytes > max_bytes) return Data::kTooLarge;
    // Checked only after a block arrives, so one slow block can overrun the deadline, and a member
    // that ends first still returns kRead.
    if (std::chrono::steady_clock::now() > deadline) return Data::kTimedOut;
  }
}

}  // namespace tidylist
