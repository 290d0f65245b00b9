// The DOS view of the host file system: drive letters mapped onto host
// directories, 8.3 names in capitals, a current directory per drive, the
// directory search and DOS error codes. Everything above dos/ reaches
// board files only through this class.
#ifndef TIDYLIST_DOS_DOS_FS_H_
#define TIDYLIST_DOS_DOS_FS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/error_state.h"

namespace tidylist {

/// DOS attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 1;
inline constexpr std::uint8_t kAttrHidden = 2;
inline constexpr std::uint8_t kAttrSystem = 4;
inline constexpr std::uint8_t kAttrDirectory = 16;
inline constexpr std::uint8_t kAttrArchive = 32;

/// The 52-byte directory entry record filled by SETDIR and NEXTDIR, in the
/// layout of the DOS find-first/find-next transfer area.
struct __attribute__((packed)) DirEntry {
  char reserved[21];       ///< search state; callers leave it alone
  std::uint8_t attribute;  ///< kAttr* bits
  std::uint16_t time;      ///< DOS packed time (host local time)
  std::uint16_t date;      ///< DOS packed date: day 0-4, month 5-8, year-1980 9-15
  std::uint32_t size;      ///< bytes; 4294967295 for a file of 4 GiB or more
  char name[13];           ///< "NAME.EXT", blank-padded to 13
  char spare[9];           ///< not used by the search

  /// The name without its padding.
  std::string_view Name() const;
};
static_assert(sizeof(DirEntry) == 52, "DirEntry must keep the DOS layout");

/// What Stat reports of one entry.
struct DosFileInfo {
  bool is_dir = false;
  std::uint32_t size = 0;  ///< 4294967295 for 4 GiB or more
  std::uint16_t date = 0;  ///< DOS packed date
  std::uint16_t time = 0;  ///< DOS packed time
  std::uint8_t attribute = 0;
};

/// What changes when a file is edited or replaced (used to notice edits).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// Drive letter ('A'-'Z') -> host directory.
using DriveMap = std::map<char, std::string>;

/// True when `name`, as it stands, is a valid DOS 8.3 name in capitals:
/// 1-8 name characters, optionally "." and 1-3 extension characters; no
/// blanks, no control characters, none of " * + , / : ; < = > ? [ \ ] |.
bool IsDosName(std::string_view name);

/// True when `name` matches the DOS wildcard `pattern` (both 8.3 names;
/// "*" fills the rest of its part with "?", "?" matches any character or
/// the padding; a pattern without "." matches only names without extension).
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

/// DOS packed date and time of a host time (seconds since the epoch, local).
void DosDateTime(std::int64_t epoch_seconds, std::uint16_t* date, std::uint16_t* time);

class DosFs {
 public:
  /// `drives` maps letters to host directories; `host_start_dir` is the host
  /// working directory at start. When that lies on no mapped drive,
  /// started_on_drive() is false and the current directory is C:\ (or the
  /// first mapped drive's root).
  DosFs(ErrorState& errors, DriveMap drives, const std::string& host_start_dir);

  ErrorState& errors() { return errors_; }
  bool started_on_drive() const { return started_on_drive_; }

  /// Sets the program's arguments (argv[1..]) for COMMAND_LINE.
  void SetArguments(const std::vector<std::string>& args);
  /// The command tail as DOS passes it: a blank and the arguments joined by
  /// blanks, at most 127 characters, trailing blanks removed ("" for none).
  std::string COMMAND_LINE() const;

  /// "C:\BBS", or "C:\" at a root. Leaves the error code alone.
  std::string CurrentPath() const;
  /// The current drive letter.
  char CurrentDrive() const { return current_drive_; }
  /// Changes the current directory (and the current drive when the path
  /// starts with a drive letter). 3 for a missing directory, 15 for an
  /// unmapped drive.
  void ChangePath(std::string_view path);

  /// Starts a search for `pattern` (drive, path, wildcards) and fills
  /// `entry` with the first match. 3 missing directory or too long a
  /// pattern, 2 nothing matches a name without wildcards, 18 nothing
  /// matches a wildcard pattern. In a sub-directory "." and ".." come first.
  void SETDIR(std::string_view pattern, DirEntry& entry);
  /// The first call after SETDIR reports SETDIR's outcome (the entry already
  /// holds the first match); later calls deliver the next match, 18 at the end.
  void NEXTDIR(DirEntry& entry);
  /// Removes an empty directory: 3 missing, 5 not empty or a drive root,
  /// 16 current directory of its drive.
  void REMOVEDIR(std::string_view path);

