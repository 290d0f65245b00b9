// ARJ's packing methods. The packed data is a stream of bits, the highest
// bit of each byte first, holding LZ77 literals and matches into the last
// 26,624 bytes of output:
//
// Methods 1 to 3 send the data in blocks. Each block starts with its number
// of codes (16 bits) and three canonical Huffman codes: the code lengths'
// code (19 symbols), the literal-and-length code (510 symbols: 0-255 a
// literal, 256 + n a match of n + 3 bytes) and the distance code (17
// symbols: 0 a distance of 1; j a distance of 2^(j-1) + the next j-1 bits,
// plus one). A code of one symbol only is sent as that symbol and takes no
// bits in the data.
//
// Method 4 uses fixed codes of variable length: a run of up to 7 one-bits
// ended by a zero (none after the seventh) picks the width of the length
// code that follows; 0 means a literal of 8 bits, n a match of n + 2 bytes
// whose distance is coded the same way with widths 9 to 13.
//
// The output is kept in a buffer that holds the window too: what lies
// before the last 26,624 bytes is handed on in pieces of about a megabyte.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "exec/arj_reader.h"

namespace tidylist {
namespace {

constexpr std::size_t kWindow = 26624;
constexpr int kMaxCodeBits = 16;
constexpr int kLiterals = 256;
// A match code of the literal-and-length code gives its length less this.
constexpr int kMatchBase = kLiterals - 3;
constexpr int kCodes = 510;         // literals and lengths
constexpr int kDistanceCodes = 17;  // distances
constexpr int kLengthCodes = 19;    // the code lengths' code
constexpr int kCodesBits = 9;
constexpr int kDistanceBits = 5;
constexpr int kLengthBits = 5;
constexpr std::size_t kChunk = std::size_t{64} << 10;
// The output buffer is handed on (but for the window) once it holds this.
constexpr std::size_t kFlushAt = (std::size_t{1} << 20) + kWindow;

// The bits of the packed data, read through the source in chunks. Past its
// end come zeros, as the arj program reads them; past_end() tells whether
// any bit of them was taken.
class BitReader {
 public:
  BitReader(ByteSource& source, std::uint64_t offset, std::uint64_t size)
      : source_(source), offset_(offset), size_(size) {}

  /// The next `n` bits (1 to 16), not taken.
  std::uint32_t Peek(int n) {
    if (bits_ < n) Fill();
    return static_cast<std::uint32_t>(acc_ >> (bits_ - n)) & ((1u << n) - 1);
  }
  /// Takes `n` bits of those Peek looked at.
  void Skip(int n) { bits_ -= n; }
  /// The next `n` bits (0 to 16), taken.
  std::uint32_t Get(int n) {
    if (n == 0) return 0;
    const std::uint32_t value = Peek(n);
    Skip(n);
    return value;
  }

  /// True when the source could not give the packed data whole.
  bool failed() const { return failed_; }
  /// True when more bits were taken than the packed data holds.
  bool past_end() const { return pulled_ * 8 - static_cast<std::uint64_t>(bits_) > size_ * 8; }

 private:
  void Fill() {
    while (bits_ <= 56) {
      if (next_ == buffer_.size()) Refill();
      const unsigned char byte =
          next_ < buffer_.size() ? static_cast<unsigned char>(buffer_[next_++]) : 0;
      acc_ = (acc_ << 8) | byte;
      bits_ += 8;
      ++pulled_;
    }
  }

  void Refill() {
    buffer_.clear();
    next_ = 0;
    if (failed_ || read_ >= size_) return;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - read_));
    buffer_.resize(n);
    std::size_t got = 0;
    while (got < n) {
      const std::int64_t r = source_.ReadAt(offset_ + read_ + got, buffer_.data() + got, n - got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got < n) {
      failed_ = true;
      buffer_.resize(got);
    }
    read_ += n;
  }

