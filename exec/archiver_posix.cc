// The host side of the archiver commands, and the scratch directory.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "dos/dos_fs.h"
#include "exec/archive_reader.h"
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
  spec.own_session = true;
  if (RunChild(spec) != 0) return std::nullopt;
  return out;
}

// Member names from a listing whose entries lie between two rulers of
// dashes: in the column where the last group of dashes starts (lhasa l),
// or the last word of the line (jlha v, whose columns do not keep to the
// ruler; a name that could be extracted holds no blank).
enum class NameAt { kRulerColumn, kLastWord };
std::vector<std::string> RuledListing(const std::string& text, NameAt at) {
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
    if (!inside) continue;
    if (at == NameAt::kLastWord) {
      const std::size_t blank = line.rfind(' ');
      names.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    } else if (line.size() > column) {
      names.push_back(line.substr(column));
    }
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

// The member names of an archive as its host archiver lists them.
std::optional<std::vector<std::string>> ListWithHostArchiver(ArchiverTool tool,
                                                             const std::string& archive) {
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
        return RuledListing(*out, NameAt::kRulerColumn);
      }
      break;
    case ArchiverTool::kPak:
      break;
  }
  return ListWithLsar(archive);
}

std::optional<ArchiveFormat> InProcessFormat(ArchiverTool tool, const CommandOptions& options) {
  if (!options.in_process) return std::nullopt;
  if (tool == ArchiverTool::kZip) return ArchiveFormat::kZip;
  if (tool == ArchiverTool::kLha) return ArchiveFormat::kLha;
  if (tool == ArchiverTool::kArj) return ArchiveFormat::kArj;
  return std::nullopt;
}

// True when the archive lists at least one member: read in-process when
// its whole directory reads cleanly, else by the host archiver.
bool ListsMembers(ArchiverTool tool, const std::string& archive, const CommandOptions& options) {
  if (const std::optional<ArchiveFormat> format = InProcessFormat(tool, options)) {
    ArchiveReader reader(*format, archive);
    ArchiveEntry entry;
    int members = 0;
    ArchiveReader::Step step;
    while ((step = reader.Next(entry)) == ArchiveReader::Step::kEntry) ++members;
    if (step == ArchiveReader::Step::kEnd) return members > 0;
  }
  const std::optional<std::vector<std::string>> members = ListWithHostArchiver(tool, archive);
  return members && !members->empty();
}

// The first listed member of each upper-cased name that one of `patterns`
// picks, skipping the names in `taken` (and adding the picks to it).
std::vector<std::string> PickListed(const std::vector<std::string>& listed,
                                    const std::vector<std::string>& patterns,
                                    std::set<std::string>& taken) {
  std::vector<std::string> picked;
  for (std::string member : listed) {
    if (member.starts_with("./")) member.erase(0, 2);
    for (const std::string& pattern : patterns) {
      if (MemberMatches(pattern, member)) {
        if (taken.insert(Upper(member)).second) picked.push_back(member);
        break;
      }
    }
  }
  return picked;
}

// How one run of a host archiver ended.
enum class Verdict {
  kDone,      ///< what it wrote is whole
  kNotRun,    ///< it could not be started (not installed)
  kFailed,    ///< it reported damage or another failure
  kStopped,   ///< it was killed or ran out of time
  kDiskFull,  ///< it could not write what it extracted
};

// Reads an extracting archiver's exit status. Only unzip and arj say that
// a member was not found, or that the disk was full, by a status of their
// own; lhasa, jlha, unar and arc end with 0 when they did their work.
Verdict Judge(std::string_view program, int status) {
  if (status == 127) return Verdict::kNotRun;
  if (status < 0) return Verdict::kStopped;
  if (program == "unzip") {
    // 1: warnings only; 11: a name matched no member.
    if (status == 0 || status == 1 || status == 11) return Verdict::kDone;
    return status == 50 ? Verdict::kDiskFull : Verdict::kFailed;
  }
  if (program == "arj") {
    if (status == 0 || status == 1) return Verdict::kDone;
    return status == 5 ? Verdict::kDiskFull : Verdict::kFailed;
  }
  return status == 0 ? Verdict::kDone : Verdict::kFailed;
}

