/*
 * Builds interpreter options from the environment, all but comspec keeping their defaults.
 */
#include "exec/command_interpreter.h"

#include <cstdlib>

namespace tidylist {

CommandInterpreter::~CommandInterpreter() = default;

CommandOptions CommandOptionsFromEnvironment() {
  CommandOptions options;
  // COMSPEC set but empty acts as unset.
  if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr) {
    options.comspec = comspec;
  }
  return options;
}

}  // namespace tidylist