  ByteSource& source_;
  std::uint64_t offset_;
  std::uint64_t size_;
  std::uint64_t read_ = 0;    ///< bytes of the packed data asked of the source
  std::uint64_t pulled_ = 0;  ///< bytes (and zeros past the end) put into acc_
  std::string buffer_;
  std::size_t next_ = 0;
  std::uint64_t acc_ = 0;  ///< the low bits_ bits are the next ones, highest first
  int bits_ = 0;
  bool failed_ = false;
};

// A canonical Huffman code: the codes of each length follow those of the
// shorter lengths, symbols of one length in their order.
class HuffmanCode {
 public:
  /// The code of `lengths` (0 for a symbol not used); false when they do
  /// not make a complete code.
  bool Build(const std::uint8_t* lengths, int symbols) {
    constant_ = -1;
    count_.fill(0);
    for (int i = 0; i < symbols; ++i) {
      if (lengths[i] > kMaxCodeBits) return false;
      ++count_[lengths[i]];
    }
    count_[0] = 0;
    std::uint32_t space = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) space += count_[len] << (kMaxCodeBits - len);
    if (space != 1u << kMaxCodeBits) return false;
    std::uint32_t code = 0;
    std::uint32_t index = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      first_[len] = code;
      offset_[len] = index;
      index += count_[len];
      code = (code + count_[len]) << 1;
    }
    std::array<std::uint32_t, kMaxCodeBits + 1> next = offset_;
    for (int i = 0; i < symbols; ++i) {
      if (lengths[i] != 0) symbols_[next[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    fast_.fill(0);
    for (int len = 1; len <= kFastBits; ++len) {
      for (std::uint32_t k = 0; k < count_[len]; ++k) {
        const std::uint32_t from = (first_[len] + k) << (kFastBits - len);
        const std::uint32_t to = from + (1u << (kFastBits - len));
        const auto entry = static_cast<std::uint16_t>(symbols_[offset_[len] + k] << 5 | len);
        std::fill(fast_.begin() + from, fast_.begin() + to, entry);
      }
    }
    return true;
  }

  /// A code of the one symbol `symbol`, which takes no bits.
  void SetConstant(int symbol) { constant_ = symbol; }

  /// The next symbol; -1 where no code matches (never for a built code).
  int Decode(BitReader& in) const {
    if (constant_ >= 0) return constant_;
    const std::uint32_t bits = in.Peek(kMaxCodeBits);
    if (const std::uint16_t entry = fast_[bits >> (kMaxCodeBits - kFastBits)]; entry != 0) {
      in.Skip(entry & 31);
      return entry >> 5;
    }
    for (int len = kFastBits + 1; len <= kMaxCodeBits; ++len) {
      const std::uint32_t code = bits >> (kMaxCodeBits - len);
      if (code - first_[len] < count_[len]) {
        in.Skip(len);
        return symbols_[offset_[len] + code - first_[len]];
      }
    }
    return -1;
  }

 private:
  static constexpr int kFastBits = 10;
  int constant_ = -1;
  std::array<std::uint32_t, kMaxCodeBits + 1> count_{};
  std::array<std::uint32_t, kMaxCodeBits + 1> first_{};
  std::array<std::uint32_t, kMaxCodeBits + 1> offset_{};
  std::array<std::uint16_t, kCodes> symbols_{};
  /// By the next kFastBits bits: symbol << 5 | length, 0 for longer codes.
  std::array<std::uint16_t, 1u << kFastBits> fast_{};
};

const char kBadCode[] = "damaged codes";

const char kStopped[] = "stopped";

class Unpacker {
 public:
  Unpacker(ByteSource& source, std::uint64_t offset, std::uint64_t packed_size,
           std::uint64_t original_size, const ArjPieces& take)
      : in_(source, offset, packed_size), original_(original_size), take_(take) {}

  std::string Run(int method) {
    out_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(original_, kFlushAt + 256)));
    std::string error = method == 4 ? Fixed() : Blocks();
    // Codes read from the zeros past a file cut short look damaged; the
    // cause is the missing data.
    if (error != kStopped && in_.failed()) error = "the archive ends inside the data";
    if (error.empty() && in_.past_end()) error = "the data runs on past its packed size";
    if (error.empty() && !HandOn(0)) error = kStopped;
    return error;
  }

 private:
  std::uint64_t produced() const { return handed_ + out_.size(); }

  // Hands on all of the buffer but its last `keep` bytes; false when the
  // taker wants no more.
  bool HandOn(std::size_t keep) {
    if (out_.size() <= keep) return true;
    const std::size_t n = out_.size() - keep;
    const bool more = take_(std::string_view(out_.data(), n));
    handed_ += n;
    out_.erase(0, n);
    return more;
  }

  // Before each code: a full buffer is handed on, the window kept.
  bool Room() { return out_.size() < kFlushAt || HandOn(kWindow); }

  // Methods 1 to 3.
  std::string Blocks() {
    while (produced() < original_) {
      if (!Room()) return kStopped;
      if (block_left_ == 0) {
        if (in_.failed() || in_.past_end()) return "the data runs on past its packed size";
        block_left_ = static_cast<std::uint16_t>(in_.Get(16));
        std::string error = ReadLengthsOf(length_code_, kLengthCodes, kLengthBits, 3);
        if (error.empty()) error = ReadLiteralCode();
        if (error.empty()) error = ReadLengthsOf(distance_code_, kDistanceCodes, kDistanceBits, -1);
        if (!error.empty()) return error;
      }
      // A block said to hold 0 codes holds 65,536, as the count wraps.
      --block_left_;
      const int c = literal_code_.Decode(in_);
      if (c < 0) return kBadCode;
      if (c < kLiterals) {
        out_.push_back(static_cast<char>(c));
        continue;
      }
      const int j = distance_code_.Decode(in_);
      if (j < 0) return kBadCode;
      const std::uint32_t distance = j == 0 ? 0 : (1u << (j - 1)) + in_.Get(j - 1);
      if (std::string error = Copy(distance + 1, c - kMatchBase); !error.empty()) return error;
    }
    return "";
  }