// One extraction by the host archivers: a private directory inside the
// target that they unpack into, removed at the end.
class HostExtraction {
 public:
  HostExtraction(const std::string& target, const CommandOptions& options, CommandOutcome& outcome)
      : work_(MakeTempDirIn(target)), options_(options), outcome_(outcome) {}
  ~HostExtraction() {
    if (!work_.empty()) RemoveTree(work_);
  }
  HostExtraction(const HostExtraction&) = delete;
  HostExtraction& operator=(const HostExtraction&) = delete;

  bool ready() const { return !work_.empty(); }
  const std::string& work() const { return work_; }
  /// True once an archiver failed (what it wrote is gone).
  bool failed() const { return failed_; }
  /// True once an archiver was killed, ran out of time or found the disk
  /// full: nothing more is tried.
  bool stopped() const { return stopped_; }

  /// Runs one archiver (argv[0]) in the private directory and judges it;
  /// what a failed run wrote is removed.
  Verdict Run(std::vector<std::string> argv) {
    ChildSpec spec;
    spec.argv = std::move(argv);
    spec.timeout_seconds = options_.timeout_seconds;
    spec.max_file_bytes = options_.max_extract_bytes;
    spec.cwd = work_;
    spec.own_session = true;
    const Verdict verdict = Judge(spec.argv[0], RunChild(spec));
    if (verdict == Verdict::kFailed || verdict == Verdict::kStopped ||
        verdict == Verdict::kDiskFull) {
      EmptyDirectory(work_);
      failed_ = true;
      stopped_ = stopped_ || verdict != Verdict::kFailed;
    }
    if (verdict == Verdict::kDiskFull && outcome_.write_error.empty()) {
      outcome_.write_error = std::strerror(ENOSPC);
    }
    return verdict;
  }

  /// The host name under which `member` came out, in any letter case (an
  /// exact match first); "" when it did not.
  std::string Found(std::string_view member) const {
    const std::string wanted = Upper(member);
    std::string found;
    if (DIR* d = opendir(work_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (Upper(e->d_name) == wanted && (found.empty() || e->d_name == member)) {
          found = e->d_name;
        }
      }
      closedir(d);
    }
    return found;
  }

  /// A name for `archive` alone in a directory of its own (a symbolic link
  /// in a sub-directory of the work directory; the archive itself when
  /// that cannot be made). arj takes an archive name for a pattern and
  /// reads the whole directory it names, which for an upload directory of
  /// thousands of files costs more than the extraction.
  std::string Alone(const std::string& archive) const {
    const std::string dir = work_ + "/.archive";
    std::string link = dir + "/" + BaseName(archive);
    if (mkdir(dir.c_str(), 0700) != 0 || symlink(archive.c_str(), link.c_str()) != 0) {
      return archive;
    }
    return link;
  }

  /// The members of `wanted` that did not come out.
  std::vector<std::string> Missing(const std::vector<std::string>& wanted) const {
    std::vector<std::string> missing;
    for (const std::string& member : wanted) {
      if (Found(member).empty()) missing.push_back(member);
    }
    return missing;
  }

 private:
  std::string work_;
  const CommandOptions& options_;
  CommandOutcome& outcome_;
  bool failed_ = false;
  bool stopped_ = false;
};

// A DOS name as a member name: "README." stands for "README".
std::string MemberForm(std::string_view dos_name) {
  if (!dos_name.empty() && dos_name.back() == '.') dos_name.remove_suffix(1);
  return std::string(dos_name);
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// ZIP: one unzip run. Names are matched without regard to case (-C) and
// written in lower case (-LL), so that members of one name in different
// cases meet; with -n the first stored of a name is written and the later
// ones are skipped unread, whatever their number.
std::vector<std::string> ExtractZip(HostExtraction& host, const std::string& archive,
                                    const std::vector<std::string>& patterns,
                                    const std::vector<std::string>& members) {
  std::vector<std::string> wanted = members;
  bool wildcards = false;
  for (const std::string& pattern : patterns) wildcards = wildcards || HasDosWildcard(pattern);
  std::vector<std::string> argv = {"unzip", "-n", "-qq"};
  if (wildcards) {
    // DOS wildcards are not unzip's: the stored names are picked from its
    // listing and named exactly.
    const std::optional<std::vector<std::string>> listed =
        ListWithHostArchiver(ArchiverTool::kZip, archive);
    if (!listed) return {};
    std::set<std::string> taken;
    for (const std::string& member : members) taken.insert(Upper(member));
    Append(wanted, PickListed(*listed, patterns, taken));
  } else {
    argv.push_back("-C");
    argv.push_back("-LL");
    for (const std::string& pattern : patterns) wanted.push_back(MemberForm(pattern));
  }
  if (wanted.empty()) return {};
  argv.push_back(archive);
  Append(argv, wanted);
  argv.push_back("-d");
  argv.push_back(host.work());
  host.Run(std::move(argv));
  return wanted;
}

// The names to ask lhasa and jlha for: both match exactly, lhasa shows
// the names of MS-DOS archives in lower case and jlha as stored.
std::vector<std::string> Spellings(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    std::string lower = name;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const std::string& spelling : {name, lower, Upper(name)}) {
      if (seen.insert(spelling).second) out.push_back(spelling);
    }
  }
  return out;
}

