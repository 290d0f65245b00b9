// Whether the places a key-word record sends files and entries to are
// there: a record may name a directory that is made later, but until then
// every upload it matches fails its move.
#ifndef TIDYLIST_KEYWORDS_KEYWORD_DESTINATIONS_H_
#define TIDYLIST_KEYWORDS_KEYWORD_DESTINATIONS_H_

#include <string>
#include <vector>

#include "keywords/keyword_table.h"

namespace tidylist {

class DosFs;

/// A directory a record names that is not there.
struct MissingDestination {
  std::string directory;  ///< the directory, as the record names it
  /// "DEST_DIRECTO C:\GAMES does not exist", or "the directory of
  /// DEST_LISTING C:\AREA\GAMES.DIR does not exist".
  std::string text;
};

/// The directories of `record` that do not exist: its DEST_DIRECTO, and
/// the directory of its DEST_LISTING (a missing listing is made by its
/// first entry). Blank paths say nothing (they are refused elsewhere).
/// Leaves the error code as it was.
std::vector<MissingDestination> MissingDestinations(DosFs& dos, const SMA& record);

}  // namespace tidylist

#endif  // TIDYLIST_KEYWORDS_KEYWORD_DESTINATIONS_H_
