// The integrity test of whole archives: intact archives of each format pass,
// a flipped byte, a cut-off end, a file that is no archive and a bomb are
// damaged with their reason, and what nothing here can decode is untested.
#include "exec/archive_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/archiver.h"
#include "host/dry_run_host.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/exec/raw_zip.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Format;
using testing::HaveProgram;
using testing::MakeArchive;
using testing::MakerOf;
using testing::Member;
using testing::RawZipMember;
using testing::TempDir;
using testing::WriteRawZip;
using testing::ZipMethod;

// The first member is short and the second is 3,000 repeated characters plus a line, so it packs
// well. The order matters: the flipped-bit test looks for the second local header and expects
// PROGRAM.DOC there, and the truncated LZH case expects the host archiver to name program.doc, the
// member stored last.
const std::vector<Member> kMembers = {
    {"FILE_ID.DIZ", "A fine program\r\nfor everyone\r\n", ""},
    {"PROGRAM.DOC", std::string(3000, 'x') + "the manual, at length\r\n", ""},
};

// Leaves out a default label so that a compiler with switch warnings can point at a new Format.
// kArc breaks out of the switch and gets the PAK tool.
ArchiverTool ToolOf(Format format) {
  switch (format) {
    case Format::kZip:
      return ArchiverTool::kZip;
    case Format::kArj:
      return ArchiverTool::kArj;
    case Format::kLzh:
      return ArchiverTool::kLha;
    case Format::kArc:
      break;
  }
  return ArchiverTool::kPak;
}

// Damage done to a good archive's bytes.
using Damage = std::function<std::string(const std::string&)>;

// Flips the lowest bit of one byte and keeps the length. `from_end` counts back from the size, so
// 1 is the last byte; it must lie between 1 and the size.
std::string FlipNearEnd(const std::string& bytes, std::size_t from_end) {
  std::string out = bytes;
  out[out.size() - from_end] = static_cast<char>(out[out.size() - from_end] ^ 0x01);
  return out;
}

// One way of damaging an archive and the answer expected for it. The reason may hold a placeholder
// because the packed size depends on the program that made the archive and is known only at run
// time.
struct DamageCase {
  const char* what;
  Format format;
  Damage damage;
  ArchiveVerdict verdict;
  const char* reason;  // "{SIZE}" stands for the damaged file's size
  /// What the host archiver says, when it says less (nullptr: the same).
  const char* host_reason = nullptr;
};

class CheckFormatTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  TempDir dir_;
};

// Makes a good archive with the real archiver, damages a copy of its bytes and checks that copy
// twice, in-process and by the host archiver. Both ways must agree on the verdict; only the reason
// may differ, and only where the case gives a host_reason.
TEST_P(CheckFormatTest, GivesTheVerdict) {
  const DamageCase& c = GetParam();
  if (!HaveProgram(MakerOf(c.format))) GTEST_SKIP() << MakerOf(c.format) << " missing";
  // Formats other than ZIP and ARJ fall through to .LZH, so a case for a further format needs its
  // own branch here.
  const std::string extension = c.format == Format::kZip   ? ".ZIP"
                                : c.format == Format::kArj ? ".ARJ"
                                                           : ".LZH";
  const std::string good = dir_.Path("GOOD" + extension);
  ASSERT_TRUE(MakeArchive(c.format, good, kMembers));
  const std::string bytes = c.damage(testing::ReadHostFile(good));
  dir_.Write("UPLOAD" + extension, bytes);
  for (const bool in_process : {true, false}) {
    CommandOptions options;
    options.in_process = in_process;
    const ArchiveTest test =
        CheckArchive(ToolOf(c.format), dir_.Path("UPLOAD" + extension), dir_.path(), options);
    // host_reason counts only on the host pass and only when set; otherwise both passes expect the
    // same text.
    std::string reason = !in_process && c.host_reason != nullptr ? c.host_reason : c.reason;
    // Fills in the damaged size with digits grouped: 12345 bytes turn "truncated after {SIZE}
    // bytes" into "truncated after 12,345 bytes". The 6 is the length of the placeholder; reasons
    // without it stay as they are.
    if (const std::size_t at = reason.find("{SIZE}"); at != std::string::npos) {
      reason.replace(at, 6, GroupedNumber(bytes.size()));
    }
    EXPECT_EQ(test.verdict, c.verdict) << c.what << (in_process ? "" : " (host) ") << test.reason;
    EXPECT_EQ(test.reason, reason) << c.what << (in_process ? "" : " (host)");
  }
  // The host archiver's work directory is gone again.
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".tidylist")) << e.path();
  }
}