// LZH: lhasa, then jlha for what lhasa could not give: some real archives
// only jlha reads (lhasa lists no member at all). A member lhasa reported
// damaged is not asked of jlha, which does not check its data.
std::vector<std::string> ExtractLha(HostExtraction& host, const std::string& archive,
                                    const std::vector<std::string>& patterns,
                                    const std::vector<std::string>& members) {
  std::vector<std::string> wanted = members;
  std::set<std::string> taken;
  for (const std::string& member : members) taken.insert(Upper(member));
  bool lhasa_reads = !members.empty();
  if (!patterns.empty()) {
    if (const std::optional<std::vector<std::string>> listed =
            ListWithHostArchiver(ArchiverTool::kLha, archive)) {
      lhasa_reads = lhasa_reads || !listed->empty();
      Append(wanted, PickListed(*listed, patterns, taken));
    }
  }
  if (!wanted.empty()) {
    std::vector<std::string> argv = {"lhasa", "xw=" + host.work(), archive};
    Append(argv, Spellings(wanted));
    host.Run(std::move(argv));
    if (host.failed()) return wanted;
  }
  std::vector<std::string> again = host.Missing(wanted);
  if (!lhasa_reads) {
    if (const std::optional<std::string> out = Capture({"jlha", "v", archive})) {
      const std::vector<std::string> picked =
          PickListed(RuledListing(*out, NameAt::kLastWord), patterns, taken);
      Append(again, picked);
      Append(wanted, picked);
    }
  }
  if (again.empty()) return wanted;
  std::vector<std::string> argv = {"jlha", "xqw=" + host.work(), archive};
  Append(argv, Spellings(again));
  host.Run(std::move(argv));
  return wanted;
}

// ARJ and PAK/SDN: the host archiver's listing picks the members for the
// patterns (`members` the reader already picked but could not decode),
// then the archiver, then unar (ARJ) or arc (PAK) for what did not come out.
std::vector<std::string> ExtractListed(HostExtraction& host, ArchiverTool tool,
                                       const std::string& upload,
                                       const std::vector<std::string>& patterns,
                                       const std::vector<std::string>& members) {
  const std::string archive = tool == ArchiverTool::kArj ? host.Alone(upload) : upload;
  std::vector<std::string> wanted = members;
  if (!patterns.empty()) {
    const std::optional<std::vector<std::string>> listed = ListWithHostArchiver(tool, archive);
    if (!listed && wanted.empty()) return {};
    std::set<std::string> taken;
    for (const std::string& member : members) taken.insert(Upper(member));
    if (listed) Append(wanted, PickListed(*listed, patterns, taken));
  }
  if (wanted.empty()) return {};
  std::vector<std::string> argv;
  if (tool == ArchiverTool::kArj) {
    argv = {"arj", "e", "-y", archive, host.work() + "/"};
  } else {
    argv = {"unar", "-q", "-f", "-D", "-o", host.work(), archive};
  }
  Append(argv, wanted);
  host.Run(std::move(argv));
  if (host.stopped() || host.Missing(wanted).size() < wanted.size()) return wanted;
  if (tool == ArchiverTool::kArj) {
    argv = {"unar", "-q", "-f", "-D", "-o", host.work(), archive};
  } else {
    argv = {"arc", "e", archive};
  }
  Append(argv, wanted);
  host.Run(std::move(argv));
  return wanted;
}

// True when a member may be put in place as `destination`: nothing stands
// there, or, with overwrite, something that is not a directory.
bool MayPlace(const std::string& destination, bool overwrite) {
  struct stat existing;
  if (lstat(destination.c_str(), &existing) != 0) return true;
  return overwrite && !S_ISDIR(existing.st_mode);
}