  /// Full upper-case DOS path of `dos_path` relative to the current drive
  /// and directory ("." and ".." resolved, ".." at a root stays there).
  std::string Absolute(std::string_view dos_path) const;
  /// Host path of an existing entry: each component matched
  /// case-insensitively among the host names that are valid DOS names (an
  /// exact match wins). nullopt when missing, unmapped, not a DOS name, or
  /// when a symbolic link leads outside the mapped drives.
  std::optional<std::string> HostPath(std::string_view dos_path) const;
  /// As HostPath for an existing entry; otherwise the resolved parent
  /// directory joined with the last component as given. nullopt when the
  /// parent is missing or the name is not a DOS name.
  std::optional<std::string> HostPathForCreate(std::string_view dos_path) const;
  /// The DOS path of a host path on a mapped drive; nullopt when it lies on
  /// none or a component is not a DOS name.
  std::optional<std::string> DosPathOf(const std::string& host_path) const;
  /// Host directory of the current DOS directory.
  std::string CurrentHostDir() const;
  /// The code an operation on the missing `dos_path` reports: 3 when its
  /// directory is missing (or the drive unmapped), 2 otherwise.
  int MissingCode(std::string_view dos_path) const;

  /// Fills `info` for an existing file or directory; false and 2/3 when missing.
  bool Stat(std::string_view dos_path, DosFileInfo* info);
  /// Identity of an existing file; false when missing. Leaves the error code alone.
  bool Identity(std::string_view dos_path, FileIdentity* identity) const;

  /// Deletes a file: 2 missing, 5 a directory or not allowed.
  void Delete(std::string_view dos_path);
  /// Renames or moves a file within a drive: 2 source missing, 3 target
  /// directory missing, 5 target exists, 17 other device.
  void Rename(std::string_view from, std::string_view to);
  /// Copies a file, keeping its date, and replaces the target. The copy is
  /// on disk (synced) before success is reported; a failure leaves no
  /// partial target. 2 source missing, 3 target directory missing, 5 the
  /// same file or a write failure.
  void Copy(std::string_view from, std::string_view to);
  /// True when both name the same existing file.
  bool SameFile(std::string_view a, std::string_view b) const;
  /// Creates a directory: 3 parent missing, 5 exists.
  void MakeDirectory(std::string_view dos_path);

  /// Maps the highest free drive letter (Z downwards) onto `host_dir`;
  /// returns the letter, or 0 when none is free.
  char MapScratchDrive(const std::string& host_dir);
  /// Removes a drive mapping made by MapScratchDrive.
  void UnmapDrive(char letter);
  /// Mapped drive letters in order.
  std::vector<char> Drives() const;
  /// Host root of a mapped drive, or "" when unmapped.
  std::string DriveRoot(char letter) const;

  /// Text files opened through this DosFs register their absolute DOS name
  /// here, so that copying or renaming an open file can be refused.
  void NoteOpen(const std::string& absolute_name);
  void NoteClosed(const std::string& absolute_name);
  bool IsOpen(const std::string& absolute_name) const;

 private:
  struct Resolved {
    char drive = 0;
    std::vector<std::string> parts;  // components as given
  };
  struct SearchItem {
    std::string name;
    DosFileInfo info;
  };
  Resolved Resolve(std::string_view dos_path) const;
  std::optional<std::string> HostOf(const Resolved& r, std::size_t count) const;
  bool InsideDrives(const std::string& host_path) const;
  void Fill(const SearchItem& item, DirEntry& entry) const;

  ErrorState& errors_;
  DriveMap drives_;
  std::map<char, std::string> real_roots_;
  std::array<std::string, 26> current_dir_;  // per drive, "\BBS" or "\"
  char current_drive_ = 'C';
  bool started_on_drive_ = false;
  std::vector<std::string> args_;

  // The one search in progress.
  std::vector<SearchItem> search_;
  std::size_t search_next_ = 0;
  bool search_first_ = false;
  int search_code_ = 0;

  std::multiset<std::string> open_files_;

  // Upper-case name -> host name of the directories that had to be scanned
  // for a mixed-case name, kept while the directory is unchanged.
  struct DirIndex {
    std::uint64_t inode = 0;
    std::int64_t mtime_ns = 0;
    std::unordered_map<std::string, std::string> names;
  };
  std::optional<std::string> FindByScan(const std::string& host_dir,
                                        const std::string& upper) const;
  mutable std::unordered_map<std::string, DirIndex> dir_index_;
};

}  // namespace tidylist

#endif  // TIDYLIST_DOS_DOS_FS_H_
