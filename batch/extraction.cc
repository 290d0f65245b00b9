// FILE_ID.DIZ and README descriptions from inside uploaded archives.
//
// Every archiver runs with the scratch directory current and is given the
// archive's full DOS path, so FILE_ID.DIZ and the README candidates come out
// there and are read and deleted there. The upload directory holds uploads
// only; an upload that happens to be called FILE_ID.DIZ or READ.ME is never
// overwritten or deleted. The add command for the message files changes the
// upload itself and therefore runs in the upload directory.
#include "batch/extraction.h"

#include <array>
#include <optional>

#include "dos/dos_fs.h"
#include "dos/text_file.h"
#include "entries/entry_writer.h"
#include "exec/command_interpreter.h"
#include "listing/run_scratch.h"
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

// The tail of an extraction command for each type.
std::string_view DizSwitches(const ArchiveType& type) {
  if (type.extract == "PKUNZIP ") return " FILE_ID.DIZ /O > NUL";
  if (type.extract == "ARJ E ") return " FILE_ID.DIZ /Y > NUL";
  return " FILE_ID.DIZ > NUL";
}

// Acts on what the interpreter reports of an extraction: a scratch file
// that could not be written (a full disk) is reported as a warning (also in
// the log of a run without a terminal) and counted as a failure of the run, and what a command
// stopped midway left is removed unread, so that the upload counts as one without that file.
void TakeOutcome(RunContext& ctx, ScratchArea& scratch, const CommandOutcome& outcome) {
  if (!outcome.write_error.empty()) {
    ctx.messages.Warn(Upper(outcome.write_error) + " WRITING SCRATCH DIRECTORY " + ctx.scratch_dir);
    ++ctx.summary.failures;
  }
  if (!outcome.files_complete) scratch.Empty();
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
    if (lines.size() > 250) break;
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
    ctx.shell.Run(std::string(type.add) + std::string(file.upload.name.view()) + " DUMMY$$.$$$ " +
                  std::string(message_files) + " >nul");
    ran = true;
  }
  if (ran) file.upload.changed = true;
  return ran;
}

DizOutcome ExtractFirstPass(RunContext& ctx, CurrentFile& file, DescLines& lines,
                            MessageFiles message_files) {
  const FileName& name = file.upload.name;
  const std::string upper = Upper(name.trimmed());
  const std::string shown(name.view());
  ScratchArea scratch(ctx);
  scratch.Empty();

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
          scratch.RunThere(std::string(type.extract) + archive + std::string(DizSwitches(type)),
                           {std::string(kDizName)});
      TakeOutcome(ctx, scratch, outcome);
      if (auto kept = outcome.kept.find(std::string(kDizName)); kept != outcome.kept.end()) {
        in_memory = std::move(kept->second);
      }
      tried = true;
    }
    // Right after the extraction (a DOS name has one type at most).
    if (tried && message_files == MessageFiles::kNow) (void)AddMessageFiles(ctx, file);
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
      ctx.messages.Overwrite("Found FILE_ID.DIZ within " + shown);
      ctx.log.Described(name.view(), DescriptionSource::kFileId);
      const DizOutcome outcome = ReadDizLines(ctx, diz, file, lines);
      diz.CLOSE();
      return outcome;
    }
  }
  ctx.messages.Overwrite("No FILE_ID.DIZ contained within " + shown);
  return DizOutcome::kNoDiz;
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
  scratch.Empty();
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
    TakeOutcome(ctx, scratch, scratch.RunThere(command));
    tried = true;
  }
  if (!tried) return false;

  // The last candidate present wins: README.1ST over README. over READ.ME
  // over the document.
  const std::array<std::string, 4> candidates = {document, "READ.ME", "README.", "README.1ST"};
  std::string winner;
  for (const std::string& candidate : candidates) {
    if (scratch.KeepPlain(candidate)) winner = candidate;
  }
  if (!winner.empty()) ctx.dos.Copy(scratch.DosName(winner), scratch.DosName(kDizName));
  for (const std::string& candidate : candidates) ctx.dos.Delete(scratch.DosName(candidate));

  TextFile diz(ctx.dos, kDizRecordWidth);
  diz.set_name(scratch.DosName(kDizName));
  diz.CLOSE();
  if (winner.empty() || !scratch.KeepPlain(kDizName)) return false;
  diz.OPEN();
  if (!diz.is_open()) {
    diz.REMOVE();
    return false;
  }
  ctx.messages.ScrollAndShow("Found README within " + shown);
  ctx.log.Described(name.view(), DescriptionSource::kReadme, winner);
  const DizOutcome outcome = ReadDizLines(ctx, diz, file, lines);
  diz.CLOSE();
  diz.REMOVE();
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
  scratch.Empty();
  scratch.Release();
}

}  // namespace tidylist
