#include "batch/check_listing_search.h"

#include "batch/check_listing_lookup.h"
#include "batch/status_screen.h"
#include "batch/upload_gone.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "entries/entry_batch.h"
#include "entries/entry_writer.h"
#include "listing/dir_listing.h"
#include "screen/stop_box.h"

namespace tidylist {
namespace {

// Scans one open listing from its start.
void ScanListing(RunContext& ctx, StatusDisplay& display, TextFile& check, NodizQueue& queue) {
  ErrorState& errors = ctx.errors;
  const std::string dos_listing = ctx.dos.Absolute(check.name());
  check.SET();
  for (;;) {
    if (check.IsEof() && ctx.batch != nullptr && ctx.batch->Waits(check)) {
      // Entries for this very listing wait in the run's batch: they are
      // written first, and read in their turn, as the scan reads what the
      // writer appends.
      ctx.batch->Settle();
      check.LookAgain();
    }
    if (check.IsEof()) {
      display.SetListingLine({});
      return;
    }
    check.NEXT();
    if (errors.ERRORCODE() != 0) return;
    const std::string& line = check.record();
    display.SetListingLine(line);
    if (!IsFirstLine(line)) continue;
    std::optional<Upload> match = queue.TakeMatch(ListingName(line));
    if (!match) continue;
    ctx.nodiz_record_name = match->name;

    const std::int64_t resume = check.IsEof() ? 0 : check.POINTER();
    CurrentFile file;
    file.upload = *match;
    file.size_date = SizeDateField(match->size, EntryDate(ctx.options, *match));
    DescLines lines;
    lines.push_back(ListingDescription(line));
    while (!check.IsEof() && lines.size() < kMaxListingLines) {
      check.NEXT();
      if (errors.ERRORCODE() != 0 || !IsContinuationLine(check.record())) break;
      lines.push_back(ListingDescription(check.record()));
    }

    // The listing stays open while the entry is written: the writer only
    // appends (to the export or a destination listing, which may be this
    // very file), and reads go to the file, not to a copy, so what it
    // appends is seen later in the scan. Only when the upload is the listing
    // itself (it may be renamed, moved or repacked) is it closed meanwhile.
    const bool is_listing = dos_listing == ctx.dos.Absolute(file.upload.name.trimmed());
    const bool gone = UploadGone(ctx, file.upload);
    if (is_listing) check.CLOSE();
    if (!gone) {
      ctx.log.Described(file.upload.name.view(), DescriptionSource::kCheckListing, dos_listing);
      WriteEntry(ctx, file, lines, /*from_check_listing=*/true);
    }
    ctx.log.Done(file.upload.name.view());
    lines.clear();
    if (resume == 0 || queue.empty()) return;

    // Resume at the matched first line: a sibling with the same key may
    // match it too.
    if (is_listing) {
      // The upload's own move, if it has one, is carried out first.
      if (ctx.batch != nullptr) ctx.batch->Settle();
      check.OPEN();
      if (!CheckListingOpened(errors)) return;
    }
    check.SET(resume);
    if (check.IsEof()) {
      ctx.stop.ShowWithDetail("Incorrect EOF flag",
                              "reading the check listing " + ctx.dos.Absolute(check.name()));
      return;
    }
  }
}

}  // namespace

void SearchCheckListings(RunContext& ctx, StatusDisplay& display,
                         const std::vector<std::string>& listings, NodizQueue& queue) {
  TextFile check(ctx.dos, kDirLineWidth);
  for (const std::string& path : listings) {
    if (queue.empty()) break;
    check.CLOSE();
    check.set_name(path);
    display.ScrollAndShow("Checking for descriptions in " + path);
    check.OPEN();
    if (!CheckListingOpened(ctx.errors)) continue;
    ScanListing(ctx, display, check, queue);
  }
  check.CLOSE();
}

}  // namespace tidylist
