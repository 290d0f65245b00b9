// DosFs on a POSIX host.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dos/dos_fs.h"
#include "dos/host_path_posix.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::size_t kMaxSearchArgument = 128;
constexpr std::size_t kMaxTail = 127;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::uint32_t DosSize(off_t size) {
  // A size that does not fit 32 bits is reported as the largest one rather
  // than wrapped round to a small number.
  if (size < 0) return 0;
  if (static_cast<std::uint64_t>(size) > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(size);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  return host::Join(dir, name);
}

// What a name stands for in a dry run once its text file was created: an
// empty file that exists nowhere (reads give nothing, and writes to it
// could not reach a disk either).
constexpr std::string_view kDryEmptyFile = "/dev/null";

// Directory times as late as this before now can still change without
// moving: file times are coarser than the clock (two seconds on FAT).
constexpr std::int64_t kTimeGranularityNs = 2'000'000'000;
// Indexes kept at once; beyond that all are dropped and read again.
constexpr std::size_t kMaxIndexes = 256;

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return host::Nanoseconds(now);
}

bool Still(std::int64_t ctime_ns, std::int64_t mtime_ns) {
  return std::max(ctime_ns, mtime_ns) < NowNs() - kTimeGranularityNs;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return "";
  return buf;
}

bool IsUnder(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (path == root) return true;
  if (root == "/") return !path.empty() && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

DosFileInfo InfoOf(const struct stat& st) {
  DosFileInfo info;
  info.is_dir = S_ISDIR(st.st_mode);
  info.size = info.is_dir ? 0 : DosSize(st.st_size);
  DosDateTime(st.st_mtime, &info.date, &info.time);
  std::uint8_t attr = 0;
  if (info.is_dir) {
    attr |= kAttrDirectory;
  } else {
    attr |= kAttrArchive;
  }
  // A file nobody may write is what DOS calls read-only. The mode bits are
  // used rather than access(), which always succeeds for the super-user.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= kAttrReadOnly;
  info.attribute = attr;
  return info;
}

// Splits an 8.3 name into its blank-padded 8 + 3 form; false when a part
// is too long.
bool Split83(std::string_view name, char out[11], bool pattern) {
  std::memset(out, ' ', 11);
  const std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto put = [pattern](std::string_view part, char* dst, std::size_t width) {
    std::size_t i = 0;
    for (char c : part) {
      if (pattern && c == '*') {
        while (i < width) dst[i++] = '?';
        return true;
      }
      if (i >= width) return pattern;  // a pattern's excess is ignored, as DOS does
      dst[i++] = UpperChar(c);
    }
    return true;
  };
  return put(base, out, 8) && put(ext, out + 8, 3);
}

}  // namespace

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

std::string_view Leaf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int SyncPath(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const int e = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return e;
}

namespace {

// True when `guard` lets a write reach `path`; otherwise errno is EROFS and
// the refusal is counted.
bool Permitted(const HostWriteGuard& guard, const std::string& path) {
  if (guard.Allows(path)) return true;
  guard.NoteRefused();
  errno = EROFS;
  return false;
}

}  // namespace

int Open(const HostWriteGuard& guard, const std::string& path, int flags, mode_t mode) {
  const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
  if (writes && !Permitted(guard, path)) return -1;
  return open(path.c_str(), flags, mode);
}

int Unlink(const HostWriteGuard& guard, const std::string& path) {
  return Permitted(guard, path) ? unlink(path.c_str()) : -1;
}

int UnlinkAt(const HostWriteGuard& guard, int dir_fd, const std::string& dir,
             const std::string& name) {
  return Permitted(guard, Join(dir, name)) ? unlinkat(dir_fd, name.c_str(), 0) : -1;
}

int Rename(const HostWriteGuard& guard, const std::string& from, const std::string& to) {
  if (!Permitted(guard, from) || !Permitted(guard, to)) return -1;
  return rename(from.c_str(), to.c_str());
}

int RenameNoReplace(const HostWriteGuard& guard, const std::string& from, const std::string& to) {
  if (!Permitted(guard, from) || !Permitted(guard, to)) return -1;
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int Link(const HostWriteGuard& guard, const std::string& from, const std::string& to) {
  return Permitted(guard, to) ? link(from.c_str(), to.c_str()) : -1;
}

int MakeDir(const HostWriteGuard& guard, const std::string& path, mode_t mode) {
  return Permitted(guard, path) ? mkdir(path.c_str(), mode) : -1;
}

int RemoveDir(const HostWriteGuard& guard, const std::string& path) {
  return Permitted(guard, path) ? rmdir(path.c_str()) : -1;
}

int TouchNow(const HostWriteGuard& guard, const std::string& path) {
  return Permitted(guard, path) ? utimensat(AT_FDCWD, path.c_str(), nullptr, 0) : -1;
}

int MakeTemp(const HostWriteGuard& guard, std::string& pattern) {
  return Permitted(guard, pattern) ? mkstemp(pattern.data()) : -1;
}

}  // namespace host

void HostWriteGuard::AllowBelow(const std::string& host_dir) {
  root_ = host_dir;
  real_root_ = host_dir.empty() ? std::string() : RealPath(host_dir);
}

