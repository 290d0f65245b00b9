// The host side of the archiver commands, and the scratch directory.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "dos/dos_fs.h"
#include "exec/archiver.h"
#include "exec/archiver_scratch.h"
#include "exec/command_interpreter_child.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Listings of an archive are short, but a damaged archive may hang a tool.
constexpr int kListTimeoutSeconds = 60;

// Host path of `name` inside the host directory `dir`.
std::string HostChild(const std::string& dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path += dir;
  path += '/';
  path += name;
  return path;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

void RemoveTree(const std::string& path) {
  nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string MakeTempDirIn(const std::string& parent) {
  std::string pattern = parent + "/.tidylist-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::optional<std::string> Capture(std::vector<std::string> argv) {
  std::string out;
  ChildSpec spec;
  spec.argv = std::move(argv);
  spec.capture = &out;
  spec.timeout_seconds = kListTimeoutSeconds;
  if (RunChild(spec) != 0) return std::nullopt;
  return out;
}

// Member names from a listing whose entries lie between two rulers of
// dashes, the name in the column where the last group of dashes starts
// (lhasa l).
std::vector<std::string> RuledListing(const std::string& text) {
  std::vector<std::string> names;
  std::size_t column = std::string::npos;
  bool inside = false;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("----------")) {
      if (inside) break;
      inside = true;
      column = line.rfind(' ');
      column = column == std::string::npos ? 0 : column + 1;
      continue;
    }
    if (inside && line.size() > column) names.push_back(line.substr(column));
  }
  return names;
}

std::optional<std::vector<std::string>> ListWithLsar(const std::string& archive) {
  std::optional<std::string> out = Capture({"lsar", archive});
  if (!out) return std::nullopt;
  std::vector<std::string> lines = Lines(*out);
  if (!lines.empty()) lines.erase(lines.begin());  // "archive: FORMAT"
  return lines;
}

std::optional<std::vector<std::string>> ListMembers(ArchiverTool tool, const std::string& archive) {
  switch (tool) {
    case ArchiverTool::kZip:
      if (std::optional<std::string> out = Capture({"unzip", "-Z1", archive})) return Lines(*out);
      break;
    case ArchiverTool::kArj:
      if (std::optional<std::string> out = Capture({"arj", "v", archive})) {
        // "001) NAME" lines carry the full stored path.
        std::vector<std::string> names;
        for (const std::string& line : Lines(*out)) {
          std::size_t i = 0;
          while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
          if (i >= 3 && line.compare(i, 2, ") ") == 0) names.push_back(line.substr(i + 2));
        }
        return names;
      }
      break;
    case ArchiverTool::kLha:
      if (std::optional<std::string> out = Capture({"lhasa", "l", archive})) {
        return RuledListing(*out);
      }
      break;
    case ArchiverTool::kPak:
      break;
  }
  return ListWithLsar(archive);
}

// Unpacks the named members of `archive` into the empty directory `dir`.
void ExtractInto(ArchiverTool tool, const std::string& archive,
                 const std::vector<std::string>& members, const std::string& dir,
                 const CommandOptions& options, bool use_fallback) {
  ChildSpec spec;
  spec.timeout_seconds = options.timeout_seconds;
  spec.max_file_bytes = options.max_extract_bytes;
  spec.cwd = dir;
  if (use_fallback) {
    if (tool == ArchiverTool::kPak) {
      spec.argv = {"arc", "e", archive};
    } else {
      spec.argv = {"unar", "-q", "-f", "-D", "-o", dir, archive};
    }
  } else {
    switch (tool) {
      case ArchiverTool::kZip:
        spec.argv = {"unzip", "-o", "-qq", archive};
        break;
      case ArchiverTool::kArj:
        spec.argv = {"arj", "e", "-y", archive, dir + "/"};
        break;
      case ArchiverTool::kLha:
        spec.argv = {"lhasa", "xw=" + dir, archive};
        break;
      case ArchiverTool::kPak:
        spec.argv = {"unar", "-q", "-f", "-D", "-o", dir, archive};
        break;
    }
  }
  spec.argv.insert(spec.argv.end(), members.begin(), members.end());
  if (tool == ArchiverTool::kZip && !use_fallback) {
    spec.argv.push_back("-d");
    spec.argv.push_back(dir);
  }
  RunChild(spec);
}

