#include "batch/check_listing_lookup.h"

#include <cstddef>
#include <deque>
#include <map>

#include "batch/check_listing_search.h"
#include "batch/upload_queue.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "listing/dir_listing.h"

namespace tidylist {

bool CheckListingOpened(const ErrorState& errors) {
  return errors.ERRORCODE() == 0 || errors.ERRORCODE() == err::kFileOpenedReadOnly;
}

namespace {

// The search in one pass over each listing. The search itself goes back to
// a matched first line after the entry is written, so that a sibling with
// the same skip-extension key matches it again and collects the same
// continuation lines; here every such sibling is taken at once instead.
// The line that ends an entry is then looked at as a first line, as the
// search does when its re-read scan arrives there.
class Lookup {
 public:
  Lookup(DosFs& dos, const RunOptions& options, const std::vector<Upload>& uploads)
      : dos_(dos),
        options_(options),
        uploads_(uploads),
        queue_(options.skip_ext),
        found_(uploads.size()) {
    for (std::size_t i = 0; i < uploads.size(); ++i) {
      queue_.Add(uploads[i]);
      waiting_[uploads[i].name].push_back(i);
    }
  }

  std::vector<std::optional<CheckListingEntry>> Run(const std::vector<std::string>& listings) {
    TextFile check(dos_, kDirLineWidth);
    for (const std::string& path : listings) {
      if (queue_.empty()) break;
      check.CLOSE();
      check.set_name(path);
      check.OPEN();
      if (!CheckListingOpened(dos_.errors())) continue;
      Scan(check, path);
    }
    check.CLOSE();
    dos_.errors().Clear();
    return std::move(found_);
  }

 private:
  // The index in `uploads_` of an upload the queue handed out. Uploads of
  // one name leave the queue in the order they were added.
  std::size_t IndexOf(const Upload& upload) {
    std::deque<std::size_t>& same = waiting_[upload.name];
    const std::size_t index = same.front();
    same.pop_front();
    return index;
  }

  void Scan(TextFile& check, const std::string& path) {
    ErrorState& errors = dos_.errors();
    std::vector<std::size_t> takers;  // the uploads of the entry being read
    DescLines lines;
    const auto finish = [&] {
      for (std::size_t index : takers) {
        CurrentFile file;
        file.upload = uploads_[index];
        file.size_date = SizeDateField(file.upload.size, EntryDate(options_, file.upload));
        found_[index] = CheckListingEntry{file, lines, path};
      }
      takers.clear();
      lines.clear();
    };

    check.SET();
    while (!check.IsEof()) {
      check.NEXT();
      if (errors.ERRORCODE() != 0) break;
      const std::string& line = check.record();
      if (!takers.empty()) {
        if (lines.size() < kMaxListingLines && IsContinuationLine(line)) {
          lines.push_back(ListingDescription(line));
          continue;
        }
        finish();
        if (queue_.empty()) return;
      }
      if (!IsFirstLine(line)) continue;
      const FileName name = ListingName(line);
      std::optional<Upload> match = queue_.TakeMatch(name);
      if (!match) continue;
      takers.push_back(IndexOf(*match));
      // An entry on the last line of a listing ends the search of that
      // listing: no sibling gets it there.
      if (!check.IsEof()) {
        while ((match = queue_.TakeMatch(name))) takers.push_back(IndexOf(*match));
      }
      lines.push_back(ListingDescription(line));
    }
    finish();
  }

  DosFs& dos_;
  const RunOptions& options_;
  const std::vector<Upload>& uploads_;
  NodizQueue queue_;
  std::map<FileName, std::deque<std::size_t>> waiting_;
  std::vector<std::optional<CheckListingEntry>> found_;
};

}  // namespace

std::vector<std::optional<CheckListingEntry>> LookUpCheckListings(
    DosFs& dos, const RunOptions& options, const std::vector<std::string>& listings,
    const std::vector<Upload>& uploads) {
  Lookup lookup(dos, options, uploads);
  return lookup.Run(listings);
}

}  // namespace tidylist
