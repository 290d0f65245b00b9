/*
 * Implements what a host file system needs beyond single calls: status and time conversions, loops
 * that finish partial reads and writes, creation of uniquely named entries, recursive removal and
 * path text. The loops reach storage through the HostFs and HostFile interfaces, so they work the
 * same on any host. Data moves in blocks until a read yields zero bytes, and writes repeat until
 * the last byte is stored. A failure comes back as a HostStatus, and the helpers that retry look
 * at its errno value to choose between another try and giving up.
 */
#include "host/host_fs.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

namespace tidylist {
namespace {

// One MiB (1,048,576 bytes), which CopyData takes from the heap; the 8 KiB block below sits on the
// stack in ReadAll.
constexpr std::size_t kCopyBlock = std::size_t{1} << 20;
constexpr std::size_t kReadBlock = 8192;
constexpr int kUniqueAttempts = 100;

// Six characters of a name nobody can guess, as mkstemp(3) makes them.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread seeds its own engine on first use, so concurrent callers share no state and need
  // no lock.
  thread_local std::mt19937_64 engine([] {
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(now) ^
           static_cast<std::uint64_t>(getpid());
  }());
  std::string out(6, ' ');
  for (char& c : out) c = kChars[engine() % (sizeof kChars - 1)];
  return out;
}

}  // namespace

// Must run before another call can overwrite errno. The fallback to EIO keeps a failure from
// turning into success, since 0 means ok.
HostStatus HostStatus::FromErrno() { return HostStatus(errno != 0 ? errno : EIO); }

std::string HostStatus::reason() const {
  if (error_ == 0) return "";
  return std::strerror(error_);
}

std::int64_t HostStat::mtime_seconds() const {
  constexpr std::int64_t kBillion = 1'000'000'000;
  const std::int64_t seconds = mtime_ns / kBillion;
  // Division truncates toward zero, so times before 1970 need a step down: -1 ns gives quotient 0
  // and remainder -1, hence second -1.
  return (mtime_ns % kBillion < 0) ? seconds - 1 : seconds;
}

std::string HostPath::full() const {
  if (dir_ == nullptr) return name_;
  return host::Join(dir_->path(), name_);
}

HostStatus HostFs::CopyData(HostFile& from, HostFile& to) {
  std::string buffer(kCopyBlock, '\0');
  for (;;) {
    std::size_t got = 0;
    if (HostStatus s = from.Read(buffer.data(), buffer.size(), &got); !s.ok()) return s;
    // A read of zero bytes is the end of the data and the only way out with success.
    if (got == 0) return HostStatus();
    if (HostStatus s = WriteAll(to, std::string_view(buffer.data(), got)); !s.ok()) return s;
  }
}

namespace {

template <typename WriteOnce>
HostStatus WriteLoop(std::string_view bytes, std::size_t* written, WriteOnce write_once) {
  std::size_t done = 0;
  HostStatus status;
  while (done < bytes.size()) {
    std::size_t n = 0;
    status = write_once(bytes.substr(done), done, &n);
    // Counted before the status is checked, so bytes stored by a write that also failed still show
    // in `*written`. Empty input skips the loop and succeeds with 0.
    done += n;
    if (!status.ok()) break;
    // A write that stores nothing, without a reason, is a full disk.
    if (n == 0) {
      status = HostStatus(ENOSPC);
      break;
    }
  }
  if (written != nullptr) *written = done;
  return status;
}

}  // namespace

HostStatus WriteAll(HostFile& file, std::string_view bytes, std::size_t* written) {
  return WriteLoop(bytes, written, [&](std::string_view rest, std::size_t, std::size_t* n) {
    return file.Write(rest.data(), rest.size(), n);
  });
}

HostStatus WriteAllAt(HostFile& file, std::int64_t offset, std::string_view bytes,
                      std::size_t* written) {
  return WriteLoop(bytes, written, [&](std::string_view rest, std::size_t done, std::size_t* n) {
    // The position moves with the progress: for 10 bytes at offset 100, a first write that stores
    // 4 is followed by one of 6 bytes at 104.
    return file.WriteAt(offset + static_cast<std::int64_t>(done), rest.data(), rest.size(), n);
  });
}

