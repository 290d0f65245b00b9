// FILE_ID.DIZ and README descriptions from inside uploaded archives.
//
// Every archiver runs with the scratch directory current and is given the
// archive's full DOS path, so FILE_ID.DIZ and the README candidates come out
// there and are read and deleted there. The upload directory holds uploads
// only; an upload that happens to be called FILE_ID.DIZ or READ.ME is never
// overwritten or deleted. The add command for the message files changes the
// upload itself and therefore runs in the upload directory.
#include "batch/extraction.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/file_replace.h"
#include "dos/text_file.h"
#include "entries/entry_writer.h"
#include "exec/command_interpreter.h"
#include "run/run_scratch.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::string_view kDizName = "FILE_ID.DIZ";

struct ArchiveType {
  std::string_view marks[2];  // texts searched for in the name
  std::string_view extract;   // program and verb, before the archive
  std::string_view add;       // "" when the type takes no message files
};

// In the order the types are tried; a name may match more than one.
constexpr std::array<ArchiveType, 4> kDizTypes = {{
    {{".ZIP", ""}, "PKUNZIP ", "PKZIP "},
    {{".SDN", ".PAK"}, "PAK E ", ""},
    {{".ARJ", ""}, "ARJ E ", "ARJ A "},
    {{".LZH", ""}, "LHA E ", "LHA A "},
}};

bool HasMark(const std::string& upper_name, const ArchiveType& type) {
  for (std::string_view mark : type.marks) {
    if (!mark.empty() && upper_name.find(mark) != std::string::npos) return true;
  }
  return false;
}

bool AnyMark(const std::string& upper_name) {
  for (const ArchiveType& type : kDizTypes) {
    if (HasMark(upper_name, type)) return true;
  }
  return false;
}

// The tail of an extraction command for each type: the members named, and
// the switch that lets the extracted file replace one of its name.
std::string ExtractTail(const ArchiveType& type, std::string_view members) {
  std::string tail = " ";
  tail += members;
  if (type.extract == "PKUNZIP ") return tail + " /O > NUL";
  if (type.extract == "ARJ E ") return tail + " /Y > NUL";
  return tail + " > NUL";
}

constexpr std::string_view kSdiName = "DESC.SDI";
constexpr std::string_view kAnsName = "FILE_ID.ANS";

// Acts on what the interpreter reports of an extraction: a scratch file
// that could not be written (a full disk) is reported as a warning (also in
// the log of a run without a terminal) and counted as a failure of the run,
// and the upload is held back for the next run rather than described by
// what is missing; what a command stopped midway left is removed unread,
// so that the upload counts as one without that file.
void TakeOutcome(RunContext& ctx, ScratchArea& scratch, const CommandOutcome& outcome,
                 CurrentFile& file) {
  if (!outcome.write_error.empty()) {
    ctx.messages.Warn(Upper(outcome.write_error) + " WRITING SCRATCH DIRECTORY " + ctx.scratch_dir);
    ++ctx.summary.failures;
    file.held = true;
  }
  if (!outcome.files_complete) EmptyScratch(ctx, scratch, file);
}

// `text` without leading blanks, padded again to its width.
std::string LeftJustify(std::string_view text) { return Fit(TrimLeft(text), text.size()); }

// The split point of a line longer than 46 characters: the highest position
// from 46 down to 1 holding a blank, else 46 (1-based: the first piece is
// that many characters).
std::size_t SplitPoint(std::string_view line) {
  for (std::size_t p = kDescWidth; p >= 1; --p) {
    if (line[p - 1] == ' ') return p;
  }
  return kDescWidth;
}

std::string Middle(std::string_view line, std::size_t from, std::size_t count) {
  if (from >= line.size()) return std::string();
  return std::string(line.substr(from, count));
}

}  // namespace

bool EmptyScratch(RunContext& ctx, ScratchArea& scratch, CurrentFile& file) {
  const HostStatus emptied = scratch.Empty();
  if (emptied.ok()) return true;
  // What is left there could be taken for what the next step extracts.
  ReportFailure(ctx, "CANNOT EMPTY SCRATCH DIRECTORY " + ctx.scratch_dir, emptied.error());
  file.held = true;
  return false;
}

