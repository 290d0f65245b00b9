/*
 * Builds ARJ archives in memory as byte strings and can write them to a file. RawArj lays out the
 * fields of the main header and of each member's header, and Header frames both kinds alike with
 * id, size and CRC. A member's packed data follows its header directly.
 */
#include "tests/support/exec/raw_arj.h"

#include <fstream>

#include "tests/support/exec/raw_zip.h"

namespace tidylist::testing {
namespace {

void Le16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Le32(std::string& out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

// A whole header: id, size, basic header, its CRC, the extended headers.
std::string Header(const std::string& basic, bool crc_off, const std::vector<std::string>& extended,
                   bool extended_crc_off) {
  std::string out = "\x60\xEA";
  Le16(out, static_cast<std::uint32_t>(basic.size()));
  out += basic;
  // The added 1 always gives a mismatch, even at 0xFFFFFFFF, where the sum wraps to 0.
  Le32(out, ZipCrc(basic) + (crc_off ? 1 : 0));
  for (std::size_t i = 0; i < extended.size(); ++i) {
    Le16(out, static_cast<std::uint32_t>(extended[i].size()));
    out += extended[i];
    // Only the last extended header gets the wrong CRC, so those before it still verify.
    Le32(out, ZipCrc(extended[i]) + (extended_crc_off && i + 1 == extended.size() ? 1 : 0));
  }
  // A size of 0 ends the extended headers and is written even when there are none.
  Le16(out, 0);
  return out;
}

}  // namespace

std::string RawArj(const RawArjArchive& archive) {
  // Main header: 30 bytes of fixed fields and 4 of extra data.
  std::string main;
  // Counts itself: 30 fixed bytes plus the 4 extra ones.
  main += static_cast<char>(34);
  main += static_cast<char>(11);  // archiver version
  main += static_cast<char>(1);   // version needed
  main += static_cast<char>(0);   // MS-DOS
  main += static_cast<char>(archive.main_flags);
  main += static_cast<char>(0);  // security version
  main += static_cast<char>(2);  // main header
  main += static_cast<char>(0);
  Le32(main, 0x2A210000);  // created 1 January 2001
  Le32(main, 0x2A210000);
  Le32(main, 0);                 // archive size
  Le32(main, 0);                 // security envelope
  Le16(main, 0);                 // file spec position
  Le16(main, 0);                 // security envelope length
  main += static_cast<char>(0);  // encryption version
  main += static_cast<char>(archive.last_chapter);
  main += std::string(4, '\0');  // extra data
  // The first zero ends the name, the second is an empty comment.
  main += std::string("RAW.ARJ") + '\0' + '\0';
  std::string out = Header(main, false, {}, false);

  for (const RawArjMember& m : archive.members) {
    const std::string& packed = m.packed.empty() ? m.content : m.packed;
    std::string basic;
    // No extra data here, so 30 rather than 34.
    basic += static_cast<char>(30);
    basic += static_cast<char>(11);
    basic += static_cast<char>(1);
    basic += static_cast<char>(m.host_os);
    basic += static_cast<char>(m.flags);
    basic += static_cast<char>(m.method);
    basic += static_cast<char>(m.file_type);
    basic += static_cast<char>(0);
    Le32(basic, 0x2A210000);
    Le32(basic, static_cast<std::uint32_t>(packed.size()));
    // Size and CRC describe the original content, even when packed holds something unrelated.
    Le32(basic, static_cast<std::uint32_t>(m.content.size()));
    Le32(basic, ZipCrc(m.content) + m.crc_off);
    Le16(basic, 0);     // file spec position
    Le16(basic, 0x20);  // archive attribute
    Le16(basic, 0);     // chapters
    basic += m.name + '\0' + '\0';
    out += Header(basic, m.header_crc_off, m.extended, m.extended_crc_off);
    out += packed;
  }
  // The explicit length keeps the two zero bytes, at which a plain literal would end.
  if (archive.end_header) out += std::string("\x60\xEA\0\0", 4);
  return out;
}

void WriteRawArj(const std::string& path, const RawArjArchive& archive) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << RawArj(archive);
}

}  // namespace tidylist::testing
