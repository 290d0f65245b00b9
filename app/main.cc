// The program's entry point: wires the modules into the start-up and runs
// the main procedure.
#include <filesystem>

#include "app/program.h"
#include "app/services.h"

#ifndef TIDYLIST_DATADIR
#define TIDYLIST_DATADIR "/usr/local/share/tidylist"
#endif

int main(int argc, char** argv) {
  tidylist::Services services;
  services.installed_help = std::string(TIDYLIST_DATADIR) + "/TIDYLIST.HLP";
  return tidylist::RunTidylist(argc, argv, tidylist::MakeProgramHooks(services));
}