  // The lengths of the code lengths' code or the distance code: 3 bits
  // each, 7 and more as 7 and a run of one-bits ended by a zero; after the
  // `zeros_after`th length, 2 bits of a count of zero lengths.
  std::string ReadLengthsOf(HuffmanCode& code, int symbols, int count_bits, int zeros_after) {
    const int n = static_cast<int>(in_.Get(count_bits));
    if (n == 0) {
      const int only = static_cast<int>(in_.Get(count_bits));
      if (only >= symbols) return kBadCode;
      code.SetConstant(only);
      return "";
    }
    if (n > symbols) return kBadCode;
    lengths_.fill(0);
    int i = 0;
    while (i < n) {
      const std::uint32_t bits = in_.Peek(16);
      int len = static_cast<int>(bits >> 13);
      if (len == 7) {
        for (std::uint32_t mask = 1u << 12; mask != 0 && (bits & mask) != 0; mask >>= 1) ++len;
      }
      if (len > kMaxCodeBits) return kBadCode;
      in_.Skip(len < 7 ? 3 : len - 3);
      lengths_[i++] = static_cast<std::uint8_t>(len);
      if (i == zeros_after) {
        i += static_cast<int>(in_.Get(2));
        if (i > symbols) return kBadCode;
      }
    }
    return code.Build(lengths_.data(), symbols) ? "" : kBadCode;
  }

  // The literal-and-length code, its lengths coded with the code lengths'
  // code: 0 one zero length, 1 a run of 3 to 18 zeros, 2 a run of 20 to
  // 531, n the length n - 2.
  std::string ReadLiteralCode() {
    const int n = static_cast<int>(in_.Get(kCodesBits));
    if (n == 0) {
      const int only = static_cast<int>(in_.Get(kCodesBits));
      if (only >= kCodes) return kBadCode;
      literal_code_.SetConstant(only);
      return "";
    }
    if (n > kCodes) return kBadCode;
    lengths_.fill(0);
    int i = 0;
    while (i < n) {
      const int c = length_code_.Decode(in_);
      if (c < 0) return kBadCode;
      if (c <= 2) {
        const int run = c == 0   ? 1
                        : c == 1 ? static_cast<int>(in_.Get(4)) + 3
                                 : static_cast<int>(in_.Get(kCodesBits)) + 20;
        if (i + run > kCodes) return kBadCode;
        i += run;
      } else {
        lengths_[i++] = static_cast<std::uint8_t>(c - 2);
      }
    }
    return literal_code_.Build(lengths_.data(), kCodes) ? "" : kBadCode;
  }

  // Method 4.
  std::string Fixed() {
    while (produced() < original_) {
      if (!Room()) return kStopped;
      const std::uint32_t c = Variable(0, 7);
      if (c == 0) {
        out_.push_back(static_cast<char>(in_.Get(8)));
        continue;
      }
      const std::uint32_t distance = Variable(9, 13);
      if (std::string error = Copy(distance + 1, static_cast<int>(c) + 2); !error.empty()) {
        return error;
      }
      if (in_.failed()) return "the archive ends inside the data";
    }
    return "";
  }

  // A number of method 4: one-bits ended by a zero (none after the last)
  // widen it from `first_width` bits up to `last_width`; each width adds
  // the numbers of the narrower ones.
  std::uint32_t Variable(int first_width, int last_width) {
    std::uint32_t base = 0;
    std::uint32_t step = 1u << first_width;
    int width = first_width;
    for (; width < last_width && in_.Get(1) != 0; ++width) {
      base += step;
      step <<= 1;
    }
    return base + in_.Get(width);
  }

  // A match of `length` bytes, `distance` bytes back.
  std::string Copy(std::uint32_t distance, int length) {
    // The buffer holds the window whole, or all there is.
    if (distance > out_.size() || distance > kWindow) return "a match reaches before the data";
    if (produced() + static_cast<std::uint64_t>(length) > original_) {
      return "the data runs on past its size";
    }
    const std::size_t from = out_.size() - distance;
    for (int k = 0; k < length; ++k) out_.push_back(out_[from + static_cast<std::size_t>(k)]);
    return "";
  }

  BitReader in_;
  std::uint64_t original_;
  const ArjPieces& take_;
  std::string out_;
  std::uint64_t handed_ = 0;  ///< bytes handed on before out_
  HuffmanCode length_code_;
  HuffmanCode literal_code_;
  HuffmanCode distance_code_;
  std::array<std::uint8_t, kCodes> lengths_{};
  std::uint16_t block_left_ = 0;
};

}  // namespace

std::string ArjUnpack(int method, ByteSource& source, std::uint64_t offset,
                      std::uint64_t packed_size, std::uint64_t original_size,
                      const ArjPieces& take) {
  if (method < 1 || method > 4) return "packing method " + std::to_string(method);
  Unpacker unpacker(source, offset, packed_size, original_size, take);
  return unpacker.Run(method);
}

std::string ArjUnpack(int method, ByteSource& source, std::uint64_t offset,
                      std::uint64_t packed_size, std::uint64_t original_size, std::string& out) {
  out.clear();
  return ArjUnpack(method, source, offset, packed_size, original_size,
                   [&out](std::string_view piece) {
                     out.append(piece);
                     return true;
                   });
}

}  // namespace tidylist