bool HostWriteGuard::Allows(const std::string& host_path) const {
  if (!dry_run_) return true;
  if (root_.empty() || host_path.empty()) return false;
  if (IsUnder(host_path, root_)) return true;
  // The same directory reached by another spelling (a link on the way):
  // the real path of the entry's directory decides.
  if (real_root_.empty()) return false;
  const std::string parent = RealPath(host::Parent(host_path));
  return !parent.empty() && IsUnder(host::Join(parent, host::Leaf(host_path)), real_root_);
}

std::string_view DirEntry::Name() const { return TrimRight(std::string_view(name, sizeof(name))); }

bool IsDosName(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  const std::size_t dot = name.find('.');
  const std::size_t base_len = dot == std::string_view::npos ? name.size() : dot;
  if (base_len < 1 || base_len > 8) return false;
  if (dot != std::string_view::npos) {
    const std::size_t ext_len = name.size() - dot - 1;
    if (ext_len < 1 || ext_len > 3) return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (i == dot) continue;
    if (c < 32 || c == 127) return false;
    if (c >= 'a' && c <= 'z') return false;
    if (std::strchr(" \"*+,./:;<=>?[\\]|", c) != nullptr) return false;
  }
  return true;
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  if (name == "." || name == "..") {
    // The two directory entries match a pattern that matches everything
    // or that names them.
    char p[11];
    Split83(pattern, p, true);
    if (EqualText(pattern, name)) return true;
    for (char c : std::string_view(p, 11)) {
      if (c != '?') return false;
    }
    return true;
  }
  char p[11];
  char n[11];
  Split83(pattern, p, true);
  if (!Split83(name, n, false)) return false;
  for (int i = 0; i < 11; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

void DosDateTime(std::int64_t epoch_seconds, std::uint16_t* date, std::uint16_t* time) {
  const std::time_t t = static_cast<std::time_t>(epoch_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    *date = (1 << 5) | 1;  // 1-1-1980, the earliest date DOS can hold
    *time = 0;
    return;
  }
  if (year > 2107) year = 2107;
  *date =
      static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  *time =
      static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

DosFs::DosFs(ErrorState& errors, DriveMap drives, const std::string& host_start_dir)
    : errors_(errors), drives_(std::move(drives)) {
  for (auto& d : current_dir_) d = "\\";
  DriveMap given = std::move(drives_);
  drives_.clear();
  for (auto& [key, dir] : given) {
    const char letter = UpperChar(key);
    if (letter < 'A' || letter > 'Z' || dir.empty()) continue;
    const std::string real = RealPath(dir);
    real_roots_[letter] = real;
    // Host paths handed out (to child programs, too) are absolute.
    drives_[letter] = (dir[0] != '/' && !real.empty()) ? real : dir;
  }
  if (!drives_.empty()) current_drive_ = drives_.count('C') ? 'C' : drives_.begin()->first;
  if (const auto dos = DosPathOf(host_start_dir)) {
    started_on_drive_ = true;
    current_drive_ = (*dos)[0];
    current_dir_[current_drive_ - 'A'] = dos->substr(2);
  }
}

void DosFs::SetArguments(const std::vector<std::string>& args) { args_ = args; }

std::string DosFs::COMMAND_LINE() const {
  std::string tail;
  for (const auto& a : args_) {
    tail += ' ';
    tail += a;
  }
  if (tail.size() > kMaxTail) tail.resize(kMaxTail);
  return std::string(TrimRight(tail));
}

std::string DosFs::CurrentPath() const {
  return std::string(1, current_drive_) + ":" + current_dir_[current_drive_ - 'A'];
}

DosFs::Resolved DosFs::Resolve(std::string_view dos_path) const {
  Resolved r;
  std::string_view p = TrimRight(dos_path);
  r.drive = current_drive_;
  if (p.size() >= 2 && p[1] == ':' && IsDriveLetter(p[0])) {
    r.drive = UpperChar(p[0]);
    p.remove_prefix(2);
  }
  auto push = [&r](std::string_view part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
      if (!r.parts.empty()) r.parts.pop_back();
      return;
    }
    // DOS reads a name ending in its only point as the name without an
    // extension: "README." is README.
    if (part.size() > 1 && part.back() == '.' && part.find('.') == part.size() - 1) {
      part.remove_suffix(1);
    }
    r.parts.emplace_back(part);
  };
  auto split = [&push](std::string_view s) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || IsSeparator(s[i])) {
        push(s.substr(start, i - start));
        start = i + 1;
      }
    }
  };
  if (p.empty() || !IsSeparator(p[0])) split(current_dir_[r.drive - 'A']);
  split(p);
  return r;
}

std::string DosFs::Absolute(std::string_view dos_path) const {
  const Resolved r = Resolve(dos_path);
  std::string out(1, r.drive);
  out += ":";
  if (r.parts.empty()) return out + "\\";
  for (const auto& part : r.parts) out += "\\" + Upper(part);
  return out;
}

const std::string* DosFs::DriveHost(char letter) const {
  if (letter == scratch_letter_ && !ScratchReachable()) return nullptr;
  const auto it = drives_.find(letter);
  return it == drives_.end() ? nullptr : &it->second;
}