std::string Same(const std::string& bytes) { return bytes; }
// Needs more than 30 bytes of input, or the unsigned subtraction wraps round and nothing is cut.
// For a ZIP without a comment, 30 bytes take the whole 22-byte end record and the last 8 bytes of
// the central directory.
std::string CutEnd(const std::string& bytes) { return bytes.substr(0, bytes.size() - 30); }
// Ignores the good archive, so the file has the right extension but no archive signature.
std::string NoArchive(const std::string&) { return "Just a text file, named as an archive.\r\n"; }

INSTANTIATE_TEST_SUITE_P(
    Formats, CheckFormatTest,
    ::testing::Values(DamageCase{"intact ZIP", Format::kZip, Same, ArchiveVerdict::kIntact, ""},
                      DamageCase{"intact LZH", Format::kLzh, Same, ArchiveVerdict::kIntact, ""},
                      DamageCase{"intact ARJ", Format::kArj, Same, ArchiveVerdict::kIntact, ""},
                      DamageCase{"truncated ZIP", Format::kZip, CutEnd, ArchiveVerdict::kDamaged,
                                 "truncated after {SIZE} bytes"},
                      // lhasa does not tell a cut-off member from a damaged one.
                      DamageCase{"truncated LZH", Format::kLzh, CutEnd, ArchiveVerdict::kDamaged,
                                 "truncated after {SIZE} bytes", "program.doc: bad CRC"},
                      DamageCase{"truncated ARJ", Format::kArj, CutEnd, ArchiveVerdict::kDamaged,
                                 "truncated after {SIZE} bytes"},
                      DamageCase{"text named .ZIP", Format::kZip, NoArchive,
                                 ArchiveVerdict::kDamaged, "not a ZIP archive"},
                      DamageCase{"text named .LZH", Format::kLzh, NoArchive,
                                 ArchiveVerdict::kDamaged, "not an LZH archive"},
                      DamageCase{"text named .ARJ", Format::kArj, NoArchive,
                                 ArchiveVerdict::kDamaged, "not an ARJ archive"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
      // must differ within the suite. "text named .ZIP" becomes "text_named__ZIP".
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast keeps a negative char from reaching isalnum, whose behaviour is undefined for
        // such values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

class CheckZipTest : public ::testing::Test {
 protected:
  // Each call writes the same UPLOAD.ZIP, so a test can check several archives in turn but has
  // only the latest on disk. The last number of a member is how far its stored CRC is off; 0
  // leaves the member intact.
  ArchiveTest Check(const std::vector<RawZipMember>& members, const CommandOptions& options = {}) {
    WriteRawZip(dir_.Path("UPLOAD.ZIP"), members);
    return CheckArchive(ArchiverTool::kZip, dir_.Path("UPLOAD.ZIP"), dir_.path(), options);
  }
  TempDir dir_;
};

TEST_F(CheckZipTest, FlippedByteInAMemberIsABadCrc) {
  // One flipped bit of the data is what a CRC that is one off stands for.
  const ArchiveTest test = Check({{"FILE_ID.DIZ", "A program\r\n", ZipMethod::kStored, 1},
                                  {"PROGRAM.EXE", "MZ...", ZipMethod::kStored, 0}});
  EXPECT_EQ(test, (ArchiveTest{ArchiveVerdict::kDamaged, "FILE_ID.DIZ: bad CRC"}));
}

TEST_F(CheckZipTest, FlippedByteInDeflatedDataIsDamaged) {
  if (!HaveProgram("zip")) GTEST_SKIP();
  ASSERT_TRUE(MakeArchive(Format::kZip, dir_.Path("GOOD.ZIP"), kMembers));
  const std::string good = testing::ReadHostFile(dir_.Path("GOOD.ZIP"));
  // The middle of the second member's data, after its local header.
  const std::size_t header = good.find("PK\x03\x04", 4);
  // The search began at offset 4, past the signature of the first local header, so what it finds
  // is the header of PROGRAM.DOC.
  ASSERT_NE(header, std::string::npos);
  // Reads a little-endian 16-bit field; the shift binds tighter than the or, so bytes 0x34 0x12
  // give 0x1234.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(good[at]) |
                                    static_cast<unsigned char>(good[at + 1]) << 8);
  };
  // A local header has 30 fixed bytes, followed by the name and the extra field, whose lengths are
  // at offsets 26 and 28. The data begins after all three.
  const std::size_t data = header + 30 + u16(header + 26) + u16(header + 28);
  // Offset 18 holds the packed size in 32 bits. The low half is enough, because some 3,000
  // repetitive bytes pack to far less than 65,536.
  const std::size_t packed = u16(header + 18);
  // FlipNearEnd counts from the end, so the wanted offset is turned round: in a file of 400 bytes,
  // offset 100 is passed as 300 and comes back as 400 - 300 = 100.
  dir_.Write("BAD.ZIP", FlipNearEnd(good, good.size() - (data + packed / 2)));
  const ArchiveTest test = CheckArchive(ArchiverTool::kZip, dir_.Path("BAD.ZIP"), dir_.path(), {});
  EXPECT_EQ(test.verdict, ArchiveVerdict::kDamaged);
  // Only the member name is pinned down. Whether the flipped bit breaks the decoding or just the
  // CRC depends on the packed bytes, which vary with the zip program.
  EXPECT_TRUE(test.reason.starts_with("PROGRAM.DOC: ")) << test.reason;
}

TEST_F(CheckZipTest, OldMethodsAreTestedByTheHostArchiver) {
  if (!HaveProgram("unzip")) GTEST_SKIP();
  EXPECT_EQ(Check({{"FILE_ID.DIZ", "Shrunk\r\n", ZipMethod::kShrunk, 0},
                   {"README.TXT", "Imploded\r\n", ZipMethod::kImploded, 0}}),
            (ArchiveTest{ArchiveVerdict::kIntact, ""}));
  // The same archive with the second CRC off by 7: the verdict must name the member at fault, not
  // the first one tested.
  EXPECT_EQ(Check({{"FILE_ID.DIZ", "Shrunk\r\n", ZipMethod::kShrunk, 0},
                   {"README.TXT", "Imploded\r\n", ZipMethod::kImploded, 7}}),
            (ArchiveTest{ArchiveVerdict::kDamaged, "README.TXT: bad CRC"}));
}

TEST_F(CheckZipTest, BombIsCutOffAtTheBound) {
  // Two members of 16 MiB of zero bytes each, from some 45 bytes each.
  const ArchiveTest test =
      Check({{"A.DAT", "", ZipMethod::kBzip2Zeros, 0}, {"B.DAT", "", ZipMethod::kBzip2Zeros, 0}});
  // The bound is on the sum over the members. 16,777,216 is 16 MiB, which one member just fills,
  // so it is the second that goes beyond it.
  EXPECT_EQ(test, (ArchiveTest{ArchiveVerdict::kDamaged, "expands beyond 16,777,216 bytes"}));
  // Without a bound the same archive is whole.
  CommandOptions unbounded;
  // Zero means no bound at all, not a bound of no bytes; TestBound passes it on as zero.
  unbounded.max_extract_bytes = 0;
  EXPECT_EQ(Check({{"A.DAT", "", ZipMethod::kBzip2Zeros, 0}}, unbounded).verdict,
            ArchiveVerdict::kIntact);
}

TEST_F(CheckZipTest, MethodNothingHereDecodesIsUntested) {
  WriteRawZip(dir_.Path("ODD.ZIP"), {{"FILE_ID.DIZ", "Stored\r\n", ZipMethod::kStored, 0}});
  // Method 97 (WavPack) in the local and the central header.
  std::string bytes = testing::ReadHostFile(dir_.Path("ODD.ZIP"));
  // Steps over each signature found, so the search moves on and ends. The method is the 16-bit
  // field at offset 8 of a local header; its high byte is already zero for a stored member, so
  // setting the low byte is enough.
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
       at = bytes.find("PK\x03\x04", at + 4)) {
    bytes[at + 8] = 97;
  }
  // A central header has one more 16-bit field before the method, hence offset 10 instead of 8.
  // Both headers are changed so that they agree.
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4)) {
    bytes[at + 10] = 97;
  }
  dir_.Write("ODD.ZIP", bytes);
  const ArchiveTest test = CheckArchive(ArchiverTool::kZip, dir_.Path("ODD.ZIP"), dir_.path(), {});
  EXPECT_EQ(test.verdict, ArchiveVerdict::kUntested) << test.reason;
}

