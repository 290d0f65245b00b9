#include "batch/pcb_import.h"

#include <memory>
#include <string>

#include "batch/check_listing_search.h"
#include "batch/extraction.h"
#include "batch/headless_log.h"
#include "batch/run_session.h"
#include "batch/status_screen.h"
#include "batch/upload_checks.h"
#include "batch/upload_gone.h"
#include "batch/upload_queue.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "entries/entry_batch.h"
#include "entries/entry_writer.h"
#include "entries/iso_rename.h"
#include "listing/dir_listing.h"
#include "run/duplicates.h"
#include "text/text.h"

namespace tidylist {
namespace {

// The three passes of one run over the uploads its session opened.
class Run {
 public:
  Run(BatchServices& services, const BatchSettings& settings)
      : own_log_(services.screen == nullptr && services.log == nullptr
                     ? OpenHeadlessLog(services.out, services.verbose)
                     : nullptr),
        headless_(services.screen != nullptr ? nullptr
                  : services.log != nullptr  ? services.log
                                             : own_log_.get()),
        display_(headless_ ? nullptr : OpenStatusScreen(*services.screen)),
        session_(services, settings, headless_ ? *headless_ : *display_),
        ctx_(session_.ctx()),
        nodiz_(false) {
    // Without a terminal the steps' reports become the lines of the log,
    // and the uploads are written and moved a batch at a time; the status
    // screen shows each upload's outcome as it happens.
    if (headless_) {
      ctx_.log.set_sink(headless_);
      session_.BatchUploads(services.batch_uploads != 0 ? services.batch_uploads
                                                        : EntryBatch::kRunCapacity);
    }
  }

  RunSummary Go();

 private:
  void FirstPass();
  void ThirdPass();
  // True when the first pass reads the upload (its archive, its content).
  bool ReadsUpload(const Upload& upload) const;
  void ThirdPassUpload(CurrentFile& file, DescLines& lines);
  StatusDisplay& display() { return session_.display(); }

  std::unique_ptr<BatchLog> own_log_;       // without a terminal or a log given
  BatchLog* headless_;                      // without a terminal
  std::unique_ptr<StatusDisplay> display_;  // the status screen
  RunSession session_;
  RunContext& ctx_;
  NodizQueue nodiz_;  // NODIZ_QUEUE
};

bool Run::ReadsUpload(const Upload& upload) const {
  const std::string upper = Upper(upload.name.trimmed());
  if (ctx_.options.dupes) return true;
  if (ctx_.options.test && TestedType(upper)) return true;
  return !ctx_.options.nodiz && MayHoldDiz(upper);
}

void Run::FirstPass() {
  UploadQueue& uploads = session_.uploads();
  DescLines lines;
  while (!uploads.empty()) {
    CurrentFile file;
    file.upload = uploads.TakeFirst();
    // An upload this pass only queues is looked for once, when its entry
    // is written; one it reads is looked for first.
    if (ReadsUpload(file.upload) && UploadGone(ctx_, file.upload)) {
      ctx_.log.Done(file.upload.name.view());
      continue;
    }
    // Damaged and duplicate uploads get no entry.
    if (RefuseUpload(ctx_, file)) {
      ctx_.log.Done(file.upload.name.view());
      continue;
    }
    file.size_date = SizeDateField(file.upload.size, EntryDate(ctx_.options, file.upload));
    lines.clear();
    bool queue = ctx_.options.nodiz;
    if (!ctx_.options.nodiz) {
      queue = ExtractFirstPass(ctx_, file, lines) == DizOutcome::kNoDiz;
    }
    if (file.held) {
      // A write of the run failed while it was looked at: it waits.
      display().RedisplayFields();
      ctx_.log.Done(file.upload.name.view());
      continue;
    }
    if (queue) {
      nodiz_.Add(file.upload);
      ctx_.nodiz_record_name = file.upload.name;
    }
    display().RedisplayFields();
    if (!lines.empty()) {
      if (!UploadGone(ctx_, file.upload)) WriteEntry(ctx_, file, lines);
      lines.clear();
    }
    // An upload waiting for the check listings is not done yet.
    if (!queue) ctx_.log.Done(file.upload.name.view());
  }
}

void Run::ThirdPassUpload(CurrentFile& file, DescLines& lines) {
  if (UploadGone(ctx_, file.upload)) return;
  file.size_date = SizeDateField(file.upload.size, EntryDate(ctx_.options, file.upload));
  lines.clear();
  if (ctx_.options.readme && ReadmeFallback(ctx_, file, lines)) return;
  // A README that could not be read for a write's failure: it waits.
  if (file.held) return;
  if (ctx_.options.iso) IsoRename(ctx_, file);
  TakeCurrentSize(ctx_, file);
  DescLines not_found{DescLine(kDescriptionNotFound)};
  if (ctx_.duplicates != nullptr) ctx_.duplicates->Listed(file.upload, file.upload.name.trimmed());
  const EntryBatchScope batch(ctx_);
  const std::string name(file.upload.name.trimmed());
  ctx_.batch->Append(*ctx_.export_listing, EntryRecords(file, not_found, /*left_justify=*/true),
                     name, [this, name](const DosStatus& written) {
                       if (written.ok()) {
                         ++ctx_.summary.not_found;
                         ctx_.log.NotFound(name, ctx_.dos.Absolute(ctx_.export_listing->name()));
                         return;
                       }
                       // An upload whose entry could not be written fails the run, as in
                       // the other passes.
                       ++ctx_.summary.failures;
                       ctx_.messages.WarnBecause(
                           std::string(written.text()) + " WRITING EXPORT FILE FOR " + name,
                           written.reason());
                     });
}

void Run::ThirdPass() {
  DescLines lines;
  while (!nodiz_.empty()) {
    CurrentFile file;
    file.upload = nodiz_.TakeFirst();
    ctx_.nodiz_record_name = file.upload.name;
    ThirdPassUpload(file, lines);
    // The ISO step may have renamed it.
    ctx_.log.Done(file.upload.name.view());
  }
}

RunSummary Run::Go() {
  if (session_.Open()) {
    nodiz_ = NodizQueue(ctx_.options.skip_ext);
    FirstPass();
    if (!nodiz_.empty()) {
      SearchCheckListings(ctx_, display(), session_.listings(), nodiz_);
    }
    ThirdPass();
  }
  session_.Close();
  // The status screen is put back before the caller prints anything.
  display_.reset();
  return ctx_.summary;
}

}  // namespace

RunSummary PCB_IMPORT(BatchServices& services, const BatchSettings& settings) {
  Run run(services, settings);
  return run.Go();
}

}  // namespace tidylist