bool DosFs::InsideDrives(const std::string& host_path) const {
  const std::string real = RealPath(host_path);
  if (real.empty()) return false;
  for (const auto& [letter, root] : real_roots_) {
    if (letter == scratch_letter_ && !ScratchReachable()) continue;
    if (IsUnder(real, root)) return true;
  }
  return false;
}

DosFs::DirIndex* DosFs::IndexOf(const std::string& host_dir, bool fresh,
                                const struct stat* known) const {
  struct stat st;
  if (known != nullptr) {
    st = *known;
  } else if (stat(host_dir.c_str(), &st) != 0) {
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) return nullptr;
  const std::int64_t ctime = host::Nanoseconds(st.st_ctim);
  const std::int64_t mtime = host::Nanoseconds(st.st_mtim);
  auto it = dir_index_.find(host_dir);
  if (!fresh && it != dir_index_.end()) {
    DirIndex& index = it->second;
    const bool unchanged = index.device == st.st_dev && index.inode == st.st_ino &&
                           index.ctime_ns == ctime && index.mtime_ns == mtime;
    // An index that may have missed a change is read again once the
    // directory has been still for longer than its times can be trusted.
    if (unchanged && (index.exact || !Still(ctime, mtime))) return &index;
  }
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return nullptr;
  DirIndex index;
  index.device = st.st_dev;
  index.inode = st.st_ino;
  index.ctime_ns = ctime;
  index.mtime_ns = mtime;
  // A dry run sees the directory as its withheld changes left it.
  const DryDirectory* dry = DryDirFor(index.device, index.inode);
  while (const dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (dry != nullptr && dry->gone.count(name) != 0) continue;
    std::string key = Upper(name);
    if (!IsDosName(key)) continue;
    auto [slot, added] = index.names.try_emplace(std::move(key), name);
    if (!added) {
      // One DOS name, several host files: the first in byte order is it.
      index.twins.insert(slot->first);
      if (name < slot->second) slot->second = std::move(name);
    }
  }
  closedir(dir);
  if (dry != nullptr) {
    for (const auto& [key, path] : dry->reach) {
      index.names[key] = path;
      index.twins.erase(key);
    }
  }
  struct stat after;
  const bool unchanged = stat(host_dir.c_str(), &after) == 0 &&
                         host::Nanoseconds(after.st_ctim) == ctime &&
                         host::Nanoseconds(after.st_mtim) == mtime;
  index.exact = unchanged && Still(ctime, mtime);
  if (it == dir_index_.end() && dir_index_.size() >= kMaxIndexes) dir_index_.clear();
  DirIndex& stored = dir_index_[host_dir];
  stored = std::move(index);
  return &stored;
}

// The host name of the DOS name `given` in `host_dir`, by the index, with
// the entry's lstat in `*st`. `dir_st` is the directory's stat when the
// caller has it.
std::optional<std::string> DosFs::Lookup(const std::string& host_dir, const std::string& given,
                                         const std::string& upper, const struct stat* dir_st,
                                         struct stat* st) const {
  // A name the index knows and the host still has is the answer as it
  // stands: the search that listed it read the same index, so the two
  // agree even when the directory changed since.
  if (const auto known = dir_index_.find(host_dir); known != dir_index_.end()) {
    const auto hit = known->second.names.find(upper);
    if (hit != known->second.names.end() &&
        lstat(EntryPath(host_dir, hit->second).c_str(), st) == 0) {
      return hit->second;
    }
  }
  DirIndex* index = IndexOf(host_dir, false, dir_st);
  for (int pass = 0; pass < 2 && index != nullptr; ++pass) {
    const auto hit = index->names.find(upper);
    if (hit != index->names.end()) {
      if (lstat(EntryPath(host_dir, hit->second).c_str(), st) == 0) return hit->second;
    } else if (index->exact) {
      return std::nullopt;
    } else {
      // An index that may have missed a change: the likely spellings are
      // looked for on the host before the name is taken as missing.
      bool there = false;
      const std::string lower = Lower(given);
      const DryDirectory* dry = DryDirFor(index->device, index->inode);
      for (const std::string* candidate : {&given, &upper, &lower}) {
        if ((candidate != &given && *candidate == given) ||
            (candidate == &lower && lower == upper)) {
          continue;
        }
        if (dry != nullptr && dry->gone.count(*candidate) != 0) continue;
        if (lstat(JoinHost(host_dir, *candidate).c_str(), st) == 0) {
          there = true;
          break;
        }
      }
      if (!there) return std::nullopt;
    }
    index = IndexOf(host_dir, true, nullptr);
  }
  return std::nullopt;
}

// Brings the index of `host_dir`, when there is one, in step with a change
// the program made itself: `host_name` was added or removed.
void DosFs::NoteChange(const std::string& host_dir, std::string_view host_name, bool added) const {
  const auto it = dir_index_.find(host_dir);
  if (it == dir_index_.end()) return;
  DirIndex& index = it->second;
  struct stat st;
  const std::string name(host_name);
  const std::string key = Upper(name);
  if (stat(host_dir.c_str(), &st) != 0 || (!added && index.twins.count(key) != 0)) {
    // The other file of a twin name comes to light: read the directory again.
    dir_index_.erase(it);
    return;
  }
  if (IsDosName(key)) {
    if (added) {
      auto [slot, inserted] = index.names.try_emplace(key, name);
      if (!inserted && slot->second != name) {
        index.twins.insert(key);
        if (name < slot->second) slot->second = name;
      }
    } else {
      const auto slot = index.names.find(key);
      if (slot != index.names.end() && slot->second == name) index.names.erase(slot);
    }
  }
  index.device = st.st_dev;
  index.inode = st.st_ino;
  index.ctime_ns = host::Nanoseconds(st.st_ctim);
  index.mtime_ns = host::Nanoseconds(st.st_mtim);
  index.exact = false;
}