HostStatus ReadAll(HostFs& fs, const HostPath& path, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<HostFile> file;
  if (HostStatus s = fs.Open(path, OpenFlags::kRead, 0, &file); !s.ok()) return s;
  char buffer[kReadBlock];
  for (;;) {
    std::size_t got = 0;
    if (HostStatus s = file->Read(buffer, sizeof buffer, &got); !s.ok()) {
      // Drops the blocks read so far, so a caller gets the whole file or an empty string.
      bytes->clear();
      return s;
    }
    if (got == 0) return HostStatus();
    bytes->append(buffer, got);
  }
}

HostStatus SyncPath(HostFs& fs, const HostPath& path) {
  std::unique_ptr<HostFile> file;
  if (HostStatus s = fs.Open(path, OpenFlags::kRead | OpenFlags::kNoFollow, 0, &file); !s.ok()) {
    return s;
  }
  if (HostStatus s = file->Sync(); !s.ok()) return s;
  return file->Close();
}

HostStatus MakeUniqueFile(HostFs& fs, const std::string& dir, std::string_view prefix,
                          std::uint32_t mode, std::string* path, std::unique_ptr<HostFile>* file) {
  HostStatus last(EEXIST);
  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
    std::string candidate = host::Join(dir, std::string(prefix) + RandomSuffix());
    // kExclusive makes the test for an existing name and the creation one step, so two programs
    // cannot both get the same file.
    last = fs.Open(candidate, OpenFlags::kReadWrite | OpenFlags::kCreate | OpenFlags::kExclusive,
                   mode, file);
    if (last.ok()) {
      *path = std::move(candidate);
      return last;
    }
    // Only a name collision is worth a new suffix; a missing directory or lack of permission would
    // fail again. After 100 collisions EEXIST is returned.
    if (last.error() != EEXIST) break;
  }
  return last;
}

HostStatus MakeUniqueDirectory(HostFs& fs, const std::string& dir, std::string_view prefix,
                               std::string* path) {
  HostStatus last(EEXIST);
  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
    std::string candidate = host::Join(dir, std::string(prefix) + RandomSuffix());
    last = fs.MakeDir(candidate, 0700);
    if (last.ok()) {
      *path = std::move(candidate);
      return last;
    }
    if (last.error() != EEXIST) break;
  }
  return last;
}

HostStatus RemoveTree(HostFs& fs, const std::string& path) {
  HostStat st;
  if (const HostStatus s = fs.Lstat(path, &st); !s.ok()) {
    return s.error() == ENOENT ? HostStatus() : s;
  }
  if (!st.is_dir()) return fs.Unlink(path);
  HostStatus first;
  std::vector<HostDirEntry> entries;
  first = fs.List(path, &entries);
  // Children go first because a directory must be empty to be removed. If a child fails with
  // EACCES, RemoveDir then fails too, but EACCES is what the caller sees.
  for (const HostDirEntry& entry : entries) {
    const HostStatus s = RemoveTree(fs, host::Join(path, entry.name));
    if (first.ok()) first = s;
  }
  const HostStatus removed = fs.RemoveDir(path);
  return first.ok() ? removed : first;
}

namespace host {

std::string Join(const std::string& dir, std::string_view name) {
  if (!dir.empty() && dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The view points into `path`, so it must not outlive that string. A trailing slash gives an empty
// leaf.
std::string_view Leaf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

bool IsUnder(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (path == root) return true;
  // The root needs its own case because it already ends in the slash that the test below looks
  // for.
  if (root == "/") return !path.empty() && path[0] == '/';
  // The slash after the prefix keeps siblings apart: "/a/b" is under "/a", but "/ab" is not. Apart
  // from "/", `root` must come without a trailing slash.
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace host
}  // namespace tidylist
