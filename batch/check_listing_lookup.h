// The descriptions that the check listings hold for uploads without one of
// their own, found without writing anything: what the second pass of a run
// would give each upload, for the operator to see before it is written.
#ifndef TIDYLIST_BATCH_CHECK_LISTING_LOOKUP_H_
#define TIDYLIST_BATCH_CHECK_LISTING_LOOKUP_H_

#include <optional>
#include <string>
#include <vector>

#include "batch/check_listing_find.h"
#include "run/run_context.h"

namespace tidylist {

class DosFs;

/// For each of `uploads` (waiting without a description, in any order),
/// the entry that the check-listing search of a run with `options` would
/// give it from `listings` (DOS paths, in search order), or nothing: the
/// same find step (batch/check_listing_find.h) hands them out. Writes
/// nothing and shows nothing; the result has one element per upload, in
/// the order of `uploads`.
std::vector<std::optional<CheckListingEntry>> LookUpCheckListings(
    DosFs& dos, const RunOptions& options, const std::vector<std::string>& listings,
    const std::vector<Upload>& uploads);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_CHECK_LISTING_LOOKUP_H_
