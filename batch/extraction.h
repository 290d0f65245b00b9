// Descriptions from inside archives: the FILE_ID.DIZ of the first pass, the
// operator's message files added to archives, and the README documents of
// the third pass.
//
// Archives are unpacked in the run's scratch directory (RunContext::
// scratch_dir), never in the upload directory, so that no upload is
// overwritten or deleted by a scratch file of the same name. The commands
// then name the archive by its full DOS path.
#ifndef TIDYLIST_BATCH_EXTRACTION_H_
#define TIDYLIST_BATCH_EXTRACTION_H_

#include <string>

#include "run/run_context.h"
#include "run/run_scratch.h"

namespace tidylist {

/// Record width of a FILE_ID.DIZ line (longer lines are cut).
inline constexpr std::size_t kDizRecordWidth = 92;

/// What the description reading produced.
enum class DizOutcome {
  kDescribed,  ///< DESC_LINES holds the lines; the caller hands them on
  kNoDiz,      ///< no FILE_ID.DIZ (or an empty one): the caller appends the
               ///< upload to NODIZ_QUEUE
  kBlankOnly,  ///< FILE_ID.DIZ held only blank lines: neither
};

/// When the message files go into an archive: right after the extraction,
/// or later (AddMessageFiles), when the entry is accepted.
enum class MessageFiles { kNow, kLater };

/// True when the first pass looks into an upload of this name (a DOS name
/// of an archive type that may hold a FILE_ID.DIZ); any other upload is
/// only queued for the check listings.
bool MayHoldDiz(std::string_view upper_name);

/// First-pass extraction of `file`: runs the archiver matching its name,
/// then (kNow) the add command for the message files, and reads FILE_ID.DIZ
/// into `lines` (which the caller has cleared). Sets `file.size_date`.
/// Shows the "Checking for", "Found" and "No FILE_ID.DIZ" messages. When a
/// write of the run's own failed on the way (reported), `file.held` is set
/// and `lines` stays empty: the upload waits for the next run.
DizOutcome ExtractFirstPass(RunContext& ctx, CurrentFile& file, DescLines& lines,
                            MessageFiles message_files = MessageFiles::kNow);

/// Runs the add command of the message files (INI key MSG) for a ZIP, ARJ
/// or LZH upload, in the upload directory, and marks `file` changed. False
/// when there is nothing to add or the upload takes no message files. A
/// failure of the program's own calls around the archiver is reported and
/// holds `file` back.
bool AddMessageFiles(RunContext& ctx, CurrentFile& file);

/// With SDI on, for an archive without FILE_ID.DIZ: extracts DESC.SDI and
/// FILE_ID.ANS into the scratch directory and puts the one that describes
/// (DESC.SDI before FILE_ID.ANS, whose escape sequences are removed) there
/// as FILE_ID.DIZ. Its name, or empty when the archive holds neither.
std::string_view ExtractOtherDiz(RunContext& ctx, ScratchArea& scratch, CurrentFile& file);

/// The text of an ANSI-coloured file: escape sequences removed (a cursor
/// move to the right becomes as many blanks), nothing from a DOS
/// end-of-file mark (Ctrl-Z) on.
std::string StripAnsiEscapes(std::string_view bytes);

/// Reads the open `diz` (record width kDizRecordWidth) into `lines`,
/// splitting long lines at 46 characters and stopping at twice the line
/// limit or once it holds kMaxDescLines lines (a line split last may add
/// one more). Prepares `file.size_date` for the first line.
/// kNoDiz when the first line cannot be read.
DizOutcome ReadDizLines(RunContext& ctx, TextFile& diz, CurrentFile& file, DescLines& lines);

/// Third-pass README fallback for `file`: extracts the document named after
/// the archive, READ.ME, README. and README.1ST, and hands the one that wins
/// to the entry writer. True when the upload was handed on (its entry is
/// written); false when the caller must write the not-found entry, unless
/// `file.held` is set (a write of the run's own failed, and was reported).
bool ReadmeFallback(RunContext& ctx, CurrentFile& file, DescLines& lines);

/// The README document named after an upload: its name up to the first
/// "." (or the whole name) followed by ".DOC".
std::string DocumentName(const FileName& name);

/// Empties the scratch directory before a step extracts there. False, with
/// the failure reported and `file` held back, when something could not be
/// removed: it could be taken for what the step extracts.
bool EmptyScratch(RunContext& ctx, ScratchArea& scratch, CurrentFile& file);

/// Removes what earlier extractions left in the scratch directory
/// (FILE_ID.DIZ, README candidates). The batch engine calls it at the end
/// of the run.
void ClearScratch(RunContext& ctx);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_EXTRACTION_H_
