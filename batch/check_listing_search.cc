#include "batch/check_listing_search.h"

#include "batch/check_listing_find.h"
#include "batch/status_screen.h"
#include "batch/upload_gone.h"
#include "entries/entry_batch.h"
#include "entries/entry_writer.h"

namespace tidylist {
namespace {

// The status screen's part in the search: the message for each listing
// and the line being read on row 24.
class DisplayWatcher : public CheckListingWatcher {
 public:
  DisplayWatcher(RunContext& ctx, StatusDisplay& display) : ctx_(ctx), display_(display) {}
  void Opening(const std::string& path) override {
    display_.ScrollAndShow("Checking for descriptions in " + path);
  }
  void Reading(std::string_view line) override { display_.SetListingLine(line); }
  // Entries for this very listing that wait in the run's batch are written
  // first, and read in their turn, as the search reads what the writer
  // appends.
  bool Ending(const TextFile& listing) override {
    if (ctx_.batch == nullptr || !ctx_.batch->Waits(listing)) return false;
    ctx_.batch->Settle();
    return true;
  }

 private:
  RunContext& ctx_;
  StatusDisplay& display_;
};

}  // namespace

void SearchCheckListings(RunContext& ctx, StatusDisplay& display,
                         const std::vector<std::string>& listings, NodizQueue& queue) {
  DisplayWatcher watcher(ctx, display);
  CheckListingFinder finder(ctx.dos, ctx.options, listings, queue);
  finder.set_watcher(&watcher);
  finder.set_stop(&ctx.stop);
  while (std::optional<CheckListingEntry> found = finder.Next()) {
    CurrentFile& file = found->file;
    ctx.nodiz_record_name = file.upload.name;
    // The listing stays open while the entry is written: the writer only
    // appends (to the export or a destination listing, which may be this
    // very file), and reads go to the file, not to a copy, so what it
    // appends is seen later in the search. Only when the upload is the
    // listing itself (it may be renamed, moved or repacked) is it closed
    // meanwhile.
    const bool is_listing = finder.IsListing(file.upload);
    const bool gone = UploadGone(ctx, file.upload);
    if (is_listing) finder.Release();
    if (!gone) {
      ctx.log.Described(file.upload.name.view(), DescriptionSource::kCheckListing,
                        finder.listing_path());
      WriteEntry(ctx, file, found->lines, /*from_check_listing=*/true);
    }
    ctx.log.Done(file.upload.name.view());
    // The listing is opened again by the next look: the upload's own move,
    // when it has one, is carried out first.
    if (is_listing && ctx.batch != nullptr) ctx.batch->Settle();
  }
}

}  // namespace tidylist
