// COMMAND_LINE: the command tail of the program as DOS passes it.
#ifndef TIDYLIST_PROCESS_COMMAND_TAIL_H_
#define TIDYLIST_PROCESS_COMMAND_TAIL_H_

#include <string>
#include <vector>

namespace tidylist {

/// The command tail for the program's arguments (argv[1..]): a blank and
/// the arguments joined by blanks, at most 127 characters, trailing blanks
/// removed ("" for none).
std::string CommandTail(const std::vector<std::string>& args);

}  // namespace tidylist

#endif  // TIDYLIST_PROCESS_COMMAND_TAIL_H_
