#include "batch/pcb_import.h"

#include <memory>
#include <string>

#include "batch/check_listing_search.h"
#include "batch/extraction.h"
#include "batch/run_session.h"
#include "batch/status_screen.h"
#include "batch/upload_gone.h"
#include "batch/upload_queue.h"
#include "dos/error_state.h"
#include "entries/entry_writer.h"
#include "entries/iso_rename.h"
#include "listing/dir_listing.h"

namespace tidylist {
namespace {

// The three passes of one run over the uploads its session opened.
class Run {
 public:
  Run(BatchServices& services, const BatchSettings& settings)
      : display_(services.screen != nullptr ? OpenStatusScreen(*services.screen)
                                            : OpenPlainStatus(services.out)),
        session_(services, settings, *display_),
        ctx_(session_.ctx()),
        nodiz_(false) {}

  RunSummary Go();

 private:
  void FirstPass();
  void ThirdPass();

  std::unique_ptr<StatusDisplay> display_;
  RunSession session_;
  RunContext& ctx_;
  NodizQueue nodiz_;  // NODIZ_QUEUE
};

void Run::FirstPass() {
  UploadQueue& uploads = session_.uploads();
  DescLines lines;
  while (!uploads.empty()) {
    CurrentFile file;
    file.upload = uploads.TakeFirst();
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
    if (AppendExportEntry(ctx_.errors, *ctx_.export_listing, file, not_found)) {
      ++ctx_.summary.not_found;
    } else {
      display_->ScrollAndShow(std::string(ErrorText(ctx_.errors.ERRORCODE())) +
                              " WRITING EXPORT FILE FOR " +
                              std::string(file.upload.name.trimmed()));
    }
  }
}

RunSummary Run::Go() {
  if (session_.Open()) {
    nodiz_ = NodizQueue(ctx_.options.skip_ext);
    FirstPass();
    if (!nodiz_.empty()) {
      SearchCheckListings(ctx_, *display_, session_.listings(), nodiz_);
    }
    ThirdPass();
  }
  session_.Close();
  display_.reset();
  return ctx_.summary;
}

}  // namespace

RunSummary PCB_IMPORT(BatchServices& services, const BatchSettings& settings) {
  Run run(services, settings);
  return run.Go();
}

}  // namespace tidylist
