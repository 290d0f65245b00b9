#include "run/duplicates.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "dos/content_digest.h"
#include "dos/dos_fs.h"
#include "store/content_index.h"

namespace tidylist {
namespace {

std::string WithBackslash(std::string_view dir) {
  std::string path(dir);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

// How often the progress of an indexing is told.
constexpr std::uint64_t kProgressEvery = 100;

}  // namespace

std::optional<std::string> DuplicateCheck::Where(const std::string& path) const {
  if (const auto waiting = waiting_.find(path); waiting != waiting_.end()) {
    return dos_.HostPath(waiting->second);
  }
  return dos_.HostPath(path);
}

bool DuplicateCheck::StillHolds(const std::string& path, std::uint64_t size, std::int64_t mtime_ns,
                                const Key& key) {
  const std::optional<std::string> host = Where(path);
  FileContent now;
  if (!host || !StatContent(dos_.host(), *host, &now)) {
    index_.Remove(path);
    return false;
  }
  // A file whose move waits holds what it was uploaded with.
  if (waiting_.contains(path)) return now.size == key.first;
  if (now.size == size && now.mtime_ns == mtime_ns) return true;
  // Changed since it was indexed: its row is made to say what it holds now.
  if (!HashContent(dos_.host(), *host, &now)) {
    index_.Remove(path);
    return false;
  }
  index_.Put({path, now.size, now.mtime_ns, now.sha256});
  return now.size == key.first && now.sha256 == key.second;
}

std::string DuplicateCheck::Check(std::string_view upload_path, Upload& upload, int* failure) {
  const std::string path = dos_.Absolute(upload_path);
  const std::optional<std::string> host = dos_.HostPath(path);
  FileContent content;
  int error = 0;
  if (!host || !HashContent(dos_.host(), *host, &content, &error)) {
    if (failure != nullptr) *failure = host ? error : ENOENT;
    return "";
  }
  upload.sha256 = content.sha256;
  const Key key{content.size, content.sha256};
  for (const ContentRow& row : index_.Find(content.size, content.sha256)) {
    // The upload's own row (listed by an earlier run) is no other file.
    if (row.path == path) continue;
    if (StillHolds(row.path, row.size, row.mtime_ns, key)) return row.path;
  }
  if (const auto at = claimed_.find(key); at != claimed_.end() && at->second != path) {
    FileContent there;
    const std::optional<std::string> other = Where(at->second);
    if (other && StatContent(dos_.host(), *other, &there)) return at->second;
  }
  claimed_[key] = path;
  return "";
}

void DuplicateCheck::Listed(const Upload& upload, std::string_view dos_path) {
  if (upload.sha256.empty()) return;
  const std::string path = dos_.Absolute(dos_path);
  // A moved file is not there yet: its row takes the upload's size and
  // time, and is read again once a look-up finds the file dated anew.
  FileContent content;
  const std::optional<std::string> host = dos_.HostPath(path);
  // An archiver added to the file (message files): the index learns what
  // it holds now. The content it was uploaded with stays this run's.
  if (upload.changed && host && HashContent(dos_.host(), *host, &content)) {
    claimed_[{content.size, content.sha256}] = path;
    index_.Put({path, content.size, content.mtime_ns, content.sha256});
    return;
  }
  if (!host || !StatContent(dos_.host(), *host, &content) || content.size != upload.size) {
    content = {upload.size, 0, ""};
  }
  claimed_[{content.size, upload.sha256}] = path;
  index_.Put({path, content.size, content.mtime_ns, upload.sha256});
}

void DuplicateCheck::Listed(const Upload& upload, std::string_view dos_path,
                            std::string_view now_at) {
  if (upload.sha256.empty()) return;
  const std::string path = dos_.Absolute(dos_path);
  waiting_[path] = dos_.Absolute(now_at);
  // Its row as for a file not there yet: the upload's size, read again once
  // a look-up finds the file dated anew.
  claimed_[{upload.size, upload.sha256}] = path;
  index_.Put({path, upload.size, 0, upload.sha256});
}

void DuplicateCheck::Settled(std::string_view dos_path) { waiting_.erase(dos_.Absolute(dos_path)); }

void DuplicateCheck::Known(std::string_view dos_path) {
  const std::string path = dos_.Absolute(dos_path);
  const std::optional<std::string> host = dos_.HostPath(path);
  FileContent now;
  if (!host || !StatContent(dos_.host(), *host, &now)) return;
  const std::optional<ContentRow> row = index_.Get(path);
  if (row && row->size == now.size && row->mtime_ns == now.mtime_ns) return;
  if (HashContent(dos_.host(), *host, &now)) index_.Put({path, now.size, now.mtime_ns, now.sha256});
}

void DuplicateCheck::Release(const Upload& upload) {
  if (upload.sha256.empty()) return;
  std::erase_if(claimed_, [&](const auto& claim) { return claim.first.second == upload.sha256; });
}

IndexCounts IndexDirectory(DosFs& dos, ContentIndex& index, std::string_view dos_dir,
                           const IndexProgress& progress) {
  IndexCounts counts;
  const std::string dir = WithBackslash(dos.Absolute(dos_dir));
  std::map<std::string, ContentRow> known = index.InDirectory(dir);
  DirEntry entry{};
  dos.SETDIR(dir + "*.*", entry);
  for (;;) {
    dos.NEXTDIR(entry);
    if (dos.errors().ERRORCODE() != 0) break;
    if (entry.attribute & kAttrDirectory) continue;
    const std::string path = dir + std::string(entry.Name());
    ++counts.files;
    const std::optional<std::string> host = dos.HostPath(path);
    FileContent content;
    const auto row = known.find(path);
    if (host && StatContent(dos.host(), *host, &content) && row != known.end() &&
        row->second.size == content.size && row->second.mtime_ns == content.mtime_ns) {
      known.erase(row);
    } else {
      if (row != known.end()) known.erase(row);
      if (host && HashContent(dos.host(), *host, &content)) {
        index.Put({path, content.size, content.mtime_ns, content.sha256});
        ++counts.hashed;
      } else {
        index.Remove(path);
        ++counts.failed;
      }
    }
    if (progress && counts.files % kProgressEvery == 0) progress(counts);
  }
  dos.errors().Clear();
  // What the index still has of the directory is gone from it.
  for (const auto& [path, row] : known) {
    index.Remove(path);
    ++counts.dropped;
  }
  (void)index.Flush();
  if (progress) progress(counts);
  return counts;
}

}  // namespace tidylist
