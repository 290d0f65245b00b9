// The integrity test of an archive: in-process through the archive reader
// where it decodes the archive, the host archiver's test command for the
// rest, and the reading of that command's verdict.
#include "exec/archive_check.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/archive_reader.h"
#include "text/text.h"

namespace tidylist {
namespace {

using Clock = std::chrono::steady_clock;

bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string Truncated(std::uint64_t archive_bytes) {
  return "truncated after " + GroupedNumber(archive_bytes) + " bytes";
}

std::string OutOfTime(const CommandOptions& options) {
  return "the test ran out of time (" + std::to_string(options.timeout_seconds) + " s)";
}

// The reason of damage that the reader reported of `member` (empty: the
// directory, before any member).
std::string ReaderDamage(std::string_view error, std::string_view member, bool in_header,
                         std::uint64_t archive_bytes) {
  if (Has(error, "runcated") || Has(error, "archive ends")) return Truncated(archive_bytes);
  if (in_header) {
    return member.empty() ? std::string("damaged header")
                          : "damaged header after " + std::string(member);
  }
  if (Has(error, "CRC")) return std::string(member) + ": bad CRC";
  return std::string(member) + ": damaged data";
}

std::vector<std::string_view> OutputLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!IsBlank(line)) lines.push_back(TrimLeft(TrimRight(line)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The member an output line names: unzip and lhasa put it first ("NAME
// bad CRC ...", "NAME\t- CRC error"), arj after "Testing".
std::string LineMember(std::string_view line) {
  if (line.starts_with("Testing ")) line.remove_prefix(8);
  line = TrimLeft(line);
  const std::size_t end = line.find_first_of(" \t");
  return std::string(line.substr(0, end));
}

std::string ProgramOf(ArchiverTool tool) {
  switch (tool) {
    case ArchiverTool::kZip:
      return "unzip";
    case ArchiverTool::kArj:
      return "arj";
    case ArchiverTool::kLha:
      return "lhasa";
    case ArchiverTool::kPak:
      break;
  }
  return "";
}

// What the in-process test found.
struct ReaderTest {
  bool decided = false;  // false: the host archiver must decide
  ArchiveTest test;
  std::string reason;  // when not decided: what the reader could not do
};

ReaderTest TestInProcess(ArchiveFormat format, const std::string& archive,
                         std::uint64_t archive_bytes, const CommandOptions& options) {
  ReaderTest result;
  ArchiveReader reader(format, archive);
  if (!reader.opened()) {
    result.reason = reader.error();
    return result;
  }
  const std::uint64_t bound = TestBound(options, archive_bytes);
  const auto deadline = options.timeout_seconds > 0
                            ? Clock::now() + std::chrono::seconds(options.timeout_seconds)
                            : Clock::time_point::max();
  std::uint64_t bytes = 0;
  std::string last;  // the member read last
  ArchiveEntry entry;
  result.decided = true;
  for (;;) {
    const ArchiveReader::Step step = reader.Next(entry);
    if (step == ArchiveReader::Step::kEnd) {
      result.test = {ArchiveVerdict::kIntact, ""};
      return result;
    }
    if (step == ArchiveReader::Step::kError) {
      if (reader.unsupported()) break;
      result.test = {ArchiveVerdict::kDamaged,
                     ReaderDamage(reader.error(), last, true, archive_bytes)};
      return result;
    }
    last = entry.name;
    if (last.starts_with("./")) last.erase(0, 2);
    if (!entry.regular) continue;
    if (entry.encrypted) {
      result.test = {ArchiveVerdict::kUntested, last + ": encrypted"};
      return result;
    }
    switch (reader.Drain(bound, deadline, bytes)) {
      case ArchiveReader::Data::kRead:
        continue;
      case ArchiveReader::Data::kTooLarge:
        result.test = {ArchiveVerdict::kDamaged,
                       "expands beyond " + GroupedNumber(bound) + " bytes"};
        return result;
      case ArchiveReader::Data::kTimedOut:
        result.test = {ArchiveVerdict::kUntested, OutOfTime(options)};
        return result;
      case ArchiveReader::Data::kError:
        if (reader.unsupported()) break;
        result.test = {ArchiveVerdict::kDamaged,
                       ReaderDamage(reader.error(), last, false, archive_bytes)};
        return result;
    }
    break;  // a method the reader does not decode
  }
  result.decided = false;
  result.reason = last.empty() ? reader.error() : last + ": " + reader.error();
  return result;
}

}  // namespace

std::uint64_t TestBound(const CommandOptions& options, std::uint64_t archive_bytes) {
  if (options.max_extract_bytes == 0) return 0;
  const std::uint64_t expanded =
      archive_bytes > UINT64_MAX / kMaxExpansion ? UINT64_MAX : archive_bytes * kMaxExpansion;
  return std::max(options.max_extract_bytes, expanded);
}

ArchiveTest JudgeHostTest(ArchiverTool tool, int status, std::string_view output,
                          std::uint64_t archive_bytes) {
  if (tool == ArchiverTool::kPak) return {ArchiveVerdict::kUntested, "no test for PAK archives"};
  const std::string program = ProgramOf(tool);
  if (status == 127) return {ArchiveVerdict::kUntested, program + " is not installed"};
  // Killed: out of time, or crashed; neither says the archive is bad.
  if (status < 0) return {ArchiveVerdict::kUntested, program + " did not finish its test"};
  const std::vector<std::string_view> lines = OutputLines(output);
  const std::string lower = [&] {
    std::string text(output);
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }();
  const bool encrypted = Has(lower, "password") || Has(lower, "encrypt") || Has(lower, "garble");
  switch (tool) {
    case ArchiverTool::kZip:
      // 1: warnings only; 81: a method or encryption unzip does not
      // decode; 82: encrypted, no password.
      if (status == 0 || status == 1) return {ArchiveVerdict::kIntact, ""};
      if (status == 82 || (status == 81 && encrypted)) {
        return {ArchiveVerdict::kUntested, "encrypted"};
      }
      if (status == 81) {
        return {ArchiveVerdict::kUntested, "a compression method unzip does not decode"};
      }
      break;
    case ArchiverTool::kArj:
      if (status == 0 || status == 1) return {ArchiveVerdict::kIntact, ""};
      if (encrypted) return {ArchiveVerdict::kUntested, "encrypted"};
      break;
    case ArchiverTool::kLha:
      if (status == 0) return {ArchiveVerdict::kIntact, ""};
      if (Has(lower, "unknown compression") || Has(lower, "unsupported")) {
        return {ArchiveVerdict::kUntested, "a compression method lhasa does not decode"};
      }
      break;
    case ArchiverTool::kPak:
      break;
  }
  // The reason: a file cut short, else the first member it names as bad.
  if (Has(lower, "unexpected end") || Has(lower, "truncated") || Has(lower, "premature end")) {
    return {ArchiveVerdict::kDamaged, Truncated(archive_bytes)};
  }
  for (const std::string_view line : lines) {
    if (Has(line, "bad CRC") || Has(line, "CRC error")) {
      return {ArchiveVerdict::kDamaged, LineMember(line) + ": bad CRC"};
    }
  }
  for (const std::string_view line : lines) {
    if (Has(line, "invalid compressed data")) {
      const std::size_t blank = line.rfind(' ');
      return {ArchiveVerdict::kDamaged, std::string(line.substr(blank + 1)) + ": damaged data"};
    }
    if (Has(line, "Bad file data")) {
      return {ArchiveVerdict::kDamaged, LineMember(line) + ": damaged data"};
    }
  }
  // arj names the archive by the host path it was given, which says
  // nothing to the sysop.
  for (const std::string_view line : lines) {
    if (Has(line, "is not an ARJ archive")) return {ArchiveVerdict::kDamaged, "not an ARJ archive"};
  }
  // Else the first line that is not an archiver's banner or tally.
  for (const std::string_view line : lines) {
    if (line.starts_with("ARJ") || line.starts_with("Processing archive") ||
        line.starts_with("Archive created") || line.starts_with("Found ") ||
        line.starts_with("[")) {
      continue;
    }
    return {ArchiveVerdict::kDamaged, std::string(line.substr(0, 60))};
  }
  return {ArchiveVerdict::kDamaged,
          program + " reported damage (exit status " + std::to_string(status) + ")"};
}

ArchiveTest CheckArchiveWith(ArchiverTool tool, const std::string& archive,
                             std::uint64_t archive_bytes, std::string_view head,
                             const CommandOptions& options, const RunHostTest& host_test) {
  std::optional<ArchiveFormat> format;
  if (options.in_process && tool == ArchiverTool::kZip) format = ArchiveFormat::kZip;
  if (options.in_process && tool == ArchiverTool::kLha) format = ArchiveFormat::kLha;
  if (options.in_process && tool == ArchiverTool::kArj) format = ArchiveFormat::kArj;
  std::string reader_reason;
  if (format) {
    const ReaderTest reader = TestInProcess(*format, archive, archive_bytes, options);
    if (reader.decided) return reader.test;
    reader_reason = reader.reason;
  }
  if (tool == ArchiverTool::kPak) return {ArchiveVerdict::kUntested, "no test for PAK archives"};
  const HostTestRun run = host_test();
  ArchiveTest test = JudgeHostTest(tool, run.status, run.output, archive_bytes);
  if (test.verdict == ArchiveVerdict::kIntact && tool == ArchiverTool::kLha &&
      !Has(run.output, "Tested")) {
    // lhasa ends well on a file in which it found no member at all.
    test = {ArchiveVerdict::kDamaged, "not an LZH archive"};
  }
  if (test.verdict == ArchiveVerdict::kDamaged && tool == ArchiverTool::kZip &&
      Has(run.output, "End-of-central-directory")) {
    // A file that starts as a ZIP does but has no directory at its end
    // was cut short.
    test.reason = head.starts_with("PK\x03\x04") ? Truncated(archive_bytes) : "not a ZIP archive";
  }
  if (test.verdict == ArchiveVerdict::kUntested && !reader_reason.empty()) {
    test.reason = reader_reason + " (" + test.reason + ")";
  }
  return test;
}

}  // namespace tidylist
