// The find step of the check-listing search: reads the check listings entry
// by entry and hands out, one at a time, each waiting upload that an entry
// describes, with that entry. It decides and writes nothing: the second
// pass of a run writes each entry it is handed, INTERACT shows them to the
// operator first.
#ifndef TIDYLIST_BATCH_CHECK_LISTING_FIND_H_
#define TIDYLIST_BATCH_CHECK_LISTING_FIND_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/text_file.h"
#include "run/run_context.h"

namespace tidylist {

class DosFs;
class ErrorState;
class NodizQueue;
class StopBox;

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

/// What the finder shows while it reads: the status screen's listing line
/// and its message for each listing opened.
class CheckListingWatcher {
 public:
  virtual ~CheckListingWatcher() = default;
  /// `path` (as given) is about to be opened.
  virtual void Opening(const std::string& path) = 0;
  /// The line just read; blank at the end of a listing.
  virtual void Reading(std::string_view line) = 0;
  /// The open `listing` has been read to its end: true when lines were
  /// appended to it meanwhile that are to be read too (the end is then
  /// looked at again).
  virtual bool Ending(const TextFile& listing) {
    (void)listing;
    return false;
  }
};

/// Reads `listings` (DOS paths, in search order) while `queue` holds
/// uploads. A listing that cannot be opened is passed over; a read error
/// ends that listing. Each upload an entry's first line names (exactly, or
/// with skip-extension on by its name without extension) leaves the queue
/// and comes out of Next() with the entry: the first line's description and
/// the continuation lines below it, kMaxDescLines at most. After each entry
/// the listing is read again from the matched first line, so that a sibling
/// with the same skip-extension key gets the same entry, and what was
/// appended to the listing meanwhile is read too; an entry on the last line
/// of a listing ends that listing.
class CheckListingFinder {
 public:
  CheckListingFinder(DosFs& dos, const RunOptions& options,
                     const std::vector<std::string>& listings, NodizQueue& queue);
  ~CheckListingFinder();
  CheckListingFinder(const CheckListingFinder&) = delete;
  CheckListingFinder& operator=(const CheckListingFinder&) = delete;

  /// Shows the reading there; null (the default) shows nothing.
  void set_watcher(CheckListingWatcher* watcher) { watcher_ = watcher; }
  /// Where a listing that ends before the line to read again is reported
  /// ("Incorrect EOF flag"); null (the default) ends that listing quietly.
  void set_stop(StopBox* stop) { stop_ = stop; }

  /// The next upload an entry describes, taken out of the queue; nothing
  /// once the listings are read or the queue is empty. The listing is
  /// closed then.
  std::optional<CheckListingEntry> Next();

  /// The full DOS path of the listing the last entry came from.
  const std::string& listing_path() const { return absolute_; }
  /// True when `upload` is that listing itself.
  bool IsListing(const Upload& upload) const;
  /// Closes the listing until the next Next(), which opens it again: for an
  /// upload that is the listing itself, which the writer may rename, move
  /// or repack.
  void Release();

 private:
  bool OpenNextListing();
  bool Resume();
  std::optional<CheckListingEntry> Scan();

  DosFs& dos_;
  const RunOptions& options_;
  const std::vector<std::string>& listings_;
  NodizQueue& queue_;
  CheckListingWatcher* watcher_ = nullptr;
  StopBox* stop_ = nullptr;
  TextFile check_;
  std::size_t next_listing_ = 0;
  bool reading_ = false;      // a listing is being read
  std::int64_t resume_ = -1;  // where to read again after an entry; 0 none
  bool released_ = false;
  std::string path_;      // the listing read, as given
  std::string absolute_;  // and as a full DOS path
};

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_CHECK_LISTING_FIND_H_