void DosFs::NoteHostPath(const std::string& host_path, bool added) const {
  NoteChange(host::Parent(host_path), host::Leaf(host_path), added);
}

void DosFs::NoteCreated(const std::string& host_path) { NoteHostPath(host_path, true); }

std::string DosFs::EntryPath(const std::string& host_dir, const std::string& entry) {
  // Host names hold no "/"; the overlay's entries are whole host paths.
  return !entry.empty() && entry[0] == '/' ? entry : JoinHost(host_dir, entry);
}

const DosFs::DryDirectory* DosFs::DryDirFor(std::uint64_t device, std::uint64_t inode) const {
  if (dry_dirs_.empty()) return nullptr;
  const auto it = dry_dirs_.find({device, inode});
  return it == dry_dirs_.end() ? nullptr : &it->second;
}

bool DosFs::DryGone(const std::string& host_dir, std::string_view name) const {
  if (dry_dirs_.empty()) return false;
  struct stat st;
  if (stat(host_dir.c_str(), &st) != 0) return false;
  const DryDirectory* dry = DryDirFor(st.st_dev, st.st_ino);
  return dry != nullptr && dry->gone.count(std::string(name)) != 0;
}

bool DosFs::DosParent(std::string_view dos_path, std::string* host_dir, std::string* name) const {
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty()) return false;
  const auto parent = HostOf(r, r.parts.size() - 1);
  if (!parent) return false;
  *host_dir = *parent;
  *name = Upper(r.parts.back());
  return true;
}

void DosFs::DryUnlink(const std::string& host_dir, const std::string& name,
                      const std::string& host_path) {
  struct stat st;
  if (stat(host_dir.c_str(), &st) != 0) return;
  const DirKey key{st.st_dev, st.st_ino};
  DryDirectory& dry = dry_dirs_[key];
  // A name the overlay gave a file loses it; a host name of the directory
  // itself is gone.
  if (dry.reach.erase(name) == 0) dry.gone.insert(std::string(host::Leaf(host_path)));
  DryRefresh(key, name);
}

void DosFs::DryReach(const std::string& host_dir, const std::string& name,
                     const std::string& host_path) {
  // A file the name has now is replaced.
  struct stat st;
  if (const auto now = Lookup(host_dir, name, name, nullptr, &st)) {
    DryUnlink(host_dir, name, EntryPath(host_dir, *now));
  }
  if (stat(host_dir.c_str(), &st) != 0) return;
  const DirKey key{st.st_dev, st.st_ino};
  DryDirectory& dry = dry_dirs_[key];
  // A file that comes back under its own name (a move taken back) is
  // simply no longer gone.
  const std::string leaf(host::Leaf(host_path));
  if (host::Parent(host_path) == host_dir && Upper(leaf) == name && dry.gone.erase(leaf) != 0) {
    DryRefresh(key, name);
    return;
  }
  dry.reach[name] = host_path;
  DryRefresh(key, name);
}

void DosFs::DryRefresh(const DirKey& key, const std::string& name) {
  const DryDirectory& dry = dry_dirs_[key];
  const auto reach = dry.reach.find(name);
  for (auto it = dir_index_.begin(); it != dir_index_.end();) {
    DirIndex& index = it->second;
    if (index.device != key.first || index.inode != key.second) {
      ++it;
      continue;
    }
    if (reach != dry.reach.end()) {
      index.names[name] = reach->second;
      index.twins.erase(name);
      ++it;
      continue;
    }
    const auto slot = index.names.find(name);
    const bool own_name = slot != index.names.end() && index.twins.count(name) == 0 &&
                          !slot->second.empty() && slot->second[0] != '/';
    if (own_name) {
      // The host name of the directory that the name stood for is gone,
      // or it is still there.
      if (dry.gone.count(slot->second) != 0) index.names.erase(slot);
      ++it;
      continue;
    }
    // Which host file is left with the name (another of several, one that
    // is no longer gone) only the directory can tell: it is read again.
    it = dir_index_.erase(it);
  }
}

