// Reads arbitrary bytes as a ZIP or an LZH archive through libarchive, the
// way an upload's search for its description does: the member directory,
// and the data of each member below a bound, then the whole archive again
// as the archive test drains it. The first byte picks the format. Data the
// reader returns is never more than it was allowed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exec/archive_reader.h"
#include "fuzz/fuzz_support.h"

namespace tidylist {
namespace {

constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 20;
constexpr int kMostMembers = 4096;

void Search(ArchiveFormat format, const std::string& path) {
  ArchiveReader reader(format, path);
  if (!reader.opened()) return;
  ArchiveEntry entry;
  std::string data;
  for (int i = 0; i < kMostMembers && reader.Next(entry) == ArchiveReader::Step::kEntry; ++i) {
    if (reader.Read(kMaxBytes, data) == ArchiveReader::Data::kRead && data.size() >= kMaxBytes) {
      std::abort();
    }
  }
}

void Drain(ArchiveFormat format, const std::string& path) {
  ArchiveReader reader(format, path);
  if (!reader.opened()) return;
  ArchiveEntry entry;
  std::uint64_t bytes = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < kMostMembers && reader.Next(entry) == ArchiveReader::Step::kEntry; ++i) {
    if (reader.Drain(kMaxBytes, deadline, bytes) != ArchiveReader::Data::kRead) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ArchiveFormat format = (data[0] & 1) != 0 ? ArchiveFormat::kLha : ArchiveFormat::kZip;
  fuzz::WriteBoardFile("UPLOAD.ARC", data + 1, size - 1);
  const std::string path = fuzz::BoardDir() + "/UPLOAD.ARC";
  Search(format, path);
  Drain(format, path);
  return 0;
}

}  // namespace tidylist
