#include "batch/pcb_import.h"

#include <memory>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/check_listing_search.h"
#include "batch/directory_scan.h"
#include "batch/extraction.h"
#include "batch/status_screen.h"
#include "batch/upload_gone.h"
#include "batch/upload_queue.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/host_env.h"
#include "dos/run_lock.h"
#include "dos/text_file.h"
#include "entries/entry_writer.h"
#include "entries/iso_rename.h"
#include "entries/move_journal.h"
#include "exec/archiver_scratch.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "screen/stop_box.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Everything one run holds between its steps.
class Run {
 public:
  Run(BatchServices& services, const BatchSettings& settings)
      : s_(services),
        settings_(settings),
        display_(services.screen != nullptr ? OpenStatusScreen(*services.screen)
                                            : OpenPlainStatus(services.out)),
        export_(services.dos, kDirLineWidth),
        ctx_(services, *display_),
        nodiz_(false) {}

  RunSummary Go();

 private:
  bool SetUp();
  bool PreScanExport();
  void FirstPass();
  void ThirdPass();
  void End();

  BatchServices& s_;
  const BatchSettings& settings_;
  std::unique_ptr<StatusDisplay> display_;
  TextFile export_;
  RunContext ctx_;
  std::string start_dir_;
  std::vector<std::string> listings_;  // LISTING_QUEUE
  UploadQueue uploads_;                // UPLOAD_QUEUE
  NodizQueue nodiz_;                   // NODIZ_QUEUE
  RunLock lock_;                       // held from the scan to the end
};

bool Run::SetUp() {
  LoadedOptions loaded = LoadRunOptions(s_.config, settings_, s_.keywords.RECORDS());
  start_dir_ = s_.dos.CurrentPath();
  display_->SetOptionsLine(loaded.line);
  display_->RedisplayFields();
  ctx_.options = loaded.options;
  ctx_.options.run_date = RunDate(s_.clock);
  nodiz_ = NodizQueue(ctx_.options.skip_ext);

  const std::string upload_path = UploadPath(settings_.upload_dir.view());
  s_.dos.ChangePath(upload_path);  // a failure shows as "no files found"
  // One run at a time per upload directory: a second run started while one
  // is busy (cron overlap, Ctrl-B during a cron run) would list and move
  // the same uploads again. It ends here, having touched nothing.
  if (lock_.TryAcquire(s_.dos.CurrentHostDir()) == RunLock::Outcome::kBusy) {
    s_.stop.Show("ANOTHER RUN IS ACTIVE IN " + s_.dos.CurrentPath());
    return false;
  }
  // A run killed in the middle of a key-word move left its note: the entry
  // is written, only the upload is still to be deleted.
  ctx_.move_note = MoveNotePath(start_dir_);
  if (const auto finished = FinishInterruptedMove(s_.dos, ctx_.move_note)) {
    display_->ScrollAndShow("Finished moving " + *finished);
  }
  listings_ = ScanCheckListings(s_.dos, settings_.check_pattern.view());
  ScanUploads(s_.dos, upload_path, uploads_);
  display_->RedisplayFields();
  if (uploads_.empty()) {
    s_.stop.Show("NO FILES FOUND IN " + s_.dos.CurrentPath());
    return false;
  }
  return true;
}

bool Run::PreScanExport() {
  ErrorState& errors = s_.errors;
  export_.CLOSE();
  export_.set_name(settings_.export_name.trimmed());
  export_.OPEN();
  if (errors.ERRORCODE() != 0) {
    export_.CREATE();
    if (errors.ERRORCODE() != 0) {
      s_.stop.Show(std::string(ErrorText(errors.ERRORCODE())) + " OPENING EXPORT FILE");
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
      (void)uploads_.RemoveName(ExportEntryName(line));
    }
  }
  export_.CLOSE();
  return true;
}

void Run::FirstPass() {
  DescLines lines;
  while (!uploads_.empty()) {
    CurrentFile file;
    file.upload = uploads_.TakeFirst();
    if (UploadGone(ctx_, file.upload)) continue;
    file.size_date = SizeDateField(file.upload.size, EntryDate(ctx_.options, file.upload));
    lines.clear();
    bool queue = ctx_.options.nodiz;
    if (!ctx_.options.nodiz) {
      queue = ExtractFirstPass(ctx_, file, lines) == DizOutcome::kNoDiz;
    }
    if (queue) {
      nodiz_.Add(file.upload);
      ctx_.nodiz_record_name = file.upload.name;
    }
    display_->RedisplayFields();
    if (!lines.empty()) {
      if (!UploadGone(ctx_, file.upload)) WriteEntry(ctx_, file, lines);
      lines.clear();
    }
  }
}

void Run::ThirdPass() {
  DescLines lines;
  while (!nodiz_.empty()) {
    CurrentFile file;
    file.upload = nodiz_.TakeFirst();
    ctx_.nodiz_record_name = file.upload.name;
    if (UploadGone(ctx_, file.upload)) continue;
    file.size_date = SizeDateField(file.upload.size, EntryDate(ctx_.options, file.upload));
    lines.clear();
    if (ctx_.options.readme && ReadmeFallback(ctx_, file, lines)) continue;
    if (ctx_.options.iso) IsoRename(ctx_, file);
    DescLines not_found{DescLine(kDescriptionNotFound)};
    if (AppendExportEntry(s_.errors, export_, file, not_found)) {
      ++ctx_.summary.not_found;
    } else {
      display_->ScrollAndShow(std::string(ErrorText(s_.errors.ERRORCODE())) +
                              " WRITING EXPORT FILE FOR " +
                              std::string(file.upload.name.trimmed()));
    }
  }
}

void Run::End() {
  export_.CLOSE();
  ClearScratch(ctx_);
  RemoveScratchDirectory(ctx_.scratch_dir);
  display_.reset();
  s_.dos.ChangePath(start_dir_);
}

RunSummary Run::Go() {
  if (!SetUp() || !PreScanExport()) {
    display_.reset();
    s_.dos.ChangePath(start_dir_);
    return ctx_.summary;
  }
  const std::string tmp_value = EnvironmentValue("TMPDIR").value_or("");
  const std::string tmp = tmp_value.empty() ? std::string("/tmp") : tmp_value;
  ctx_.scratch_dir = MakeScratchDirectory(tmp);
  // Without a scratch directory no archive can be opened: every archive
  // would be listed as "** Description Not Found **" for good. The run ends
  // instead, touching no upload, so that the next run can describe them.
  const bool needs_scratch =
      !ctx_.options.nodiz || ctx_.options.readme || UpperChar(ctx_.options.diz_switch) == 'Y';
  if (ctx_.scratch_dir.empty() && needs_scratch) {
    s_.stop.Show("CANNOT MAKE SCRATCH DIRECTORY IN " + tmp);
    display_.reset();
    s_.dos.ChangePath(start_dir_);
    return ctx_.summary;
  }
  ctx_.summary.ran = true;

  // The export listing stays open for appending until the end of the run.
  export_.CLOSE();
  export_.OPEN();
  ctx_.export_listing = &export_;

  FirstPass();
  if (!nodiz_.empty()) SearchCheckListings(ctx_, *display_, listings_, nodiz_);
  ThirdPass();
  End();
  return ctx_.summary;
}

}  // namespace

RunSummary PCB_IMPORT(BatchServices& services, const BatchSettings& settings) {
  Run run(services, settings);
  return run.Go();
}

}  // namespace tidylist
