// What an upload must pass before a run describes it, when the sysop asks
// for it: an archive must read whole (TEST=YES), and its content must not
// be on the board already under another name (DUPES=YES). An upload that
// fails gets no entry and no key-word move; it goes to HOLD when that is
// set, else it stays among the uploads and is reported again by each run.
#ifndef TIDYLIST_BATCH_UPLOAD_CHECKS_H_
#define TIDYLIST_BATCH_UPLOAD_CHECKS_H_

#include <optional>
#include <string>

#include "exec/archiver.h"
#include "run/run_context.h"

namespace tidylist {

/// The archive type the name of an upload gives (as the extraction tries
/// them: ".ZIP", ".ARJ", ".LZH" anywhere in the name); nullopt for the
/// uploads that are not tested (PAK, SDN and every other file).
std::optional<ArchiverTool> TestedType(std::string_view upper_name);

/// The test command for an archive of `tool` named `archive` ("PKUNZIP -T
/// archive > NUL", "ARJ T ...", "LHA T ...").
std::string TestCommand(ArchiverTool tool, std::string_view archive);

/// Checks `file` (in the upload directory) as the run's options ask:
/// duplicate first (a file read once, its digest kept in file.upload), then
/// the archive test. True when it failed one: its log outcome is set, the
/// summary counts it, and it was moved to HOLD when HOLD is set. An archive
/// that cannot be tested is reported in a warning and goes on.
bool RefuseUpload(RunContext& ctx, CurrentFile& file);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_UPLOAD_CHECKS_H_
