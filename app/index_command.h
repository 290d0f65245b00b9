// `tidylist --index PATH...`: reads the files of existing file areas into
// the content index, so that uploads of content the board has are known
// as duplicates from the first run on.
#ifndef TIDYLIST_APP_INDEX_COMMAND_H_
#define TIDYLIST_APP_INDEX_COMMAND_H_

#include <iosfwd>
#include <string>
#include <vector>

namespace tidylist {

class DosFs;

/// Indexes each directory of `paths` (DOS paths, or host paths, which hold
/// a "/", on a mapped drive) into the content index of the key-word
/// database `host_database`. One line per directory on `out` (its files,
/// how many were read, how many rows were dropped); complaints on `err`;
/// with `progress`, a progress line on `err` while a directory is read.
/// False when a path is no directory or the index cannot be written.
bool IndexFileAreas(DosFs& dos, const std::string& host_database,
                    const std::vector<std::string>& paths, std::ostream& out, std::ostream& err,
                    bool progress);

}  // namespace tidylist

#endif  // TIDYLIST_APP_INDEX_COMMAND_H_
