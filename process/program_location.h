// Where the running program lies on the host, so that it can find the data
// files installed beside it wherever the installation was put.
#ifndef TIDYLIST_PROCESS_PROGRAM_LOCATION_H_
#define TIDYLIST_PROCESS_PROGRAM_LOCATION_H_

#include <string>

namespace tidylist {

/// Host directory holding the running executable (symbolic links on the way
/// resolved, no trailing slash); empty when the host cannot tell.
std::string ProgramDirectory();

}  // namespace tidylist

#endif  // TIDYLIST_PROCESS_PROGRAM_LOCATION_H_
