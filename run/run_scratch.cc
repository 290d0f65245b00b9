#include "run/run_scratch.h"

#include <optional>

#include "dos/dos_fs.h"
#include "exec/archiver_scratch.h"

namespace tidylist {
namespace {

std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

std::string_view WithoutFinalDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace

ScratchArea::ScratchArea(RunContext& ctx)
    : ctx_(ctx), open_(ctx.dos), upload_dir_(ctx.dos.CurrentPath()) {
  if (ctx_.scratch_dir.empty()) return;
  // Found once a run: the scratch directory stays where it is, and so does
  // the drive mapped onto it, until Release.
  if (ctx_.scratch_dos_dir.empty()) {
    if (std::optional<std::string> dos = ctx_.dos.DosPathOf(ctx_.scratch_dir)) {
      ctx_.scratch_dos_dir = WithBackslash(*dos);
    } else if (const char letter = ctx_.dos.MapScratchDrive(ctx_.scratch_dir); letter != 0) {
      ctx_.scratch_dos_dir = std::string(1, letter) + ":\\";
    }
  }
  dos_dir_ = ctx_.scratch_dos_dir;
}

std::string ScratchArea::DosName(std::string_view name) const {
  // A name handed out may be made there.
  ctx_.scratch_used = true;
  return dos_dir_ + std::string(WithoutFinalDot(name));
}

std::string ScratchArea::UploadReference(const FileName& name) const {
  return WithBackslash(upload_dir_) + name.str();
}

CommandOutcome ScratchArea::RunThere(const std::string& command,
                                     const std::vector<std::string>& keep) {
  CommandOutcome outcome;
  if (!ready()) return outcome;
  const bool used_before = ctx_.scratch_used;
  ctx_.scratch_used = true;
  ctx_.dos.ChangePath(dos_dir_);
  if (ctx_.dos.errors().ok()) {
    outcome =
        keep.empty() ? ctx_.shell.RunAndReport(command) : ctx_.shell.RunAndKeep(command, keep);
  }
  // A command that wrote nothing there leaves nothing to empty.
  if (outcome.wrote_nothing) ctx_.scratch_used = used_before;
  ctx_.dos.ChangePath(upload_dir_);
  return outcome;
}

bool ScratchArea::KeepPlain(std::string_view name) {
  if (!ready()) return false;
  return KeepPlainFile(ctx_.dos.host(), ctx_.scratch_dir, WithoutFinalDot(name), 0);
}

HostStatus ScratchArea::Empty() {
  if (ctx_.scratch_dir.empty() || !ctx_.scratch_used) return HostStatus();
  const HostStatus emptied = EmptyDirectory(ctx_.dos.host(), ctx_.scratch_dir);
  if (emptied.ok()) ctx_.scratch_used = false;
  return emptied;
}

void ScratchArea::Release() {
  // Only the drive mapped onto the scratch directory itself.
  if (dos_dir_.size() == 3 && ctx_.dos.DriveRoot(dos_dir_[0]) == ctx_.scratch_dir) {
    ctx_.dos.UnmapDrive(dos_dir_[0]);
  }
  dos_dir_.clear();
  ctx_.scratch_dos_dir.clear();
}

}  // namespace tidylist
