// What one batch run shares between the batch engine, the archive
// extraction and the entry writer: the services it works through, its
// options, and what it did; the records that pass from one step to the
// next are the listing's (listing/upload_entry.h).
#ifndef TIDYLIST_RUN_RUN_CONTEXT_H_
#define TIDYLIST_RUN_RUN_CONTEXT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_mover.h"
#include "listing/upload_entry.h"
#include "run/run_log.h"

namespace tidylist {

class Clock;
class CommandInterpreter;
class Screen;
class Config;
class DosFs;
class EntryBatch;
class ErrorState;
class KeywordTable;
class KeywordCache;
class DuplicateCheck;
class StopBox;
class TextFile;

/// The options of one run, read at its start.
struct RunOptions {
  std::uint8_t limit = 0;       ///< LIMIT: 0 none, else most lines per entry
  bool filter = true;           ///< FILTER: off only when it begins with OFF
  std::string gone;             ///< GONE as COMMAND returns it ("" with the filter off)
  bool skip_ext = false;        ///< SKIPEXT
  bool real_date = false;       ///< DATE begins with R
  bool iso = false;             ///< ISO begins with 9
  bool readme = false;          ///< README is exactly YES
  bool nodiz = false;           ///< NODIZ is exactly YES
  bool test = false;            ///< TEST is exactly YES: archives are tested whole
  bool dupes = false;           ///< DUPES is exactly YES: duplicates by content are held
  bool sdi = false;             ///< SDI is exactly YES: DESC.SDI and FILE_ID.ANS describe
  FixedText<60> hold_dir;       ///< HOLD: where damaged and duplicate uploads go
  char diz_switch = ' ';        ///< DIZ, first character
  FixedText<60> message_files;  ///< MSG
  FixedText<46> spec_line;      ///< SPEC
  bool smart = false;           ///< S (switch "Y")
  bool recheck = false;         ///< R
  FixedText<60> upload_dir;     ///< D
  FixedText<64> check_pattern;  ///< I
  FixedText<64> export_name;    ///< E
  ListingDate run_date;         ///< tomorrow, MM-DD-YY
};

/// The date an entry carries: the file's own with RealDate on, else the run date.
const ListingDate& EntryDate(const RunOptions& options, const Upload& upload);

/// What a run did, for the summary printed after the status screen closes.
struct RunSummary {
  int listed = 0;      ///< entries appended to the export listing
  int moved = 0;       ///< files moved by key words (entry in a destination listing)
  int not_found = 0;   ///< "** Description Not Found **" entries
  int damaged = 0;     ///< archives whose test failed (no entry)
  int duplicates = 0;  ///< uploads whose content the board has (no entry)
  /// Uploads a key-word record matched but could not move (their entries
  /// went to the export listing, or they wait for the next run).
  int not_moved = 0;
  /// The records' directories that were not there (full DOS paths, each
  /// once), the usual reason for `not_moved`.
  std::vector<std::string> missing_directories;
  /// Failures the sysop must act on, reported as they happened (such as a
  /// scratch file that could not be written); a run with any ends with
  /// exit status 1.
  int failures = 0;
  bool ran = false;  ///< false when the run stopped before its passes
  /// The upload directory held no uploads: the run ended before its passes
  /// with nothing to do, which is no failure.
  bool no_uploads = false;
  /// A dry run: the counts are what a real run would have done.
  bool dry_run = false;
};

/// The batch settings that `BATCH` reads and hands to `PCB_IMPORT`.
struct BatchSettings {
  char diz_switch = ' ';        ///< DIZ, first character
  FixedText<60> message_files;  ///< MSG
  FixedText<46> spec_line;      ///< SPEC
  FixedText<60> upload_dir;     ///< D
  FixedText<64> check_pattern;  ///< I
  FixedText<64> export_name;    ///< E
  char smart_switch = 'N';      ///< S: "Y" or "N"
  std::uint8_t recheck = 0;     ///< R: 1 or 0
};

/// The scrolling message area of the status screen (rows 2-23). Without a
/// terminal every shown message is one line of standard output.
class MessageArea {
 public:
  virtual ~MessageArea() = default;
  /// Scrolls rows 2-23 up one line and writes `message` on row 23; a blank
  /// message does nothing.
  virtual void ScrollAndShow(std::string_view message) = 0;
  /// Writes `message` on row 23 over what stands there; blank does nothing.
  virtual void Overwrite(std::string_view message) = 0;
  /// Scrolls rows 2-23 up one line without writing anything.
  virtual void ScrollUp() = 0;
  /// Writes `message` on row 22 from column 1, without scrolling.
  virtual void WriteRow22(std::string_view message) = 0;
  /// A warning or error the sysop must see, or one of the program's notices
  /// that sysops look for (an ISO rename), also where progress messages are
  /// not shown (the headless log). The screen shows it as a scrolled
  /// message; blank does nothing.
  virtual void Warn(std::string_view message) { ScrollAndShow(message); }
  /// As Warn(message), for a failure of the host whose own words are
  /// `reason` ("no space left on device"; "" none): the screen shows the
  /// program's message, the headless log adds the reason.
  virtual void WarnBecause(std::string_view message, std::string_view reason) {
    (void)reason;
    Warn(message);
  }
  /// False when ScrollAndShow, Overwrite, ScrollUp and WriteRow22 show
  /// nothing (a log without status messages), so that a caller can spare
  /// building them. Warnings are shown either way.
  virtual bool ShowsMessages() const { return true; }
};

/// The services a run works through.
struct RunServices {
  ErrorState& errors;  ///< the error state of `dos`
  DosFs& dos;
  Config& config;
  CommandInterpreter& shell;
  StopBox& stop;
  KeywordTable& keywords;
  const Clock& clock;
};

/// Services and state of one batch run. Everything a run touches is reached
/// through here, so a test can run a whole batch twice in one process.
struct RunContext {
  RunContext(const RunServices& services, MessageArea& messages)
      : errors(services.errors),
        dos(services.dos),
        config(services.config),
        shell(services.shell),
        stop(services.stop),
        messages(messages),
        keywords(services.keywords),
        clock(services.clock),
        mover(services.dos) {}