TEST_F(CheckZipTest, EncryptedMemberIsUntested) {
  if (!HaveProgram("zip")) GTEST_SKIP();
  dir_.Write("FILE_ID.DIZ", "Secret\r\n");
  // Changing into the directory first stores the member under its bare name, which the expected
  // reason repeats.
  const std::string cmd = "cd " + dir_.path() + " && zip -q -P pass LOCKED.ZIP FILE_ID.DIZ";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(CheckArchive(ArchiverTool::kZip, dir_.Path("LOCKED.ZIP"), dir_.path(), {}),
            (ArchiveTest{ArchiveVerdict::kUntested, "FILE_ID.DIZ: encrypted"}));
}

// An exit status and output of a host archiver's test, given as text, so that these cases need no
// archiver installed.
struct JudgeCase {
  ArchiverTool tool;
  int status;
  const char* output;
  ArchiveVerdict verdict;
  const char* reason;
};

class JudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, ReadsStatusAndOutput) {
  const JudgeCase& c = GetParam();
  // 12345 stands in as the archive's size; it shows up only in the truncation reason, as "12,345".
  EXPECT_EQ(JudgeHostTest(c.tool, c.status, c.output, 12345), (ArchiveTest{c.verdict, c.reason}))
      << c.output;
}

using V = ArchiveVerdict;
// Several rows share a status and differ in output, so the text has to decide: both ZIP rows with
// status 2 are damaged, each for its own reason. An unexpected end of file outranks the CRC error
// printed before it. In the LHA row the progress line runs into the result as "oa.txt", and the
// reason must still say "a.txt".
INSTANTIATE_TEST_SUITE_P(
    Outputs, JudgeTest,
    ::testing::Values(
        JudgeCase{ArchiverTool::kZip, 0, "", V::kIntact, ""},
        JudgeCase{ArchiverTool::kZip, 127, "", V::kUntested, "unzip is not installed"},
        JudgeCase{ArchiverTool::kArj, -1, "", V::kUntested, "arj did not finish its test"},
        JudgeCase{ArchiverTool::kZip, 2,
                  "FILE_ID.DIZ             bad CRC 29cebd3c  (should be 9172da59)\n", V::kDamaged,
                  "FILE_ID.DIZ: bad CRC"},
        JudgeCase{ArchiverTool::kZip, 2, "  error:  invalid compressed data to inflate A.TXT\n",
                  V::kDamaged, "A.TXT: damaged data"},
        JudgeCase{ArchiverTool::kZip, 81, "skipping: X.DAT  `reduce' method not supported\n",
                  V::kUntested, "a compression method unzip does not decode"},
        JudgeCase{ArchiverTool::kZip, 82, "skipping: X.DAT  incorrect password\n", V::kUntested,
                  "encrypted"},
        JudgeCase{ArchiverTool::kArj, 3,
                  "ARJ32 v 3.10\n\nTesting FILE_ID.DIZ     0% 100%OK\nTesting A.TXT     0% "
                  "100%CRC error!\n",
                  V::kDamaged, "A.TXT: bad CRC"},
        JudgeCase{ArchiverTool::kArj, 3,
                  "Testing A.TXT  0%Bad file data, 100%CRC error!\nCan't read file or "
                  "unexpected end of file\n",
                  V::kDamaged, "truncated after 12,345 bytes"},
        JudgeCase{ArchiverTool::kLha, 1, "a.txt\t- Testing  :  oa.txt\t- CRC error  \n",
                  V::kDamaged, "a.txt: bad CRC"},
        JudgeCase{ArchiverTool::kArj, 9,
                  "ARJ32 v 3.10\n/srv/bbs/UPLOAD/X.ARJ is not an ARJ archive\n", V::kDamaged,
                  "not an ARJ archive"}));

