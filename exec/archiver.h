// The DOS archiver command lines that the host carries out itself: members
// of ZIP, LZH and ARJ archives read in-process where that works, the host's own
// archivers (unzip/zip, arj, lhasa/jlha, unar/arc) run with argument
// vectors, never through a shell, for everything else.
#ifndef TIDYLIST_EXEC_ARCHIVER_H_
#define TIDYLIST_EXEC_ARCHIVER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/command_interpreter.h"

namespace tidylist {

class ArchiveReader;
class DosFs;

enum class ArchiverTool { kZip, kArj, kLha, kPak };
enum class ArchiverAction { kExtract, kAdd, kMove, kTest };

/// One archiver command line as the DOS archivers read it.
struct ArchiverCommand {
  ArchiverTool tool = ArchiverTool::kZip;
  ArchiverAction action = ArchiverAction::kExtract;
  std::string archive;             ///< DOS path as written
  std::string target_dir;          ///< extraction into this DOS directory ("" current)
  std::vector<std::string> files;  ///< member names or files to add, as written
  bool overwrite = false;          ///< /O (PKUNZIP) or /Y (ARJ)
  bool quiet = false;              ///< output redirected to NUL
  std::string output;              ///< output redirected to this DOS file
};

/// The words of a command line, split at blanks and tabs; ">" is a word of
/// its own, so ">nul" gives ">" and "nul".
std::vector<std::string> SplitCommandWords(std::string_view line);

/// Reads PKUNZIP [-T], PKZIP [-M], ARJ E/X/A/M/T, LHA E/X/A/M/T and PAK E/X lines
/// (the program name may carry a path and .EXE/.COM). nullopt for any other
/// line, and for one without an archive name.
std::optional<ArchiverCommand> ParseArchiverCommand(std::string_view line);

/// True when a dry run may carry `command` out: an extraction into a
/// directory whose writes the dry run does not hold back (its scratch
/// directory), its output sent nowhere; likewise a test, which only reads
/// the archive, run from such a directory. An archiver that adds to or moves
/// into an archive (the message files, FILE_NFO.DIZ) would change an
/// upload, and is never run in a dry run. Outside a dry run, always true.
bool DryRunMayRun(const DosFs& dos, const ArchiverCommand& command);

/// True when `command` adds to or moves into an archive that exists and is
/// marked read-only (nobody may write it, the DOS read-only attribute): a
/// DOS archiver refuses such a file and leaves it as it was, and neither the
/// built-in translation nor COMSPEC is given the command.
bool ChangesReadOnlyArchive(const DosFs& dos, const ArchiverCommand& command);

/// True when a DOS name pattern holds a wildcard ("*" or "?").
bool HasDosWildcard(std::string_view pattern);

/// True when a stored member name is one the translation will extract for
/// the DOS name `pattern` (wildcards allowed): the member lies at the top of
/// the archive, is a valid DOS name once upper-cased, and matches the pattern
/// without regard to letter case.
bool MemberMatches(std::string_view pattern, std::string_view member);

/// What the search of one archive left for the host archivers.
struct MemberSearch {
  /// Stored names ("./" removed) of picked members the reader could not
  /// decode (a method it does not know, damage, encryption).
  std::vector<std::string> undecoded;
  /// Patterns the search could not settle because the archive could not be
  /// opened or a header could not be read before their member was found
  /// (patterns with wildcards: before the directory's end).
  std::vector<std::string> open_patterns;
};

/// Receives a member read whole: its stored name ("./" removed) and data.
using TakeMember = std::function<void(const std::string& name, const std::string& data)>;

/// Searches the directory of `reader` for the members `patterns` name
/// (MemberMatches): the first stored member of each upper-cased name. Each
/// picked regular file smaller than `max_bytes` is read into memory and
/// handed to `take` at once, in stored order; links, directories, devices
/// and larger files are passed over, as never extracted. The search stops
/// as soon as every pattern without wildcards has its member, so its cost
/// is bounded by the first match and not by the number of members. When
/// the whole directory reads cleanly, a pattern without a member is
/// settled: the member is not there.
MemberSearch SearchMembers(ArchiveReader& reader, const std::vector<std::string>& patterns,
                           std::uint64_t max_bytes, const TakeMember& take);

/// Carries `command` out in the host directory of the current DOS
/// directory.
///
/// Extraction picks the members by MemberMatches, the first stored of each
/// upper-cased name, and writes only regular files smaller than
/// options.max_extract_bytes, under their upper-cased names. ZIP, LZH and
/// ARJ members are read in-process (options.in_process); the host's
/// archiver runs only for what the reader reports it cannot do (a method it
/// does not decode, damage, encryption, a multi-volume archive, an archive
/// or header it cannot read), and for PAK. Host archivers unpack into a private directory and are
/// judged by their exit status: what an archiver that failed, was killed or
/// ran out of time wrote is removed, so that a member is either extracted
/// whole or not at all.
///
/// An extracted member whose DOS name `keep` holds (in any letter case)
/// and that is read in-process is not written: it is handed back in
/// CommandOutcome::kept.
/// A test reports its verdict in the outcome (CheckArchive).
///
/// Adding skips "DUMMY$$.$$$" and files that do not exist, and works on a
/// link to the archive in a private directory, so that no work file of an
/// archiver is left beside the archive.
CommandOutcome RunArchiverCommand(DosFs& dos, const ArchiverCommand& command,
                                  const CommandOptions& options,
                                  const std::vector<std::string>& keep = {});

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_ARCHIVER_H_
