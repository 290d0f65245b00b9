// The ARJ reader on bytes in memory: every member of archives the arj
// program made with every method comes out byte for byte as arj itself
// extracts it, and every archive it cannot read whole is reported.
#include "exec/arj_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "exec/archive_reader.h"
#include "exec/command_interpreter_child.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/exec/raw_arj.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::RawArj;
using testing::RawArjArchive;
using testing::RawArjMember;
using testing::TempDir;

// Every member of an archive, as the reader gives it: name -> data, or
// "<error: ...>" for a member it could not read.
struct Read {
  bool opened = false;
  bool complete = false;  ///< the directory read to its end header
  std::string error;
  std::vector<std::pair<std::string, std::string>> members;
};

Read ReadAll(const std::string& bytes, std::uint64_t max_bytes = 0) {
  MemoryByteSource source(bytes);
  ArjReader reader(source);
  Read read;
  read.opened = reader.opened();
  read.error = reader.error();
  ArjMember member;
  for (;;) {
    const ArjReader::Step step = reader.Next(member);
    if (step != ArjReader::Step::kMember) {
      read.complete = step == ArjReader::Step::kEnd;
      if (step == ArjReader::Step::kError) read.error = reader.error();
      break;
    }
    std::string data;
    switch (reader.Read(max_bytes, data)) {
      case ArjReader::Data::kRead:
        break;
      case ArjReader::Data::kTooLarge:
      case ArjReader::Data::kStopped:
        data = "<too large>";
        break;
      case ArjReader::Data::kError:
        data = "<error: " + reader.error() + ">";
        break;
    }
    read.members.emplace_back(member.name, data);
  }
  return read;
}

int RunIn(std::vector<std::string> argv, const std::string& cwd) {
  ChildSpec spec;
  spec.argv = std::move(argv);
  spec.cwd = cwd;
  return RunChild(spec);
}

// Contents of every kind an upload carries: nothing, a byte, text, data
// that does not compress, long runs, repeats just inside the window, and
// blocks of several thousand codes.
std::vector<testing::Member> Contents() {
  std::mt19937 random(25);
  auto noise = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
  };
  const char* words[] = {"bulletin ", "board ",    "upload ", "sysop ",   "FILE_ID.DIZ ",
                         "door ",     "modem\r\n", "ZMODEM ", "callers ", "ANSI "};
  std::string text;
  while (text.size() < 150000) text += words[random() % 10];
  std::string mixed;
  while (mixed.size() < 120000) {
    mixed += random() % 3 == 0 ? noise(1 + random() % 60)
                               : std::string(1 + random() % 40, static_cast<char>(random()));
  }
  const std::string block = noise(20000);
  return {
      {"EMPTY.TXT", "", ""},
      {"ONE.BIN", "x", ""},
      {"FILE_ID.DIZ", "A small description\r\nof two lines\r\n", ""},
      {"file_id.diz", "a later one, in lower case\r\n", ""},
      {"SUB/FILE_ID.DIZ", "in a directory\r\n", ""},
      {"SUB/DEEP/READ.ME", text.substr(0, 3000), ""},
      {"NOISE.BIN", noise(100000), ""},
      {"ZEROS.BIN", std::string(300000, '\0'), ""},
      {"ABC.TXT",
       [] {
         std::string s;
         while (s.size() < 200000) s += "abc";
         return s;
       }(),
       ""},
      {"TEXT.TXT", text, ""},
      {"MIXED.BIN", mixed, ""},
      {"FAR.BIN", block + noise(6000) + block, ""},  // a match 26,000 bytes back
      // Handed on in pieces: matches reach across from one into the next.
      {"LARGE.BIN",
       [&] {
         std::string s;
         while (s.size() < (std::size_t{5} << 19))
           s += text.substr(random() % 1000, 3000) + noise(50);
         return s;
       }(),
       ""},
  };
}

