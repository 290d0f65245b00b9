// The descriptions that the check listings hold for uploads without one of
// their own, found without writing anything: what the second pass of a run
// would give each upload, for the operator to see before it is written.
#ifndef TIDYLIST_BATCH_CHECK_LISTING_LOOKUP_H_
#define TIDYLIST_BATCH_CHECK_LISTING_LOOKUP_H_

#include <optional>
#include <string>
#include <vector>

#include "listing/run_context.h"

namespace tidylist {

class DosFs;
class ErrorState;

/// True when the last open of a check listing left it usable: opened, or
/// opened read-only (a listing on a CD-ROM or a write-protected area is
/// only read, so it is searched like any other).
bool CheckListingOpened(const ErrorState& errors);

/// The entry a check listing gives one upload.
struct CheckListingEntry {
  CurrentFile file;     ///< the upload, SIZE_DATE from its own size and date
  DescLines lines;      ///< the entry's description lines, as read
  std::string listing;  ///< DOS path of the listing that holds the entry
};

/// For each of `uploads` (waiting without a description, in any order),
/// the entry that the check-listing search of a run with `options` would
/// give it from `listings` (DOS paths, in search order), or nothing.
/// Matching, the continuation lines and the line limit are those of the
/// search: the first entry in listing order wins, and with skip-extension
/// on every waiting upload with the key of a matched entry gets that same
/// entry (unless it is the last line of its listing). Each listing is read
/// once, front to back, and only while some upload is still unmatched; a
/// listing that cannot be opened is passed over, a read error ends that
/// listing. Writes nothing and shows nothing; the result has one element
/// per upload, in the order of `uploads`.
std::vector<std::optional<CheckListingEntry>> LookUpCheckListings(
    DosFs& dos, const RunOptions& options, const std::vector<std::string>& listings,
    const std::vector<Upload>& uploads);

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_CHECK_LISTING_LOOKUP_H_