int DosFs::WithheldCreate(std::string_view dos_path, const std::string& host_path) {
  std::string dir, name;
  if (!DosParent(dos_path, &dir, &name)) return err::kPathNotFound;
  struct stat st;
  const bool exists = lstat(host_path.c_str(), &st) == 0 && !DryGone(dir, host::Leaf(host_path));
  // What creating or truncating the file would have found.
  if (exists && host_path != kDryEmptyFile) {
    if (stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return err::kAccessDenied;
    if (faccessat(AT_FDCWD, host_path.c_str(), W_OK, AT_EACCESS) != 0) {
      return DosErrorFromErrno(errno);
    }
  } else if (!exists && faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return DosErrorFromErrno(errno);
  }
  DryReach(dir, name, std::string(kDryEmptyFile));
  return err::kNone;
}

// Host path of the first `count` components of `r`, each an existing entry.
std::optional<std::string> DosFs::HostOf(const Resolved& r, std::size_t count) const {
  const std::string* root = DriveHost(r.drive);
  if (root == nullptr) return std::nullopt;
  std::string host = *root;
  bool linked = false;
  // The lstat of each component, when it is a directory itself, is the
  // stat that checks the index of the next one.
  struct stat st;
  bool have_dir_st = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = r.parts[i];
    const std::string upper = Upper(part);
    if (!IsDosName(upper)) return std::nullopt;
    const std::optional<std::string> found =
        Lookup(host, part, upper, have_dir_st ? &st : nullptr, &st);
    if (!found) return std::nullopt;
    host = EntryPath(host, *found);
    if (S_ISLNK(st.st_mode)) linked = true;
    have_dir_st = S_ISDIR(st.st_mode);
  }
  // A symbolic link may point anywhere; board files are only reached inside
  // the mapped drives.
  if (linked && !InsideDrives(host)) return std::nullopt;
  return host;
}

std::optional<std::string> DosFs::HostPath(std::string_view dos_path) const {
  const Resolved r = Resolve(dos_path);
  return HostOf(r, r.parts.size());
}

std::optional<std::string> DosFs::HostPathForCreate(std::string_view dos_path) const {
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty()) return HostOf(r, 0);
  if (auto existing = HostOf(r, r.parts.size())) return existing;
  const std::string& last = r.parts.back();
  if (!IsDosName(Upper(last))) return std::nullopt;
  auto parent = HostOf(r, r.parts.size() - 1);
  if (!parent) return std::nullopt;
  struct stat st;
  if (stat(parent->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  const std::string host = JoinHost(*parent, last);
  // A dangling link under the new name would lead the create elsewhere.
  if (lstat(host.c_str(), &st) == 0 && !DryGone(*parent, last)) return std::nullopt;
  return host;
}

std::optional<std::string> DosFs::DosPathOf(const std::string& host_path) const {
  const std::string real = RealPath(host_path);
  if (real.empty()) return std::nullopt;
  char best = 0;
  std::size_t best_len = 0;
  for (const auto& [letter, root] : real_roots_) {
    if (letter == scratch_letter_ && !ScratchReachable()) continue;
    if (IsUnder(real, root) && (best == 0 || root.size() > best_len)) {
      best = letter;
      best_len = root.size();
    }
  }
  if (best == 0) return std::nullopt;
  std::string rest = real.substr(best_len);
  std::string dos(1, best);
  dos += ":";
  std::size_t start = 0;
  bool any = false;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '/') {
      if (i > start) {
        const std::string part = Upper(rest.substr(start, i - start));
        if (!IsDosName(part)) return std::nullopt;
        dos += "\\" + part;
        any = true;
      }
      start = i + 1;
    }
  }
  if (!any) dos += "\\";
  return dos;
}

std::string DosFs::CurrentHostDir() const {
  if (auto host = HostPath(CurrentPath())) return *host;
  return DriveRoot(current_drive_);
}

