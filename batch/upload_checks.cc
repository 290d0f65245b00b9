/*
 * Decides whether an upload is refused before it is described. RefuseUpload looks for a duplicate
 * first and then tests the archive, and the first failure counts the upload, tries to move it to
 * hold and ends the checks. TestedType picks the archiver from the name, TestCommand builds its
 * command line, and Test runs that in the scratch area.
 */
#include "batch/upload_checks.h"

#include <cstring>
#include <string>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "entries/hold_move.h"
#include "exec/command_interpreter.h"
#include "run/duplicates.h"
#include "run/run_scratch.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Where a refused upload went, for the message and the log.
void Hold(RunContext& ctx, const CurrentFile& file, const std::string& name) {
  const std::string held = MoveToHold(ctx, file);
  // Without a destination there is no move to report, but the upload stays refused: RefuseUpload
  // returns true either way.
  if (held.empty()) return;
  ctx.messages.ScrollAndShow("Moved " + name + " to " + held);
  ctx.log.Held(name, held);
}

std::optional<ArchiveTest> Test(RunContext& ctx, const CurrentFile& file, ArchiverTool tool) {
  ScratchArea scratch(ctx);
  // An unready scratch area and a command outcome without a test both give nullopt, which the
  // caller turns into a warning, not a refusal.
  if (!scratch.ready()) return std::nullopt;
  const CommandOutcome outcome =
      scratch.RunThere(TestCommand(tool, scratch.UploadReference(file.upload.name)));
  return outcome.test;
}

}  // namespace

std::optional<ArchiverTool> TestedType(std::string_view upper_name) {
  // The search is case-sensitive, so callers pass an upper-case name. The order matters when
  // several match: a name holding both ".ZIP" and ".ARJ" is tested as a ZIP.
  if (upper_name.find(".ZIP") != std::string_view::npos) return ArchiverTool::kZip;
  if (upper_name.find(".ARJ") != std::string_view::npos) return ArchiverTool::kArj;
  if (upper_name.find(".LZH") != std::string_view::npos) return ArchiverTool::kLha;
  return std::nullopt;
}

std::string TestCommand(ArchiverTool tool, std::string_view archive) {
  std::string command = tool == ArchiverTool::kZip   ? "PKUNZIP -T "
                        : tool == ArchiverTool::kArj ? "ARJ T "
                                                     : "LHA T ";
  command += archive;
  command += " > NUL";
  return command;
}

bool RefuseUpload(RunContext& ctx, CurrentFile& file) {
  const std::string name(file.upload.name.trimmed());
  if (ctx.options.dupes && ctx.duplicates != nullptr) {
    int failure = 0;
    const std::string other = ctx.duplicates->Check(name, file.upload, &failure);
    if (!other.empty()) {
      ctx.messages.ScrollAndShow(name + " is a duplicate of " + other);
      ctx.log.Duplicate(name, other);
      ++ctx.summary.duplicates;
      Hold(ctx, file, name);
      return true;
    }
    // An empty digest after Check means the content could not be read, with the error number in
    // failure. The upload is not refused for that and goes on to the archive test.
    if (file.upload.sha256.empty()) {
      ctx.messages.Warn("CANNOT READ " + name + " FOR THE DUPLICATE CHECK - " +
                        Upper(std::strerror(failure)));
    }
  }
  const std::optional<ArchiverTool> tool = TestedType(Upper(name));
  // Uploads of other types, and names that are not DOS names, pass here without a warning.
  if (!ctx.options.test || !tool || !IsDosName(Upper(name))) return false;
  ctx.messages.ScrollAndShow("Testing " + name);
  const std::optional<ArchiveTest> test = Test(ctx, file, *tool);
  if (!test) {
    ctx.messages.Warn(name + " untested: the command interpreter gives no verdict");
    return false;
  }
  switch (test->verdict) {
    case ArchiveVerdict::kIntact:
      return false;
    case ArchiveVerdict::kUntested:
      ctx.messages.Warn(name + " untested: " + test->reason);
      return false;
    case ArchiveVerdict::kDamaged:
      break;
  }
  ctx.messages.ScrollAndShow(name + " is damaged: " + test->reason);
  ctx.log.Damaged(name, test->reason);
  ++ctx.summary.damaged;
  // Another upload of the same bytes is damaged as well, not a duplicate.
  if (ctx.duplicates != nullptr) ctx.duplicates->Release(file.upload);
  Hold(ctx, file, name);
  return true;
}

}  // namespace tidylist
