// ARJ archives written byte by byte, for what the arj program will not
// make: members of a method or flags it would not write, headers and data
// that are not what their CRCs say, archives cut short.
#ifndef TIDYLIST_TESTS_SUPPORT_EXEC_RAW_ARJ_H_
#define TIDYLIST_TESTS_SUPPORT_EXEC_RAW_ARJ_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tidylist::testing {

struct RawArjMember {
  RawArjMember(std::string member_name, std::string member_content)
      : name(std::move(member_name)), content(std::move(member_content)) {}

  std::string name;
  std::string content;  ///< the original data
  /// The packed data as stored; empty: `content` itself (stored).
  std::string packed;
  std::uint8_t method = 0;
  std::uint8_t flags = 0;      ///< 0x01 garbled, 0x04 / 0x08 split
  std::uint8_t file_type = 0;  ///< 0 binary, 1 text, 3 directory
  std::uint8_t host_os = 0;    ///< 0 MS-DOS, 2 Unix
  std::uint32_t crc_off = 0;   ///< the data CRC is this much off
  bool header_crc_off = false;
  /// Extended headers after the basic header; with `extended_crc_off` the
  /// CRC of the last one is wrong.
  std::vector<std::string> extended;
  bool extended_crc_off = false;
};

struct RawArjArchive {
  std::vector<RawArjMember> members;
  std::uint8_t main_flags = 0;    ///< 0x04: goes on in another volume
  std::uint8_t last_chapter = 0;  ///< not 0: an archive of chapters
  bool end_header = true;         ///< the header that ends the archive
};

/// The bytes of an ARJ archive.
std::string RawArj(const RawArjArchive& archive);

/// Writes RawArj(archive) to the host file `path`.
void WriteRawArj(const std::string& path, const RawArjArchive& archive);

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_EXEC_RAW_ARJ_H_
