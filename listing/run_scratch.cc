/*
 * Finds a DOS name for the run's scratch directory, mapping a drive when it has none, and runs
 * commands there. Each command starts in the scratch directory and control then returns to the
 * directory that was current at construction.
 */
#include "listing/run_scratch.h"

#include <optional>

#include "dos/dos_fs.h"
#include "exec/archiver_scratch.h"

namespace tidylist {
namespace {

std::string WithBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

// Drops one closing point only: "README." gives "README", "A.ZIP" stays.
std::string_view WithoutFinalDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace

ScratchArea::ScratchArea(RunContext& ctx)
    : ctx_(ctx), open_(ctx.dos), upload_dir_(ctx.dos.CurrentPath()) {
  if (ctx_.scratch_dir.empty()) return;
  if (std::optional<std::string> dos = ctx_.dos.DosPathOf(ctx_.scratch_dir)) {
    dos_dir_ = WithBackslash(*dos);
    return;
  }
  // No DOS path leads to the directory, so a drive letter stands for it, as in "E:\"; a result of
  // 0 leaves dos_dir_ empty.
  if (const char letter = ctx_.dos.MapScratchDrive(ctx_.scratch_dir); letter != 0) {
    dos_dir_ = std::string(1, letter) + ":\\";
  }
}

std::string ScratchArea::DosName(std::string_view name) const {
  return dos_dir_ + std::string(WithoutFinalDot(name));
}

std::string ScratchArea::UploadReference(const FileName& name) const {
  return WithBackslash(upload_dir_) + name.str();
}

CommandOutcome ScratchArea::RunThere(const std::string& command) {
  CommandOutcome outcome;
  if (!ready()) return outcome;
  ctx_.dos.ChangePath(dos_dir_);
  if (ctx_.dos.errors().ok()) outcome = ctx_.shell.RunAndReport(command);
  // Runs even when the change above failed, so the caller is back in the upload directory either
  // way.
  ctx_.dos.ChangePath(upload_dir_);
  return outcome;
}

bool ScratchArea::KeepPlain(std::string_view name) {
  if (!ready()) return false;
  return KeepPlainFile(ctx_.dos.host(), ctx_.scratch_dir, WithoutFinalDot(name), 0);
}

HostStatus ScratchArea::Empty() {
  if (ctx_.scratch_dir.empty()) return HostStatus();
  return EmptyDirectory(ctx_.dos.host(), ctx_.scratch_dir);
}

void ScratchArea::Release() {
  // Only the drive mapped onto the scratch directory itself.
  if (dos_dir_.size() == 3 && ctx_.dos.DriveRoot(dos_dir_[0]) == ctx_.scratch_dir) {
    ctx_.dos.UnmapDrive(dos_dir_[0]);
  }
  // Cleared last, because the test above takes the drive letter from it.
  dos_dir_.clear();
}

}  // namespace tidylist
