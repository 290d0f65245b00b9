// The program's entry point: wires the modules into the start-up and runs
// the main procedure.
#include <filesystem>

#include "app/help_files.h"
#include "app/program.h"
#include "app/services.h"
#include "platform/program_location.h"

#ifndef TIDYLIST_DATADIR
#define TIDYLIST_DATADIR "/usr/local/share/tidylist"
#endif

int main(int argc, char** argv) {
  tidylist::Services services;
  // The help file installed with the program: share/tidylist beside its
  // bin/ directory (wherever the installation was put), else the data
  // directory of the configured prefix.
  const std::vector<std::string> data_dirs =
      tidylist::InstalledDataDirs(tidylist::ProgramDirectory(), TIDYLIST_DATADIR);
  if (!data_dirs.empty()) services.installed_help = data_dirs.front() + "/TIDYLIST.HLP";
  return tidylist::RunTidylist(argc, argv, tidylist::MakeProgramHooks(services));
}