DizOutcome ReadDizLines(RunContext& ctx, TextFile& diz, CurrentFile& file, DescLines& lines) {
  ErrorState& errors = ctx.dos.errors();
  diz.SET();
  diz.NEXT();
  if (errors.ERRORCODE() != 0) return DizOutcome::kNoDiz;
  file.size_date = SizeDateField(file.upload.size, EntryDate(ctx.options, file.upload));

  // The first line: both pieces of a split are left-justified.
  std::string line = LeftJustify(diz.record());
  std::string rest = line;
  if (TrimRight(line).size() > kDescWidth) {
    const std::size_t p = SplitPoint(line);
    lines.emplace_back(TrimLeft(std::string_view(line).substr(0, p)));
    rest = LeftJustify(Middle(line, p, kDescWidth));
  }
  if (!IsBlank(rest)) lines.emplace_back(rest);

  const std::size_t limit = ctx.options.limit;
  while (!diz.IsEof()) {
    if (limit > 0 && lines.size() >= 2 * limit) break;
    if (lines.size() >= kMaxDescLines) break;
    diz.NEXT();
    if (errors.ERRORCODE() != 0) break;
    line = LeftJustify(diz.record());
    rest = line;
    if (TrimRight(line).size() > kDescWidth) {
      const std::size_t p = SplitPoint(line);
      lines.emplace_back(std::string_view(line).substr(0, p));
      rest = Middle(line, p, kDescWidth);
    }
    if (!IsBlank(rest)) lines.emplace_back(rest);
  }
  return lines.empty() ? DizOutcome::kBlankOnly : DizOutcome::kDescribed;
}

bool AddMessageFiles(RunContext& ctx, CurrentFile& file) {
  const std::string_view message_files = ctx.options.message_files.trimmed();
  const std::string upper = Upper(file.upload.name.trimmed());
  if (message_files.empty() || !IsDosName(upper)) return false;
  bool ran = false;
  for (const ArchiveType& type : kDizTypes) {
    if (type.add.empty() || !HasMark(upper, type)) continue;
    // Run where the upload is, naming it as it stands in the listing.
    const CommandOutcome outcome =
        ctx.shell.RunAndReport(std::string(type.add) + std::string(file.upload.name.view()) +
                               " DUMMY$$.$$$ " + std::string(message_files) + " >nul");
    if (!outcome.write_error.empty()) {
      // The upload stays as it was, without them, for the next run.
      ctx.messages.Warn(Upper(outcome.write_error) + " ADDING THE MESSAGE FILES TO " +
                        std::string(file.upload.name.trimmed()));
      ++ctx.summary.failures;
      file.held = true;
    }
    ran = true;
  }
  if (ran) file.upload.changed = true;
  return ran;
}

bool MayHoldDiz(std::string_view upper_name) {
  const std::string upper(upper_name);
  return IsDosName(upper) && AnyMark(upper);
}

DizOutcome ExtractFirstPass(RunContext& ctx, CurrentFile& file, DescLines& lines,
                            MessageFiles message_files) {
  const FileName& name = file.upload.name;
  const std::string upper = Upper(name.trimmed());
  const std::string shown(name.view());
  // Nothing to extract from: the scratch directory is left as it is.
  if (!MayHoldDiz(upper)) {
    ctx.messages.Overwrite("No FILE_ID.DIZ contained within " + shown);
    return DizOutcome::kNoDiz;
  }
  ScratchArea scratch(ctx);
  if (!EmptyScratch(ctx, scratch, file)) return DizOutcome::kNoDiz;

  bool tried = false;
  // A FILE_ID.DIZ read in-process comes back in memory; one that a host
  // archiver extracted is a file in the scratch directory.
  std::optional<std::string> in_memory;
  if (scratch.ready() && IsDosName(upper)) {
    const std::string archive = scratch.UploadReference(name);
    for (const ArchiveType& type : kDizTypes) {
      if (!HasMark(upper, type)) continue;
      ctx.messages.ScrollAndShow("Checking for FILE_ID.DIZ within " + shown);
      CommandOutcome outcome =
          scratch.RunThere(std::string(type.extract) + archive + ExtractTail(type, kDizName),
                           {std::string(kDizName)});
      TakeOutcome(ctx, scratch, outcome, file);
      if (auto kept = outcome.kept.find(std::string(kDizName)); kept != outcome.kept.end()) {
        in_memory = std::move(kept->second);
      }
      tried = true;
    }
    // Right after the extraction (a DOS name has one type at most).
    if (tried && message_files == MessageFiles::kNow) (void)AddMessageFiles(ctx, file);
  }
  if (file.held) return DizOutcome::kNoDiz;

  // The description files of other board software, only where the archive
  // holds no FILE_ID.DIZ.
  std::string_view other;
  if (tried && ctx.options.sdi && !in_memory && !scratch.KeepPlain(kDizName)) {
    other = ExtractOtherDiz(ctx, scratch, file);
    if (file.held) return DizOutcome::kNoDiz;
  }
  if (tried && (in_memory || scratch.KeepPlain(kDizName))) {
    TextFile diz(ctx.dos, kDizRecordWidth);
    if (in_memory) {
      diz.OpenInMemory(std::move(*in_memory));
    } else {
      diz.set_name(scratch.DosName(kDizName));
      diz.CLOSE();
      diz.OPEN();
    }
    if (diz.is_open()) {
      if (other.empty()) {
        ctx.messages.Overwrite("Found FILE_ID.DIZ within " + shown);
        ctx.log.Described(name.view(), DescriptionSource::kFileId);
      } else {
        ctx.messages.Overwrite("Found " + std::string(other) + " within " + shown);
        ctx.log.Described(name.view(), DescriptionSource::kOtherDizFile, other);
      }
      const DizOutcome outcome = ReadDizLines(ctx, diz, file, lines);
      diz.CLOSE();
      return outcome;
    }
  }
  ctx.messages.Overwrite("No FILE_ID.DIZ contained within " + shown);
  return DizOutcome::kNoDiz;
}

