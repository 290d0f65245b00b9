#include "tests/support/exec/raw_zip.h"

#include <array>
#include <fstream>

namespace tidylist::testing {
namespace {

constexpr std::uint32_t kZeroBytes = 16u << 20;
constexpr std::uint32_t kZerosCrc = 0xa47ca14a;
// bzip2 -9 of 16 MiB of zero bytes.
constexpr unsigned char kBzip2Zeros[] = {
    0x42, 0x5a, 0x68, 0x39, 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x52, 0x85, 0x3e, 0x25, 0x00,
    0x80, 0x80, 0xc0, 0x00, 0xc0, 0x00, 0x00, 0x08, 0x20, 0x00, 0x30, 0x80, 0x29, 0x1a, 0x01,
    0x00, 0xd2, 0x01, 0x00, 0xe2, 0xee, 0x48, 0xa7, 0x0a, 0x12, 0x0a, 0x50, 0xa7, 0xc4, 0xa0};

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// A stream of bits, the lowest bit of each byte first.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if ((value >> i) & 1u) current_ |= static_cast<unsigned char>(1u << used_);
      if (++used_ == 8) Flush();
    }
  }
  std::string Finish() {
    if (used_ > 0) Flush();
    return std::move(bytes_);
  }

 private:
  void Flush() {
    bytes_ += static_cast<char>(current_);
    current_ = 0;
    used_ = 0;
  }
  std::string bytes_;
  unsigned char current_ = 0;
  int used_ = 0;
};

// Shrinking (LZW) that sends every byte as a literal 9-bit code: valid,
// if no smaller.
std::string Shrink(const std::string& data) {
  BitWriter bits;
  for (const char c : data) bits.Put(static_cast<unsigned char>(c), 9);
  return bits.Finish();
}

// Imploding with the 4K window and two trees (lengths and distances, each
// 64 codes of six bits, never used): every byte a flag bit 1 and the byte.
std::string Implode(const std::string& data) {
  std::string out;
  for (int tree = 0; tree < 2; ++tree) {
    out += static_cast<char>(3);                                 // four bytes follow
    for (int i = 0; i < 4; ++i) out += static_cast<char>(0xf5);  // 16 codes of length 6
  }
  BitWriter bits;
  for (const char c : data) {
    bits.Put(1, 1);
    bits.Put(static_cast<unsigned char>(c), 8);
  }
  return out + bits.Finish();
}

// A deflate stream of one fixed-Huffman block: a literal 0, then matches of
// 258 bytes at distance 1, about two gigabytes in all. Returns the stream
// and sets `*size` to the bytes it expands to.
std::string DeflateZeros(std::uint32_t* size) {
  class Deflate {
   public:
    void Bits(std::uint32_t value, int count) {  // lowest bit first
      for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
    }
    void Code(std::uint32_t code, int length) {  // Huffman codes: highest bit first
      for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
    }
    void Match() {
      Code(0xC5, 8);  // length code 285: 258 bytes
      Code(0, 5);     // distance code 0: distance 1
    }
    std::string Finish() {
      if (used_ != 0) out_ += static_cast<char>(current_);
      current_ = used_ = 0;
      return std::move(out_);
    }
    std::string& bytes() { return out_; }

   private:
    void Bit(std::uint32_t bit) {
      current_ |= bit << used_;
      if (++used_ == 8) {
        out_ += static_cast<char>(current_);
        current_ = used_ = 0;
      }
    }
    std::string out_;
    std::uint32_t current_ = 0;
    int used_ = 0;
  };
  Deflate stream;
  stream.Bits(1, 1);     // final block
  stream.Bits(1, 2);     // fixed Huffman codes
  stream.Code(0x30, 8);  // literal 0
  stream.Match();        // 24 bits so far: byte-aligned from here
  Deflate eight;
  for (int i = 0; i < 8; ++i) eight.Match();
  const std::string pattern = eight.Finish();  // 13 bytes, 8 matches
  constexpr std::uint32_t kRepeats = 1'000'000;
  stream.bytes().reserve(stream.bytes().size() + pattern.size() * kRepeats + 4);
  for (std::uint32_t i = 0; i < kRepeats; ++i) stream.bytes() += pattern;
  stream.Code(0, 7);  // end of block
  *size = 1 + 258u * (1 + 8 * kRepeats);
  return stream.Finish();
}

}  // namespace

std::uint32_t ZipCrc(const std::string& data, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (const char ch : data)
    crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xffu] ^ (crc >> 8);
  return ~crc;
}

std::string RawZip(const std::vector<RawZipMember>& members) {
  std::string out;
  std::string directory;
  for (const RawZipMember& m : members) {
    std::uint32_t method = 0;
    std::uint32_t crc = ZipCrc(m.content);
    std::uint32_t size = static_cast<std::uint32_t>(m.content.size());
    std::string packed;
    switch (m.method) {
      case ZipMethod::kStored:
        packed = m.content;
        break;
      case ZipMethod::kShrunk:
        method = 1;
        packed = Shrink(m.content);
        break;
      case ZipMethod::kImploded:
        method = 6;
        packed = Implode(m.content);
        break;
      case ZipMethod::kBzip2Zeros:
        method = 12;
        packed.assign(reinterpret_cast<const char*>(kBzip2Zeros), sizeof kBzip2Zeros);
        crc = kZerosCrc;
        size = kZeroBytes;
        break;
      case ZipMethod::kDeflateZeros:
        method = 8;
        packed = DeflateZeros(&size);
        crc = 0;
        break;
    }
    crc += m.crc_off;
    const std::uint32_t version = method == 12 ? 46 : (method == 8 ? 20 : 10);
    const auto offset = static_cast<std::uint32_t>(out.size());
    auto common = [&](std::string& to) {
      Put16(to, version);  // version needed
      Put16(to, 0);        // flags
      Put16(to, method);
      Put16(to, 0);       // time
      Put16(to, 0x2821);  // date 1-1-2000
      Put32(to, crc);
      Put32(to, static_cast<std::uint32_t>(packed.size()));
      Put32(to, size);
      Put16(to, static_cast<std::uint32_t>(m.name.size()));
      Put16(to, 0);  // extra field
    };
    Put32(out, 0x04034b50);
    common(out);
    out += m.name;
    out += packed;

    Put32(directory, 0x02014b50);
    Put16(directory, version);  // made by: MS-DOS
    common(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += m.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(members.size()));
  Put16(out, static_cast<std::uint32_t>(members.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);
  return out;
}

void WriteRawZip(const std::string& path, const std::vector<RawZipMember>& members) {
  std::ofstream(path, std::ios::binary) << RawZip(members);
}

}  // namespace tidylist::testing
