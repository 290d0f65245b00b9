// The scratch directory of a run as the archive steps use it: a host
// directory outside the upload directory, reached as a DOS drive of its own
// so that the archivers can run with it as their current directory. The
// drive exists only while a ScratchArea does: the archivers that unpack
// into it and the reads of what they unpacked are the only work that can
// reach it (a key-word record naming that letter finds no drive, as when
// no archive was opened).
#ifndef TIDYLIST_RUN_RUN_SCRATCH_H_
#define TIDYLIST_RUN_RUN_SCRATCH_H_

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_fs.h"
#include "exec/command_interpreter.h"
#include "run/run_context.h"

namespace tidylist {

class ScratchArea {
 public:
  /// Reaches `ctx.scratch_dir`, mapping a free drive letter onto it when it
  /// lies on no drive yet. The current DOS directory (the upload directory)
  /// is noted as the home of the uploads.
  explicit ScratchArea(RunContext& ctx);
  ScratchArea(const ScratchArea&) = delete;
  ScratchArea& operator=(const ScratchArea&) = delete;

  /// False when the run has no scratch directory or no drive letter was
  /// free: then no archive may be unpacked.
  bool ready() const { return !dos_dir_.empty(); }
  /// DOS path of `name` in the scratch directory. A name ending in "."
  /// (README.) stands for the name without extension.
  std::string DosName(std::string_view name) const;
  /// The upload as the commands name it from the scratch directory: the
  /// upload directory's DOS path, "\" and the 12-character name field.
  std::string UploadReference(const FileName& name) const;
  /// Runs `command` with the scratch directory current, then makes the
  /// upload directory current again. What the interpreter reports of the
  /// files the command left; nothing wrong when it could not run. The
  /// members `keep` names that the interpreter reads in-process come back
  /// in memory (CommandOutcome::kept) rather than as files.
  CommandOutcome RunThere(const std::string& command, const std::vector<std::string>& keep = {});
  /// True when `name` is a regular file in the scratch directory; anything
  /// else of that name (link, directory, device) is removed, never followed.
  bool KeepPlain(std::string_view name);
  /// Deletes everything in the scratch directory; the first removal that
  /// failed (what is left then must not be read as a new extraction's).
  /// The directory is not read when nothing can have been put there since
  /// it was last emptied.
  HostStatus Empty();
  /// Gives back the drive letter mapped onto the scratch directory.
  void Release();

 private:
  RunContext& ctx_;
  DosFs::ScratchOpen open_;
  std::string upload_dir_;  // DOS path of the upload directory
  std::string dos_dir_;     // "Z:\", "" when not ready
};

}  // namespace tidylist

#endif  // TIDYLIST_RUN_RUN_SCRATCH_H_
