// The second pass of a run: uploads that brought no description of their
// own borrow the description of an entry of the same name in a check
// listing (with skip-extension on, of the same name without extension).
#ifndef TIDYLIST_BATCH_CHECK_LISTING_SEARCH_H_
#define TIDYLIST_BATCH_CHECK_LISTING_SEARCH_H_

#include <string>
#include <vector>

#include "batch/upload_queue.h"
#include "listing/run_context.h"

namespace tidylist {

class StatusDisplay;

/// Reads each of `listings` (DOS paths, in order) entry by entry while
/// `queue` holds uploads. Every upload that an entry describes leaves
/// `queue`; its entry, with the upload's own size and date and the
/// listing's description lines, goes to the entry writer and then to the
/// FILE_NFO.DIZ step. A listing that cannot be opened, or a read error,
/// ends that listing only. A listing is closed while an entry is written
/// (the writer may append to it) and the scan resumes at the matched line,
/// so a sibling upload with the same skip-extension key matches it too.
void SearchCheckListings(RunContext& ctx, StatusDisplay& display,
                         const std::vector<std::string>& listings, NodizQueue& queue);

/// Most description lines an entry takes from a listing.
inline constexpr std::size_t kMaxListingLines = 251;

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_CHECK_LISTING_SEARCH_H_
