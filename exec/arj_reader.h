// Reading ARJ archives in-process: the main header, the member headers in
// stored order, and the data of one member, unpacked (methods 0 to 4) and
// checked against its CRC-32. The reader does no I/O of its own: it reads
// the archive through a ByteSource, so that a test or a fuzzer can hand it
// bytes from memory.
//
// The layout read here (all numbers little-endian):
//   header      0x60 0xEA, a 2-byte size of the basic header (0: the end of
//               the archive, at most 2600), the basic header, its CRC-32,
//               then extended headers (a 2-byte size, 0 ending them; the
//               bytes and their CRC-32);
//   basic       a fixed part of first_hdr_size bytes (its first byte),
//               then the NUL-ended name and the NUL-ended comment;
//   main header the first header: its file type is 2; flags 0x04 say that
//               the archive goes on in another volume;
//   member      fixed part: version, minimum version, host OS, flags
//               (0x01 garbled, 0x04 continued in the next volume, 0x08
//               continued from the previous one), method, file type (0
//               binary, 1 text, 3 directory, 4 volume label, 5 chapter
//               label), date, packed size, original size, CRC-32 of the
//               original data; the packed data follows the headers.
#ifndef TIDYLIST_EXEC_ARJ_READER_H_
#define TIDYLIST_EXEC_ARJ_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tidylist {

/// The bytes of an archive, read at an offset.
class ByteSource {
 public:
  virtual ~ByteSource();
  /// Copies up to `size` bytes from `offset` into `out`: the number copied
  /// (fewer only at the end of the bytes, 0 past it), or -1 when they
  /// cannot be read.
  virtual std::int64_t ReadAt(std::uint64_t offset, char* out, std::size_t size) = 0;
};

/// A ByteSource over bytes in memory (which must outlive it).
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t ReadAt(std::uint64_t offset, char* out, std::size_t size) override;

 private:
  std::string_view bytes_;
};

/// The CRC-32 of `bytes` (the one ARJ and ZIP use), continuing `crc`.
std::uint32_t ArjCrc32(std::string_view bytes, std::uint32_t crc = 0);

/// One member as its header describes it.
struct ArjMember {
  std::string name;  ///< the stored name, path included, bytes as stored
  std::uint8_t host_os = 0;
  std::uint8_t flags = 0;
  std::uint8_t method = 0;
  std::uint8_t file_type = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t original_size = 0;
  std::uint32_t crc = 0;
  std::uint64_t data_offset = 0;  ///< where the packed data starts

  /// Binary or text data (not a directory or a label).
  bool regular() const { return file_type == 0 || file_type == 1; }
  /// Encrypted with a password.
  bool garbled() const { return (flags & 0x01) != 0; }
  /// Split over two volumes of a multi-volume archive.
  bool split() const { return (flags & 0x0C) != 0; }
};

/// Receives a member's data piece by piece, in order; returns false to stop
/// the reading.
using ArjPieces = std::function<bool(std::string_view piece)>;

/// Unpacks `original_size` bytes of `method` (1 to 3: LZ77 over a
/// 26,624-byte window with static Huffman codes sent block by block; 4:
/// LZ77 with fixed codes of variable length) from the `packed_size` bytes
/// at `offset` of `source`, handing them to `take` in pieces of about a
/// megabyte (memory stays bounded whatever the size). "" when that worked,
/// "stopped" when `take` stopped it, else what is wrong (the codes are
/// damaged, a match reaches before the start, the data runs on past the
/// size); pieces handed on before a failure are no good then. Nothing is
/// checked against a CRC here.
std::string ArjUnpack(int method, ByteSource& source, std::uint64_t offset,
                      std::uint64_t packed_size, std::uint64_t original_size,
                      const ArjPieces& take);
/// The same into `out`, whole.
std::string ArjUnpack(int method, ByteSource& source, std::uint64_t offset,
                      std::uint64_t packed_size, std::uint64_t original_size, std::string& out);

/// A reader of one ARJ archive. Every failure (not an ARJ archive at its
/// first byte, a header whose CRC does not match, a truncated archive, a
/// multi-volume or chapter archive, a method it does not know, data whose
/// CRC does not match) is reported; nothing is guessed.
class ArjReader {
 public:
  enum class Step { kMember, kEnd, kError };
  enum class Data { kRead, kTooLarge, kError, kStopped };

  /// Reads the main header of the archive in `source` (which must outlive
  /// the reader); opened() tells whether that worked.
  explicit ArjReader(ByteSource& source);

  bool opened() const { return opened_; }

  /// The next member's header: kMember with `member` filled, kEnd after the
  /// last member, kError when a header cannot be read (the directory is
  /// then incomplete and reading stops).
  Step Next(ArjMember& member);

  /// The data of the member Next() gave last, into `data`: kRead with all of
  /// it, checked against its CRC-32, when its size is below `max_bytes` (0:
  /// no bound); kTooLarge, reading nothing, when it is not; kError when it
  /// cannot be unpacked (method, damage, encryption, a split member). A
  /// text member made on another system than Unix comes out with the high
  /// bit of every byte cleared, as the arj program writes it on Linux.
  Data Read(std::uint64_t max_bytes, std::string& data);

  /// The data of the member Next() gave last, whatever its size, handed to
  /// `take` piece by piece as Read would give it: kRead when it came out
  /// whole and its CRC matched (only then are the pieces good), kStopped
  /// when `take` stopped it, kError as for Read.
  Data ReadPieces(const ArjPieces& take);

  /// True when the last failure was a method or feature the reader does not
  /// read (a packing method above 4, encryption, volumes, chapters, an
  /// archive that does not start with its header), which the arj program
  /// may; false for damage.
  bool unsupported() const { return unsupported_; }

  /// What went wrong last.
  const std::string& error() const { return error_; }

 private:
  /// Reads the header at `offset_`: false with error_ set when it cannot
  /// be read; `basic` empty at the end of the archive.
  bool ReadHeader(std::string& basic);

  ByteSource& source_;
  bool opened_ = false;
  bool unsupported_ = false;
  bool ended_ = false;
  bool have_member_ = false;
  std::uint64_t offset_ = 0;  ///< where the next header starts
  ArjMember member_;
  std::string error_;
};

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_ARJ_READER_H_
