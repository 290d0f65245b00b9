// ZIP archives written byte by byte, for what the zip program cannot make:
// members packed with the methods of the 1980s (shrunk, imploded), several
// members of one name, data that is not what the header says.
#ifndef TIDYLIST_TESTS_SUPPORT_EXEC_RAW_ZIP_H_
#define TIDYLIST_TESTS_SUPPORT_EXEC_RAW_ZIP_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tidylist::testing {

enum class ZipMethod {
  kStored,
  kShrunk,      ///< method 1, every byte a 9-bit literal code
  kImploded,    ///< method 6, every byte a literal
  kBzip2Zeros,  ///< method 12: 16 MiB of zero bytes in a 45-byte stream
  /// Method 8: about two gigabytes of zero bytes in some 13 MB, with a CRC
  /// of 0 (no extraction is meant to get that far).
  kDeflateZeros,
};

struct RawZipMember {
  std::string name;
  std::string content;  ///< the data (kBzip2Zeros: ignored)
  ZipMethod method = ZipMethod::kStored;
  /// The CRC stored in the headers is this much off the true one.
  std::uint32_t crc_off = 0;
};

/// CRC-32 of `data` as ZIP stores it.
std::uint32_t ZipCrc(const std::string& data, std::uint32_t crc = 0);

/// The bytes of a ZIP holding `members` in that order.
std::string RawZip(const std::vector<RawZipMember>& members);

/// Writes RawZip(members) to the host file `path`.
void WriteRawZip(const std::string& path, const std::vector<RawZipMember>& members);

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_EXEC_RAW_ZIP_H_
