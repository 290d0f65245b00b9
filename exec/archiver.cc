// Parsing of DOS archiver command lines, and the search of an archive's
// member directory for the members a command names.
#include "exec/archiver.h"

#include <set>

#include "dos/dos_fs.h"
#include "exec/archive_reader.h"
#include "text/text.h"

namespace tidylist {
namespace {

// The program name of the first word: without its path and .EXE or .COM.
std::string ProgramName(std::string_view word) {
  std::string name = Upper(word);
  if (const std::size_t slash = name.find_last_of("\\:"); slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  // The length test leaves a word that is nothing but ".EXE" as it is instead of cutting it to an
  // empty name.
  if (name.size() > 4 && (name.ends_with(".EXE") || name.ends_with(".COM"))) {
    name.resize(name.size() - 4);
  }
  return name;
}

bool IsSwitch(std::string_view word) { return !word.empty() && (word[0] == '/' || word[0] == '-'); }

}  // namespace

std::vector<std::string> SplitCommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Skipping an empty word makes runs of blanks harmless, and it guarantees that no word is empty:
  // ParseArchiverCommand reads word[0] and word.back() without a check.
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (const char c : line) {
    if (c == ' ' || c == '\t') {
      flush();
    } else if (c == '>') {
      flush();
      words.emplace_back(1, c);
    } else {
      word += c;
    }
  }
  flush();
  return words;
}

std::optional<ArchiverCommand> ParseArchiverCommand(std::string_view line) {
  std::vector<std::string> words = SplitCommandWords(line);
  if (words.empty()) return std::nullopt;

  ArchiverCommand command;
  // Redirections: "> NUL", ">nul", ">> FILE".
  std::vector<std::string> rest;
  // Starts at 1 because words[0] is the program. Redirections are taken out first, wherever they
  // stand, so that a redirect target is never read as the archive or a member. A ">" with nothing
  // after it is dropped.
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == ">") {
      while (i + 1 < words.size() && words[i + 1] == ">") ++i;  // ">>"
      if (i + 1 < words.size()) {
        ++i;
        if (Upper(words[i]) == "NUL") {
          command.quiet = true;
        } else {
          command.output = words[i];
        }
      }
      continue;
    }
    rest.push_back(words[i]);
  }

  const std::string program = ProgramName(words[0]);
  // Index in rest of the first word that may be a switch or the archive: 0 for PKZIP and PKUNZIP,
  // which have no verb, and 1 after the verb of the others.
  std::size_t next = 0;
  if (program == "PKUNZIP") {
    command.tool = ArchiverTool::kZip;
    command.action = ArchiverAction::kExtract;
  } else if (program == "PKZIP") {
    command.tool = ArchiverTool::kZip;
    command.action = ArchiverAction::kAdd;
  } else if (program == "ARJ" || program == "LHA" || program == "PAK") {
    command.tool = program == "ARJ"   ? ArchiverTool::kArj
                   : program == "LHA" ? ArchiverTool::kLha
                                      : ArchiverTool::kPak;
    if (rest.empty()) return std::nullopt;
    const std::string verb = Upper(rest[0]);
    next = 1;
    if (verb == "E" || verb == "X") {
      command.action = ArchiverAction::kExtract;
    } else if ((verb == "A" || verb == "M") && command.tool != ArchiverTool::kPak) {
      command.action = verb == "A" ? ArchiverAction::kAdd : ArchiverAction::kMove;
    } else if (verb == "T" && command.tool != ArchiverTool::kPak) {
      command.action = ArchiverAction::kTest;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }

  // Switches: a word starting with "/" anywhere (no DOS name holds "/"); a
  // word starting with "-" before the archive name unless it looks like a
  // file name (holds a "."); after the archive only the known switches, so
  // that an upload named "-X.ZIP" stays a name.
  for (std::size_t i = next; i < rest.size(); ++i) {
    const std::string& word = rest[i];
    const std::string upper = Upper(word);
    const bool before_archive = command.archive.empty();
    const bool is_switch =
        word[0] == '/' ||
        (word[0] == '-' && before_archive && word.find('.') == std::string::npos) ||
        (word[0] == '-' && (upper == "-O" || upper == "-Y" || upper == "-M"));
    if (is_switch && IsSwitch(word)) {
      // The whole rest of the word is compared, so a switch not named here is dropped without
      // effect and does not become a file name.
      const std::string name = upper.substr(1);
      if (name == "O" || name == "Y") command.overwrite = true;
      if (name == "M" && program == "PKZIP") command.action = ArchiverAction::kMove;
      if (name == "T" && program == "PKUNZIP") command.action = ArchiverAction::kTest;
      continue;
    }
    if (before_archive) {
      command.archive = word;
    } else if (command.action == ArchiverAction::kExtract && command.files.empty() &&
               command.target_dir.empty() && (word.back() == '\\' || word.back() == ':')) {
      command.target_dir = word;
    } else {
      command.files.push_back(word);
    }
  }
  if (command.archive.empty()) return std::nullopt;
  return command;
}

