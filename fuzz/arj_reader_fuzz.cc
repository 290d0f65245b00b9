// Reads arbitrary bytes as an ARJ archive the way an upload's search does:
// every member header, and the data of each member below a bound. With the
// first byte's high bit set, the rest goes straight to the unpacker instead
// (method and size from the next bytes), so that the codes are fuzzed
// without the fuzzer having to find header CRCs. Data the reader returns
// is always of its stated size and CRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exec/arj_reader.h"

namespace tidylist {

namespace {

// Large enough for members of many blocks, small enough for quick runs.
constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 20;

void Unpack(std::string_view input) {
  if (input.size() < 3) return;
  const int method = 1 + static_cast<unsigned char>(input[0]) % 4;
  const std::uint64_t size =
      static_cast<unsigned char>(input[1]) | static_cast<unsigned char>(input[2]) << 8;
  const std::string_view packed = input.substr(3);
  MemoryByteSource source(packed);
  std::string out;
  const std::string error = ArjUnpack(method, source, 0, packed.size(), size, out);
  if (error.empty() && out.size() != size) std::abort();
}

void Search(std::string_view input) {
  MemoryByteSource source(input);
  ArjReader reader(source);
  if (!reader.opened()) return;
  ArjMember member;
  std::string data;
  while (reader.Next(member) == ArjReader::Step::kMember) {
    if (member.data_offset > input.size()) std::abort();
    if (reader.Read(kMaxBytes, data) == ArjReader::Data::kRead) {
      if (data.size() != member.original_size) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if ((data[0] & 0x80) != 0) {
    Unpack(input.substr(1));
  } else {
    Search(input);
  }
  return 0;
}

}  // namespace tidylist
