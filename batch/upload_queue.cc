#include "batch/upload_queue.h"

#include <iterator>
#include <utility>

#include "batch/batch_options.h"

namespace tidylist {

void UploadQueue::Add(const Upload& upload) {
  by_name_.emplace(Key{upload.name, next_seq_++}, upload);
}

Upload UploadQueue::TakeFirst() {
  auto it = by_name_.begin();
  Upload upload = std::move(it->second);
  by_name_.erase(it);
  return upload;
}

bool UploadQueue::RemoveName(const FileName& name) {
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
  const Slot slot = by_name_.emplace(key, upload).first;
  if (skip_ext_) {
    by_ext_key_[SkipExtKey(upload.name.view())].insert(key);
  } else {
    // A later upload of a name sorts after the ones before it.
    first_of_name_.try_emplace(upload.name, slot);
  }
}

void NodizQueue::Erase(Slot it) {
  if (skip_ext_) {
    auto bucket = by_ext_key_.find(SkipExtKey(it->first.first.view()));
    if (bucket != by_ext_key_.end()) {
      bucket->second.erase(it->first);
      if (bucket->second.empty()) by_ext_key_.erase(bucket);
    }
  } else if (const auto first = first_of_name_.find(it->first.first);
             first != first_of_name_.end() && first->second == it) {
    // The next upload of the same name, if any, becomes the first.
    const Slot next = std::next(it);
    if (next != by_name_.end() && next->first.first == it->first.first) {
      first->second = next;
    } else {
      first_of_name_.erase(first);
    }
  }
  by_name_.erase(it);
}

Upload NodizQueue::TakeFirst() {
  auto it = by_name_.begin();
  Upload upload = std::move(it->second);
  Erase(it);
  return upload;
}

std::optional<Upload> NodizQueue::TakeMatch(const FileName& listing_name) {
  Slot it;
  if (skip_ext_) {
    auto bucket = by_ext_key_.find(SkipExtKey(listing_name.view()));
    if (bucket == by_ext_key_.end()) return std::nullopt;
    it = by_name_.find(*bucket->second.begin());
  } else {
    const auto first = first_of_name_.find(listing_name);
    if (first == first_of_name_.end()) return std::nullopt;
    it = first->second;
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
