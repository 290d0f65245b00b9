// Where the screens look for the help file: a copy in the start directory
// first, so that a board can keep its own, then the copy installed with the
// program.
#ifndef TIDYLIST_APP_HELP_FILES_H_
#define TIDYLIST_APP_HELP_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_fs.h"

namespace tidylist {

class Program;

/// The installed data directories, in the order they are tried:
/// `<prefix>/share/tidylist` when `program_dir` is `<prefix>/bin` (so an
/// installation under any prefix, or one moved whole, finds its own
/// files), then `configured`. Empty values and repeats are left out.
std::vector<std::string> InstalledDataDirs(const std::string& program_dir,
                                           const std::string& configured);

/// Host paths to hand to Screen::SetHelpFiles, first found wins:
/// TIDYLIST.HLP in the DOS directory `start_dir` (its name in any letter
/// case), then TIDYLIST.HLP in each of `data_dirs`.
std::vector<std::string> HelpFilePaths(const DosFs& dos, std::string_view start_dir,
                                       const std::vector<std::string>& data_dirs);

/// HelpFilePaths for the running program: its start directory, then the
/// data directories of its own installation and of the build's prefix.
std::vector<std::string> HelpFilePaths(Program& program);

}  // namespace tidylist

#endif  // TIDYLIST_APP_HELP_FILES_H_