// Archives made by arj with each method, and with its text mode and
// largest search, read in-process and extracted by `arj x` (paths kept):
// the same members, byte for byte.
TEST(ArjReaderTest, EveryMethodGivesWhatArjExtracts) {
  if (!testing::HaveProgram("arj")) GTEST_SKIP() << "no arj";
  TempDir dir;
  const std::vector<testing::Member> contents = Contents();
  const std::vector<std::vector<std::string>> switches = {
      {"-m0"}, {"-m1"}, {"-m2"}, {"-m3"}, {"-m4"}, {"-m1", "-jm"}, {"-m2", "-t1"}, {"-m4", "-t1"}};
  for (const std::vector<std::string>& with : switches) {
    std::string label;
    for (const std::string& s : with) label += s;
    const std::string archive = dir.Path(label + ".ARJ");
    ASSERT_TRUE(testing::MakeArchive(testing::Format::kArj, archive, contents, with)) << label;
    const std::string out = dir.Path("X" + label);
    fs::create_directories(out);
    ASSERT_EQ(RunIn({"arj", "x", "-y", archive, out + "/"}, out), 0) << label;

    const Read read = ReadAll(testing::ReadHostFile(archive));
    ASSERT_TRUE(read.opened && read.complete) << label << ": " << read.error;
    ASSERT_EQ(read.members.size(), contents.size()) << label;
    for (const auto& [name, data] : read.members) {
      const std::string extracted = testing::ReadHostFile(out + "/" + name);
      EXPECT_TRUE(data == extracted)
          << label << " " << name << ": " << data.size() << " bytes in-process ("
          << data.substr(0, 60) << "), " << extracted.size() << " by arj";
    }
  }
}