// Writes a member read in-process as `target`/`name`. Where nothing stands
// under the name the file is created there (O_EXCL: never through a link
// planted meanwhile); otherwise it is written beside it first and then
// replaces what stands there (a link is replaced, never followed). A file
// that cannot be written whole is removed. "" or the reason it failed.
std::string WriteMember(const std::string& target, const std::string& name, const std::string& data,
                        bool overwrite) {
  const std::string destination = HostChild(target, name);
  struct stat existing;
  const bool exists = lstat(destination.c_str(), &existing) == 0;
  if (exists && (!overwrite || S_ISDIR(existing.st_mode))) return "";
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  std::string path = destination;
  int fd = exists ? -1 : open(destination.c_str(), kCreate, 0644);
  int error = fd < 0 && !exists ? errno : 0;
  for (int attempt = 0; fd < 0 && attempt < 100 && (attempt == 0 || error == EEXIST); ++attempt) {
    path = HostChild(
        target, ".tidylist-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp");
    fd = open(path.c_str(), kCreate, 0644);
    error = fd < 0 ? errno : 0;
  }
  if (fd < 0) return std::strerror(error);
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && path != destination && ::rename(path.c_str(), destination.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlink(path.c_str());
    return std::strerror(error);
  }
  return "";
}

// Moves the wanted members that came out whole into `target`, under their
// upper-cased names: regular files smaller than the bound only.
void MoveIntoPlace(const HostExtraction& host, const std::string& target,
                   const std::vector<std::string>& wanted, bool overwrite,
                   std::uint64_t max_bytes) {
  std::set<std::string> moved;
  for (const std::string& member : wanted) {
    const std::string upper = Upper(member);
    if (moved.contains(upper)) continue;
    const std::string found = host.Found(member);
    if (found.empty()) continue;
    const std::string source = HostChild(host.work(), found);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (max_bytes > 0 && static_cast<std::uint64_t>(st.st_size) >= max_bytes) continue;
    const std::string destination = HostChild(target, upper);
    if (!MayPlace(destination, overwrite)) continue;
    // A member that cannot be moved into place stays in the work
    // directory, which is removed: for the caller it was not extracted.
    if (::rename(source.c_str(), destination.c_str()) == 0) moved.insert(upper);
  }
}

