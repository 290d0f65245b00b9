/*
 * Looks up the two places a record names and returns an entry with its message text for each that
 * is absent, DEST_DIRECTO before DEST_LISTING. The lookups share the error code of DosFs, so it is
 * saved before the first one and put back after the last.
 */
#include "keywords/keyword_destinations.h"

#include <string_view>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "text/text.h"

namespace tidylist {
namespace {

// "C:\GAMES\" -> "C:\GAMES"; a root ("C:\", "\") keeps its backslash.
std::string_view WithoutFinalBackslash(std::string_view dir) {
  const bool root = dir == "\\" || (dir.size() == 3 && dir[1] == ':');
  if (!root && dir.size() > 1 && dir.back() == '\\') dir.remove_suffix(1);
  return dir;
}

bool DirectoryThere(DosFs& dos, std::string_view dir) {
  DosFileInfo info;
  // A plain file of that name does not count: Stat must succeed and report a directory.
  return dos.Stat(WithoutFinalBackslash(dir), &info) && info.is_dir;
}

}  // namespace

std::vector<MissingDestination> MissingDestinations(DosFs& dos, const SMA& record) {
  ErrorState& errors = dos.errors();
  const int saved = errors.ERRORCODE();
  std::vector<MissingDestination> missing;
  const std::string_view directory = TrimLeft(record.DEST_DIRECTO.trimmed());
  if (!directory.empty() && !DirectoryThere(dos, directory)) {
    missing.push_back(
        {std::string(directory), "DEST_DIRECTO " + std::string(directory) + " does not exist"});
  }
  const std::string_view listing = TrimLeft(record.DEST_LISTING.trimmed());
  // A listing that does not exist yet passes if it could be created, so only its directory can be
  // missing: C:\AREA\GAMES.DIR reports C:\AREA.
  if (!listing.empty() && !dos.HostPath(listing) && !dos.HostPathForCreate(listing)) {
    const std::size_t slash = listing.rfind('\\');
    const std::string_view dir =
        slash == std::string_view::npos ? listing : listing.substr(0, slash);
    missing.push_back({std::string(dir), "the directory of DEST_LISTING " + std::string(listing) +
                                             " does not exist"});
  }
  errors.Set(saved);
  return missing;
}

}  // namespace tidylist
