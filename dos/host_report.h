// What the sysop needs to read beside a DOS message to act on it: where a
// DOS path lies on the host, which drive maps where, why the host refused,
// and which host files the DOS view cannot show.
#ifndef TIDYLIST_DOS_HOST_REPORT_H_
#define TIDYLIST_DOS_HOST_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

namespace tidylist {

class DosFs;
class HostFs;

/// The drive map in words: "drive C: is /srv/bbs", or "drives: C: is
/// /srv/bbs, D: is /srv/cd".
std::string DriveMapText(const DosFs& dos);

/// Where `dos_path` lies on the host, for a message: "C:\LISTS\NEW.DIR is
/// /srv/bbs/LISTS/NEW.DIR" (or "would be" for a file that is not there
/// yet); for a path that does not resolve, the part that is missing
/// ("C:\NOWHERE\NEW.DIR: there is no C:\NOWHERE", "Q:\NEW.DIR: no drive
/// Q: is mapped").
std::string HostPlace(const DosFs& dos, std::string_view dos_path);

/// The host's reason why the existing file `dos_path` cannot be opened for
/// writing ("permission denied", "it is marked read-only"), or "" when it
/// can, or is not there. Looks only: nothing is opened or changed.
std::string WriteRefusal(const DosFs& dos, std::string_view dos_path);

/// Of the host names `names` in the host directory `host_dir` (on `host`),
/// the regular files: the names a search found no DOS names for ("long
/// file name.zip", "Setup-2.0.tar.gz"), which the DOS view never shows.
std::vector<std::string> NonDosFiles(HostFs& host, const std::string& host_dir,
                                     const std::vector<std::string>& names);

}  // namespace tidylist

#endif  // TIDYLIST_DOS_HOST_REPORT_H_
