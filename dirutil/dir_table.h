// The directory table of the directory utility: reading the current
// directory into memory, its order, the text of a list row, the paths the
// utility forms from an entry, and the COPY command it does itself.
#ifndef TIDYLIST_DIRUTIL_DIR_TABLE_H_
#define TIDYLIST_DIRUTIL_DIR_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/fixed_text.h"

namespace tidylist {

class DosFs;

/// Entry types in table order: the parent first, then sub-directories,
/// then files.
enum class EntryKind { kParent, kSubdir, kFile };

/// Type texts shown in place of the size of a directory.
inline constexpr std::string_view kParentType = " <PARENT>";
inline constexpr std::string_view kSubdirType = " <SUBDIR>";

/// One entry of the table.
struct DirTableEntry {
  EntryKind kind = EntryKind::kFile;
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;  ///< DOS packed time
  std::uint16_t date = 0;  ///< DOS packed date
  std::uint32_t size = 0;
  /// A file's name before its first point; a directory's whole name after
  /// a "\" ("\.." for the parent, "\UPLOAD", "\OLD.DIR").
  std::string name;
  /// A file's extension (at most 3 characters); blank for a directory.
  FixedText<3> ext;
};

/// The outcome of one reading of the current directory.
struct DirReading {
  std::vector<DirTableEntry> entries;  ///< in table order
  int directories = 0;                 ///< directory entries, ".." included
  std::uint64_t total_bytes = 0;       ///< sum of all sizes
  bool root = false;                   ///< the current directory is a root
  std::string pattern;                 ///< the search pattern used
  /// Files: entries that are not directories.
  int files() const { return static_cast<int>(entries.size()) - directories; }
};

/// The search pattern for `current_path`: "C:\BBS\*.*", or "C:\*.*" at a
/// root (a current path of 3 characters).
std::string DirPattern(std::string_view current_path);

/// Reads the current directory of `dos` (every entry but ".") and puts the
/// table in order. The error state of `dos` is 0 afterwards unless the
/// search failed otherwise than by running out of matches.
DirReading ReadDirectory(DosFs& dos);

/// Orders a table by type (parent, sub-directories, files), then
/// extension, then name.
void SortDirTable(std::vector<DirTableEntry>& entries);

/// Width of a list row, in columns.
inline constexpr int kListRowWidth = 52;
/// Where the attribute letters start within a list row (0-based), and
/// how many columns they take.
inline constexpr int kAttrOffset = 47;
inline constexpr int kAttrWidth = 3;

/// The 52 columns of a list row for `entry`: name, extension, size (or the
/// directory type), date as month/day/year with a two-digit year
/// ("01/06/94", "03/05/26"), time on the 12-hour clock (" 9:05am",
/// "12:30pm") and the attribute letters S, R, H.
std::string FormatListRow(const DirTableEntry& entry);

/// A number in `width` columns, right-aligned, with thousands separators
/// while it fits; without them when only the digits fit; wider than
/// `width` when not even those fit (a count is never shortened).
std::string FormatCount(std::uint64_t value, std::size_t width);
/// As FormatCount, but a size whose digits do not fit is shown in
/// kilobytes, rounded up ("4194304K").
std::string FormatSize(std::uint64_t value, std::size_t width);

/// The full path of a file entry: `current_path` + "\" + name + "." +
/// extension, without the "\" at a root; a name without extension ends in
/// a point ("C:\BBS\README.").
std::string FilePath(std::string_view current_path, const DirTableEntry& entry);
/// The path of a directory entry: `current_path` + its name ("C:\BBS\.."),
/// at a root without the name's leading "\" ("C:\UPLOAD").
std::string DirectoryPath(std::string_view current_path, const DirTableEntry& entry);

/// A copy the utility does itself.
struct CopyCommand {
  std::string source;
  std::string target;
};

/// The copy that `command` asks for when it is a "COPY source target"
/// without "*": the target without a point names a directory, to which the
/// source's file name is appended ("COPY A.TXT D:\TMP" copies to
/// "D:\TMP\A.TXT"). nullopt for any other command (it goes to the command
/// interpreter).
std::optional<CopyCommand> ParseCopyCommand(std::string_view command);

}  // namespace tidylist

#endif  // TIDYLIST_DIRUTIL_DIR_TABLE_H_
