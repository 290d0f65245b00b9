/*
 * Takes an upload to HOLD in a fixed order: a free name is picked there, then the move is planned,
 * noted in the journal, staged and committed. Up to staging, a failure gives a warning and an
 * empty result. Once staged, the move counts as done even when the commit fails, because the note
 * kept in the journal lets the next run end it. The error state is shared with the rest of the
 * run, so it is cleared after a warning and after a move.
 */
#include "entries/hold_move.h"

#include <string>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "entries/move_journal.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr int kMostTwins = 99;

std::string WithBackslash(std::string_view dir) {
  std::string path(TrimRight(dir));
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

std::string FreeHoldName(std::string_view name,
                         const std::function<bool(const std::string&)>& taken) {
  std::string whole(TrimRight(name));
  if (!taken(whole)) return whole;
  const std::size_t dot = whole.find('.');
  const std::string stem = whole.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : whole.substr(dot);
  for (int n = 1; n <= kMostTwins; ++n) {
    const std::string mark = "~" + std::to_string(n);
    // The mark takes its room from the eight characters of a DOS stem: LONGNAME.ZIP becomes
    // LONGNA~1.ZIP, and from the tenth twin on LONGN~10.ZIP.
    std::string candidate = stem.substr(0, 8 - mark.size()) + mark + extension;
    if (!taken(candidate)) return candidate;
  }
  return "";
}

std::string MoveToHold(RunContext& ctx, const CurrentFile& file) {
  if (ctx.options.hold_dir.blank()) return "";
  DosFs& dos = ctx.dos;
  ErrorState& errors = dos.errors();
  // Never the scratch drive, even while an archive step has it open.
  const DosFs::ScratchShut scratch_shut(dos);
  const std::string name(file.upload.name.trimmed());
  const std::string hold = WithBackslash(dos.Absolute(ctx.options.hold_dir.view()));
  std::string source = dos.CurrentPath();
  if (source.back() != '\\') source += '\\';
  source += name;
  const auto fail = [&](std::string_view why) {
    ctx.messages.Warn("CANNOT MOVE " + name + " TO " + hold + " - " + std::string(why));
    errors.Clear();
    return std::string();
  };
  DosFileInfo info;
  if (!dos.Stat(hold, &info) || !info.is_dir) return fail("NO SUCH DIRECTORY");
  const std::string held = FreeHoldName(name, [&](const std::string& candidate) {
    DosFileInfo there;
    const bool exists = dos.Stat(hold + candidate, &there);
    errors.Clear();
    return exists;
  });
  if (held.empty()) return fail("EVERY NAME FOR IT IS TAKEN");
  const std::string target = hold + held;

  FileMove move;
  bool same_file = false;
  if (!ctx.mover.PlanMove(source, target, &move, &same_file)) {
    return fail(same_file ? "IT IS THE HOLD DIRECTORY" : ErrorText(errors.ERRORCODE()));
  }
  // Noted before anything changes: a run killed midway is finished by the
  // next one, so the file ends in one of the two places. A held upload has
  // no entry to write.
  MoveNote note{move, "", 0, ""};
  // An id of 0 means that nothing was noted, as with a closed or read-only table; the move goes on
  // all the same.
  const std::int64_t note_id = NoteMove(ctx.keywords, 0, note);
  FileMover::Stage stage = ctx.mover.StageMove(note.move);
  // A replanned stage may have changed the move, so its note is rewritten under the same id before
  // the next try. A fourth replan in a row counts as a failure.
  for (int replans = 0; stage == FileMover::Stage::kReplanned && replans < 3; ++replans) {
    if (note_id != 0) (void)NoteMove(ctx.keywords, note_id, note);
    stage = ctx.mover.StageMove(note.move);
  }
  if (stage != FileMover::Stage::kStaged) {
    const std::string why(
        ErrorText(errors.ERRORCODE() != 0 ? errors.ERRORCODE() : err::kAccessDenied));
    DropMoveNote(ctx.keywords, note_id);
    return fail(why);
  }
  if (const HostStatus committed = ctx.mover.CommitMove(note.move); !committed.ok()) {
    // Staged, not ended: the note stays, and the next run ends the move.
    KeepMoveNote(ctx, note_id);
    ReportFailure(ctx, "CANNOT FINISH MOVING " + name + " TO " + dos.Absolute(target),
                  committed.error());
  }
  // After a good commit the note is still in the journal: CloseMoveJournal drops it once both
  // directories are on disk.
  errors.Clear();
  return dos.Absolute(target);
}

}  // namespace tidylist