int DosFs::MissingCode(std::string_view dos_path) const {
  const Resolved r = Resolve(dos_path);
  if (DriveHost(r.drive) == nullptr) return err::kPathNotFound;
  if (r.parts.empty()) return err::kFileNotFound;
  const auto parent = HostOf(r, r.parts.size() - 1);
  struct stat st;
  if (!parent || stat(parent->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return err::kPathNotFound;
  }
  return err::kFileNotFound;
}

void DosFs::ChangePath(std::string_view path) {
  errors_.Clear();
  std::string p(path);
  while (!p.empty() && (static_cast<unsigned char>(p.back()) <= ' ')) p.pop_back();
  const bool has_drive = p.size() >= 2 && p[1] == ':' && IsDriveLetter(p[0]);
  const bool is_root = p == "\\" || (has_drive && p.size() == 3 && IsSeparator(p[2]));
  if (!is_root && p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  const char drive = has_drive ? UpperChar(p[0]) : current_drive_;
  if (DriveHost(drive) == nullptr) {
    errors_.Set(err::kInvalidDrive);
    return;
  }
  if (has_drive && p.size() == 2) {
    // "D:" alone selects the drive with its own current directory.
    current_drive_ = drive;
    return;
  }
  const Resolved r = Resolve(p);
  const auto host = HostOf(r, r.parts.size());
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    errors_.Set(err::kPathNotFound);
    return;
  }
  std::string dir;
  for (const auto& part : r.parts) dir += "\\" + Upper(part);
  if (dir.empty()) dir = "\\";
  current_dir_[r.drive - 'A'] = dir;
  if (has_drive) current_drive_ = drive;
}

void DosFs::Fill(const SearchItem& item, DirEntry& entry) const {
  std::memset(entry.reserved, 0, sizeof(entry.reserved));
  entry.attribute = item.info.attribute;
  entry.time = item.info.time;
  entry.date = item.info.date;
  entry.size = item.info.size;
  std::memset(entry.name, ' ', sizeof(entry.name));
  std::memcpy(entry.name, item.name.data(), std::min(item.name.size(), sizeof(entry.name)));
}

void DosFs::SETDIR(std::string_view pattern, DirEntry& entry) {
  errors_.Clear();
  search_.clear();
  search_twins_.clear();
  search_next_ = 0;
  search_first_ = true;
  search_code_ = 0;
  const std::string_view arg = TrimRight(pattern);
  auto fail = [&](int code) {
    search_code_ = code;
    errors_.Set(code);
  };
  if (arg.size() > kMaxSearchArgument) return fail(err::kPathNotFound);
  std::string_view dir_part;
  std::string_view name_part = arg;
  const std::size_t sep = arg.find_last_of("\\/");
  if (sep != std::string_view::npos) {
    dir_part = arg.substr(0, sep + 1);
    name_part = arg.substr(sep + 1);
  } else if (arg.size() >= 2 && arg[1] == ':') {
    dir_part = arg.substr(0, 2);
    name_part = arg.substr(2);
  }
  if (name_part.empty()) name_part = "*.*";
  const Resolved r = Resolve(dir_part.empty() ? std::string_view(".") : dir_part);
  const auto host = HostOf(r, r.parts.size());
  struct stat dst;
  if (!host || stat(host->c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
    return fail(err::kPathNotFound);
  }
  const bool wild = HasWildcards(name_part);
  // A search reads the directory whole, afresh: it is what the index of
  // every later look-up there starts from.
  const DirIndex* index = IndexOf(*host, true, nullptr);
  if (index == nullptr) {
    const int code = access(host->c_str(), R_OK) == 0 ? err::kPathNotFound : err::kAccessDenied;
    return fail(code);
  }
  std::vector<std::pair<std::string, std::string>> names;  // DOS name, host name
  for (const auto& [upper, name] : index->names) {
    if (!MatchesDosPattern(name_part, upper)) continue;
    if (!reserved_.empty() && reserved_.count({index->device, index->inode, upper}) != 0) continue;
    names.emplace_back(upper, name);
  }
  // Host order is arbitrary; the name order makes every walk the same.
  std::sort(names.begin(), names.end());
  if (!r.parts.empty()) {
    for (const char* special : {".", ".."}) {
      if (!MatchesDosPattern(name_part, special)) continue;
      struct stat st;
      if (stat(JoinHost(*host, special).c_str(), &st) != 0) continue;
      SearchItem item{special, InfoOf(st)};
      search_.push_back(item);
    }
  }
  for (auto& [upper, name] : names) {
    const std::string full = EntryPath(*host, name);
    if (full == kDryEmptyFile) {
      // A text file a dry run created: empty, made now.
      SearchItem item{std::move(upper), DosFileInfo{}};
      DosDateTime(NowNs() / 1'000'000'000, &item.info.date, &item.info.time);
      item.info.attribute = kAttrArchive;
      search_.push_back(std::move(item));
      continue;
    }
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (!InsideDrives(full) || stat(full.c_str(), &st) != 0) continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    if (index->twins.count(upper) != 0) search_twins_.push_back(upper);
    search_.push_back({std::move(upper), InfoOf(st)});
  }
  if (search_.empty()) return fail(wild ? err::kNoMoreFiles : err::kFileNotFound);
  Fill(search_[0], entry);
  search_next_ = 1;
}

void DosFs::NEXTDIR(DirEntry& entry) {
  errors_.Clear();
  if (search_first_) {
    search_first_ = false;
    errors_.Set(search_code_);
    return;
  }
  if (search_code_ != 0 || search_next_ >= search_.size()) {
    errors_.Set(err::kNoMoreFiles);
    return;
  }
  Fill(search_[search_next_++], entry);
}

void DosFs::REMOVEDIR(std::string_view path) {
  errors_.Clear();
  const std::string_view arg = TrimRight(path);
  if (arg.size() > kMaxSearchArgument) return errors_.Set(err::kPathNotFound);
  const Resolved r = Resolve(arg);
  const auto host = HostOf(r, r.parts.size());
  struct stat st;
  if (!host || lstat(host->c_str(), &st) != 0) return errors_.Set(err::kPathNotFound);
  if (!S_ISDIR(st.st_mode)) return errors_.Set(err::kPathNotFound);
  if (r.parts.empty()) return errors_.Set(err::kAccessDenied);
  std::string dir;
  for (const auto& part : r.parts) dir += "\\" + Upper(part);
  if (current_dir_[r.drive - 'A'] == dir) return errors_.Set(err::kCantDeleteCurrentDirectory);
  // A dry run removes no directory (no run removes one).
  if (Withholds(*host)) return errors_.Set(err::kAccessDenied);
  if (host::RemoveDir(guard_, *host) != 0) {
    const int code = DosErrorFromErrno(errno);
    errors_.Set(code == err::kFileNotFound ? err::kPathNotFound : code);
    return;
  }
  NoteHostPath(*host, false);
}

bool DosFs::Stat(std::string_view dos_path, DosFileInfo* info) {
  errors_.Clear();
  const auto host = HostPath(dos_path);
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0) {
    errors_.Set(MissingCode(dos_path));
    return false;
  }
  if (info != nullptr) *info = InfoOf(st);
  return true;
}

bool DosFs::Identity(std::string_view dos_path, FileIdentity* identity) const {
  const auto host = HostPath(dos_path);
  struct stat st;
  if (!host || stat(host->c_str(), &st) != 0) return false;
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  identity->size = st.st_size;
  identity->mtime_ns = host::Nanoseconds(st.st_mtim);
  identity->ctime_ns = host::Nanoseconds(st.st_ctim);
  return true;
}

bool DosFs::ReservedHost(const std::string& host_dir, std::string_view name) const {
  if (reserved_.empty()) return false;
  // The directory's identity as its index, checked by the look-up that
  // found it, knows it.
  const DirIndex* index = IndexOf(host_dir, false, nullptr);
  if (index == nullptr) return false;
  return reserved_.count({index->device, index->inode, Upper(name)}) != 0;
}

void DosFs::ReserveFile(std::string_view dos_path) {
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty()) return;
  const auto parent = HostOf(r, r.parts.size() - 1);
  struct stat st;
  if (!parent || stat(parent->c_str(), &st) != 0) return;
  reserved_.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    Upper(r.parts.back())});
}

