#include "app/help_files.h"

#include <algorithm>

#include "app/program.h"
#include "process/program_location.h"

#ifndef TIDYLIST_DATADIR
#define TIDYLIST_DATADIR ""
#endif

namespace tidylist {

namespace {

void AddOnce(std::vector<std::string>& list, std::string value) {
  if (value.empty()) return;
  if (std::find(list.begin(), list.end(), value) != list.end()) return;
  list.push_back(std::move(value));
}

}  // namespace

std::vector<std::string> InstalledDataDirs(const std::string& program_dir,
                                           const std::string& configured) {
  std::vector<std::string> dirs;
  std::string dir = program_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  constexpr std::string_view kBin = "/bin";
  if (dir.size() >= kBin.size() && dir.compare(dir.size() - kBin.size(), kBin.size(), kBin) == 0) {
    AddOnce(dirs, dir.substr(0, dir.size() - kBin.size()) + "/share/tidylist");
  }
  AddOnce(dirs, configured);
  return dirs;
}

std::vector<std::string> HelpFilePaths(const DosFs& dos, std::string_view start_dir,
                                       const std::vector<std::string>& data_dirs) {
  std::vector<std::string> paths;
  std::string dos_name(start_dir);
  if (!dos_name.empty() && dos_name.back() != '\\') dos_name += '\\';
  dos_name += Program::kHelpFile;
  // An existing file is found whatever the case of its name; a missing one
  // is still tried under its own name, in case the operator puts it there
  // while the program runs.
  if (std::optional<std::string> host = dos.HostPathForCreate(dos_name)) {
    AddOnce(paths, *host);
  }
  for (const std::string& dir : data_dirs) {
    AddOnce(paths, dir + "/" + std::string(Program::kHelpFile));
  }
  return paths;
}

std::vector<std::string> HelpFilePaths(Program& program) {
  return HelpFilePaths(program.dos(), program.start_dir().trimmed(),
                       InstalledDataDirs(ProgramDirectory(), TIDYLIST_DATADIR));
}

}  // namespace tidylist