void Extract(DosFs& dos, const ArchiverCommand& command, const CommandOptions& options) {
  const std::optional<std::string> archive = dos.HostPath(command.archive);
  if (!archive || !IsRegularFile(*archive)) return;
  std::optional<std::string> target = command.target_dir.empty()
                                          ? std::optional<std::string>(dos.CurrentHostDir())
                                          : dos.HostPath(command.target_dir);
  if (!target) return;

  std::vector<std::string> patterns = command.files;
  if (patterns.empty()) patterns.push_back("*.*");
  const std::optional<std::vector<std::string>> listed = ListMembers(command.tool, *archive);
  if (!listed) return;
  // One member per upper-cased name: the first stored wins.
  std::vector<std::string> members;
  std::map<std::string, bool> taken;
  for (std::string member : *listed) {
    if (member.starts_with("./")) member.erase(0, 2);
    for (const std::string& pattern : patterns) {
      if (MemberMatches(pattern, member) && !taken[Upper(member)]) {
        taken[Upper(member)] = true;
        members.push_back(member);
        break;
      }
    }
  }
  if (members.empty()) return;

  const std::string work = MakeTempDirIn(*target);
  if (work.empty()) return;
  ExtractInto(command.tool, *archive, members, work, options, false);
  bool any = false;
  for (const std::string& member : members) any = any || IsRegularFile(HostChild(work, member));
  if (!any) {
    EmptyDirectory(work);
    ExtractInto(command.tool, *archive, members, work, options, true);
  }
  for (const std::string& member : members) {
    const std::string from = HostChild(work, member);
    // Found under any letter case: the fall-back tools may change it.
    std::string found;
    if (DIR* d = opendir(work.c_str())) {
      while (dirent* e = readdir(d)) {
        if (Upper(e->d_name) == Upper(member) && (found.empty() || e->d_name == member)) {
          found = e->d_name;
        }
      }
      closedir(d);
    }
    if (found.empty()) continue;
    const std::string source = HostChild(work, found);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (options.max_extract_bytes > 0 &&
        static_cast<std::uint64_t>(st.st_size) >= options.max_extract_bytes) {
      continue;
    }
    const std::string destination = HostChild(*target, Upper(member));
    struct stat existing;
    if (lstat(destination.c_str(), &existing) == 0) {
      if (!command.overwrite || S_ISDIR(existing.st_mode)) continue;
    }
    // A member that cannot be moved into place stays in the work
    // directory, which is removed: for the caller it was not extracted.
    (void)::rename(source.c_str(), destination.c_str());
  }
  RemoveTree(work);
}

// Host files named by the words of an add command, grouped by directory.
std::map<std::string, std::vector<std::string>> FilesToAdd(DosFs& dos,
                                                           const std::vector<std::string>& words) {
  std::map<std::string, std::vector<std::string>> by_dir;
  for (const std::string& word : words) {
    // A place-holder first name: the DOS archivers need one, it never exists.
    if (Upper(word) == "DUMMY$$.$$$") continue;
    const std::optional<std::string> host = dos.HostPath(word);
    if (!host || !IsRegularFile(*host)) continue;
    by_dir[DirName(*host)].push_back(BaseName(*host));
  }
  return by_dir;
}