TEST(TestBoundTest, TheLargerOfTheCapAndTheExpansion) {
  CommandOptions options;
  // For an archive of 1,000 bytes the cap is the larger value and is returned unchanged.
  EXPECT_EQ(TestBound(options, 1000), options.max_extract_bytes);
  // At 1 MiB the archive's size times kMaxExpansion overtakes the cap. The product is worked out
  // in 64 bits so that it cannot overflow 32.
  EXPECT_EQ(TestBound(options, 1u << 20), (std::uint64_t{1} << 20) * kMaxExpansion);
  options.max_extract_bytes = 0;
  // A cap of zero wins over the expansion, though any product would be larger.
  EXPECT_EQ(TestBound(options, 1000), 0u);
}

// The test command lines, run through the interpreter.
class TestCommandTest : public ::testing::Test {
 protected:
  // dos_ is built from errors_ and dir_, so both must stay declared before it: members are
  // initialised in the order of declaration. UP has to exist before it is made the current
  // directory.
  TestCommandTest() : dos_(errors_, DriveMap{{'C', dir_.path()}}, dir_.path()) {
    dir_.MakeDir("UP");
    dos_.ChangePath("C:\\UP");
  }
  TempDir dir_;
  ErrorState errors_;
  DosFs dos_;
};

TEST_F(TestCommandTest, ReportsTheVerdictOfEachFormat) {
  WriteRawZip(dir_.Path("UP/GOOD.ZIP"), {{"FILE_ID.DIZ", "Fine\r\n", ZipMethod::kStored, 0}});
  WriteRawZip(dir_.Path("UP/BAD.ZIP"), {{"FILE_ID.DIZ", "Fine\r\n", ZipMethod::kStored, 3}});
  SystemCommandInterpreter shell(dos_, CommandOptions{});
  // One command gives a full path and an upper-case switch, the next a bare name and a lower-case
  // one; both forms must be recognised as a test.
  EXPECT_EQ(shell.RunAndReport("PKUNZIP -T C:\\UP\\GOOD.ZIP     > NUL").test,
            (ArchiveTest{ArchiveVerdict::kIntact, ""}));
  EXPECT_EQ(shell.RunAndReport("PKUNZIP -t BAD.ZIP > NUL").test,
            (ArchiveTest{ArchiveVerdict::kDamaged, "FILE_ID.DIZ: bad CRC"}));
  // An extraction reports no verdict; a missing archive none either.
  EXPECT_FALSE(shell.RunAndReport("PKUNZIP GOOD.ZIP FILE_ID.DIZ > NUL").test);
  EXPECT_FALSE(shell.RunAndReport("PKUNZIP -T NONE.ZIP > NUL").test);
  // Runs only where arj is installed and made the archive; otherwise this part is passed over and
  // the ZIP checks above still count.
  if (HaveProgram("arj") && MakeArchive(Format::kArj, dir_.Path("UP/GOOD.ARJ"), kMembers)) {
    EXPECT_EQ(shell.RunAndReport("ARJ T GOOD.ARJ > NUL").test,
              (ArchiveTest{ArchiveVerdict::kIntact, ""}));
  }
  if (HaveProgram("jlha") && MakeArchive(Format::kLzh, dir_.Path("UP/GOOD.LZH"), kMembers)) {
    EXPECT_EQ(shell.RunAndReport("LHA T GOOD.LZH > NUL").test,
              (ArchiveTest{ArchiveVerdict::kIntact, ""}));
  }
}

