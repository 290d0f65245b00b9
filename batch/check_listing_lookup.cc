/*
 * Runs the finder over a queue of its own and puts each entry it yields at the index of the upload
 * it belongs to. Uploads that no entry describes keep their empty element.
 */
#include "batch/check_listing_lookup.h"

#include <cstddef>
#include <deque>
#include <map>

#include "batch/upload_queue.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"

namespace tidylist {

std::vector<std::optional<CheckListingEntry>> LookUpCheckListings(
    DosFs& dos, const RunOptions& options, const std::vector<std::string>& listings,
    const std::vector<Upload>& uploads) {
  std::vector<std::optional<CheckListingEntry>> found(uploads.size());
  NodizQueue queue(options.skip_ext);
  // Uploads of one name leave the queue in the order they were added.
  std::map<FileName, std::deque<std::size_t>> waiting;
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    queue.Add(uploads[i]);
    waiting[uploads[i].name].push_back(i);
  }
  {
    CheckListingFinder finder(dos, options, listings, queue);
    while (std::optional<CheckListingEntry> entry = finder.Next()) {
      std::deque<std::size_t>& same = waiting[entry->file.upload.name];
      // With uploads 0 and 2 of one name, the first entry goes to 0 and the next to 2.
      const std::size_t index = same.front();
      same.pop_front();
      entry->file.upload = uploads[index];
      found[index] = std::move(*entry);
    }
  }
  // Cleared after the finder is destroyed, so a code left by its last close does not reach the
  // caller either.
  dos.errors().Clear();
  return found;
}

}  // namespace tidylist
