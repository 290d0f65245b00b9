// The ARJ headers: the main header, the member headers and their
// extended headers, each checked against its CRC-32; and a member's data,
// stored or unpacked, checked against the CRC-32 its header gives.
#include "exec/arj_reader.h"

#include <algorithm>
#include <array>

namespace tidylist {
namespace {

constexpr unsigned char kHeaderId[2] = {0x60, 0xEA};
// The largest basic header the format allows.
constexpr std::size_t kMaxBasicHeader = 2600;
// The fixed parts: a main header up to its file type, a member header up
// to the CRC of its data.
constexpr std::size_t kMainFixed = 8;
constexpr std::size_t kMemberFixed = 24;
// Where the main header keeps the number of its last chapter, in an
// archive made with chapters.
constexpr std::size_t kLastChapter = 29;
constexpr std::uint8_t kMainFileType = 2;
constexpr std::uint8_t kVolumeFlag = 0x04;
constexpr std::uint8_t kHostUnix = 2;
constexpr std::uint8_t kTextFile = 1;
// Stored data is read and handed on in pieces of this size.
constexpr std::size_t kStoredChunk = std::size_t{1} << 20;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

std::uint8_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

// Exactly `size` bytes at `offset`, or false.
bool ReadExactly(ByteSource& source, std::uint64_t offset, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const std::int64_t n = source.ReadAt(offset + got, out.data() + got, size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The NUL-ended text at `at` of a basic header; false when no NUL ends it.
bool EndedText(std::string_view basic, std::size_t at, std::string& text) {
  const std::size_t nul = basic.find('\0', at);
  if (nul == std::string_view::npos) return false;
  text.assign(basic.substr(at, nul - at));
  return true;
}

}  // namespace

ByteSource::~ByteSource() = default;

std::int64_t MemoryByteSource::ReadAt(std::uint64_t offset, char* out, std::size_t size) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - offset);
  bytes_.copy(out, n, static_cast<std::size_t>(offset));
  return static_cast<std::int64_t>(n);
}

std::uint32_t ArjCrc32(std::string_view bytes, std::uint32_t crc) {
  crc = ~crc;
  for (const char c : bytes) {
    crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

bool ArjReader::ReadHeader(std::string& basic) {
  basic.clear();
  std::string bytes;
  if (!ReadExactly(source_, offset_, 4, bytes)) {
    error_ = "the archive ends before its last header";
    return false;
  }
  if (Byte(bytes, 0) != kHeaderId[0] || Byte(bytes, 1) != kHeaderId[1]) {
    error_ = "no ARJ header at byte " + std::to_string(offset_);
    // An archive behind a program (self-extracting) is arj's to find.
    unsupported_ = offset_ == 0;
    return false;
  }
  const std::size_t size = Le16(bytes, 2);
  std::uint64_t at = offset_ + 4;
  if (size == 0) {
    offset_ = at;
    return true;
  }
  if (size > kMaxBasicHeader) {
    error_ = "a header of " + std::to_string(size) + " bytes";
    return false;
  }
  if (!ReadExactly(source_, at, size + 4, bytes)) {
    error_ = "the archive ends inside a header";
    return false;
  }
  if (ArjCrc32(std::string_view(bytes).substr(0, size)) != Le32(bytes, size)) {
    error_ = "a damaged header at byte " + std::to_string(offset_);
    return false;
  }
  basic = bytes.substr(0, size);
  at += size + 4;
  // Extended headers: skipped, each checked against its CRC.
  for (;;) {
    std::string length;
    if (!ReadExactly(source_, at, 2, length)) {
      error_ = "the archive ends inside a header";
      return false;
    }
    at += 2;
    const std::size_t extended = Le16(length, 0);
    if (extended == 0) break;
    if (!ReadExactly(source_, at, extended + 4, bytes)) {
      error_ = "the archive ends inside a header";
      return false;
    }
    if (ArjCrc32(std::string_view(bytes).substr(0, extended)) != Le32(bytes, extended)) {
      error_ = "a damaged extended header at byte " + std::to_string(at - 2);
      return false;
    }
    at += extended + 4;
  }
  offset_ = at;
  return true;
}

ArjReader::ArjReader(ByteSource& source) : source_(source) {
  std::string basic;
  if (!ReadHeader(basic)) return;
  const std::size_t fixed = basic.empty() ? 0 : Byte(basic, 0);
  std::string name;
  if (fixed < kMainFixed || fixed > basic.size() || !EndedText(basic, fixed, name) ||
      Byte(basic, 6) != kMainFileType) {
    error_ = "not an ARJ archive";
    return;
  }
  if ((Byte(basic, 4) & kVolumeFlag) != 0) {
    error_ = "a volume of a multi-volume archive";
    unsupported_ = true;
    return;
  }
  // An archive of chapters holds a member once for each chapter it lived
  // through; which one the arj program extracts is its own business.
  if (fixed > kLastChapter && Byte(basic, kLastChapter) != 0) {
    error_ = "an archive of chapters";
    unsupported_ = true;
    return;
  }
  opened_ = true;
}

ArjReader::Step ArjReader::Next(ArjMember& member) {
  have_member_ = false;
  unsupported_ = false;
  if (!opened_) return Step::kError;
  if (ended_) return Step::kEnd;
  std::string basic;
  if (!ReadHeader(basic)) {
    opened_ = false;
    return Step::kError;
  }
  if (basic.empty()) {
    ended_ = true;
    return Step::kEnd;
  }
  const std::size_t fixed = Byte(basic, 0);
  if (fixed < kMemberFixed || fixed > basic.size() || !EndedText(basic, fixed, member.name)) {
    error_ = "a damaged member header";
    opened_ = false;
    return Step::kError;
  }
  member.host_os = Byte(basic, 3);
  member.flags = Byte(basic, 4);
  member.method = Byte(basic, 5);
  member.file_type = Byte(basic, 6);
  member.packed_size = Le32(basic, 12);
  member.original_size = Le32(basic, 16);
  member.crc = Le32(basic, 20);
  member.data_offset = offset_;
  offset_ += member.packed_size;
  member_ = member;
  have_member_ = true;
  return Step::kMember;
}

ArjReader::Data ArjReader::Read(std::uint64_t max_bytes, std::string& data) {
  data.clear();
  if (have_member_ && max_bytes > 0 && member_.regular() && member_.original_size >= max_bytes) {
    unsupported_ = false;
    return Data::kTooLarge;
  }
  const Data read = ReadPieces([&data](std::string_view piece) {
    data.append(piece);
    return true;
  });
  if (read != Data::kRead) data.clear();
  return read;
}

ArjReader::Data ArjReader::ReadPieces(const ArjPieces& take) {
  unsupported_ = false;
  if (!have_member_) {
    error_ = "no member to read";
    return Data::kError;
  }
  const ArjMember& m = member_;
  auto refuse = [this](const char* why, bool unsupported) {
    error_ = why;
    unsupported_ = unsupported;
    return Data::kError;
  };
  if (!m.regular()) return refuse("not a file", false);
  if (m.garbled()) return refuse("encrypted", true);
  if (m.split()) return refuse("split over two volumes", true);
  if (m.method > 4) {
    error_ = "packing method " + std::to_string(m.method);
    unsupported_ = true;
    return Data::kError;
  }
  // The CRC is that of the stored bytes; a text member from another system
  // is handed on as arj writes it.
  const bool seven_bits = m.file_type == kTextFile && m.host_os != kHostUnix;
  std::uint32_t crc = 0;
  bool stopped = false;
  std::string masked;
  const ArjPieces check = [&](std::string_view piece) {
    crc = ArjCrc32(piece, crc);
    if (seven_bits) {
      masked.assign(piece);
      for (char& c : masked) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
      piece = masked;
    }
    stopped = !take(piece);
    return !stopped;
  };
  if (m.method == 0) {
    if (m.packed_size != m.original_size) return refuse("damaged data", false);
    std::string chunk;
    for (std::uint64_t done = 0; done < m.original_size && !stopped;) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(kStoredChunk, m.original_size - done));
      if (!ReadExactly(source_, m.data_offset + done, n, chunk)) {
        return refuse("the archive ends inside the data", false);
      }
      check(chunk);
      done += n;
    }
  } else {
    const std::string error =
        ArjUnpack(m.method, source_, m.data_offset, m.packed_size, m.original_size, check);
    if (!error.empty() && !stopped) {
      error_ = error;
      return Data::kError;
    }
  }
  if (stopped) return Data::kStopped;
  if (crc != m.crc) return refuse("CRC error", false);
  return Data::kRead;
}

}  // namespace tidylist
