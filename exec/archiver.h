// The DOS archiver command lines that the host carries out itself with its
// own archivers (unzip/zip, arj, lhasa/jlha, unar/arc): parsing a command
// line into words and running the matching host programs with argument
// vectors, never through a shell.
#ifndef TIDYLIST_EXEC_ARCHIVER_H_
#define TIDYLIST_EXEC_ARCHIVER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/command_interpreter.h"

namespace tidylist {

class DosFs;

enum class ArchiverTool { kZip, kArj, kLha, kPak };
enum class ArchiverAction { kExtract, kAdd, kMove };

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

/// Reads PKUNZIP, PKZIP [-M], ARJ E/X/A/M, LHA E/X/A/M and PAK E/X lines
/// (the program name may carry a path and .EXE/.COM). nullopt for any other
/// line, and for one without an archive name.
std::optional<ArchiverCommand> ParseArchiverCommand(std::string_view line);

/// True when a stored member name is one the translation will extract for
/// the DOS name `pattern` (wildcards allowed): the member lies at the top of
/// the archive, is a valid DOS name once upper-cased, and matches the pattern
/// without regard to letter case.
bool MemberMatches(std::string_view pattern, std::string_view member);

/// Carries `command` out with the host's archivers in the host directory of
/// the current DOS directory. Extraction lists the archive first, picks the
/// members by MemberMatches, unpacks them into a private directory and moves
/// only regular files of at most options.max_extract_bytes into place,
/// under their upper-cased names. Adding skips "DUMMY$$.$$$" and files that
/// do not exist. Nothing is reported; the files on disk are the outcome.
void RunArchiverCommand(DosFs& dos, const ArchiverCommand& command, const CommandOptions& options);

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_ARCHIVER_H_