std::string StripAnsiEscapes(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  // A DOS end-of-file mark ends the text; what follows (a SAUCE record of
  // the drawing program) is no part of it.
  bytes = bytes.substr(0, bytes.find('\x1a'));
  constexpr std::size_t kMostBlanks = 80;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      text += bytes[i];
      continue;
    }
    if (i + 1 >= bytes.size()) break;
    if (bytes[i + 1] != '[') {
      ++i;  // a two-character sequence
      continue;
    }
    // A control sequence: parameters, intermediates, one final character.
    std::size_t end = i + 2;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
    if (end >= bytes.size()) break;
    if (bytes[end] == 'C') {
      // Cursor right: the drawing's blanks.
      std::size_t count = 0;
      for (std::size_t k = i + 2; k < end && count <= kMostBlanks; ++k) {
        if (bytes[k] < '0' || bytes[k] > '9') {
          count = 0;
          break;
        }
        count = count * 10 + static_cast<std::size_t>(bytes[k] - '0');
      }
      text.append(std::min(std::max<std::size_t>(count, 1), kMostBlanks), ' ');
    }
    i = end;
  }
  return text;
}

std::string_view ExtractOtherDiz(RunContext& ctx, ScratchArea& scratch, CurrentFile& file) {
  const std::string upper = Upper(file.upload.name.trimmed());
  const std::string archive = scratch.UploadReference(file.upload.name);
  const std::string members = std::string(kSdiName) + " " + std::string(kAnsName);
  for (const ArchiveType& type : kDizTypes) {
    if (!HasMark(upper, type)) continue;
    TakeOutcome(ctx, scratch,
                scratch.RunThere(std::string(type.extract) + archive + ExtractTail(type, members)),
                file);
  }
  if (file.held) return {};
  // A write of the scratch directory that fails holds the upload back, as
  // the extraction's own do.
  auto failed = [&](const DosStatus& status) {
    if (status.host_errno != 0) {
      ReportFailure(ctx, "CANNOT WRITE SCRATCH DIRECTORY " + ctx.scratch_dir, status.host_errno);
      file.held = true;
    }
    ctx.dos.errors().Clear();
  };
  if (scratch.KeepPlain(kSdiName)) {
    failed(ctx.dos.Rename(scratch.DosName(kSdiName), scratch.DosName(kDizName)));
    return file.held ? std::string_view() : kSdiName;
  }
  std::string bytes;
  if (!scratch.KeepPlain(kAnsName) || !ReadFileBytes(ctx.dos, scratch.DosName(kAnsName), &bytes)) {
    ctx.dos.errors().Clear();
    return {};
  }
  // The text without its colours and cursor moves, one record a line.
  std::vector<std::string> records;
  const std::string text = StripAnsiEscapes(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    records.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  TextFile diz(ctx.dos, kDizRecordWidth);
  diz.set_name(scratch.DosName(kDizName));
  DosStatus status = diz.CREATE();
  if (status.ok()) status = diz.ADD_LINES(records);
  const bool written = status.ok();
  diz.CLOSE();
  failed(status);
  return written ? kAnsName : std::string_view();
}

std::string DocumentName(const FileName& name) {
  std::string_view base = name.trimmed();
  if (const std::size_t dot = base.find('.'); dot != std::string_view::npos) {
    base = base.substr(0, dot);
  }
  return std::string(base) + ".DOC";
}

bool ReadmeFallback(RunContext& ctx, CurrentFile& file, DescLines& lines) {
  const FileName& name = file.upload.name;
  const std::string upper = Upper(name.trimmed());
  const std::string shown(name.view());
  ScratchArea scratch(ctx);
  // Only a README that this step extracts may become the description.
  if (!EmptyScratch(ctx, scratch, file)) return false;
  if (!scratch.ready() || !IsDosName(upper)) return false;

  const std::string document = DocumentName(name);
  struct ReadmeType {
    ArchiveType type;
    std::string_view tail;
  };
  static constexpr std::array<ReadmeType, 3> kReadmeTypes = {{
      {{{".SDN", ".PAK"}, "PAK E ", ""}, " READ.ME README. README.1ST > NUL"},
      {{{".ZIP", ""}, "PKUNZIP ", ""}, " READ.ME README. README.1ST /O > NUL"},
      {{{".ARJ", ""}, "ARJ E ", ""}, " READ.ME README. README.1ST /Y > NUL"},
  }};
  bool tried = false;
  const std::string archive = scratch.UploadReference(name);
  for (const ReadmeType& readme : kReadmeTypes) {
    if (!HasMark(upper, readme.type)) continue;
    ctx.messages.ScrollAndShow("Checking for README file " + document + " within " + shown);
    std::string command(readme.type.extract);
    command += archive;
    command += ' ';
    command += document;
    command += readme.tail;
    TakeOutcome(ctx, scratch, scratch.RunThere(command), file);
    tried = true;
  }
  if (!tried || file.held) return false;

  // The last candidate present wins: README.1ST over README. over READ.ME
  // over the document.
  const std::array<std::string, 4> candidates = {document, "READ.ME", "README.", "README.1ST"};
  std::string winner;
  for (const std::string& candidate : candidates) {
    if (scratch.KeepPlain(candidate)) winner = candidate;
  }
  if (!winner.empty()) {
    if (const DosStatus copied = ctx.dos.Copy(scratch.DosName(winner), scratch.DosName(kDizName));
        !copied.ok()) {
      ctx.messages.WarnBecause(
          std::string(copied.text()) + " WRITING SCRATCH DIRECTORY " + ctx.scratch_dir,
          copied.reason());
      ++ctx.summary.failures;
      file.held = true;
      return false;
    }
  }
  // What is left of them is emptied before the next extraction (or held
  // that upload back).
  for (const std::string& candidate : candidates) {
    (void)ctx.dos.Delete(scratch.DosName(candidate));
  }

  TextFile diz(ctx.dos, kDizRecordWidth);
  diz.set_name(scratch.DosName(kDizName));
  diz.CLOSE();
  if (winner.empty() || !scratch.KeepPlain(kDizName)) return false;
  diz.OPEN();
  if (!diz.is_open()) {
    (void)diz.REMOVE();  // a leftover is emptied before the next extraction
    return false;
  }
  ctx.messages.ScrollAndShow("Found README within " + shown);
  ctx.log.Described(name.view(), DescriptionSource::kReadme, winner);
  const DizOutcome outcome = ReadDizLines(ctx, diz, file, lines);
  diz.CLOSE();
  (void)diz.REMOVE();  // a leftover is emptied before the next extraction
  if (outcome != DizOutcome::kDescribed) {
    lines.clear();
    return false;
  }
  WriteEntry(ctx, file, lines);
  lines.clear();
  return true;
}

void ClearScratch(RunContext& ctx) {
  ScratchArea scratch(ctx);
  if (const HostStatus emptied = scratch.Empty(); !emptied.ok()) {
    ReportFailure(ctx, "CANNOT EMPTY SCRATCH DIRECTORY " + ctx.scratch_dir, emptied.error());
  }
  scratch.Release();
}

}  // namespace tidylist