bool DosFs::IsReserved(std::string_view dos_path) const {
  if (reserved_.empty()) return false;
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty()) return false;
  const auto parent = HostOf(r, r.parts.size() - 1);
  return parent && ReservedHost(*parent, r.parts.back());
}

void DosFs::Delete(std::string_view dos_path) {
  errors_.Clear();
  const auto host = HostPath(dos_path);
  struct stat st;
  if (!host || lstat(host->c_str(), &st) != 0) return errors_.Set(MissingCode(dos_path));
  if (S_ISDIR(st.st_mode) || IsReserved(dos_path)) return errors_.Set(err::kAccessDenied);
  if (Withholds(*host)) {
    std::string dir, name;
    if (DosParent(dos_path, &dir, &name)) DryUnlink(dir, name, *host);
    return;
  }
  if (host::Unlink(guard_, *host) != 0) return errors_.Set(DosErrorFromErrno(errno));
  NoteHostPath(*host, false);
}

void DosFs::Rename(std::string_view from, std::string_view to) {
  errors_.Clear();
  const auto src = HostPath(from);
  if (!src) return errors_.Set(MissingCode(from));
  const Resolved rf = Resolve(from);
  const Resolved rt = Resolve(to);
  if (rf.drive != rt.drive) return errors_.Set(err::kNotSameDevice);
  if (IsReserved(from) || IsReserved(to)) return errors_.Set(err::kAccessDenied);
  if (const auto existing = HostPath(to)) {
    // Only a change of letter case of the same entry may "replace" it.
    if (!SameFile(from, to)) return errors_.Set(err::kAccessDenied);
  }
  std::optional<std::string> dst;
  if (rt.parts.empty()) return errors_.Set(err::kAccessDenied);
  if (!IsDosName(Upper(rt.parts.back()))) return errors_.Set(err::kPathNotFound);
  const auto parent = HostOf(rt, rt.parts.size() - 1);
  if (!parent) return errors_.Set(err::kPathNotFound);
  dst = JoinHost(*parent, rt.parts.back());
  // (In a dry run the file may go back to its own host name.)
  if (Withholds(*src) || Withholds(*dst)) {
    // The host would refuse to link across file systems (a file the dry
    // run created exists on none).
    struct stat sst, dst_dir;
    if (*src != kDryEmptyFile && stat(src->c_str(), &sst) == 0 &&
        stat(parent->c_str(), &dst_dir) == 0 && sst.st_dev != dst_dir.st_dev) {
      return errors_.Set(err::kNotSameDevice);
    }
    std::string from_dir, from_name;
    if (!DosParent(from, &from_dir, &from_name)) return errors_.Set(err::kPathNotFound);
    DryUnlink(from_dir, from_name, *src);
    DryReach(*parent, Upper(rt.parts.back()), *src);
    return;
  }
  if (*dst == *src) return;
  if (SameFile(from, to)) {
    if (host::Rename(guard_, *src, *dst) != 0) return errors_.Set(DosErrorFromErrno(errno));
    NoteHostPath(*src, false);
    NoteHostPath(*dst, true);
    return;
  }
  // link + unlink never replaces an entry that appeared meanwhile.
  if (host::Link(guard_, *src, *dst) == 0) {
    NoteHostPath(*dst, true);
    if (host::Unlink(guard_, *src) == 0) NoteHostPath(*src, false);
    return;
  }
  const int e = errno;
  if (e == EEXIST) return errors_.Set(err::kAccessDenied);
  if (e == EXDEV) return errors_.Set(err::kNotSameDevice);
  if (e == EPERM || e == EMLINK || e == ENOTSUP || e == EOPNOTSUPP) {
    // File systems without hard links: a rename that never replaces.
    if (host::RenameNoReplace(guard_, *src, *dst) != 0) {
      return errors_.Set(DosErrorFromErrno(errno));
    }
    NoteHostPath(*src, false);
    NoteHostPath(*dst, true);
    return;
  }
  errors_.Set(DosErrorFromErrno(e));
}

