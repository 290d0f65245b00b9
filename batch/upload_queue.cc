/*
 * Keeps waiting uploads in name order, with a running sequence number in the key so that equal
 * names can coexist and leave in the order they were added. NodizQueue can also index its uploads
 * by SkipExtKey, and its Add and Erase keep that index in step with the main map.
 */
#include "batch/upload_queue.h"

#include <utility>

#include "batch/batch_options.h"

namespace tidylist {

void UploadQueue::Add(const Upload& upload) {
  by_name_.emplace(Key{upload.name, next_seq_++}, upload);
}

Upload UploadQueue::TakeFirst() {
  // The queue must not be empty, since begin() is dereferenced unchecked.
  auto it = by_name_.begin();
  Upload upload = std::move(it->second);
  by_name_.erase(it);
  return upload;
}

bool UploadQueue::RemoveName(const FileName& name) {
  // Sequence 0 makes lower_bound land on the earliest entry of that name, or on a later name when
  // there is none, hence the comparison. One call removes one entry, even if the name is queued
  // twice.
  auto it = by_name_.lower_bound(Key{name, 0});
  if (it == by_name_.end() || !(it->first.first == name)) return false;
  by_name_.erase(it);
  return true;
}

std::vector<Upload> UploadQueue::Items() const {
  std::vector<Upload> items;
  items.reserve(by_name_.size());
  for (const auto& [key, upload] : by_name_) items.push_back(upload);
  return items;
}

void NodizQueue::Add(const Upload& upload) {
  const Key key{upload.name, next_seq_++};
  by_name_.emplace(key, upload);
  if (skip_ext_) by_ext_key_[SkipExtKey(upload.name.view())].insert(key);
}

void NodizQueue::Erase(std::map<Key, Upload>::iterator it) {
  if (skip_ext_) {
    auto bucket = by_ext_key_.find(SkipExtKey(it->first.first.view()));
    if (bucket != by_ext_key_.end()) {
      bucket->second.erase(it->first);
      // Empty buckets must go, because TakeMatch reads the first key of a bucket it finds without
      // checking.
      if (bucket->second.empty()) by_ext_key_.erase(bucket);
    }
  }
  by_name_.erase(it);
}

Upload NodizQueue::TakeFirst() {
  auto it = by_name_.begin();
  // Only the value is moved out; the key stays intact for Erase, which needs it to find the
  // bucket.
  Upload upload = std::move(it->second);
  Erase(it);
  return upload;
}

std::optional<Upload> NodizQueue::TakeMatch(const FileName& listing_name) {
  std::map<Key, Upload>::iterator it;
  if (skip_ext_) {
    auto bucket = by_ext_key_.find(SkipExtKey(listing_name.view()));
    if (bucket == by_ext_key_.end()) return std::nullopt;
    // Among uploads sharing the key, the bucket's first one is taken.
    it = by_name_.find(*bucket->second.begin());
  } else {
    it = by_name_.lower_bound(Key{listing_name, 0});
    if (it == by_name_.end() || !(it->first.first == listing_name)) return std::nullopt;
  }
  Upload upload = std::move(it->second);
  Erase(it);
  return upload;
}

std::vector<Upload> NodizQueue::Items() const {
  std::vector<Upload> items;
  items.reserve(by_name_.size());
  for (const auto& [key, upload] : by_name_) items.push_back(upload);
  return items;
}

}  // namespace tidylist
