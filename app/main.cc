// The program's entry point: fills the start-up hooks with the modules
// that provide them and runs the main procedure.
#include "app/program.h"

int main(int argc, char** argv) {
  tidylist::ProgramHooks hooks;
  // Until the real services are connected here, the key-word file opening,
  // the batch run and the menu do nothing.
  hooks.open_files = [](tidylist::Program&) {};
  hooks.pcb_import = [](tidylist::Program&, const tidylist::BatchSettings&) {};
  hooks.interactive = [](tidylist::Program&) {};
  return tidylist::RunTidylist(argc, argv, hooks);
}