void Add(DosFs& dos, const ArchiverCommand& command, const CommandOptions& options) {
  std::optional<std::string> archive = dos.HostPath(command.archive);
  if (!archive) archive = dos.HostPathForCreate(command.archive);
  if (!archive) return;
  struct stat st;
  if (lstat(archive->c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return;
    // Some archivers take a damaged or foreign file for an empty archive
    // and write a new one over it: an existing archive must list members.
    if (st.st_size > 0) {
      const std::optional<std::vector<std::string>> members = ListMembers(command.tool, *archive);
      if (!members || members->empty()) return;
    }
  }
  const std::map<std::string, std::vector<std::string>> files = FilesToAdd(dos, command.files);
  if (files.empty()) return;
  const bool move = command.action == ArchiverAction::kMove;

  ChildSpec spec;
  spec.timeout_seconds = options.timeout_seconds;
  switch (command.tool) {
    case ArchiverTool::kZip:
      for (const auto& [dir, names] : files) {
        spec.argv = {"zip", "-q", "-j"};
        if (move) spec.argv.push_back("-m");
        spec.argv.push_back(*archive);
        for (const std::string& name : names) spec.argv.push_back(HostChild(dir, name));
        spec.cwd = dir;
        RunChild(spec);
      }
      break;
    case ArchiverTool::kArj:
    case ArchiverTool::kLha: {
      // jlha leaves NAME.BAK next to the archive it changes, and arj keeps
      // the archive under its work name ARJTEMP.$nn beside it while it
      // writes the new one; an arj stopped midway would leave the upload
      // under that name. Both work on a link in a private directory, so
      // that no upload is renamed or hit and nothing is left among the
      // uploads; the result replaces the archive only when every step
      // succeeded. Neither writes into the archive file in place.
      const std::string work = MakeTempDirIn(DirName(*archive));
      if (work.empty()) return;
      const std::string copy = work + "/" + BaseName(*archive);
      const bool existed = lstat(archive->c_str(), &st) == 0;
      if (existed && link(archive->c_str(), copy.c_str()) != 0) {
        RemoveTree(work);
        return;
      }
      bool ok = true;
      for (const auto& [dir, names] : files) {
        if (command.tool == ArchiverTool::kArj) {
          spec.argv = {"arj", move ? "m" : "a", "-e", "-y", copy};
          for (const std::string& name : names) spec.argv.push_back(HostChild(dir, name));
        } else {
          spec.argv = {"jlha", move ? "mq" : "aq", copy};
          spec.argv.insert(spec.argv.end(), names.begin(), names.end());
        }
        spec.cwd = dir;
        ok = RunChild(spec) == 0 && ok;
      }
      // When the result cannot replace the archive, the archive stays as
      // it was, without the added files.
      if (ok && IsRegularFile(copy)) (void)::rename(copy.c_str(), archive->c_str());
      RemoveTree(work);
      break;
    }
    case ArchiverTool::kPak:
      break;
  }
}

}  // namespace

void RunArchiverCommand(DosFs& dos, const ArchiverCommand& command, const CommandOptions& options) {
  if (command.action == ArchiverAction::kExtract) {
    Extract(dos, command, options);
  } else {
    Add(dos, command, options);
  }
}

bool KeepPlainFile(const std::string& dir, std::string_view name, std::uint64_t max_bytes) {
  const std::string wanted = Upper(name);
  std::vector<std::string> matches;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (Upper(e->d_name) == wanted) matches.push_back(e->d_name);
    }
    closedir(d);
  }
  bool have = false;
  std::string keep;
  for (const std::string& match : matches) {
    const std::string path = HostChild(dir, match);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    const bool plain = S_ISREG(st.st_mode) &&
                       (max_bytes == 0 || static_cast<std::uint64_t>(st.st_size) <= max_bytes);
    if (!plain || have) {
      // Links, directories, devices, oversized files and second copies go.
      if (S_ISDIR(st.st_mode)) {
        RemoveTree(path);
      } else {
        ::unlink(path.c_str());
      }
      continue;
    }
    have = true;
    keep = match;
  }
  if (!have) return false;
  const std::string exact(name);
  if (keep != exact) {
    if (::rename(HostChild(dir, keep).c_str(), HostChild(dir, exact).c_str()) != 0) return false;
  }
  return IsRegularFile(HostChild(dir, exact));
}

bool EmptyDirectory(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::vector<std::string> entries;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") entries.push_back(name);
    }
    closedir(d);
  }
  for (const std::string& name : entries) RemoveTree(HostChild(dir, name));
  return true;
}

std::string MakeScratchDirectory(const std::string& parent) {
  std::string base = parent;
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string pattern = base + "/tidylist-scratch-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

void RemoveScratchDirectory(const std::string& dir) {
  if (!dir.empty()) RemoveTree(dir);
}

}  // namespace tidylist