CommandOutcome Extract(DosFs& dos, const ArchiverCommand& command, const CommandOptions& options) {
  CommandOutcome outcome;
  const std::optional<std::string> archive = dos.HostPath(command.archive);
  if (!archive || !IsRegularFile(*archive)) return outcome;
  std::optional<std::string> target = command.target_dir.empty()
                                          ? std::optional<std::string>(dos.CurrentHostDir())
                                          : dos.HostPath(command.target_dir);
  if (!target) return outcome;

  std::vector<std::string> patterns = command.files;
  if (patterns.empty()) patterns.push_back("*.*");
  // A name no member may have is never asked for: one starting with "-"
  // would reach an archiver as a switch.
  std::erase_if(patterns, [](const std::string& p) { return p.empty() || p[0] == '-'; });
  if (patterns.empty()) return outcome;
  // Members the reader found but could not decode go to the host archiver.
  std::vector<std::string> undecoded;
  if (const std::optional<ArchiveFormat> format = InProcessFormat(command.tool, options)) {
    ArchiveReader reader(*format, *archive);
    MemberSearch search = SearchMembers(reader, patterns, options.max_extract_bytes,
                                        [&](const std::string& name, const std::string& data) {
                                          const std::string error = WriteMember(
                                              *target, Upper(name), data, command.overwrite);
                                          if (!error.empty() && outcome.write_error.empty()) {
                                            outcome.write_error = error;
                                          }
                                        });
    undecoded = std::move(search.undecoded);
    patterns = std::move(search.open_patterns);
    if (patterns.empty() && undecoded.empty()) return outcome;
  }

  HostExtraction host(*target, options, outcome);
  if (!host.ready()) return outcome;
  std::vector<std::string> wanted;
  switch (command.tool) {
    case ArchiverTool::kZip:
      wanted = ExtractZip(host, *archive, patterns, undecoded);
      break;
    case ArchiverTool::kLha:
      wanted = ExtractLha(host, *archive, patterns, undecoded);
      break;
    case ArchiverTool::kArj:
    case ArchiverTool::kPak:
      wanted = ExtractListed(host, command.tool, *archive, patterns, undecoded);
      break;
  }
  MoveIntoPlace(host, *target, wanted, command.overwrite, options.max_extract_bytes);
  return outcome;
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
  if (command.tool == ArchiverTool::kPak) return;
  std::optional<std::string> archive = dos.HostPath(command.archive);
  if (!archive) archive = dos.HostPathForCreate(command.archive);
  if (!archive) return;
  struct stat st;
  const bool existed = lstat(archive->c_str(), &st) == 0;
  if (existed) {
    if (!S_ISREG(st.st_mode)) return;
    // Some archivers take a damaged or foreign file for an empty archive
    // and write a new one over it: an existing archive must list members.
    if (st.st_size > 0 && !ListsMembers(command.tool, *archive, options)) return;
  }
  const std::map<std::string, std::vector<std::string>> files = FilesToAdd(dos, command.files);
  if (files.empty()) return;
  const bool move = command.action == ArchiverAction::kMove;

  // zip writes its new archive as a work file ziXXXXXX beside the archive,
  // jlha leaves NAME.BAK beside the archive it changes, and arj keeps the
  // archive under its work name ARJTEMP.$nn beside it while it writes the
  // new one; an archiver stopped midway would leave that file among the
  // uploads (or the upload renamed). All of them therefore work on a link
  // in a private directory, so that no upload is renamed or hit and nothing
  // is left among the uploads; the result replaces the archive only when
  // every step succeeded. None writes into the archive file in place.
  const std::string work = MakeTempDirIn(DirName(*archive));
  if (work.empty()) return;
  const std::string copy = work + "/" + BaseName(*archive);
  if (existed && link(archive->c_str(), copy.c_str()) != 0) {
    RemoveTree(work);
    return;
  }
  ChildSpec spec;
  spec.timeout_seconds = options.timeout_seconds;
  spec.own_session = true;
  bool ok = true;
  for (const auto& [dir, names] : files) {
    switch (command.tool) {
      case ArchiverTool::kZip:
        spec.argv = {"zip", "-q", "-j"};
        if (move) spec.argv.push_back("-m");
        spec.argv.push_back(copy);
        for (const std::string& name : names) spec.argv.push_back(HostChild(dir, name));
        break;
      case ArchiverTool::kArj:
        spec.argv = {"arj", move ? "m" : "a", "-e", "-y", copy};
        for (const std::string& name : names) spec.argv.push_back(HostChild(dir, name));
        break;
      case ArchiverTool::kLha:
        spec.argv = {"jlha", move ? "mq" : "aq", copy};
        spec.argv.insert(spec.argv.end(), names.begin(), names.end());
        break;
      case ArchiverTool::kPak:
        break;
    }
    spec.cwd = dir;
    ok = RunChild(spec) == 0 && ok;
  }
  // When the result cannot replace the archive, the archive stays as it
  // was, without the added files.
  if (ok && IsRegularFile(copy)) (void)::rename(copy.c_str(), archive->c_str());
  RemoveTree(work);
}

}  // namespace

bool ChangesReadOnlyArchive(const DosFs& dos, const ArchiverCommand& command) {
  if (command.action == ArchiverAction::kExtract) return false;
  const std::optional<std::string> archive = dos.HostPath(command.archive);
  struct stat st;
  return archive && stat(archive->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

CommandOutcome RunArchiverCommand(DosFs& dos, const ArchiverCommand& command,
                                  const CommandOptions& options) {
  // What a dry run may not change is never handed to an archiver, nor a
  // read-only archive to one that would change it.
  if (!DryRunMayRun(dos, command) || ChangesReadOnlyArchive(dos, command)) return {};
  if (command.action == ArchiverAction::kExtract) return Extract(dos, command, options);
  Add(dos, command, options);
  return {};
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
  // Directories (and entries whose type the directory does not tell) are
  // walked; anything else, links included, is simply unlinked.
  std::vector<std::pair<std::string, bool>> entries;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") {
        entries.emplace_back(name, e->d_type == DT_DIR || e->d_type == DT_UNKNOWN);
      }
    }
    closedir(d);
  }
  for (const auto& [name, walk] : entries) {
    const std::string path = HostChild(dir, name);
    if (walk) {
      RemoveTree(path);
    } else {
      ::unlink(path.c_str());
    }
  }
  return true;
}

}  // namespace tidylist
