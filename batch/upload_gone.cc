#include "batch/upload_gone.h"

#include <string>

#include "dos/dos_fs.h"
#include "dos/error_state.h"

namespace tidylist {

bool UploadGone(RunContext& ctx, const Upload& upload) {
  const std::string name(upload.name.trimmed());
  // Nothing has happened to its name since the scan read the directory:
  // it is still the file the scan found.
  if (ctx.dos.Untouched(name)) return false;
  DosFileInfo info;
  const bool there = ctx.dos.Stat(name, &info) && !info.is_dir;
  ctx.dos.errors().Clear();
  if (there) return false;
  ctx.messages.ScrollAndShow(name + " is gone from the upload directory");
  ctx.log.Gone(name);
  return true;
}

}  // namespace tidylist