  /// The services again, as the run was opened with them.
  RunServices services() const { return {errors, dos, config, shell, stop, keywords, clock}; }

  ErrorState& errors;
  DosFs& dos;
  Config& config;
  CommandInterpreter& shell;
  StopBox& stop;
  MessageArea& messages;
  KeywordTable& keywords;
  const Clock& clock;
  /// The key-word moves of the run (and of the hold directory).
  FileMover mover;

  RunOptions options;
  /// The export listing, open for appending from the main flow to the end.
  TextFile* export_listing = nullptr;
  /// The export listing was missing and is created by the entry writer
  /// when it writes the first entry (RunSession::CreateExportOnFirstEntry).
  bool create_export_listing = false;
  /// The name of the record last taken from or added to `NODIZ_QUEUE`.
  FileName nodiz_record_name;
  RunSummary summary;
  /// Host directory where archives are unpacked, outside the upload
  /// directory so that an upload is never overwritten by a scratch file.
  std::string scratch_dir;
  /// The DOS directory (such as "Z:\") through which the run reaches
  /// `scratch_dir`, found by its first ScratchArea; empty until then.
  std::string scratch_dos_dir;
  /// Something may have been put into the scratch directory since it was
  /// last emptied (ScratchArea::Empty reads it only then).
  bool scratch_used = true;
  /// The entry writer's in-memory copy of the key-word records, made by its
  /// first call of the run (keywords/keyword_cache.h). Leave it empty.
  std::shared_ptr<KeywordCache> keyword_cache;
  /// The journal notes of moves that did not end (their commit or their
  /// undo failed): they stay in the journal for the next run to settle.
  std::vector<std::int64_t> open_moves;
  /// Where the steps report what became of each upload (the headless log).
  RunLog log;
  /// The run's duplicate check (DUPES=YES, run/duplicates.h); null when
  /// off. The writers tell it of every file they list or move.
  DuplicateCheck* duplicates = nullptr;
  /// Where the writers hand the entries and moves of the run's uploads
  /// (entries/entry_batch.h), carried out a batch at a time; null: each is
  /// carried out as it is handed over.
  EntryBatch* batch = nullptr;
};

/// Reports a failure of the host that a step of the run met and could not
/// make good: the warning `message` with the host's words for `host_errno`,
/// counted among the run's failures (so that it ends with status 1).
void ReportFailure(RunContext& ctx, std::string_view message, int host_errno);

}  // namespace tidylist

#endif  // TIDYLIST_RUN_RUN_CONTEXT_H_
