/*
 * Gives each test its own host directory, with helpers to fill, read and compare files. The
 * TempDir methods resolve their relative names through Path, and the destructor removes the whole
 * tree. The free functions work on any host path or text: Snapshot describes a tree as a map, and
 * SnapshotChanges compares two such maps.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tidylist::testing {

TempDir::TempDir() {
  // mkdtemp writes the generated name over the X's in place, so it needs a mutable buffer.
  std::string tmpl = (fs::temp_directory_path() / "tidylist-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and directories left by a test must not stop the cleanup.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before the iterator steps on, so a locked directory can be entered. The
    // error_code overloads keep file system errors from throwing out of the destructor.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::Path(std::string_view relative) const {
  // `relative` must not start with a slash, or the path operator drops path_ and yields the
  // absolute path.
  return (fs::path(path_) / fs::path(std::string(relative))).string();
}

void TempDir::Write(std::string_view relative, std::string_view content) const {
  const fs::path p = Path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::Read(std::string_view relative) const { return ReadHostFile(Path(relative)); }

bool TempDir::Exists(std::string_view relative) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(Path(relative), ec));
}

void TempDir::MakeDir(std::string_view relative) const { fs::create_directories(Path(relative)); }

void TempDir::CopyIn(const std::string& host_source, std::string_view relative) const {
  const fs::path target = Path(relative);
  fs::create_directories(target.parent_path());
  // `host_source` must be a directory: its contents land directly in `target`, and the walk below
  // throws on a plain file.
  fs::copy(host_source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The corpus is read-only; copies must be writable for a run to change them.
  for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator();
       ++it) {
    fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::add);
  }
  // The walk visits only what lies below `target`, so the directory itself is handled here.
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
}

std::string CorpusDir() {
  // The environment variable wins, and its value is returned without checking that the directory
  // exists.
  if (const char* env = std::getenv("TIDYLIST_CORPUS")) return env;
  const fs::path candidate = TIDYLIST_CORPUS_DIR;
  std::error_code ec;
  if (fs::is_directory(candidate, ec)) return fs::canonical(candidate).string();
  return "";
}

bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

std::string ReadHostFile(const std::string& path) {
  // A file that cannot be opened reads as "", the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> RunLogLines(const std::string& log) {
  std::vector<std::string> lines = Lines(log);
  std::erase_if(lines, [](const std::string& line) { return line.starts_with(kRunStartLine); });
  return lines;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      // One CR before the LF is dropped, so both line endings give the same lines; an unterminated
      // last line keeps its CR.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  auto describe = [](const fs::path& path) {
    struct stat st;
    // lstat describes a link itself rather than its target, so retargeting a link shows up as a
    // change.
    if (lstat(path.c_str(), &st) != 0) return std::string("?");
    std::ostringstream d;
    d << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec << "."
      << st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) d << " " << ReadHostFile(path.string());
    if (S_ISLNK(st.st_mode)) d << " -> " << fs::read_symlink(path).string();
    return d.str();
  };
  // The root gets its own entry, because the walk below does not visit it.
  entries["."] = describe(dir);
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    entries[fs::relative(it->path(), dir).string()] = describe(it->path());
  }
  return entries;
}

std::string SnapshotChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
  std::string changes;
  // Entries "a" and "b" before, against a changed "b" and a new "c" after, give "- a", "* b" and
  // "+ c", one per line. Equal snapshots give "".
  for (const auto& [path, what] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      changes += "- " + path + "\n";
    } else if (now->second != what) {
      changes += "* " + path + "\n";
    }
  }
  for (const auto& [path, what] : after) {
    if (before.count(path) == 0) changes += "+ " + path + "\n";
  }
  return changes;
}

}  // namespace tidylist::testing
