// What the program learns from its host at start: the drive mapping, the
// working directory and whether a terminal is attached.
#ifndef TIDYLIST_DOS_HOST_ENV_H_
#define TIDYLIST_DOS_HOST_ENV_H_

#include <optional>
#include <string>

#include "dos/dos_fs.h"

namespace tidylist {

/// Drives from TIDYLIST_DRIVE_A ... TIDYLIST_DRIVE_Z (empty values are
/// ignored). When none is set, drive C: is `start_dir`.
DriveMap DriveMapFromEnvironment(const std::string& start_dir);

/// True when `path` is an existing host directory.
bool IsHostDirectory(const std::string& path);

/// The host working directory ("" when it cannot be read).
std::string HostWorkingDirectory();

/// True when both standard input and standard output are terminals.
bool HaveTerminal();

/// Reads the whole host file `path` (relative to the working directory, as
/// any Linux program takes a file named on its command line) into
/// `*bytes`. False with the host's reason in `*reason` ("no such file or
/// directory", "is a directory", ...) when it cannot be read.
bool ReadHostFile(const std::string& path, std::string* bytes, std::string* reason);

/// True when standard error is a terminal (a progress line may go there).
bool StandardErrorIsTerminal();

/// The value of an environment variable, nullopt when unset.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace tidylist

#endif  // TIDYLIST_DOS_HOST_ENV_H_