bool DryRunMayRun(const DosFs& dos, const ArchiverCommand& command) {
  if (!dos.dry_run()) return true;
  const bool reads_only =
      command.action == ArchiverAction::kExtract || command.action == ArchiverAction::kTest;
  // Redirected output counts as a write of its own, so even a command that only reads is refused
  // when it names an output file.
  if (!reads_only || !command.output.empty()) return false;
  const std::optional<std::string> target = command.target_dir.empty()
                                                ? std::optional<std::string>(dos.CurrentHostDir())
                                                : dos.HostPath(command.target_dir);
  return target && !dos.Withholds(*target);
}

bool HasDosWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool MemberMatches(std::string_view pattern, std::string_view member) {
  if (member.starts_with("./")) member.remove_prefix(2);
  // A leading "-" would look like a switch on a host archiver's command line; a leading "." covers
  // "..".
  if (member.empty() || member[0] == '-' || member[0] == '.') return false;
  for (const char c : member) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Separators mean the member does not lie at the top. Wildcards and brackets are refused
    // because unzip would take such a stored name for a pattern.
    if (u < 32 || u == 127 || c == '/' || c == '\\' || c == '*' || c == '?' || c == '[' ||
        c == ']') {
      return false;
    }
  }
  const std::string name = Upper(member);
  if (!IsDosName(name)) return false;
  return MatchesDosPattern(Upper(pattern), name);
}

MemberSearch SearchMembers(ArchiveReader& reader, const std::vector<std::string>& patterns,
                           std::uint64_t max_bytes, const TakeMember& take) {
  MemberSearch search;
  // Patterns without wildcards name one member each; they are settled by
  // their first match. The others need the whole directory.
  std::vector<bool> settled(patterns.size(), false);
  std::size_t literals_open = 0;
  for (const std::string& pattern : patterns) literals_open += HasDosWildcard(pattern) ? 0 : 1;
  const bool all_literal = literals_open == patterns.size();
  std::set<std::string> taken;
  bool complete = false;
  ArchiveEntry entry;
  std::string data;
  // With only literals the loop ends once the last is found. An empty pattern list counts as all
  // literal, so nothing is read.
  while (!(all_literal && literals_open == 0)) {
    const ArchiveReader::Step step = reader.Next(entry);
    if (step != ArchiveReader::Step::kEntry) {
      complete = step == ArchiveReader::Step::kEnd;
      break;
    }
    std::string name = entry.name;
    if (name.starts_with("./")) name.erase(0, 2);
    std::size_t which = patterns.size();
    for (std::size_t i = 0; i < patterns.size() && which == patterns.size(); ++i) {
      if (MemberMatches(patterns[i], name)) which = i;
    }
    // The name is claimed before size, type and decoding are looked at: if "readme.txt" is too
    // large, a later "README.TXT" is still passed over.
    if (which == patterns.size() || !taken.insert(Upper(name)).second) continue;
    // Settling before the checks below keeps a link or an oversized member from being reported as
    // open and then asked of a host archiver.
    if (!HasDosWildcard(patterns[which]) && !settled[which]) {
      settled[which] = true;
      --literals_open;
    }
    // A bound of 0 means no limit, and a size equal to the bound is already too large. An entry of
    // unknown size goes on to Read, which is given the same bound.
    if (!entry.regular || (entry.size_known && max_bytes > 0 && entry.size >= max_bytes)) {
      continue;
    }
    if (entry.encrypted) {
      search.undecoded.push_back(name);
      continue;
    }
    switch (reader.Read(max_bytes, data)) {
      case ArchiveReader::Data::kRead:
        take(name, data);
        break;
      // Neither taken nor listed as undecoded, so the host archivers are not asked for this
      // member.
      case ArchiveReader::Data::kTooLarge:
      case ArchiveReader::Data::kTimedOut:
        break;
      case ArchiveReader::Data::kError:
        search.undecoded.push_back(name);
        break;
    }
  }
  if (all_literal && literals_open == 0) complete = true;
  // A wildcard pattern is reported here even if some of its members were already taken, since more
  // may follow the point where reading stopped.
  if (!complete) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (!settled[i]) search.open_patterns.push_back(patterns[i]);
    }
  }
  return search;
}

}  // namespace tidylist
