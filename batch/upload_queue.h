// The run's lists of uploads, kept in name order: UPLOAD_QUEUE (uploads
// found in the upload directory) and NODIZ_QUEUE (uploads still without a
// description). Both are ordered maps, so taking the lowest name, looking a
// name up and removing it cost O(log n) however many uploads wait.
#ifndef TIDYLIST_BATCH_UPLOAD_QUEUE_H_
#define TIDYLIST_BATCH_UPLOAD_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "run/run_context.h"

namespace tidylist {

/// Uploads in ascending name order. Two host files whose names differ only
/// in letter case read as the same upper-case name; both are kept, in the
/// order they were added.
class UploadQueue {
 public:
  bool empty() const { return by_name_.empty(); }
  std::size_t size() const { return by_name_.size(); }
  void Add(const Upload& upload);
  /// Removes and returns the upload with the lowest name.
  Upload TakeFirst();
  /// Removes the first upload whose name is not less than `name` when that
  /// name equals `name`; true when one was removed.
  bool RemoveName(const FileName& name);
  /// The uploads in order (for tests and the status screen).
  std::vector<Upload> Items() const;

 private:
  using Key = std::pair<FileName, std::uint64_t>;
  std::map<Key, Upload> by_name_;
  std::uint64_t next_seq_ = 0;
};

/// NODIZ_QUEUE with the two lookups of the check-listing search. With
/// skip-extension on it also indexes the uploads by their 8-character key,
/// so that a lookup finds the first upload in name order with an equal key
/// without walking the list.
class NodizQueue {
 public:
  explicit NodizQueue(bool skip_ext) : skip_ext_(skip_ext) {}

  bool empty() const { return by_name_.empty(); }
  std::size_t size() const { return by_name_.size(); }
  void Add(const Upload& upload);
  /// Removes and returns the upload with the lowest name.
  Upload TakeFirst();
  /// Finds the upload that a check-listing entry named `listing_name`
  /// (upper-cased, left-justified) describes and removes it: with
  /// skip-extension off the upload of that exact name; with it on the first
  /// upload in name order whose key equals the listing name's key.
  std::optional<Upload> TakeMatch(const FileName& listing_name);
  std::vector<Upload> Items() const;

 private:
  using Key = std::pair<FileName, std::uint64_t>;
  void Erase(std::map<Key, Upload>::iterator it);

  bool skip_ext_;
  std::map<Key, Upload> by_name_;
  std::unordered_map<std::string, std::set<Key>> by_ext_key_;
  std::uint64_t next_seq_ = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_UPLOAD_QUEUE_H_
