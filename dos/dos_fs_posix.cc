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
  if (!dir.empty() && dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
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

bool DosFs::InsideDrives(const std::string& host_path) const {
  const std::string real = RealPath(host_path);
  if (real.empty()) return false;
  for (const auto& [letter, root] : real_roots_) {
    if (IsUnder(real, root)) return true;
  }
  return false;
}

// Host path of the first `count` components of `r`, each an existing entry.
std::optional<std::string> DosFs::HostOf(const Resolved& r, std::size_t count) const {
  const auto drive = drives_.find(r.drive);
  if (drive == drives_.end()) return std::nullopt;
  std::string host = drive->second;
  bool linked = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = r.parts[i];
    const std::string upper = Upper(part);
    if (!IsDosName(upper)) return std::nullopt;
    struct stat st;
    std::string found;
    // Cheap probes first; a directory scan only for mixed-case host names.
    for (const std::string& candidate : {part, upper, Lower(part)}) {
      if (lstat(JoinHost(host, candidate).c_str(), &st) == 0) {
        found = candidate;
        break;
      }
    }
    if (found.empty()) {
      const auto scanned = FindByScan(host, upper);
      if (!scanned) return std::nullopt;
      found = *scanned;
      if (lstat(JoinHost(host, found).c_str(), &st) != 0) return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) linked = true;
    host = JoinHost(host, found);
  }
  // A symbolic link may point anywhere; board files are only reached inside
  // the mapped drives.
  if (linked && !InsideDrives(host)) return std::nullopt;
  return host;
}

std::optional<std::string> DosFs::FindByScan(const std::string& host_dir,
                                             const std::string& upper) const {
  struct stat st;
  if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  const std::int64_t mtime =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  auto it = dir_index_.find(host_dir);
  if (it == dir_index_.end() || it->second.inode != st.st_ino || it->second.mtime_ns != mtime) {
    DIR* dir = opendir(host_dir.c_str());
    if (dir == nullptr) return std::nullopt;
    DirIndex index{static_cast<std::uint64_t>(st.st_ino), mtime, {}};
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      std::string key = Upper(name);
      if (!IsDosName(key)) continue;
      auto [slot, added] = index.names.emplace(std::move(key), name);
      if (!added && name < slot->second) slot->second = name;
    }
    closedir(dir);
    // A directory changed within the last moments may change again without
    // its time moving (file times are coarser than the clock): such an index
    // is used once and not kept.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    if (mtime < now_ns - 2'000'000'000) {
      if (dir_index_.size() > 64) dir_index_.clear();
      it = dir_index_.insert_or_assign(host_dir, std::move(index)).first;
    } else {
      const auto hit = index.names.find(upper);
      if (hit == index.names.end()) return std::nullopt;
      return hit->second;
    }
  }
  const auto hit = it->second.names.find(upper);
  if (hit == it->second.names.end()) return std::nullopt;
  return hit->second;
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
  if (lstat(host.c_str(), &st) == 0) return std::nullopt;
  return host;
}

std::optional<std::string> DosFs::DosPathOf(const std::string& host_path) const {
  const std::string real = RealPath(host_path);
  if (real.empty()) return std::nullopt;
  char best = 0;
  std::size_t best_len = 0;
  for (const auto& [letter, root] : real_roots_) {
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
  if (!drives_.count(r.drive)) return err::kPathNotFound;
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
  if (!drives_.count(drive)) {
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
  DIR* dir = opendir(host->c_str());
  if (dir == nullptr)
    return fail(DosErrorFromErrno(errno) == err::kFileNotFound ? err::kPathNotFound
                                                               : DosErrorFromErrno(errno));
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string upper = Upper(name);
    if (!IsDosName(upper) || !MatchesDosPattern(name_part, upper)) continue;
    names.push_back(name);
  }
  closedir(dir);
  // Host order is arbitrary; the name order makes every walk the same. When
  // two host names differ only in case the exact capitals come first.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = Upper(a), ub = Upper(b);
    return ua != ub ? ua < ub : a < b;
  });
  if (!r.parts.empty()) {
    for (const char* special : {".", ".."}) {
      if (!MatchesDosPattern(name_part, special)) continue;
      struct stat st;
      if (stat(JoinHost(*host, special).c_str(), &st) != 0) continue;
      SearchItem item{special, InfoOf(st)};
      search_.push_back(item);
    }
  }
  std::string last_upper;
  for (const auto& name : names) {
    std::string upper = Upper(name);
    if (upper == last_upper) continue;  // one DOS name, one entry
    last_upper = upper;
    const std::string full = JoinHost(*host, name);
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (!InsideDrives(full) || stat(full.c_str(), &st) != 0) continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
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
  if (rmdir(host->c_str()) != 0) {
    const int code = DosErrorFromErrno(errno);
    errors_.Set(code == err::kFileNotFound ? err::kPathNotFound : code);
  }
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
  identity->mtime_ns =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  identity->ctime_ns =
      static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return true;
}

void DosFs::Delete(std::string_view dos_path) {
  errors_.Clear();
  const auto host = HostPath(dos_path);
  struct stat st;
  if (!host || lstat(host->c_str(), &st) != 0) return errors_.Set(MissingCode(dos_path));
  if (S_ISDIR(st.st_mode)) return errors_.Set(err::kAccessDenied);
  if (unlink(host->c_str()) != 0) errors_.Set(DosErrorFromErrno(errno));
}

