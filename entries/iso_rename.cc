/*
 * Swaps punctuation in an upload's name for underscores, first on disk and only then in the names
 * the run holds in memory, so that a refused rename leaves them naming the file that is there.
 */
#include "entries/iso_rename.h"

#include <string>

#include "datafiles/disk_error.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "entries/cleanup.h"

namespace tidylist {
namespace {

constexpr char kFirstBad = 33;  // "!"
constexpr char kLastBad = 44;   // ","

}  // namespace

// Bytes above 127 pass whether char is signed or not: they compare either below 33 or above 44.
bool IsIsoCompliant(std::string_view name) {
  for (char c : name) {
    if (c >= kFirstBad && c <= kLastBad) return false;
  }
  return true;
}

FileName IsoName(const FileName& name) {
  std::string text(name.view());
  // Each swap is one for one, so A&B(1).ZIP becomes A_B_1_.ZIP. Different names can meet in one:
  // A!B.ZIP and A#B.ZIP both give A_B.ZIP.
  for (char c = kFirstBad; c <= kLastBad; ++c) {
    if (text.find(c) != std::string::npos) text = REPL(text, std::string_view(&c, 1), "_");
  }
  return FileName(text);
}

void IsoRename(RunContext& ctx, CurrentFile& file) {
  // A copy, because file.upload.name is overwritten below and the old name is compared after that.
  const FileName old_name = file.upload.name;
  if (IsIsoCompliant(old_name.view())) return;
  const FileName new_name = IsoName(old_name);
  ErrorState& errors = ctx.dos.errors();
  // Both names are plain names in the current (upload) directory.
  if (!ctx.dos.Rename(old_name.trimmed(), new_name.trimmed()).ok()) {
    std::string cause = "Warning: ";
    cause.append(old_name.trimmed());
    cause += " will not be ISO9660 Compliant. Error: ";
    cause.append(errors.ERROR());
    (void)DISKERROR(errors, ctx.stop, cause);
    return;
  }
  std::string message = "Renamed ";
  message.append(old_name.trimmed());
  message += " to ";
  message.append(new_name.trimmed());
  message += " (ISO9660 Compliance)";
  // Kept in the default log too: sysops look for this line.
  ctx.messages.Warn(message);
  ctx.log.Renamed(old_name.view(), new_name.view());
  file.upload.name = new_name;
  if (ctx.nodiz_record_name == old_name) ctx.nodiz_record_name = new_name;
}

}  // namespace tidylist
