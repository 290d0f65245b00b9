// DosFs: drives, 8.3 names, the name index and the directory search, over
// the host file system of host/host_fs.h.
#include "dos/dos_fs.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <tuple>

#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::size_t kMaxSearchArgument = 128;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::uint32_t DosSize(std::int64_t size) {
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

// Directory times as late as this before now can still change without
// moving: file times are coarser than the clock (two seconds on FAT).
constexpr std::int64_t kTimeGranularityNs = 2'000'000'000;
// Indexes kept at once; beyond that all are dropped and read again.
constexpr std::size_t kMaxIndexes = 256;
// Path components a resolved path has room for before it grows.
constexpr std::size_t kUsualDepth = 6;

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool Still(std::int64_t ctime_ns, std::int64_t mtime_ns) {
  return std::max(ctime_ns, mtime_ns) < NowNs() - kTimeGranularityNs;
}

DosFileInfo InfoOf(const HostStat& st) {
  DosFileInfo info;
  info.is_dir = st.is_dir();
  info.size = info.is_dir ? 0 : DosSize(st.size);
  DosDateTime(st.mtime_seconds(), &info.date, &info.time);
  std::uint8_t attr = 0;
  if (info.is_dir) {
    attr |= kAttrDirectory;
  } else {
    attr |= kAttrArchive;
  }
  // A file nobody may write is what DOS calls read-only. The mode bits are
  // used rather than access(), which always succeeds for the super-user.
  if (st.unwritable()) attr |= kAttrReadOnly;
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

std::string_view DirEntry::Name() const { return TrimRight(std::string_view(name, sizeof(name))); }

// The bytes no DOS name holds (but for the point between its two parts):
// control codes, lower-case letters and the separators and wildcards.
constexpr std::array<bool, 256> kNotInDosName = [] {
  std::array<bool, 256> not_in{};
  for (std::size_t c = 0; c < 32; ++c) not_in[c] = true;
  not_in[127] = true;
  for (std::size_t c = 'a'; c <= 'z'; ++c) not_in[c] = true;
  for (const char c : std::string_view(" \"*+,./:;<=>?[\\]|")) {
    not_in[static_cast<unsigned char>(c)] = true;
  }
  return not_in;
}();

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
    if (i != dot && kNotInDosName[static_cast<unsigned char>(name[i])]) return false;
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

DosFs::DosFs(ErrorState& errors, HostFs& host, DriveMap drives, const std::string& host_start_dir)
    : errors_(errors), host_(host), drives_(std::move(drives)), copies_(host) {
  for (auto& d : current_dir_) d = "\\";
  DriveMap given = std::move(drives_);
  drives_.clear();
  for (auto& [key, dir] : given) {
    const char letter = UpperChar(key);
    if (letter < 'A' || letter > 'Z' || dir.empty()) continue;
    const std::string real = RealPathOf(dir);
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

std::string DosFs::RealPathOf(const std::string& host_path) const {
  std::string real;
  if (!host_.RealPath(host_path, &real).ok()) return "";
  return real;
}

std::string DosFs::CurrentPath() const {
  return std::string(1, current_drive_) + ":" + current_dir_[current_drive_ - 'A'];
}

DosFs::Resolved DosFs::Resolve(std::string_view dos_path) const {
  Resolved r;
  // Room for a board's usual depth at once, not grown a part at a time.
  r.parts.reserve(kUsualDepth);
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

namespace {

// True when `path` is a full path ("C:\\A\\B") that resolving leaves as it is
// but for letter case: every name between single backslashes, none of
// them ending in a point (no ".", "..", "README.").
bool IsPlainFullPath(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\' || !IsDriveLetter(path[0])) {
    return false;
  }
  if (path.size() == 3) return true;
  char last = '\\';
  for (std::size_t i = 3; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '/' || (c == '\\' && (last == '\\' || last == '.'))) return false;
    last = c;
  }
  return last != '\\' && last != '.';
}

}  // namespace

std::string DosFs::Absolute(std::string_view dos_path) const {
  // Most paths given are full paths already; they need no resolving.
  if (const std::string_view p = TrimRight(dos_path); IsPlainFullPath(p)) return Upper(p);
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
  const std::string real = RealPathOf(host_path);
  if (real.empty()) return false;
  for (const auto& [letter, root] : real_roots_) {
    if (letter == scratch_letter_ && !ScratchReachable()) continue;
    if (host::IsUnder(real, root)) return true;
  }
  return false;
}

DosFs::DirIndex* DosFs::IndexOf(const std::string& host_dir, bool fresh,
                                const HostStat* known) const {
  // An index read while its directory was watched stays good as long as
  // the watch can tell what happened to its names, whatever the times.
  if (!fresh) {
    if (const auto it = dir_index_.find(host_dir);
        it != dir_index_.end() && WatchOf(host_dir, it->second) != nullptr) {
      return &it->second;
    }
  }
  HostStat st;
  if (known != nullptr) {
    st = *known;
  } else if (!host_.Stat(host_dir, &st).ok()) {
    return nullptr;
  }
  if (!st.is_dir()) return nullptr;
  const std::int64_t ctime = st.ctime_ns;
  const std::int64_t mtime = st.mtime_ns;
  auto it = dir_index_.find(host_dir);
  if (!fresh && it != dir_index_.end()) {
    DirIndex& index = it->second;
    if (index.own_change && index.device == st.device && index.inode == st.inode) {
      // The times are those of the program's own change (the index, no
      // longer exact, still has the host checked for a name it lacks).
      index.ctime_ns = ctime;
      index.mtime_ns = mtime;
    }
    index.own_change = false;
    const bool unchanged = index.device == st.device && index.inode == st.inode &&
                           index.ctime_ns == ctime && index.mtime_ns == mtime;
    // An index that may have missed a change is read again once the
    // directory has been still for longer than its times can be trusted.
    if (unchanged && (index.exact || !Still(ctime, mtime))) return &index;
  }
  // A read of a watched directory sees every change made before it: what
  // the watch tells from now on is what happened since.
  Watched* watched = LiveWatch(host_dir, st.device, st.inode);
  if (watched != nullptr) watched->touched.clear();
  std::vector<HostDirEntry> entries;
  if (!host_.List(host_dir, &entries).ok()) return nullptr;
  DirIndex index;
  index.device = st.device;
  index.inode = st.inode;
  index.ctime_ns = ctime;
  index.mtime_ns = mtime;
  for (HostDirEntry& e : entries) {
    std::string key = Upper(e.name);
    if (!IsDosName(key)) {
      if (!e.name.empty() && e.name[0] != '.') index.others.push_back(std::move(e.name));
      continue;
    }
    if (e.type != HostType::kFile) index.not_files.insert(key);
    auto [slot, added] = index.names.try_emplace(std::move(key), e.name);
    if (!added) {
      // One DOS name, several host files: the first in byte order is it.
      index.twins.insert(slot->first);
      if (e.name < slot->second) slot->second = std::move(e.name);
    }
  }
  HostStat after;
  const bool unchanged =
      host_.Stat(host_dir, &after).ok() && after.ctime_ns == ctime && after.mtime_ns == mtime;
  index.exact = unchanged && Still(ctime, mtime);
  index.watched = watched != nullptr;
  if (it == dir_index_.end() && dir_index_.size() >= kMaxIndexes) dir_index_.clear();
  DirIndex& stored = dir_index_[host_dir];
  stored = std::move(index);
  return &stored;
}

// The host name of the DOS name `given` in `host_dir`, by the index, with
// the entry's lstat in `*st`. `dir_st` is the directory's stat when the
// caller has it.
std::optional<std::string> DosFs::Lookup(const std::string& host_dir, const std::string& given,
                                         const std::string& upper, const HostStat* dir_st,
                                         HostStat* st, const HostDirectory* at,
                                         Spellings spellings) const {
  // A name the index knows and the host still has is the answer as it
  // stands: the search that listed it read the same index, so the two
  // agree even when the directory changed since. Inside a directory the
  // run holds, only the name itself is looked up.
  if (const auto known = dir_index_.find(host_dir); known != dir_index_.end()) {
    const auto hit = known->second.names.find(upper);
    if (hit != known->second.names.end()) {
      const bool there = at != nullptr ? host_.Lstat(tidylist::HostPath(*at, hit->second), st).ok()
                                       : host_.Lstat(JoinHost(host_dir, hit->second), st).ok();
      if (there) return hit->second;
    }
  }
  DirIndex* index = IndexOf(host_dir, false, dir_st);
  for (int pass = 0; pass < 2 && index != nullptr; ++pass) {
    const auto hit = index->names.find(upper);
    if (hit != index->names.end()) {
      if (host_.Lstat(JoinHost(host_dir, hit->second), st).ok()) return hit->second;
    } else if (const Watched* watched = WatchOf(host_dir, *index)) {
      // The directory has been watched since it was read: a name nothing
      // happened to in any spelling, or one that a read made after it
      // changed does not have, is not there. One that changed is looked
      // for in the directory read again, whatever its spelling.
      if (pass == 1 || watched->touched.count(upper) == 0) return std::nullopt;
    } else if (index->exact) {
      return std::nullopt;
    } else {
      // An index that may have missed a change: the likely spellings are
      // looked for on the host before the name is taken as missing.
      bool there = false;
      const std::string lower = Lower(given);
      for (const std::string* candidate : {&given, &upper, &lower}) {
        if ((candidate != &given && *candidate == given) ||
            (candidate == &lower && lower == upper) ||
            (spellings == Spellings::kOthersThanGiven && *candidate == given)) {
          continue;
        }
        if (host_.Lstat(JoinHost(host_dir, *candidate), st).ok()) {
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
  const std::string name(host_name);
  const std::string key = Upper(name);
  if (!added && index.twins.count(key) != 0) {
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
  // The directory's new times are taken when it is next looked at, which
  // costs no stat now.
  index.own_change = true;
  index.exact = false;
}

void DosFs::NoteHostPath(const std::string& host_path, bool added) const {
  NoteChange(host::Parent(host_path), host::Leaf(host_path), added);
}

void DosFs::NoteCreated(const std::string& host_path) { NoteHostPath(host_path, true); }

bool DosFs::SplitHostPath(std::string_view dos_path, std::string* host_dir,
                          std::string* name) const {
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty()) return false;
  const auto dir = DirHost(r, r.parts.size() - 1);
  if (!dir) return false;
  *host_dir = *dir;
  *name = Upper(r.parts.back());
  return true;
}

std::optional<std::string> DosFs::DirHost(const Resolved& r, std::size_t count) const {
  // An unmapped drive (the scratch drive while it is shut) has nothing.
  if (directory_holds_ > 0 && DriveHost(r.drive) != nullptr) {
    if (const auto it = held_dirs_.find(HeldKey(r, count)); it != held_dirs_.end()) {
      return it->second.host;
    }
  }
  return HostOf(r, count);
}

std::optional<std::string> DosFs::HostOf(const Resolved& r, std::size_t count, HostStat* last,
                                         const HostStat* dir_st, Spellings spellings) const {
  const std::string* root = DriveHost(r.drive);
  if (root == nullptr) return std::nullopt;
  std::string host = *root;
  bool linked = false;
  std::size_t from = 0;
  const HostDirectory* at = nullptr;
  if (directory_holds_ > 0 && count > 0) {
    // The directory is resolved once; only the last name is looked up.
    const HeldDir* dir = HeldDirOf(r, count - 1);
    if (dir == nullptr) return std::nullopt;
    host = dir->host;
    at = dir->handle.get();
    from = count - 1;
  }
  // The lstat of each component, when it is a directory itself, is the
  // stat that checks the index of the next one.
  HostStat st;
  bool have_dir_st = false;
  // The caller's stat of the last directory, when that is where the walk
  // starts.
  HostStat given;
  const bool have_given = dir_st != nullptr && count > 0 && from == count - 1;
  if (have_given) given = *dir_st;
  for (std::size_t i = from; i < count; ++i) {
    const std::string& part = r.parts[i];
    const std::string upper = Upper(part);
    if (!IsDosName(upper)) return std::nullopt;
    const HostStat* known = have_given && i == from ? &given : have_dir_st ? &st : nullptr;
    const std::optional<std::string> found =
        Lookup(host, part, upper, known, &st, i == from ? at : nullptr,
               i + 1 == count ? spellings : Spellings::kAll);
    if (!found) return std::nullopt;
    host = JoinHost(host, *found);
    if (st.is_link()) linked = true;
    have_dir_st = st.is_dir();
  }
  // A symbolic link may point anywhere; board files are only reached inside
  // the mapped drives. (A directory that was resolved once was checked
  // then, and an entry in it that is no link lies where it does.)
  if (linked && !InsideDrives(host)) return std::nullopt;
  if (last != nullptr && count > 0) *last = st;
  return host;
}

std::string DosFs::HeldKey(const Resolved& r, std::size_t count) {
  std::string key(1, r.drive);
  key += ':';
  for (std::size_t i = 0; i < count; ++i) {
    key += '\\';
    key += Upper(r.parts[i]);
  }
  return key;
}

const DosFs::HeldDir* DosFs::HeldDirOf(const Resolved& r, std::size_t count) const {
  std::string key = HeldKey(r, count);
  if (const auto it = held_dirs_.find(key); it != held_dirs_.end()) return &it->second;
  // Only what a run reaches is kept; a board of very many directories
  // starts afresh (before the parents are resolved, which are kept).
  if (held_dirs_.size() >= kMaxIndexes) held_dirs_.clear();
  HeldDir dir;
  if (count == 0) {
    const std::string* root = DriveHost(r.drive);
    HostStat st;
    if (root == nullptr || !host_.Stat(*root, &st).ok()) return nullptr;
    dir.host = *root;
    dir.device = st.device;
    dir.inode = st.inode;
  } else {
    const HeldDir* parent = HeldDirOf(r, count - 1);
    if (parent == nullptr) return nullptr;
    const std::string& part = r.parts[count - 1];
    const std::string upper = Upper(part);
    if (!IsDosName(upper)) return nullptr;
    HostStat st;
    const std::optional<std::string> found =
        Lookup(parent->host, part, upper, nullptr, &st, parent->handle.get());
    if (!found) return nullptr;
    dir.host = JoinHost(parent->host, *found);
    dir.linked = parent->linked || st.is_link();
    if (st.is_link() && (!InsideDrives(dir.host) || !host_.Stat(dir.host, &st).ok())) {
      return nullptr;
    }
    if (!st.is_dir()) return nullptr;
    dir.device = st.device;
    dir.inode = st.inode;
  }
  // Names in it are reached from the directory itself, not by its path.
  std::unique_ptr<HostDirectory> handle;
  if (host_.OpenDirectory(dir.host, &handle).ok()) dir.handle = std::move(handle);
  return &held_dirs_.emplace(std::move(key), std::move(dir)).first->second;
}

std::optional<std::string> DosFs::HostPath(std::string_view dos_path) const {
  const Resolved r = Resolve(dos_path);
  return HostOf(r, r.parts.size());
}

std::optional<std::string> DosFs::HostPathNoFollow(std::string_view dos_path, HostStat* st) const {
  const Resolved r = Resolve(dos_path);
  std::optional<std::string> host = HostOf(r, r.parts.size(), st);
  if (host && r.parts.empty() && !host_.Lstat(*host, st).ok()) return std::nullopt;
  return host;
}

std::optional<std::string> DosFs::HostPath(std::string_view dos_path, HostStat* st) const {
  const Resolved r = Resolve(dos_path);
  std::optional<std::string> host = HostOf(r, r.parts.size(), st);
  // The look-up's lstat is the entry's stat unless a link stands there.
  if (host && (r.parts.empty() || st->is_link()) && !host_.Stat(*host, st).ok()) {
    return std::nullopt;
  }
  return host;
}

std::optional<std::string> DosFs::HostPathForCreate(std::string_view dos_path) const {
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty()) return HostOf(r, 0);
  if (auto existing = HostOf(r, r.parts.size())) return existing;
  const std::string& last = r.parts.back();
  if (!IsDosName(Upper(last))) return std::nullopt;
  auto parent = DirHost(r, r.parts.size() - 1);
  if (!parent) return std::nullopt;
  HostStat st;
  if (!host_.Stat(*parent, &st).ok() || !st.is_dir()) return std::nullopt;
  const std::string host = JoinHost(*parent, last);
  // A dangling link under the new name would lead the create elsewhere.
  if (host_.Lstat(host, &st).ok()) return std::nullopt;
  return host;
}

std::optional<std::string> DosFs::DosPathOf(const std::string& host_path) const {
  const std::string real = RealPathOf(host_path);
  if (real.empty()) return std::nullopt;
  char best = 0;
  std::size_t best_len = 0;
  for (const auto& [letter, root] : real_roots_) {
    if (letter == scratch_letter_ && !ScratchReachable()) continue;
    if (host::IsUnder(real, root) && (best == 0 || root.size() > best_len)) {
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
  HostStat st;
  if (!parent || !host_.Stat(*parent, &st).ok() || !st.is_dir()) return err::kPathNotFound;
  return err::kFileNotFound;
}

DosStatus DosFs::ChangePath(std::string_view path) {
  errors_.Clear();
  std::string p(path);
  while (!p.empty() && (static_cast<unsigned char>(p.back()) <= ' ')) p.pop_back();
  const bool has_drive = p.size() >= 2 && p[1] == ':' && IsDriveLetter(p[0]);
  const bool is_root = p == "\\" || (has_drive && p.size() == 3 && IsSeparator(p[2]));
  if (!is_root && p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  const char drive = has_drive ? UpperChar(p[0]) : current_drive_;
  if (DriveHost(drive) == nullptr) {
    errors_.Set(err::kInvalidDrive);
    return errors_.status();
  }
  if (has_drive && p.size() == 2) {
    // "D:" alone selects the drive with its own current directory.
    current_drive_ = drive;
    return errors_.status();
  }
  const Resolved r = Resolve(p);
  const auto host = HostOf(r, r.parts.size());
  HostStat st;
  if (!host || !host_.Stat(*host, &st).ok() || !st.is_dir()) {
    errors_.Set(err::kPathNotFound);
    return errors_.status();
  }
  std::string dir;
  for (const auto& part : r.parts) dir += "\\" + Upper(part);
  if (dir.empty()) dir = "\\";
  current_dir_[r.drive - 'A'] = dir;
  if (has_drive) current_drive_ = drive;
  return errors_.status();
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
  search_others_.clear();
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
  HostStat dst;
  if (!host || !host_.Stat(*host, &dst).ok() || !dst.is_dir()) return fail(err::kPathNotFound);
  const bool wild = HasWildcards(name_part);
  // A search reads the directory whole, afresh: it is what the index of
  // every later look-up there starts from.
  const DirIndex* index = IndexOf(*host, true, nullptr);
  if (index == nullptr) {
    const int code =
        host_.Access(*host, kAccessRead).ok() ? err::kPathNotFound : err::kAccessDenied;
    return fail(code);
  }
  search_others_ = index->others;
  std::sort(search_others_.begin(), search_others_.end());
  // DOS name and host name of each match, as the index holds them (it is
  // not changed while the search is made).
  std::vector<std::pair<const std::string*, const std::string*>> names;
  names.reserve(index->names.size());
  for (const auto& [upper, name] : index->names) {
    if (!MatchesDosPattern(name_part, upper)) continue;
    if (!reserved_.empty() && reserved_.count({index->device, index->inode, upper}) != 0) continue;
    names.emplace_back(&upper, &name);
  }
  // Host order is arbitrary; the name order makes every walk the same.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return std::tie(*a.first, *a.second) < std::tie(*b.first, *b.second);
  });
  if (!r.parts.empty()) {
    for (const char* special : {".", ".."}) {
      if (!MatchesDosPattern(name_part, special)) continue;
      HostStat st;
      if (!host_.Stat(JoinHost(*host, special), &st).ok()) continue;
      SearchItem item{special, InfoOf(st)};
      search_.push_back(item);
    }
  }
  // The names are looked at from the directory itself.
  std::unique_ptr<HostDirectory> dir;
  if (names.size() > 1) (void)host_.OpenDirectory(*host, &dir);
  search_.reserve(search_.size() + names.size());
  for (const auto& [upper, name] : names) {
    HostStat st;
    const HostStatus looked = dir ? host_.Lstat(tidylist::HostPath(*dir, *name), &st)
                                  : host_.Lstat(JoinHost(*host, *name), &st);
    if (!looked.ok()) continue;
    if (st.is_link()) {
      const std::string full = JoinHost(*host, *name);
      if (!InsideDrives(full) || !host_.Stat(full, &st).ok()) continue;
    }
    if (!st.is_file() && !st.is_dir()) continue;
    if (index->twins.count(*upper) != 0) search_twins_.push_back(*upper);
    search_.push_back({*upper, InfoOf(st)});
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

DosStatus DosFs::REMOVEDIR(std::string_view path) {
  errors_.Clear();
  const std::string_view arg = TrimRight(path);
  if (arg.size() > kMaxSearchArgument) return errors_.Set(err::kPathNotFound);
  const Resolved r = Resolve(arg);
  const auto host = HostOf(r, r.parts.size());
  HostStat st;
  if (!host || !host_.Lstat(*host, &st).ok()) return errors_.Set(err::kPathNotFound);
  if (!st.is_dir()) return errors_.Set(err::kPathNotFound);
  if (r.parts.empty()) return errors_.Set(err::kAccessDenied);
  std::string dir;
  for (const auto& part : r.parts) dir += "\\" + Upper(part);
  if (current_dir_[r.drive - 'A'] == dir) return errors_.Set(err::kCantDeleteCurrentDirectory);
  if (const HostStatus s = host_.RemoveDir(*host); !s.ok()) {
    const int code = DosErrorFromErrno(s.error());
    errors_.Set(code == err::kFileNotFound ? err::kPathNotFound : code);
    return errors_.status();
  }
  NoteHostPath(*host, false);
  DropHeldDirs();
  return errors_.status();
}

bool DosFs::WatchDirectory(std::string_view dos_dir) {
  if (directory_holds_ == 0) return false;
  const Resolved r = Resolve(dos_dir);
  if (DriveHost(r.drive) == nullptr) return false;
  const HeldDir* dir = HeldDirOf(r, r.parts.size());
  return dir != nullptr && Watch(*dir);
}

bool DosFs::Watch(const HeldDir& dir) const {
  std::unique_ptr<HostWatch> watch;
  if (dir.handle == nullptr || !host_.Watch(*dir.handle, &watch).ok()) {
    // Not asked again: the directory's names are looked up as before.
    watched_[dir.host] = Watched{dir.device, dir.inode, nullptr, {}, true};
    return false;
  }
  watched_[dir.host] = Watched{dir.device, dir.inode, std::move(watch), {}, false};
  // What the index holds was read before the watch began.
  dir_index_.erase(dir.host);
  return true;
}

DosFs::Watched* DosFs::LiveWatch(const std::string& host_dir, std::uint64_t device,
                                 std::uint64_t inode) const {
  const auto w = watched_.find(host_dir);
  if (w == watched_.end()) return nullptr;
  Watched& watched = w->second;
  if (!watched.lost) {
    std::set<std::string> changed;
    if (!watched.watch->Changes(&changed)) watched.lost = true;
    for (const std::string& name : changed) watched.touched.insert(Upper(name));
  }
  if (watched.lost || watched.device != device || watched.inode != inode) return nullptr;
  return &watched;
}

DosFs::Watched* DosFs::WatchOf(const std::string& host_dir, const DirIndex& index) const {
  return index.watched ? LiveWatch(host_dir, index.device, index.inode) : nullptr;
}

bool DosFs::Untouched(std::string_view dos_path) const {
  if (directory_holds_ == 0 || watched_.empty()) return false;
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty() || DriveHost(r.drive) == nullptr) return false;
  const auto held = held_dirs_.find(HeldKey(r, r.parts.size() - 1));
  if (held == held_dirs_.end()) return false;
  const auto index = dir_index_.find(held->second.host);
  if (index == dir_index_.end()) return false;
  const Watched* watched = WatchOf(held->second.host, index->second);
  if (watched == nullptr) return false;
  const std::string upper = Upper(r.parts.back());
  return index->second.twins.count(upper) == 0 && index->second.not_files.count(upper) == 0 &&
         index->second.names.count(upper) != 0 && watched->touched.count(upper) == 0;
}

bool DosFs::Stat(std::string_view dos_path, DosFileInfo* info) {
  errors_.Clear();
  HostStat st;
  const auto host = HostPath(dos_path, &st);
  if (!host) {
    errors_.Set(MissingCode(dos_path));
    return false;
  }
  if (info != nullptr) *info = InfoOf(st);
  return true;
}

bool DosFs::Identity(std::string_view dos_path, FileIdentity* identity) const {
  HostStat st;
  if (!HostPath(dos_path, &st)) return false;
  identity->device = st.device;
  identity->inode = st.inode;
  identity->size = st.size;
  identity->mtime_ns = st.mtime_ns;
  identity->ctime_ns = st.ctime_ns;
  return true;
}

bool DosFs::ReservedHost(const std::string& host_dir, std::string_view name,
                         const HostStat* dir_st) const {
  if (reserved_.empty()) return false;
  if (dir_st != nullptr) return reserved_.count({dir_st->device, dir_st->inode, Upper(name)}) != 0;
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
  HostStat st;
  if (!parent || !host_.Stat(*parent, &st).ok()) return;
  reserved_.insert({st.device, st.inode, Upper(r.parts.back())});
}

bool DosFs::IsReserved(std::string_view dos_path) const {
  if (reserved_.empty()) return false;
  const Resolved r = Resolve(dos_path);
  if (r.parts.empty()) return false;
  if (directory_holds_ > 0) {
    // The directory's identity is known since it was resolved.
    const HeldDir* dir = HeldDirOf(r, r.parts.size() - 1);
    return dir != nullptr && reserved_.count({dir->device, dir->inode, Upper(r.parts.back())}) != 0;
  }
  const auto parent = HostOf(r, r.parts.size() - 1);
  return parent && ReservedHost(*parent, r.parts.back());
}

DosStatus DosFs::Delete(std::string_view dos_path) {
  errors_.Clear();
  const auto host = HostPath(dos_path);
  HostStat st;
  if (!host || !host_.Lstat(*host, &st).ok()) return errors_.Set(MissingCode(dos_path));
  if (st.is_dir() || IsReserved(dos_path)) return errors_.Set(err::kAccessDenied);
  if (const HostStatus s = host_.Unlink(*host); !s.ok()) {
    return errors_.SetHost(s.error());
  }
  NoteHostPath(*host, false);
  return errors_.status();
}

DosStatus DosFs::Rename(std::string_view from, std::string_view to) {
  errors_.Clear();
  HostStat from_st;
  const auto src = HostPath(from, &from_st);
  if (!src) return errors_.Set(MissingCode(from));
  // A directory that moves takes what was resolved below it along.
  if (from_st.is_dir()) DropHeldDirs();
  const Resolved rf = Resolve(from);
  const Resolved rt = Resolve(to);
  if (rf.drive != rt.drive) return errors_.Set(err::kNotSameDevice);
  if (IsReserved(from) || IsReserved(to)) return errors_.Set(err::kAccessDenied);
  if (const auto existing = HostPath(to)) {
    // Only a change of letter case of the same entry may "replace" it.
    if (!SameFile(from, to)) return errors_.Set(err::kAccessDenied);
  }
  if (rt.parts.empty()) return errors_.Set(err::kAccessDenied);
  if (!IsDosName(Upper(rt.parts.back()))) return errors_.Set(err::kPathNotFound);
  const auto parent = HostOf(rt, rt.parts.size() - 1);
  if (!parent) return errors_.Set(err::kPathNotFound);
  const std::string dst = JoinHost(*parent, rt.parts.back());
  if (dst == *src) return errors_.status();
  if (SameFile(from, to)) {
    if (const HostStatus s = host_.Rename(*src, dst); !s.ok()) {
      return errors_.SetHost(s.error());
    }
    NoteHostPath(*src, false);
    NoteHostPath(dst, true);
    return errors_.status();
  }
  // link + unlink never replaces an entry that appeared meanwhile.
  const HostStatus linked = host_.Link(*src, dst);
  if (linked.ok()) {
    NoteHostPath(dst, true);
    if (const HostStatus unlinked = host_.Unlink(*src); !unlinked.ok()) {
      // The old name cannot go: the new one goes again, so that the file
      // keeps the one name it had, and the rename is refused.
      if (host_.Unlink(dst).ok()) NoteHostPath(dst, false);
      return errors_.SetHost(unlinked.error());
    }
    NoteHostPath(*src, false);
    return errors_.status();
  }
  const int e = linked.error();
  if (e == EEXIST) return errors_.Set(err::kAccessDenied);
  if (e == EXDEV) return errors_.Set(err::kNotSameDevice);
  if (e == EPERM || e == EMLINK || e == ENOTSUP || e == EOPNOTSUPP) {
    // File systems without hard links: a rename that never replaces.
    if (const HostStatus s = host_.RenameNoReplace(*src, dst); !s.ok()) {
      return errors_.SetHost(s.error());
    }
    NoteHostPath(*src, false);
    NoteHostPath(dst, true);
    return errors_.status();
  }
  errors_.SetHost(e);
  return errors_.status();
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
  const auto parent = DirHost(rt, rt.parts.size() - 1);
  HostStat dir_st;
  // A directory that files go to is watched from now on, so that its
  // index, which the run's own changes leave inexact, still tells which
  // names are missing. While the watch can tell, the directory is still
  // the one that was resolved: it is not looked at again.
  bool watched = false;
  if (parent && directory_holds_ > 0) {
    if (const HeldDir* dir = HeldDirOf(rt, rt.parts.size() - 1); dir != nullptr) {
      if (watched_.count(dir->host) == 0) (void)Watch(*dir);
      if (LiveWatch(dir->host, dir->device, dir->inode) != nullptr) {
        dir_st.type = HostType::kDirectory;
        dir_st.device = dir->device;
        dir_st.inode = dir->inode;
        watched = true;
      }
    }
  }
  if (!parent || (!watched && (!host_.Stat(*parent, &dir_st).ok() || !dir_st.is_dir()))) {
    errors_.Set(err::kPathNotFound);
    return false;
  }
  target->parent = *parent;
  target->path = JoinHost(*parent, rt.parts.back());
  target->name = Upper(rt.parts.back());
  target->exists = false;
  target->parent_device = dir_st.device;
  if (ReservedHost(*parent, rt.parts.back(), &dir_st)) {
    errors_.Set(err::kAccessDenied);
    return false;
  }
  HostStat st;
  if (const auto existing = HostOf(rt, rt.parts.size(), nullptr, watched ? nullptr : &dir_st,
                                   Spellings::kOthersThanGiven)) {
    if (host_.Stat(*existing, &st).ok() && st.is_dir()) {
      errors_.Set(err::kAccessDenied);
      return false;
    }
    target->path = *existing;
    target->exists = true;
    target->device = st.device;
    target->inode = st.inode;
  }
  return true;
}

DosStatus DosFs::Copy(std::string_view from, std::string_view to) {
  errors_.Clear();
  const auto src = HostPath(from);
  HostStat sst;
  if (!src || !host_.Stat(*src, &sst).ok()) return errors_.Set(MissingCode(from));
  if (sst.is_dir()) return errors_.Set(err::kAccessDenied);
  if (SameFile(from, to)) return errors_.Set(err::kAccessDenied);
  HostTarget target;
  if (!ResolveTarget(to, &target)) return errors_.status();
  std::unique_ptr<HostFile> in;
  if (const HostStatus s = host_.Open(*src, OpenFlags::kRead, 0, &in); !s.ok()) {
    return errors_.SetHost(s.error());
  }
  // The copy is written under a hidden name in the target directory and
  // renamed into place only once it is complete and on disk.
  std::string tmp;
  int failure = copies_.Write(*in, target.parent, &sst, &tmp).error();
  if (failure == 0) {
    if (const HostStatus s = host_.Rename(tmp, target.path); !s.ok()) {
      failure = s.error();
      (void)host_.Unlink(tmp);
    }
  }
  in.reset();
  if (failure != 0) return errors_.SetHost(failure);
  NoteHostPath(target.path, true);
  // The rename is on disk only once its directory is: a copy that might
  // vanish in a crash is reported as failed, so that the caller keeps the
  // original.
  if (const HostStatus s = SyncPath(host_, target.parent); !s.ok()) errors_.SetHost(s.error());
  return errors_.status();
}

bool DosFs::SameFile(std::string_view a, std::string_view b) const {
  const auto ha = HostPath(a);
  const auto hb = HostPath(b);
  if (!ha || !hb) return false;
  HostStat sa, sb;
  if (!host_.Stat(*ha, &sa).ok() || !host_.Stat(*hb, &sb).ok()) return false;
  return sa.device == sb.device && sa.inode == sb.inode;
}

DosStatus DosFs::MakeDirectory(std::string_view dos_path) {
  errors_.Clear();
  if (HostPath(dos_path)) return errors_.Set(err::kAccessDenied);
  const auto host = HostPathForCreate(dos_path);
  if (!host) return errors_.Set(err::kPathNotFound);
  if (const HostStatus s = host_.MakeDir(*host, 0777); !s.ok()) {
    const int code = DosErrorFromErrno(s.error());
    errors_.Set(code == err::kFileNotFound ? err::kPathNotFound : code);
    return errors_.status();
  }
  NoteHostPath(*host, true);
  return errors_.status();
}

DosStatus DosFs::Sync(std::string_view dos_path) {
  errors_.Clear();
  const auto host = HostPath(dos_path);
  if (!host) return errors_.Set(MissingCode(dos_path));
  if (const HostStatus s = SyncPath(host_, *host); !s.ok()) errors_.SetHost(s.error());
  return errors_.status();
}

char DosFs::MapScratchDrive(const std::string& host_dir) {
  if (scratch_letter_ != 0 && drives_.count(scratch_letter_) &&
      drives_[scratch_letter_] == host_dir) {
    return scratch_letter_;
  }
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (drives_.count(letter)) continue;
    drives_[letter] = host_dir;
    real_roots_[letter] = RealPathOf(host_dir);
    current_dir_[letter - 'A'] = "\\";
    scratch_letter_ = letter;
    DropHeldDirs();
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
  DropHeldDirs();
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
