// FILE_NFO.DIZ insertion. The file is written in the run's scratch
// directory and the archiver, running there, moves it into the archive
// named by its full DOS path, so that no upload called FILE_NFO.DIZ is ever
// deleted or overwritten.
#include "entries/file_nfo.h"

#include <array>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "run/run_scratch.h"
#include "text/text.h"

namespace tidylist {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

constexpr std::string_view kNfoName = "FILE_NFO.DIZ";

struct MoveCommand {
  std::string_view mark;
  std::string_view command;  // before the archive
};

constexpr std::array<MoveCommand, 3> kMoveCommands = {{
    {".ZIP", "PKZIP -M "},
    {".ARJ", "ARJ M "},
    {".LZH", "LHA M "},
}};

}  // namespace

NfoOutcome AddFileNfo(RunContext& ctx, const CurrentFile& file, const DescLines& lines) {
  if (UpperChar(ctx.options.diz_switch) != 'Y') return NfoOutcome::kNotAdded;
  const FileName& name = file.upload.name;
  const std::string upper = Upper(name.trimmed());
  bool archive = false;
  for (const MoveCommand& move : kMoveCommands) {
    archive = archive || upper.find(move.mark) != std::string::npos;
  }
  if (!archive || !IsDosName(upper)) return NfoOutcome::kNotAdded;

  ScratchArea scratch(ctx);
  if (!scratch.ready()) return NfoOutcome::kNotAdded;
  // A failure of the program's own writes: reported, and the upload is held
  // back for the next run rather than listed without its FILE_NFO.DIZ.
  auto failed = [&](int code, const std::string& reason) {
    ctx.messages.WarnBecause(std::string(ErrorText(code)) + " WRITING " + std::string(kNfoName) +
                                 " FOR " + std::string(name.trimmed()),
                             reason);
    ++ctx.summary.failures;
    return NfoOutcome::kFailed;
  };
  TextFile nfo(ctx.dos, kDescWidth);
  nfo.set_name(scratch.DosName(kNfoName));
  nfo.CLOSE();
  if (const DosStatus removed = nfo.REMOVE(); !removed.ok() && removed.code != err::kFileNotFound) {
    return failed(removed.code, removed.reason());
  }
  if (lines.empty()) return NfoOutcome::kNotAdded;

  if (const DosStatus made = nfo.CREATE(); !made.ok()) return failed(made.code, made.reason());
  std::vector<std::string> records;
  records.reserve(lines.size() + 1);
  for (const DescLine& line : lines) records.push_back(line.str());
  if (!ctx.options.spec_line.blank()) records.push_back(ctx.options.spec_line.str());
  for (const std::string& record : records) {
    nfo.record() = record;
    if (const DosStatus added = nfo.ADD(); !added.ok()) {
      nfo.CLOSE();
      (void)nfo.REMOVE();  // the next FILE_NFO.DIZ removes what is left, or fails
      return failed(added.code, added.reason());
    }
  }
  nfo.CLOSE();

  ctx.messages.ScrollAndShow("Adding FILE_NFO.DIZ to " + name.str());
  const std::string reference = scratch.UploadReference(name);
  for (const MoveCommand& move : kMoveCommands) {
    if (upper.find(move.mark) == std::string::npos) continue;
    const CommandOutcome outcome =
        scratch.RunThere(std::string(move.command) + reference + " FILE_NFO.DIZ > NUL");
    if (!outcome.write_error.empty()) {
      return failed(err::kAccessDenied, Lower(outcome.write_error));
    }
  }
  return NfoOutcome::kAdded;
}

}  // namespace tidylist
