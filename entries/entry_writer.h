// The entry writer: every upload that a run describes passes through here.
// Its description is cleaned, its name made ISO 9660-compliant when asked,
// and by the key-word table the file and its entry either move to another
// file area or the entry goes to the export listing.
#ifndef TIDYLIST_ENTRIES_ENTRY_WRITER_H_
#define TIDYLIST_ENTRIES_ENTRY_WRITER_H_

#include <string_view>

#include "keywords/keyword_match.h"
#include "run/run_context.h"

namespace tidylist {

/// The description as the key-word matcher compares it
/// (keywords/keyword_match.h): the entry writer moves by the first record
/// it matches, and the operator's preview shows that same record.
MatchText MatchTextOf(const DescLines& lines);

/// For a file the run changed (Upload::changed): takes the size it has now
/// into `file` (the upload's size and SIZE_DATE). Leaves the error code alone.
void TakeCurrentSize(RunContext& ctx, CurrentFile& file);

/// Writes the entry of the current file. Does nothing when `lines` is
/// empty. Cleans `lines`, renames the file when the ISO option is on, and
/// with the Smart switch on tries the key-word records in key order:
/// - a match moves the file into the record's DEST_DIRECTO and appends the
///   entry to its DEST_LISTING; `lines` is left empty and
///   `ctx.summary.moved` counts it. The upload is deleted only after the
///   copy is on disk and the entry is written, so an interruption at any
///   point leaves the file in at least one of the two directories. When
///   DEST_DIRECTO is the upload directory itself the file stays where it
///   is and is listed once, in the destination listing.
/// - a copy that fails twice ("Error Copying ..." in the stop box) or a
///   destination listing that cannot be written ("Error Writing ...")
///   leaves the upload in place, and its entry goes to the export listing.
/// - otherwise the entry is appended to `ctx.export_listing` with its lines
///   left-justified, `lines` keeps the cleaned lines and
///   `ctx.summary.listed` counts it.
/// `from_check_listing`: the description came from a check listing, and an
/// entry that goes to the export listing is preceded by the upload's
/// FILE_NFO.DIZ (entries/file_nfo.h). An entry for a file the run changed
/// (Upload::changed) carries the size the file has when it is written.
void WriteEntry(RunContext& ctx, CurrentFile& file, DescLines& lines,
                bool from_check_listing = false);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_ENTRY_WRITER_H_