void DosFs::Rename(std::string_view from, std::string_view to) {
  errors_.Clear();
  const auto src = HostPath(from);
  if (!src) return errors_.Set(MissingCode(from));
  const Resolved rf = Resolve(from);
  const Resolved rt = Resolve(to);
  if (rf.drive != rt.drive) return errors_.Set(err::kNotSameDevice);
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
  if (*dst == *src) return;
  if (SameFile(from, to)) {
    if (rename(src->c_str(), dst->c_str()) != 0) errors_.Set(DosErrorFromErrno(errno));
    return;
  }
  // link + unlink never replaces an entry that appeared meanwhile.
  if (link(src->c_str(), dst->c_str()) == 0) {
    unlink(src->c_str());
    return;
  }
  const int e = errno;
  if (e == EEXIST) return errors_.Set(err::kAccessDenied);
  if (e == EXDEV) return errors_.Set(err::kNotSameDevice);
  if (e == EPERM || e == EMLINK || e == ENOTSUP || e == EOPNOTSUPP) {
    // File systems without hard links: plain rename after the check above.
    struct stat st;
    if (lstat(dst->c_str(), &st) == 0) return errors_.Set(err::kAccessDenied);
    if (rename(src->c_str(), dst->c_str()) != 0) errors_.Set(DosErrorFromErrno(errno));
    return;
  }
  errors_.Set(DosErrorFromErrno(e));
}

void DosFs::Copy(std::string_view from, std::string_view to) {
  errors_.Clear();
  const auto src = HostPath(from);
  struct stat sst;
  if (!src || stat(src->c_str(), &sst) != 0) return errors_.Set(MissingCode(from));
  if (S_ISDIR(sst.st_mode)) return errors_.Set(err::kAccessDenied);
  if (SameFile(from, to)) return errors_.Set(err::kAccessDenied);
  const Resolved rt = Resolve(to);
  if (rt.parts.empty()) return errors_.Set(err::kAccessDenied);
  if (!IsDosName(Upper(rt.parts.back()))) return errors_.Set(err::kPathNotFound);
  const auto parent = HostOf(rt, rt.parts.size() - 1);
  struct stat pst;
  if (!parent || stat(parent->c_str(), &pst) != 0 || !S_ISDIR(pst.st_mode)) {
    return errors_.Set(err::kPathNotFound);
  }
  std::string dst = JoinHost(*parent, rt.parts.back());
  if (const auto existing = HostPath(to)) {
    struct stat est;
    if (stat(existing->c_str(), &est) == 0 && S_ISDIR(est.st_mode)) {
      return errors_.Set(err::kAccessDenied);
    }
    dst = *existing;
  }
  const int in = open(src->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errors_.Set(DosErrorFromErrno(errno));
  // The copy is written under a temporary name in the target directory and
  // renamed into place only once it is complete and on disk.
  std::string tmp = JoinHost(*parent, ".tidylist-copy-XXXXXX");
  const int out = mkstemp(tmp.data());
  if (out < 0) {
    const int e = errno;
    close(in);
    return errors_.Set(DosErrorFromErrno(e));
  }
  int failure = 0;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        failure = errno;
        break;
      }
      done += w;
    }
    if (failure != 0) break;
  }
  close(in);
  if (failure == 0) {
    const timespec times[2] = {sst.st_atim, sst.st_mtim};
    if (fchmod(out, sst.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0 ||
        futimens(out, times) != 0 || fsync(out) != 0) {
      failure = errno;
    }
  }
  if (close(out) != 0 && failure == 0) failure = errno;
  if (failure == 0 && rename(tmp.c_str(), dst.c_str()) != 0) failure = errno;
  if (failure != 0) {
    unlink(tmp.c_str());
    return errors_.Set(DosErrorFromErrno(failure) == err::kNone ? err::kAccessDenied
                                                                : DosErrorFromErrno(failure));
  }
  // The rename is on disk only once its directory is: a copy that might
  // vanish in a crash is reported as failed, so that the caller keeps the
  // original.
  const int dfd = open(parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    const int synced = fsync(dfd);
    const int e = errno;
    close(dfd);
    if (synced != 0) return errors_.Set(DosErrorFromErrno(e));
  }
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
  if (mkdir(host->c_str(), 0777) != 0) {
    const int code = DosErrorFromErrno(errno);
    errors_.Set(code == err::kFileNotFound ? err::kPathNotFound : code);
  }
}

char DosFs::MapScratchDrive(const std::string& host_dir) {
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (drives_.count(letter)) continue;
    drives_[letter] = host_dir;
    real_roots_[letter] = RealPath(host_dir);
    current_dir_[letter - 'A'] = "\\";
    return letter;
  }
  return 0;
}

void DosFs::UnmapDrive(char letter) {
  letter = UpperChar(letter);
  if (letter == current_drive_) return;
  drives_.erase(letter);
  real_roots_.erase(letter);
}

std::vector<char> DosFs::Drives() const {
  std::vector<char> out;
  for (const auto& [letter, root] : drives_) out.push_back(letter);
  return out;
}

std::string DosFs::DriveRoot(char letter) const {
  const auto it = drives_.find(UpperChar(letter));
  return it == drives_.end() ? "" : it->second;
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
