// FILE_NFO.DIZ insertion. The file is written in the run's scratch
// directory and the archiver, running there, moves it into the archive
// named by its full DOS path, so that no upload called FILE_NFO.DIZ is ever
// deleted or overwritten.
#include "entries/file_nfo.h"

#include <array>

#include "dos/dos_fs.h"
#include "dos/text_file.h"
#include "listing/run_scratch.h"
#include "text/text.h"

namespace tidylist {
namespace {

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

bool AddFileNfo(RunContext& ctx, const CurrentFile& file, const DescLines& lines) {
  if (UpperChar(ctx.options.diz_switch) != 'Y') return false;
  const FileName& name = file.upload.name;
  const std::string upper = Upper(name.trimmed());
  bool archive = false;
  for (const MoveCommand& move : kMoveCommands) {
    archive = archive || upper.find(move.mark) != std::string::npos;
  }
  if (!archive || !IsDosName(upper)) return false;

  ScratchArea scratch(ctx);
  if (!scratch.ready()) return false;
  ErrorState& errors = ctx.dos.errors();
  TextFile nfo(ctx.dos, kDescWidth);
  nfo.set_name(scratch.DosName(kNfoName));
  nfo.CLOSE();
  nfo.REMOVE();
  if (errors.ERRORCODE() != 0 && errors.ERRORCODE() != err::kFileNotFound) return false;
  if (lines.empty()) return false;

  nfo.CREATE();
  for (const DescLine& line : lines) {
    nfo.record() = line.str();
    nfo.ADD();
  }
  if (!ctx.options.spec_line.blank()) {
    nfo.record() = ctx.options.spec_line.str();
    nfo.ADD();
  }
  nfo.CLOSE();

  ctx.messages.ScrollAndShow("Adding FILE_NFO.DIZ to " + name.str());
  const std::string reference = scratch.UploadReference(name);
  for (const MoveCommand& move : kMoveCommands) {
    if (upper.find(move.mark) == std::string::npos) continue;
    scratch.RunThere(std::string(move.command) + reference + " FILE_NFO.DIZ > NUL");
  }
  return true;
}

}  // namespace tidylist
