// The second pass of a run: uploads that brought no description of their
// own borrow the description of an entry of the same name in a check
// listing (with skip-extension on, of the same name without extension).
#ifndef TIDYLIST_BATCH_CHECK_LISTING_SEARCH_H_
#define TIDYLIST_BATCH_CHECK_LISTING_SEARCH_H_

#include <string>
#include <vector>

#include "batch/upload_queue.h"
#include "run/run_context.h"

namespace tidylist {

class StatusDisplay;

/// Writes the entry of every upload in `queue` that the check listings
/// describe, as the find step (batch/check_listing_find.h) hands them out
/// from `listings` (DOS paths, in order): with the upload's own size and
/// date and the listing's description lines, through the entry writer and
/// then the FILE_NFO.DIZ step. An upload that is gone meanwhile gets none.
/// The status screen shows each listing searched and the line being read.
void SearchCheckListings(RunContext& ctx, StatusDisplay& display,
                         const std::vector<std::string>& listings, NodizQueue& queue);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_CHECK_LISTING_SEARCH_H_
