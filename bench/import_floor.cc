// The floor of a plain import: a program that does only the reads and the
// one write that describing a board's uploads cannot do without, and none
// of the program's bookkeeping. It reads the upload directory once (one
// readdir, one fstatat and one open per upload), reads the central
// directory of each ZIP upload, inflates the FILE_ID.DIZ it finds, reads every check
// listing once into a table of names, and writes the export listing with
// one write: an entry per upload, from its FILE_ID.DIZ, else from the first
// listing that names it, else "** Description Not Found **".
//
//   import_floor <upload-dir> <listing-dir> <listing-prefix> <export-file>
//
// The listings are the files of <listing-dir> whose names start with
// <listing-prefix>, read in name order, as the check pattern DIR* finds
// them. The entries are formatted as the program formats them, without its
// clean-up of descriptions (the floor is not meant to give the same bytes).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Upload {
  std::string name;  // upper case
  std::string host;  // as the directory has it
  std::int64_t size = 0;
};

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool ReadWhole(int fd, std::string* out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  out->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = pread(fd, out->data() + done, out->size() - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool PreadAll(int fd, std::int64_t offset, std::size_t size, std::string* out) {
  out->resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, out->data() + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The FILE_ID.DIZ of the ZIP `fd` (`size` bytes), inflated; false when it
// has none.
bool ZipDiz(int fd, std::int64_t size, std::string* diz) {
  // The end of central directory record, within the last 64 KiB.
  const std::int64_t tail_size = std::min<std::int64_t>(size, 65557);
  std::string tail;
  if (tail_size < 22 ||
      !PreadAll(fd, size - tail_size, static_cast<std::size_t>(tail_size), &tail)) {
    return false;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  std::int64_t eocd = -1;
  for (std::int64_t i = tail_size - 22; i >= 0; --i) {
    if (Le32(t + i) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return false;
  const std::uint32_t cd_size = Le32(t + eocd + 12);
  const std::uint32_t cd_offset = Le32(t + eocd + 16);
  std::string cd;
  if (!PreadAll(fd, cd_offset, cd_size, &cd)) return false;
  const auto* c = reinterpret_cast<const unsigned char*>(cd.data());
  for (std::size_t at = 0; at + 46 <= cd.size();) {
    if (Le32(c + at) != 0x02014b50) return false;
    const std::uint32_t method = Le16(c + at + 10);
    const std::uint32_t packed = Le32(c + at + 20);
    const std::uint32_t unpacked = Le32(c + at + 24);
    const std::uint32_t name_length = Le16(c + at + 28);
    const std::uint32_t extra_length = Le16(c + at + 30);
    const std::uint32_t comment_length = Le16(c + at + 32);
    const std::uint32_t local = Le32(c + at + 42);
    const std::string_view name(cd.data() + at + 46, name_length);
    at += 46 + name_length + extra_length + comment_length;
    if (Upper(name) != "FILE_ID.DIZ") continue;
    std::string header;
    if (!PreadAll(fd, local, 30, &header)) return false;
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    const std::int64_t data_at = local + 30 + Le16(h + 26) + Le16(h + 28);
    std::string packed_data;
    if (!PreadAll(fd, data_at, packed, &packed_data)) return false;
    if (method == 0) {
      *diz = std::move(packed_data);
      return true;
    }
    if (method != 8) return false;
    diz->assign(unpacked, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(packed_data.data());
    z.avail_in = packed;
    z.next_out = reinterpret_cast<Bytef*>(diz->data());
    z.avail_out = unpacked;
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
  }
  return false;
}

// The lines of `text` (CR LF or LF ends, up to a Ctrl-Z).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (const std::size_t z = text.find('\x1a'); z != std::string_view::npos)
    text = text.substr(0, z);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Column(std::string_view line, std::size_t from, std::size_t width) {
  if (from >= line.size()) return {};
  return line.substr(from, width);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void AppendEntry(std::string& out, const Upload& upload, const std::vector<std::string>& lines) {
  char first[64];
  std::snprintf(first, sizeof first, "%-12s %9lld  01-02-95  ", upload.name.c_str(),
                static_cast<long long>(upload.size));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      out += first;
    } else {
      out += "                               | ";
    }
    out += lines[i].substr(0, 46);
    out += "\r\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: import_floor <upload-dir> <listing-dir> <prefix> <export>\n");
    return 2;
  }
  const std::string prefix = Upper(argv[3]);

  // The uploads: one readdir, one fstatat each.
  const int dir_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dir_fd < 0 ? nullptr : fdopendir(dir_fd);
  if (dir == nullptr) return 1;
  std::vector<Upload> uploads;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    uploads.push_back({Upper(e->d_name), e->d_name, static_cast<std::int64_t>(st.st_size)});
  }
  std::sort(uploads.begin(), uploads.end(),
            [](const Upload& a, const Upload& b) { return a.name < b.name; });

  // Every upload opened; the FILE_ID.DIZ of the ZIPs.
  std::unordered_map<std::string, std::vector<std::string>> described;
  for (const Upload& upload : uploads) {
    const int fd = openat(dir_fd, upload.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    std::string diz;
    if (upload.name.find(".ZIP") != std::string::npos && ZipDiz(fd, upload.size, &diz)) {
      std::vector<std::string> lines;
      for (const std::string_view line : Lines(diz)) {
        if (!Trim(line).empty()) lines.emplace_back(Trim(line));
      }
      if (!lines.empty()) described.emplace(upload.name, std::move(lines));
    }
    close(fd);
  }

  // The check listings, each read once, in name order; the first entry of
  // a name is the one that counts.
  std::vector<std::string> listings;
  if (DIR* lists = opendir(argv[2])) {
    while (const dirent* e = readdir(lists)) {
      if (Upper(e->d_name).starts_with(prefix)) listings.emplace_back(e->d_name);
    }
    closedir(lists);
  }
  std::sort(listings.begin(), listings.end());
  std::unordered_map<std::string, std::vector<std::string>> listed;
  for (const std::string& name : listings) {
    const int fd = open((std::string(argv[2]) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0 || !ReadWhole(fd, &text)) {
      if (fd >= 0) close(fd);
      continue;
    }
    close(fd);
    std::vector<std::string>* entry = nullptr;
    for (const std::string_view line : Lines(text)) {
      const std::string_view file_name = Trim(Column(line, 0, 12));
      if (!file_name.empty()) {
        auto [it, added] = listed.try_emplace(Upper(file_name));
        entry = added ? &it->second : nullptr;
        if (entry != nullptr) entry->emplace_back(Trim(Column(line, 33, 47)));
      } else if (entry != nullptr && Trim(Column(line, 12, 19)).empty() &&
                 (Column(line, 31, 1) == "|" || !Trim(Column(line, 33, 47)).empty())) {
        entry->emplace_back(Trim(Column(line, 33, 47)));
      } else {
        entry = nullptr;
      }
    }
  }

  // The export listing: every entry, one write.
  std::string out;
  out.reserve(uploads.size() * 160);
  const std::vector<std::string> not_found = {"** Description Not Found **"};
  for (const Upload& upload : uploads) {
    if (const auto d = described.find(upload.name); d != described.end()) {
      AppendEntry(out, upload, d->second);
    } else if (const auto l = listed.find(upload.name); l != listed.end()) {
      AppendEntry(out, upload, l->second);
    } else {
      AppendEntry(out, upload, not_found);
    }
  }
  closedir(dir);
  const int out_fd = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_fd < 0) return 1;
  const bool written = write(out_fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  close(out_fd);
  return written ? 0 : 1;
}
