// The program's entry point: wires the modules into the start-up and runs
// the main procedure.
#include "app/program.h"
#include "app/services.h"

int main(int argc, char** argv) {
  tidylist::Services services;
  return tidylist::RunTidylist(argc, argv, tidylist::MakeProgramHooks(services));
}