TEST_F(TestCommandTest, DryRunTestsToo) {
  WriteRawZip(dir_.Path("UP/BAD.ZIP"), {{"FILE_ID.DIZ", "Fine\r\n", ZipMethod::kStored, 3}});
  // Wraps the default host, so the archive written above is there to be read. The test builds its
  // own ErrorState and DosFs because the fixture's dos_ was not given the dry-run host.
  DryRunHost dry(DefaultHost());
  ErrorState errors;
  DosFs dos(errors, dry, DriveMap{{'C', dir_.path()}}, dir_.path());
  dos.ChangePath("C:\\UP");
  dos.AllowDryRunWrites(dir_.Path("UP"));
  SystemCommandInterpreter shell(dos, CommandOptions{});
  EXPECT_EQ(shell.RunAndReport("PKUNZIP -T BAD.ZIP > NUL").test,
            (ArchiveTest{ArchiveVerdict::kDamaged, "FILE_ID.DIZ: bad CRC"}));
}

TEST_F(TestCommandTest, ComspecVerdictIsItsExitStatus) {
  dir_.Write("comspec", "#!/bin/sh\ncase \"$2\" in *BAD*) exit 3;; esac\nexit 0\n");
  // Without the execute permission the script could not be started.
  fs::permissions(dir_.Path("comspec"), fs::perms::owner_all);
  CommandOptions options;
  options.comspec = dir_.Path("comspec");
  SystemCommandInterpreter shell(dos_, options);
  EXPECT_EQ(shell.RunAndReport("PKUNZIP -T GOOD.ZIP > NUL").test,
            (ArchiveTest{ArchiveVerdict::kIntact, ""}));
  EXPECT_EQ(
      shell.RunAndReport("ARJ T BAD.ARJ > NUL").test,
      (ArchiveTest{ArchiveVerdict::kDamaged, "the archiver's test ended with exit status 3"}));
}

}  // namespace
}  // namespace tidylist