// What the reader cannot read whole, it says, and where: the archive (it
// does not open), the directory (a header), or one member's data.
TEST(ArjReaderTest, WhatItCannotReadIsReported) {
  const RawArjMember good{"GOOD.TXT", "good\r\n"};
  auto with = [&](RawArjMember bad) { return RawArjArchive{{good, bad}}; };
  RawArjMember garbled{"FILE_ID.DIZ", "secret"};
  garbled.flags = 0x01;
  RawArjMember next_volume{"FILE_ID.DIZ", "first half"};
  next_volume.flags = 0x04;
  RawArjMember from_volume{"FILE_ID.DIZ", "second half"};
  from_volume.flags = 0x08;
  RawArjMember method5{"FILE_ID.DIZ", "packed by a later arj"};
  method5.packed = "some bytes";
  method5.method = 5;
  RawArjMember bad_crc{"FILE_ID.DIZ", "damaged"};
  bad_crc.crc_off = 1;
  RawArjMember bad_codes{"FILE_ID.DIZ", "abc"};
  bad_codes.packed = std::string(8, '\xFF');
  bad_codes.method = 1;
  RawArjMember bad_stored{"FILE_ID.DIZ", "short"};
  bad_stored.packed = "shor";
  RawArjMember bad_header{"FILE_ID.DIZ", "x"};
  bad_header.header_crc_off = true;
  RawArjMember bad_extended{"FILE_ID.DIZ", "x"};
  bad_extended.extended = {"first", "second"};
  bad_extended.extended_crc_off = true;
  RawArjMember directory{"FILE_ID.DIZ", ""};
  directory.file_type = 3;
  RawArjArchive volume = with(good);
  volume.main_flags = 0x04;
  RawArjArchive chapters = with(good);
  chapters.last_chapter = 2;
  RawArjArchive unended = with(good);
  unended.end_header = false;

  struct Case {
    const char* what;
    std::string bytes;
    const char* open_error;       ///< "" when it opens
    const char* data;             ///< what the second member reads as ("" when not reached)
    const char* directory_error;  ///< "" when the directory ends cleanly
  } cases[] = {
      {"garbled", RawArj(with(garbled)), "", "<error: encrypted>", ""},
      {"continued in the next volume", RawArj(with(next_volume)), "",
       "<error: split over two volumes>", ""},
      {"continued from the last volume", RawArj(with(from_volume)), "",
       "<error: split over two volumes>", ""},
      {"method 5", RawArj(with(method5)), "", "<error: packing method 5>", ""},
      {"data CRC", RawArj(with(bad_crc)), "", "<error: CRC error>", ""},
      {"damaged codes", RawArj(with(bad_codes)), "", "<error: damaged codes>", ""},
      {"stored sizes differ", RawArj(with(bad_stored)), "", "<error: damaged data>", ""},
      {"a directory", RawArj(with(directory)), "", "<error: not a file>", ""},
      {"header CRC", RawArj(with(bad_header)), "", "", "a damaged header at byte"},
      {"extended header CRC", RawArj(with(bad_extended)), "", "",
       "a damaged extended header at byte"},
      {"no end header", RawArj(unended), "", "good\r\n", "the archive ends before its last"},
      {"cut inside a header", RawArj(with(good)).substr(0, RawArj(with(good)).size() - 20), "", "",
       "the archive ends inside a header"},
      {"multi-volume", RawArj(volume), "a volume of a multi-volume archive", "", ""},
      {"chapters", RawArj(chapters), "an archive of chapters", "", ""},
      {"not at the first byte", "MZ" + RawArj(with(good)), "no ARJ header at byte 0", "", ""},
      {"a ZIP", "PK\x03\x04 and more", "no ARJ header at byte 0", "", ""},
      {"empty file", "", "the archive ends before its last header", "", ""},
  };
  for (const Case& c : cases) {
    const Read read = ReadAll(c.bytes);
    EXPECT_EQ(read.opened, std::string(c.open_error).empty()) << c.what;
    if (!read.opened) {
      EXPECT_EQ(read.error, c.open_error) << c.what;
      EXPECT_TRUE(read.members.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(read.members.empty()) << c.what;
    EXPECT_EQ(read.members[0].second, "good\r\n") << c.what << ": members before it are read";
    if (*c.data != '\0') {
      ASSERT_GE(read.members.size(), 2u) << c.what;
      EXPECT_EQ(read.members[1].second, c.data) << c.what;
    }
    EXPECT_EQ(read.complete, std::string(c.directory_error).empty()) << c.what;
    EXPECT_TRUE(read.error.starts_with(c.directory_error)) << c.what << ": " << read.error;
  }
}

// A text member made on MS-DOS comes out as arj writes it on Linux, the
// high bit of every byte cleared (its CRC is that of the stored bytes); one
// made on Unix, and every binary member, as stored.
TEST(ArjReaderTest, TextFromAnotherSystemLosesItsHighBits) {
  const std::string stored = "Caf\x82 \xB0\xB1\xB2 \x7F\xFF\r\n";
  RawArjMember dos_text{"DOS.TXT", stored};
  dos_text.file_type = 1;
  RawArjMember unix_text = dos_text;
  unix_text.name = "UNIX.TXT";
  unix_text.host_os = 2;
  RawArjMember binary{"DOS.BIN", stored};
  const std::string bytes = RawArj({{dos_text, unix_text, binary}});
  const Read read = ReadAll(bytes);
  ASSERT_EQ(read.members.size(), 3u);
  EXPECT_EQ(read.members[0].second, "Caf\x02 012 \x7F\x7F\r\n");
  EXPECT_EQ(read.members[1].second, stored);
  EXPECT_EQ(read.members[2].second, stored);
  if (!testing::HaveProgram("arj")) return;
  TempDir dir;
  dir.Write("RAW.ARJ", bytes);
  dir.MakeDir("OUT");
  ASSERT_EQ(RunIn({"arj", "e", "-y", dir.Path("RAW.ARJ"), dir.Path("OUT") + "/"}, dir.path()), 0);
  EXPECT_EQ(dir.Read("OUT/DOS.TXT"), read.members[0].second);
  EXPECT_EQ(dir.Read("OUT/UNIX.TXT"), read.members[1].second);
  EXPECT_EQ(dir.Read("OUT/DOS.BIN"), read.members[2].second);
}

// A member is read only below the bound: one of its size or more is not
// unpacked at all, whatever its header says it packs into.
TEST(ArjReaderTest, MembersFromTheBoundUpAreNotRead) {
  RawArjMember claims{"HUGE.BIN", ""};
  claims.packed = std::string(16, '\0');
  claims.method = 1;
  const std::string bytes =
      RawArj({{{"SMALL.TXT", std::string(99, 's')}, {"EDGE.TXT", std::string(100, 'e')}, claims}});
  // The writer takes the size from the content: make the header claim 3 GB.
  std::string edited = bytes;
  const std::size_t at = edited.find("HUGE.BIN") - 30 + 16;
  edited.replace(at, 4, std::string("\x00\x00\x00\xC0", 4));
  const std::size_t header = edited.rfind("\x60\xEA", at);
  const std::uint16_t size = static_cast<unsigned char>(edited[header + 2]) |
                             static_cast<unsigned char>(edited[header + 3]) << 8;
  const std::uint32_t crc = ArjCrc32(std::string_view(edited).substr(header + 4, size));
  for (int i = 0; i < 4; ++i) edited[header + 4 + size + i] = static_cast<char>(crc >> (8 * i));
  const Read read = ReadAll(edited, 100);
  ASSERT_EQ(read.members.size(), 3u);
  EXPECT_EQ(read.members[0].second, std::string(99, 's'));
  EXPECT_EQ(read.members[1].second, "<too large>");
  EXPECT_EQ(read.members[2].second, "<too large>");
  EXPECT_TRUE(read.complete);
}

// Through ArchiveReader, as the archive test reads every member: a member
// of 12 MiB is drained in bounded pieces and counted, stopped at the bound
// or the deadline; what the reader does not read is told from damage.
TEST(ArjReaderTest, DrainedThroughTheArchiveReader) {
  if (!testing::HaveProgram("arj")) GTEST_SKIP() << "no arj";
  TempDir dir;
  const std::string zeros(std::size_t{12} << 20, '\0');
  ASSERT_TRUE(testing::MakeArchive(testing::Format::kArj, dir.Path("BIG.ARJ"),
                                   {{"ZEROS.BIN", zeros, ""}, {"FILE_ID.DIZ", "desc\r\n", ""}},
                                   {"-m1"}));
  using Clock = std::chrono::steady_clock;
  struct Case {
    std::uint64_t bound;
    Clock::time_point deadline;
    ArchiveReader::Data ended;
  } cases[] = {{0, Clock::time_point::max(), ArchiveReader::Data::kRead},
               {std::uint64_t{4} << 20, Clock::time_point::max(), ArchiveReader::Data::kTooLarge},
               {0, Clock::now(), ArchiveReader::Data::kTimedOut}};
  for (const Case& c : cases) {
    ArchiveReader reader(ArchiveFormat::kArj, dir.Path("BIG.ARJ"));
    ASSERT_TRUE(reader.opened()) << reader.error();
    ArchiveEntry entry;
    ASSERT_EQ(reader.Next(entry), ArchiveReader::Step::kEntry);
    EXPECT_EQ(entry.size, zeros.size());
    std::uint64_t bytes = 0;
    EXPECT_EQ(reader.Drain(c.bound, c.deadline, bytes), c.ended) << c.bound;
    if (c.ended == ArchiveReader::Data::kRead) {
      EXPECT_EQ(bytes, zeros.size());
      ASSERT_EQ(reader.Next(entry), ArchiveReader::Step::kEntry);
      EXPECT_EQ(reader.Drain(0, Clock::time_point::max(), bytes), ArchiveReader::Data::kRead);
      EXPECT_EQ(reader.Next(entry), ArchiveReader::Step::kEnd);
    }
  }

  RawArjMember later{"LATER.BIN", "data"};
  later.packed = "packed";
  later.method = 6;
  RawArjMember damaged{"DAMAGED.BIN", "data"};
  damaged.crc_off = 1;
  testing::WriteRawArj(dir.Path("RAW.ARJ"), {{later, damaged}});
  ArchiveReader reader(ArchiveFormat::kArj, dir.Path("RAW.ARJ"));
  ArchiveEntry entry;
  std::uint64_t bytes = 0;
  ASSERT_EQ(reader.Next(entry), ArchiveReader::Step::kEntry);
  EXPECT_EQ(reader.Drain(0, Clock::time_point::max(), bytes), ArchiveReader::Data::kError);
  EXPECT_TRUE(reader.unsupported()) << reader.error();
  ASSERT_EQ(reader.Next(entry), ArchiveReader::Step::kEntry);
  EXPECT_EQ(reader.Drain(0, Clock::time_point::max(), bytes), ArchiveReader::Data::kError);
  EXPECT_FALSE(reader.unsupported()) << reader.error();
  dir.Write("SFX.ARJ", "MZ" + RawArj({{damaged}}));
  ArchiveReader sfx(ArchiveFormat::kArj, dir.Path("SFX.ARJ"));
  EXPECT_FALSE(sfx.opened());
  EXPECT_TRUE(sfx.unsupported()) << "arj finds an archive behind a program";
}

}  // namespace
}  // namespace tidylist