bool DosFs::ResolveTarget(std::string_view dos_path, HostTarget* target) {
  const Resolved rt = Resolve(dos_path);
  if (rt.parts.empty()) {
    errors_.Set(err::kAccessDenied);
    return false;
  }
  if (!IsDosName(Upper(rt.parts.back()))) {
    errors_.Set(err::kPathNotFound);
    return false;
  }
  const auto parent = HostOf(rt, rt.parts.size() - 1);
  struct stat st;
  if (!parent || stat(parent->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    errors_.Set(err::kPathNotFound);
    return false;
  }
  target->parent = *parent;
  target->path = JoinHost(*parent, rt.parts.back());
  target->name = Upper(rt.parts.back());
  target->exists = false;
  if (ReservedHost(*parent, rt.parts.back())) {
    errors_.Set(err::kAccessDenied);
    return false;
  }
  if (const auto existing = HostOf(rt, rt.parts.size())) {
    if (stat(existing->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      errors_.Set(err::kAccessDenied);
      return false;
    }
    target->path = *existing;
    target->exists = true;
    target->device = st.st_dev;
    target->inode = st.st_ino;
  }
  return true;
}

void DosFs::Copy(std::string_view from, std::string_view to) {
  errors_.Clear();
  const auto src = HostPath(from);
  struct stat sst;
  if (!src || stat(src->c_str(), &sst) != 0) return errors_.Set(MissingCode(from));
  if (S_ISDIR(sst.st_mode)) return errors_.Set(err::kAccessDenied);
  if (SameFile(from, to)) return errors_.Set(err::kAccessDenied);
  HostTarget target;
  if (!ResolveTarget(to, &target)) return;
  const int in = open(src->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errors_.SetHost(errno);
  if (Withholds(target.path)) {
    // The target's name reaches the source's file.
    close(in);
    DryReach(target.parent, target.name, *src);
    return;
  }
  // The copy is written under a hidden name in the target directory and
  // renamed into place only once it is complete and on disk.
  std::string tmp;
  int failure = 0;
  if (WriteCopy(in, target.parent, &sst, &tmp, &failure) &&
      host::Rename(guard_, tmp, target.path) != 0) {
    failure = errno;
    (void)host::Unlink(guard_, tmp);
  }
  close(in);
  if (failure != 0) return errors_.SetHost(failure);
  NoteHostPath(target.path, true);
  // The rename is on disk only once its directory is: a copy that might
  // vanish in a crash is reported as failed, so that the caller keeps the
  // original.
  if (const int e = host::SyncPath(target.parent); e != 0) errors_.SetHost(e);
}

bool DosFs::SameFile(std::string_view a, std::string_view b) const {
  const auto ha = HostPath(a);
  const auto hb = HostPath(b);
  if (!ha || !hb) return false;
  struct stat sa, sb;
  if (stat(ha->c_str(), &sa) != 0 || stat(hb->c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void DosFs::MakeDirectory(std::string_view dos_path) {
  errors_.Clear();
  if (HostPath(dos_path)) return errors_.Set(err::kAccessDenied);
  const auto host = HostPathForCreate(dos_path);
  if (!host) return errors_.Set(err::kPathNotFound);
  // A dry run makes no directory (no run makes one).
  if (Withholds(*host)) return errors_.Set(err::kAccessDenied);
  if (host::MakeDir(guard_, *host, 0777) != 0) {
    const int code = DosErrorFromErrno(errno);
    errors_.Set(code == err::kFileNotFound ? err::kPathNotFound : code);
    return;
  }
  NoteHostPath(*host, true);
}

void DosFs::Sync(std::string_view dos_path) {
  errors_.Clear();
  const auto host = HostPath(dos_path);
  if (!host) return errors_.Set(MissingCode(dos_path));
  if (Withholds(*host)) return;
  if (const int e = host::SyncPath(*host); e != 0) errors_.Set(DosErrorFromErrno(e));
}

char DosFs::MapScratchDrive(const std::string& host_dir) {
  if (scratch_letter_ != 0 && drives_.count(scratch_letter_) &&
      drives_[scratch_letter_] == host_dir) {
    return scratch_letter_;
  }
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (drives_.count(letter)) continue;
    drives_[letter] = host_dir;
    real_roots_[letter] = RealPath(host_dir);
    current_dir_[letter - 'A'] = "\\";
    scratch_letter_ = letter;
    return letter;
  }
  return 0;
}

void DosFs::UnmapDrive(char letter) {
  letter = UpperChar(letter);
  if (letter == current_drive_) return;
  drives_.erase(letter);
  real_roots_.erase(letter);
  if (letter == scratch_letter_) scratch_letter_ = 0;
}

std::vector<char> DosFs::Drives() const {
  std::vector<char> out;
  for (const auto& [letter, root] : drives_) {
    if (DriveHost(letter) != nullptr) out.push_back(letter);
  }
  return out;
}

std::string DosFs::DriveRoot(char letter) const {
  const std::string* root = DriveHost(UpperChar(letter));
  return root == nullptr ? "" : *root;
}

void DosFs::NoteOpen(const std::string& absolute_name) { open_files_.insert(absolute_name); }

void DosFs::NoteClosed(const std::string& absolute_name) {
  const auto it = open_files_.find(absolute_name);
  if (it != open_files_.end()) open_files_.erase(it);
}

bool DosFs::IsOpen(const std::string& absolute_name) const {
  return open_files_.count(absolute_name) > 0;
}

}  // namespace tidylist
