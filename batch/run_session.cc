#include "batch/run_session.h"

#include <string>

#include "batch/batch_options.h"
#include "batch/directory_scan.h"
#include "batch/extraction.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/host_env.h"
#include "dos/host_report.h"
#include "entries/move_journal.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "run/duplicates.h"
#include "screen/stop_box.h"
#include "store/content_index.h"
#include "text/text.h"

namespace tidylist {

RunSession::RunSession(const RunServices& services, const BatchSettings& settings,
                       StatusDisplay& display)
    : settings_(settings),
      display_(display),
      shown_(display),
      operator_stop_(services.stop),
      stop_(services.stop),
      export_(services.dos, kDirLineWidth),
      ctx_({services.errors, services.dos, services.config, services.shell, stop_,
            services.keywords, services.clock},
           shown_),
      scratch_(services.dos.host().disk()),
      lock_(services.dos.host()) {
  shown_.set_log(&ctx_.log);
}

RunSession::~RunSession() { Close(); }

// The content index lives in the key-word database. A run that cannot open
// it says so and lists its uploads without the duplicate check.
void RunSession::OpenDuplicateCheck() {
  if (!ctx_.options.dupes || !ctx_.keywords.is_open()) return;
  content_ = std::make_unique<ContentIndex>(ctx_.keywords.host_path(), ctx_.keywords.read_only());
  if (!content_->Open()) {
    display_.Warn("CANNOT OPEN THE CONTENT INDEX - " + Upper(content_->error()) +
                  "; NO DUPLICATE CHECK");
    content_.reset();
    return;
  }
  duplicates_ = std::make_unique<DuplicateCheck>(ctx_.dos, *content_);
  ctx_.duplicates = duplicates_.get();
}

bool RunSession::Open() {
  DosFs& dos = ctx_.dos;
  const long keyword_records = ctx_.keywords.RECORDS();
  const LoadedOptions loaded = LoadRunOptions(ctx_.config, settings_, keyword_records);
  start_dir_ = dos.CurrentPath();
  open_ = true;
  directories_.emplace(dos);
  // A dry run says so once, first on its options line.
  const bool dry = dos.dry_run();
  ctx_.summary.dry_run = dry;
  display_.SetOptionsLine(dry ? " DryRun" + loaded.line : loaded.line);
  display_.RedisplayFields();
  // Settings that switch off without a word are named once, under the
  // options line they shaped.
  for (const std::string& warning : ctx_.config.Warnings()) display_.Warn(warning);
  if (settings_.smart_switch == 'Y' && keyword_records <= 0) {
    display_.Warn("Smart is on but the key-word table holds no records: nothing will be moved");
  }
  ctx_.options = loaded.options;
  ctx_.options.run_date = RunDate(ctx_.clock);

  const std::string upload_path = UploadPath(settings_.upload_dir.view());
  dos.ChangePath(upload_path);
  if (const int code = ctx_.errors.ERRORCODE(); code != 0) {
    // Scanning wherever the run happens to stand would list the wrong
    // directory's files and put the lock there.
    const std::string_view dir = TrimRight(settings_.upload_dir.view());
    // A host path in D= ("/srv/bbs/upload") reads as a DOS path on the
    // current drive: the log says where it looked and how drives map.
    ctx_.stop.ShowWithDetail(
        code == err::kInvalidDrive
            ? std::string(ErrorText(code)) + " " + std::string(dir.substr(0, 2))
            : std::string(ErrorText(code)) + " " + upload_path,
        HostPlace(dos, upload_path) + "; settings take DOS paths (" + DriveMapText(dos) + ")");
    return false;
  }
  // One run at a time per upload directory: a second run started while one
  // is busy (cron overlap, Ctrl-B or interactive processing during a cron
  // run) would list and move the same uploads again. It ends here, having
  // touched nothing. A run that cannot take the lock at all does not run
  // unlocked either. A dry run only looks: it makes no lock file and keeps
  // no real run out.
  switch (dry ? lock_.Probe(dos.CurrentHostDir()) : lock_.TryAcquire(dos.CurrentHostDir())) {
    case RunLock::Outcome::kHeld:
    case RunLock::Outcome::kFree:
      break;
    case RunLock::Outcome::kBusy:
      operator_stop_.Show("ANOTHER RUN IS ACTIVE IN " + dos.CurrentPath());
      return false;
    case RunLock::Outcome::kUnavailable:
      ctx_.stop.ShowBecause("CANNOT LOCK " + upload_path + std::string(kRunLockName) + " - " +
                                std::string(ErrorText(lock_.failure())),
                            HostErrorText(lock_.failure_errno()));
      return false;
  }
  ReserveProgramFiles(ctx_);
  OpenDuplicateCheck();
  // A run killed in the middle of key-word moves left their notes in the
  // journal: each is finished or taken back before the uploads are listed.
  const SettledMoves settled = SettleInterruptedMoves(ctx_);
  for (const std::string& name : settled.finished) {
    display_.Warn((dry ? "Would finish moving " : "Finished moving ") + name);
  }
  for (const std::string& name : settled.kept) {
    display_.Warn((dry ? "Would keep " : "Kept ") + name + " among the uploads");
  }
  // What a killed run moved may not have reached the content index.
  if (ctx_.duplicates != nullptr) {
    for (const std::string& path : settled.in_areas) ctx_.duplicates->Known(path);
  }
  listings_ = ScanCheckListings(dos, settings_.check_pattern.view());
  std::vector<std::string> twins;
  // From before the upload directory is read, the host tells which names
  // in it change, so that an upload nothing happened to is known to be
  // there without a look-up before its entry is written.
  (void)dos.WatchDirectory(upload_path);
  ScanUploads(dos, upload_path, uploads_, &twins);
  // The search's other names, before anything else searches.
  const std::vector<std::string> others = dos.SearchOthers();
  for (const std::string& name : twins) {
    display_.Warn(name + ": another file of the same DOS name is ignored");
  }
  // A file the DOS view cannot show would wait in the upload directory
  // forever without a word: each is named, every run, so that it can be
  // renamed.
  for (const std::string& name : NonDosFiles(dos.host(), dos.CurrentHostDir(), others)) {
    display_.Warn(name + ": not a DOS 8.3 name: ignored");
  }
  display_.RedisplayFields();
  if (uploads_.empty()) {
    // A quiet night is no failure: the message is shown, but the run ends
    // as a good one, with its summary.
    operator_stop_.Show("NO FILES FOUND IN " + dos.CurrentPath());
    ctx_.summary.no_uploads = true;
    return false;
  }
  if (!PreScanExport() || !MakeScratch()) return false;
  ctx_.summary.ran = true;
  // The export listing stays open for appending until the end of the run.
  export_.CLOSE();
  if (!ctx_.create_export_listing) export_.OPEN();
  ctx_.export_listing = &export_;
  if (batch_capacity_ > 1) {
    batch_ = std::make_unique<EntryBatch>(ctx_, batch_capacity_);
    ctx_.batch = batch_.get();
  }
  return true;
}

// Drops the uploads that the export listing names already (reader A).
bool RunSession::PreScanExport() {
  ErrorState& errors = ctx_.errors;
  export_.CLOSE();
  export_.set_name(settings_.export_name.trimmed());
  export_.OPEN();
  if (errors.ERRORCODE() == err::kFileNotFound && create_export_late_) {
    // Nothing is listed in it yet; the writer makes it.
    ctx_.create_export_listing = true;
    errors.Clear();
    return true;
  }
  if (errors.ERRORCODE() != 0) {
    const std::string open_reason = errors.HostReason();
    export_.CREATE();
    if (errors.ERRORCODE() != 0) {
      // The message names no file: the log adds which, where on the host,
      // and the host's reason.
      const std::string name(settings_.export_name.trimmed());
      std::string reason = errors.HostReason();
      if (reason.empty()) reason = open_reason;
      if (reason.empty()) reason = WriteRefusal(ctx_.dos, name);
      std::string detail = "the export listing " + HostPlace(ctx_.dos, name);
      if (!ctx_.dos.HostPathForCreate(name)) {
        detail += " (" + DriveMapText(ctx_.dos) + ")";  // its directory is not there
      } else if (!reason.empty()) {
        detail += ": " + reason;
      }
      ctx_.stop.ShowWithDetail(std::string(ErrorText(errors.ERRORCODE())) + " OPENING EXPORT FILE",
                               detail);
      export_.CLOSE();
      return false;
    }
  }
  export_.SET();
  while (!export_.IsEof() && !uploads_.empty()) {
    export_.NEXT();
    if (errors.ERRORCODE() != 0) break;
    const std::string& line = export_.record();
    if (IsExportEntryLine(line, ctx_.options.recheck)) {
      const FileName name = ExportEntryName(line);
      // A listed upload is a file of the board the content index knows.
      if (uploads_.RemoveName(name) && ctx_.duplicates != nullptr) {
        ctx_.duplicates->Known(name.trimmed());
      }
    }
  }
  export_.CLOSE();
  return true;
}

// Without a scratch directory no archive can be opened: every archive would
// be listed as "** Description Not Found **" for good. The run ends instead,
// touching no upload, so that the next run can describe them.
bool RunSession::MakeScratch() {
  const std::string tmp_value = EnvironmentValue("TMPDIR").value_or("");
  const std::string tmp = tmp_value.empty() ? std::string("/tmp") : tmp_value;
  // What runs killed outright left behind goes first (not in a dry run).
  if (!ctx_.dos.dry_run()) (void)ScratchDirectory::RemoveStale(ctx_.dos.host(), tmp);
  if (scratch_.Create(tmp)) ctx_.scratch_dir = scratch_.path();
  // The one place a dry run writes.
  ctx_.dos.AllowDryRunWrites(ctx_.scratch_dir);
  const bool needs_scratch = !ctx_.options.nodiz || ctx_.options.readme ||
                             UpperChar(ctx_.options.diz_switch) == 'Y' || ctx_.options.test;
  if (ctx_.scratch_dir.empty() && needs_scratch) {
    ctx_.stop.ShowBecause("CANNOT MAKE SCRATCH DIRECTORY IN " + tmp,
                          HostErrorText(scratch_.failure()));
    return false;
  }
  return true;
}

void RunSession::Close() {
  if (!open_) return;
  open_ = false;
  // What waits in the batch is carried out while the listings are open.
  batch_.reset();
  ctx_.batch = nullptr;
  export_.CLOSE();
  ctx_.export_listing = nullptr;
  if (!ctx_.scratch_dir.empty()) {
    ClearScratch(ctx_);
    if (const HostStatus removed = scratch_.Remove(); !removed.ok()) {
      ReportFailure(ctx_, "CANNOT REMOVE SCRATCH DIRECTORY " + ctx_.scratch_dir, removed.error());
    }
    ctx_.scratch_dir.clear();
    ctx_.dos.AllowDryRunWrites("");
  }
  // What the index learnt is committed before the lock goes.
  ctx_.duplicates = nullptr;
  duplicates_.reset();
  if (content_ && !content_->Flush()) {
    display_.Warn("CANNOT WRITE THE CONTENT INDEX - " + Upper(content_->error()));
  }
  content_.reset();
  // The journal is this run's only while it holds the lock.
  if (lock_.held()) CloseMoveJournal(ctx_);
  ctx_.dos.ReleaseReservedFiles();
  lock_.Release();
  ctx_.dos.ChangePath(start_dir_);
  directories_.reset();
  ctx_.summary.failures += stop_.shown();
}

}  // namespace tidylist
