// The host side of the archiver commands, and the scratch directory: the
// files go through the host file system, the archivers run as children.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "dos/dos_fs.h"
#include "exec/archive_check.h"
#include "exec/archive_reader.h"
#include "exec/archiver.h"
#include "exec/archiver_scratch.h"
#include "exec/command_interpreter_child.h"
#include "host/host_fs.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Listings of an archive are short, but a damaged archive may hang a tool.
constexpr int kListTimeoutSeconds = 60;

std::string HostChild(const std::string& dir, std::string_view name) {
  return host::Join(dir, name);
}

std::string BaseName(const std::string& path) { return std::string(host::Leaf(path)); }

std::string DirName(const std::string& path) { return host::Parent(path); }

bool IsRegularFile(HostFs& fs, const std::string& path) {
  HostStat st;
  return fs.Lstat(path, &st).ok() && st.is_file();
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
bool ListsMembers(HostFs& fs, ArchiverTool tool, const std::string& archive,
                  const CommandOptions& options) {
  if (const std::optional<ArchiveFormat> format = InProcessFormat(tool, options)) {
    ArchiveReader reader(fs, *format, archive);
    ArchiveEntry entry;
    int members = 0;
    ArchiveReader::Step step;
    while ((step = reader.Next(entry)) == ArchiveReader::Step::kEntry) ++members;
    if (step == ArchiveReader::Step::kEnd) return members > 0;
  }
  const std::optional<std::vector<std::string>> members =
      ListWithHostArchiver(tool, fs.PathForChild(archive));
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
  HostExtraction(HostFs& fs, const std::string& target, const CommandOptions& options,
                 CommandOutcome& outcome)
      : fs_(fs), options_(options), outcome_(outcome) {
    if (const HostStatus s = MakeUniqueDirectory(fs, target, ".tidylist-", &work_); !s.ok()) {
      Failed(s);
    }
  }
  ~HostExtraction() {
    if (!work_.empty()) Failed(RemoveTree(fs_, work_));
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
      Failed(EmptyDirectory(fs_, work_));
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
    std::vector<HostDirEntry> entries;
    if (fs_.List(work_, &entries).ok()) {
      for (const HostDirEntry& e : entries) {
        if (Upper(e.name) == wanted && (found.empty() || e.name == member)) found = e.name;
      }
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
    if (!fs_.MakeDir(dir, 0700).ok() || !fs_.Symlink(archive, link).ok()) return archive;
    return link;
  }

  /// Notes a failure of a call of the program's own (not the archiver's)
  /// as the reason a member could not be written.
  void Failed(const HostStatus& s) const {
    if (!s.ok() && outcome_.write_error.empty()) outcome_.write_error = s.reason();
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
  HostFs& fs_;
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
bool MayPlace(HostFs& fs, const std::string& destination, bool overwrite) {
  HostStat existing;
  if (!fs.Lstat(destination, &existing).ok()) return true;
  return overwrite && !existing.is_dir();
}

// Writes a member read in-process as `target`/`name`. Where nothing stands
// under the name the file is created there (exclusively: never through a
// link planted meanwhile); otherwise it is written beside it first and then
// replaces what stands there (a link is replaced, never followed). A file
// that cannot be written whole is removed. "" or the reason it failed.
std::string WriteMember(HostFs& fs, const std::string& target, const std::string& name,
                        const std::string& data, bool overwrite) {
  const std::string destination = HostChild(target, name);
  HostStat existing;
  const bool exists = fs.Lstat(destination, &existing).ok();
  if (exists && (!overwrite || existing.is_dir())) return "";
  constexpr OpenFlags kCreate =
      OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kExclusive | OpenFlags::kNoFollow;
  std::string path = destination;
  std::unique_ptr<HostFile> file;
  HostStatus opened(EEXIST);
  if (!exists) opened = fs.Open(destination, kCreate, 0644, &file);
  for (int attempt = 0; !file && attempt < 100 && (attempt == 0 || opened.error() == EEXIST);
       ++attempt) {
    path = HostChild(
        target, ".tidylist-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp");
    opened = fs.Open(path, kCreate, 0644, &file);
  }
  if (!file) return opened.reason();
  HostStatus failure = WriteAll(*file, data);
  if (const HostStatus closed = file->Close(); failure.ok()) failure = closed;
  if (failure.ok() && path != destination) failure = fs.Rename(path, destination);
  if (!failure.ok()) {
    (void)fs.Unlink(path);
    return failure.reason();
  }
  return "";
}

// Moves the wanted members that came out whole into `target`, under their
// upper-cased names: regular files smaller than the bound only.
void MoveIntoPlace(HostFs& fs, const HostExtraction& host, const std::string& target,
                   const std::vector<std::string>& wanted, bool overwrite,
                   std::uint64_t max_bytes) {
  std::set<std::string> moved;
  for (const std::string& member : wanted) {
    const std::string upper = Upper(member);
    if (moved.contains(upper)) continue;
    const std::string found = host.Found(member);
    if (found.empty()) continue;
    const std::string source = HostChild(host.work(), found);
    HostStat st;
    if (!fs.Lstat(source, &st).ok() || !st.is_file()) continue;
    if (max_bytes > 0 && static_cast<std::uint64_t>(st.size) >= max_bytes) continue;
    const std::string destination = HostChild(target, upper);
    if (!MayPlace(fs, destination, overwrite)) continue;
    // A member that cannot be moved into place stays in the work
    // directory, which is removed: for the caller it was not extracted.
    const HostStatus renamed = fs.Rename(source, destination);
    host.Failed(renamed);
    if (renamed.ok()) moved.insert(upper);
  }
}

CommandOutcome Extract(DosFs& dos, const ArchiverCommand& command, const CommandOptions& options,
                       const std::vector<std::string>& keep) {
  CommandOutcome outcome;
  HostFs& fs = dos.host();
  const std::optional<std::string> archive = dos.HostPath(command.archive);
  if (!archive || !IsRegularFile(fs, *archive)) return outcome;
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
  bool wrote = false;
  if (const std::optional<ArchiveFormat> format = InProcessFormat(command.tool, options)) {
    ArchiveReader reader(fs, *format, *archive);
    std::set<std::string> kept_names;
    for (const std::string& name : keep) kept_names.insert(Upper(name));
    MemberSearch search = SearchMembers(reader, patterns, options.max_extract_bytes,
                                        [&](const std::string& name, const std::string& data) {
                                          std::string upper = Upper(name);
                                          if (kept_names.contains(upper)) {
                                            outcome.kept.insert_or_assign(std::move(upper), data);
                                            return;
                                          }
                                          wrote = true;
                                          const std::string error = WriteMember(
                                              fs, *target, upper, data, command.overwrite);
                                          if (!error.empty() && outcome.write_error.empty())
                                            outcome.write_error = error;
                                        });
    undecoded = std::move(search.undecoded);
    patterns = std::move(search.open_patterns);
    if (patterns.empty() && undecoded.empty()) {
      outcome.wrote_nothing = !wrote;
      return outcome;
    }
  }

  HostExtraction host(fs, *target, options, outcome);
  if (!host.ready()) return outcome;
  // The archivers are children: they read the archive where the disk has it.
  const std::string on_disk = fs.PathForChild(*archive);
  std::vector<std::string> wanted;
  switch (command.tool) {
    case ArchiverTool::kZip:
      wanted = ExtractZip(host, on_disk, patterns, undecoded);
      break;
    case ArchiverTool::kLha:
      wanted = ExtractLha(host, on_disk, patterns, undecoded);
      break;
    case ArchiverTool::kArj:
    case ArchiverTool::kPak:
      wanted = ExtractListed(host, command.tool, on_disk, patterns, undecoded);
      break;
  }
  MoveIntoPlace(fs, host, *target, wanted, command.overwrite, options.max_extract_bytes);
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
    if (!host || !IsRegularFile(dos.host(), *host)) continue;
    by_dir[DirName(*host)].push_back(BaseName(*host));
  }
  return by_dir;
}

// A failure of the program's own calls around the archiver (not of the
// archiver, whose exit status is not judged) is reported as the reason
// the files could not be added.
CommandOutcome Add(DosFs& dos, const ArchiverCommand& command, const CommandOptions& options) {
  CommandOutcome outcome;
  auto failed = [&outcome](const HostStatus& s) {
    if (!s.ok() && outcome.write_error.empty()) outcome.write_error = s.reason();
  };
  if (command.tool == ArchiverTool::kPak) return outcome;
  HostFs& fs = dos.host();
  std::optional<std::string> archive = dos.HostPath(command.archive);
  if (!archive) archive = dos.HostPathForCreate(command.archive);
  if (!archive) return outcome;
  HostStat st;
  const bool existed = fs.Lstat(*archive, &st).ok();
  if (existed) {
    if (!st.is_file()) return outcome;
    // Some archivers take a damaged or foreign file for an empty archive
    // and write a new one over it: an existing archive must list members.
    if (st.size > 0 && !ListsMembers(fs, command.tool, *archive, options)) return outcome;
  }
  const std::map<std::string, std::vector<std::string>> files = FilesToAdd(dos, command.files);
  if (files.empty()) return outcome;
  const bool move = command.action == ArchiverAction::kMove;

  // zip writes its new archive as a work file ziXXXXXX beside the archive,
  // jlha leaves NAME.BAK beside the archive it changes, and arj keeps the
  // archive under its work name ARJTEMP.$nn beside it while it writes the
  // new one; an archiver stopped midway would leave that file among the
  // uploads (or the upload renamed). All of them therefore work on a link
  // in a private directory, so that no upload is renamed or hit and nothing
  // is left among the uploads; the result replaces the archive only when
  // every step succeeded. None writes into the archive file in place.
  std::string work;
  if (const HostStatus s = MakeUniqueDirectory(fs, DirName(*archive), ".tidylist-", &work);
      !s.ok()) {
    failed(s);
    return outcome;
  }
  const std::string copy = work + "/" + BaseName(*archive);
  if (existed) {
    if (const HostStatus s = fs.Link(*archive, copy); !s.ok()) {
      failed(s);
      failed(RemoveTree(fs, work));
      return outcome;
    }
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
  if (ok && IsRegularFile(fs, copy)) failed(fs.Rename(copy, *archive));
  failed(RemoveTree(fs, work));
  return outcome;
}

}  // namespace

bool ChangesReadOnlyArchive(const DosFs& dos, const ArchiverCommand& command) {
  if (command.action == ArchiverAction::kExtract) return false;
  const std::optional<std::string> archive = dos.HostPath(command.archive);
  HostStat st;
  return archive && dos.host().Stat(*archive, &st).ok() && st.is_file() && st.unwritable();
}

CommandOutcome RunArchiverCommand(DosFs& dos, const ArchiverCommand& command,
                                  const CommandOptions& options,
                                  const std::vector<std::string>& keep) {
  // What a dry run may not change is never handed to an archiver, nor a
  // read-only archive to one that would change it.
  if (!DryRunMayRun(dos, command) || ChangesReadOnlyArchive(dos, command)) return {};
  if (command.action == ArchiverAction::kExtract) return Extract(dos, command, options, keep);
  if (command.action == ArchiverAction::kTest) {
    CommandOutcome outcome;
    if (const std::optional<std::string> archive = dos.HostPath(command.archive)) {
      // The archiver is a child: it reads the archive where the disk has it.
      outcome.test =
          CheckArchive(dos.host(), command.tool, *archive, dos.CurrentHostDir(), options);
    }
    return outcome;
  }
  return Add(dos, command, options);
}

bool KeepPlainFile(HostFs& fs, const std::string& dir, std::string_view name,
                   std::uint64_t max_bytes) {
  const std::string wanted = Upper(name);
  std::vector<std::string> matches;
  std::vector<HostDirEntry> entries;
  if (fs.List(dir, &entries).ok()) {
    for (const HostDirEntry& e : entries) {
      if (Upper(e.name) == wanted) matches.push_back(e.name);
    }
  }
  bool have = false;
  std::string keep;
  for (const std::string& match : matches) {
    const std::string path = HostChild(dir, match);
    HostStat st;
    if (!fs.Lstat(path, &st).ok()) continue;
    const bool plain =
        st.is_file() && (max_bytes == 0 || static_cast<std::uint64_t>(st.size) <= max_bytes);
    if (!plain || have) {
      // Links, directories, devices, oversized files and second copies go.
      if (st.is_dir()) {
        (void)RemoveTree(fs, path);
      } else {
        (void)fs.Unlink(path);
      }
      continue;
    }
    have = true;
    keep = match;
  }
  if (!have) return false;
  const std::string exact(name);
  if (keep != exact) {
    if (!fs.Rename(HostChild(dir, keep), HostChild(dir, exact)).ok()) return false;
  }
  return IsRegularFile(fs, HostChild(dir, exact));
}

HostStatus EmptyDirectory(HostFs& fs, const std::string& dir) {
  HostStat st;
  if (!fs.Lstat(dir, &st).ok() || !st.is_dir()) return HostStatus(ENOTDIR);
  // Directories (and entries whose type the directory does not tell) are
  // walked; anything else, links included, is simply unlinked.
  std::vector<HostDirEntry> entries;
  HostStatus first = fs.List(dir, &entries);
  if (!first.ok()) entries.clear();
  for (const HostDirEntry& e : entries) {
    const std::string path = HostChild(dir, e.name);
    const HostStatus s = e.type == HostType::kDirectory || e.type == HostType::kUnknown
                             ? RemoveTree(fs, path)
                             : fs.Unlink(path);
    if (first.ok() && s.error() != ENOENT) first = s;
  }
  return first;
}

}  // namespace tidylist
