/*
 * Walks the check listings in order and pairs their entries with waiting uploads, pausing after
 * each match. Next drives it: Resume goes back to the line matched last, Scan reads on from there,
 * and when either gives up OpenNextListing moves to the following listing. The position in resume_
 * carries the place from one call to the next, and released_ tells Resume that the file was closed
 * in between.
 */
#include "batch/check_listing_find.h"

#include <algorithm>
#include <string_view>

#include "batch/upload_queue.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "listing/dir_listing.h"
#include "screen/stop_box.h"
#include "text/text.h"

namespace tidylist {

bool CheckListingOpened(const ErrorState& errors) {
  return errors.ERRORCODE() == 0 || errors.ERRORCODE() == err::kFileOpenedReadOnly;
}

// Options, listings and queue are held by reference, so they must outlive the finder.
CheckListingFinder::CheckListingFinder(DosFs& dos, const RunOptions& options,
                                       const std::vector<std::string>& listings, NodizQueue& queue)
    : dos_(dos),
      options_(options),
      listings_(listings),
      queue_(queue),
      check_(dos, kDirLineWidth) {}

CheckListingFinder::~CheckListingFinder() { check_.CLOSE(); }

bool CheckListingFinder::IsListing(const Upload& upload) const {
  const std::string_view name = upload.name.trimmed();
  // A plain name (no directory, no point to drop at its end) can only be
  // the listing when it is the listing's own last name; only then is it
  // resolved, once for each upload of that name.
  const bool plain =
      !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name.back() != '.';
  if (plain) {
    // Without a backslash rfind gives npos, and adding 1 wraps to 0, so the whole path is
    // compared.
    const std::string_view leaf = std::string_view(absolute_).substr(absolute_.rfind('\\') + 1);
    if (leaf.size() != name.size() ||
        !std::equal(leaf.begin(), leaf.end(), name.begin(),
                    [](char a, char b) { return UpperChar(a) == UpperChar(b); })) {
      return false;
    }
  }
  return absolute_ == dos_.Absolute(name);
}

void CheckListingFinder::Release() {
  // The saved position is kept, so that Resume can open the file again and continue there.
  if (!reading_ || released_) return;
  check_.CLOSE();
  released_ = true;
}

bool CheckListingFinder::OpenNextListing() {
  while (next_listing_ < listings_.size()) {
    // An empty queue stops the search before another listing is opened.
    if (queue_.empty()) break;
    path_ = listings_[next_listing_++];
    check_.CLOSE();
    check_.set_name(path_);
    if (watcher_ != nullptr) watcher_->Opening(path_);
    check_.OPEN();
    if (!CheckListingOpened(dos_.errors())) continue;
    absolute_ = dos_.Absolute(check_.name());
    check_.SET();
    reading_ = true;
    resume_ = -1;
    released_ = false;
    return true;
  }
  check_.CLOSE();
  return false;
}

// Goes back to the first line of the entry handed out last. False when the
// listing ends there instead.
bool CheckListingFinder::Resume() {
  // The position is used once. -1 means a listing just opened, to be read from where it stands; 0
  // means the match was on the last line, so nothing is left to read.
  const std::int64_t resume = resume_;
  resume_ = -1;
  if (resume < 0) return true;
  if (resume == 0 || queue_.empty()) return false;
  if (released_) {
    released_ = false;
    check_.OPEN();
    if (!CheckListingOpened(dos_.errors())) return false;
  }
  check_.SET(resume);
  // The listing now ends before the saved position, for instance because it became shorter while
  // it was released.
  if (check_.IsEof()) {
    if (stop_ != nullptr) {
      stop_->ShowWithDetail("Incorrect EOF flag",
                            "reading the check listing " + dos_.Absolute(check_.name()));
    }
    return false;
  }
  return true;
}

// Reads the open listing on to the next entry that describes an upload.
std::optional<CheckListingEntry> CheckListingFinder::Scan() {
  ErrorState& errors = dos_.errors();
  for (;;) {
    // The watcher is asked before the end is accepted, since it may have lines appended; the
    // second test then sees them.
    if (check_.IsEof() && watcher_ != nullptr && watcher_->Ending(check_)) check_.LookAgain();
    if (check_.IsEof()) {
      if (watcher_ != nullptr) watcher_->Reading({});
      return std::nullopt;
    }
    check_.NEXT();
    if (errors.ERRORCODE() != 0) return std::nullopt;
    const std::string& line = check_.record();
    if (watcher_ != nullptr) watcher_->Reading(line);
    if (!IsFirstLine(line)) continue;
    std::optional<Upload> match = queue_.TakeMatch(ListingName(line));
    if (!match) continue;

    // Taken before the continuation lines are read, while the position still belongs to the
    // matched line. Reading that line again cannot loop for ever, as each match takes an upload
    // out of the queue. With FOO.ARJ and FOO.LZH waiting and skip-extension on, a FOO.ZIP line
    // serves both in turn, then is passed.
    resume_ = check_.IsEof() ? 0 : check_.POINTER();
    CheckListingEntry entry;
    entry.file.upload = *match;
    entry.file.size_date = SizeDateField(match->size, EntryDate(options_, *match));
    entry.listing = path_;
    entry.lines.push_back(ListingDescription(line));
    while (!check_.IsEof() && entry.lines.size() < kMaxDescLines) {
      check_.NEXT();
      // A read error here ends the description but not the entry, which is returned with the lines
      // read so far.
      if (errors.ERRORCODE() != 0 || !IsContinuationLine(check_.record())) break;
      entry.lines.push_back(ListingDescription(check_.record()));
    }
    return entry;
  }
}

std::optional<CheckListingEntry> CheckListingFinder::Next() {
  for (;;) {
    if (reading_) {
      if (Resume()) {
        if (std::optional<CheckListingEntry> entry = Scan()) return entry;
      }
      reading_ = false;
    }
    if (!OpenNextListing()) return std::nullopt;
  }
}

}  // namespace tidylist
