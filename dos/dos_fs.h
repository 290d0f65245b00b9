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
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dos/copy_writer.h"
#include "dos/error_state.h"
#include "host/host_fs.h"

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
  /// `drives` maps letters to host directories of `host`; `host_start_dir`
  /// is the host working directory at start. When that lies on no mapped
  /// drive, started_on_drive() is false and the current directory is the
  /// root of C: (or of the first mapped drive).
  DosFs(ErrorState& errors, HostFs& host, DriveMap drives, const std::string& host_start_dir);
  /// The same on the machine's own file system (DefaultHost()).
  DosFs(ErrorState& errors, DriveMap drives, const std::string& host_start_dir)
      : DosFs(errors, DefaultHost(), std::move(drives), host_start_dir) {}

  ErrorState& errors() { return errors_; }
  /// The host file system the drives lie on.
  HostFs& host() const { return host_; }
  bool started_on_drive() const { return started_on_drive_; }

  /// True when the host keeps every change from the disk (a dry run,
  /// host/dry_run_host.h): every operation keeps its checks and error
  /// codes, and later look-ups, searches and opens see the board as the
  /// real operation would have left it.
  bool dry_run() const { return host_.withholds_writes(); }
  /// Dry run: the one host directory whose files are really written (the
  /// run's scratch directory); "" for none.
  void AllowDryRunWrites(const std::string& host_dir) { host_.AllowWritesBelow(host_dir); }
  /// True when a change of the host file `host_path` is held back (a dry
  /// run, outside the directory of AllowDryRunWrites).
  bool Withholds(const std::string& host_path) const { return host_.Withholds(host_path); }

  /// "C:\BBS", or "C:\" at a root. Leaves the error code alone.
  std::string CurrentPath() const;
  /// The current drive letter.
  char CurrentDrive() const { return current_drive_; }
  /// Changes the current directory (and the current drive when the path
  /// starts with a drive letter). 3 for a missing directory, 15 for an
  /// unmapped drive.
  DosStatus ChangePath(std::string_view path);

  /// Starts a search for `pattern` (drive, path, wildcards) and fills
  /// `entry` with the first match. 3 missing directory or too long a
  /// pattern, 2 nothing matches a name without wildcards, 18 nothing
  /// matches a wildcard pattern. In a sub-directory "." and ".." come first.
  /// The directory is read afresh; reserved files are not delivered.
  void SETDIR(std::string_view pattern, DirEntry& entry);
  /// The first call after SETDIR reports SETDIR's outcome (the entry already
  /// holds the first match); later calls deliver the next match, 18 at the end.
  void NEXTDIR(DirEntry& entry);
  /// The DOS names of the last search that stand for more than one host
  /// file (names that differ only in letter case); of each, the search
  /// delivered the one that every other operation reaches too.
  const std::vector<std::string>& SearchTwins() const { return search_twins_; }
  /// The host names in the directory of the last search that are no DOS
  /// names in any letter case ("long file name.zip"), which no search
  /// delivers; names that start with "." (the host's hidden files) are
  /// left out. Sorted. Read with the directory, so they cost no read of
  /// their own.
  const std::vector<std::string>& SearchOthers() const { return search_others_; }
  /// Removes an empty directory: 3 missing, 5 not empty or a drive root,
  /// 16 current directory of its drive.
  DosStatus REMOVEDIR(std::string_view path);

  /// Full upper-case DOS path of `dos_path` relative to the current drive
  /// and directory ("." and ".." resolved, ".." at a root stays there).
  std::string Absolute(std::string_view dos_path) const;
  /// Host path of an existing entry. Each component is looked up by its DOS
  /// name among the host names of its directory that are valid DOS names
  /// once a-z are made capitals; when several host names give the same DOS
  /// name, the first of them in byte order is the one entry of that name
  /// (the others do not exist for the program), whatever letters the caller
  /// used. nullopt when missing, unmapped, not a DOS name, or when a
  /// symbolic link leads outside the mapped drives.
  std::optional<std::string> HostPath(std::string_view dos_path) const;
  /// As HostPath, with the entry's own lstat (not through a link) in `*st`.
  std::optional<std::string> HostPathNoFollow(std::string_view dos_path, HostStat* st) const;
  /// As HostPath, with the entry's stat (through a link) in `*st`.
  std::optional<std::string> HostPath(std::string_view dos_path, HostStat* st) const;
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
  /// While a DirectoryHold lives: has the host tell which names of the DOS
  /// directory `dos_dir` are made, removed or renamed from now on, and
  /// reads it again at its next look. False when the host cannot.
  bool WatchDirectory(std::string_view dos_dir);
  /// True when `dos_path` names a plain file of a directory watched since
  /// it was last read, and nothing has happened to that name since: it is
  /// still the file that read found, and no look-up is needed to know it.
  /// False when that cannot be told (a look-up says what is there).
  bool Untouched(std::string_view dos_path) const;
  /// Identity of an existing file; false when missing. Leaves the error code alone.
  bool Identity(std::string_view dos_path, FileIdentity* identity) const;

  /// Deletes a file: 2 missing, 5 a directory, reserved or not allowed.
  [[nodiscard]] DosStatus Delete(std::string_view dos_path);
  /// Renames or moves a file within a drive: 2 source missing, 3 target
  /// directory missing, 5 target exists or either is reserved, 17 other
  /// device.
  [[nodiscard]] DosStatus Rename(std::string_view from, std::string_view to);
  /// Copies a file, keeping its date, and replaces the target. The copy is
  /// on disk (synced) before success is reported; a failure leaves no
  /// partial target. 2 source missing, 3 target directory missing, 5 the
  /// same file, a reserved target or a write failure.
  [[nodiscard]] DosStatus Copy(std::string_view from, std::string_view to);
  /// True when both name the same existing file.
  bool SameFile(std::string_view a, std::string_view b) const;
  /// Creates a directory: 3 parent missing, 5 exists.
  DosStatus MakeDirectory(std::string_view dos_path);
  /// Puts a file's data, or a directory's entries, on disk (fsync).
  [[nodiscard]] DosStatus Sync(std::string_view dos_path);

  /// Files that a run keeps for itself (its configuration, database, lock
  /// and backup): while reserved, the search does not deliver them and
  /// they cannot be deleted, renamed, created over, copied or moved onto or
  /// away (5). A file is known by its directory and DOS name, so another
  /// drive or path that leads to the same directory is refused too.
  void ReserveFile(std::string_view dos_path);
  /// Ends every reservation.
  void ReleaseReservedFiles() { reserved_.clear(); }
  bool IsReserved(std::string_view dos_path) const;

  /// Maps the highest free drive letter (Z downwards) onto `host_dir` as
  /// the run's scratch drive, or returns the letter already mapped onto it;
  /// 0 when none is free. The scratch drive exists only while a
  /// ScratchOpen lives and no ScratchShut does: at all other times it is
  /// an unmapped letter to every operation (15 for a path change, 3 for
  /// everything else), so that nothing but the work in the scratch
  /// directory reaches it.
  char MapScratchDrive(const std::string& host_dir);
  /// Makes the scratch drive reachable while it lives.
  class ScratchOpen {
   public:
    explicit ScratchOpen(DosFs& dos) : dos_(dos) { ++dos_.scratch_open_; }
    ~ScratchOpen() { --dos_.scratch_open_; }
    ScratchOpen(const ScratchOpen&) = delete;
    ScratchOpen& operator=(const ScratchOpen&) = delete;

   private:
    DosFs& dos_;
  };
  /// Makes the scratch drive unreachable while it lives, even inside a
  /// ScratchOpen (for work that must never touch it, such as a key-word move).
  class ScratchShut {
   public:
    explicit ScratchShut(DosFs& dos) : dos_(dos) { ++dos_.scratch_shut_; }
    ~ScratchShut() { --dos_.scratch_shut_; }
    ScratchShut(const ScratchShut&) = delete;
    ScratchShut& operator=(const ScratchShut&) = delete;

   private:
    DosFs& dos_;
  };
  /// While a DirectoryHold lives (a run), each DOS directory that an
  /// operation reaches is resolved to its host directory once, and later
  /// operations start from there instead of walking the path from the
  /// drive's root again; a directory that the program itself removes or
  /// renames, and a change of the drives, drop what was resolved. The
  /// names inside a directory are still checked by its name index, and
  /// every operation still reaches the host by the path, so that a
  /// directory removed meanwhile is reported missing.
  class DirectoryHold {
   public:
    explicit DirectoryHold(DosFs& dos) : dos_(dos) { ++dos_.directory_holds_; }
    ~DirectoryHold() {
      if (--dos_.directory_holds_ == 0) {
        dos_.held_dirs_.clear();
        dos_.watched_.clear();
      }
    }
    DirectoryHold(const DirectoryHold&) = delete;
    DirectoryHold& operator=(const DirectoryHold&) = delete;

   private:
    DosFs& dos_;
  };
  /// Removes a drive mapping made by MapScratchDrive.
  void UnmapDrive(char letter);
  /// Mapped drive letters in order (the scratch drive only while reachable).
  std::vector<char> Drives() const;
  /// Host root of a mapped drive, or "" when unmapped.
  std::string DriveRoot(char letter) const;

  /// Text files opened through this DosFs register their absolute DOS name
  /// here, so that copying or renaming an open file can be refused.
  void NoteOpen(const std::string& absolute_name);
  void NoteClosed(const std::string& absolute_name);
  bool IsOpen(const std::string& absolute_name) const;
  /// Tells the name index that the program made the host file `host_path`
  /// (for the text files of dos/, which create files themselves).
  void NoteCreated(const std::string& host_path);
  /// Tells the name index that the program added (or removed) the host
  /// file `host_path` itself, so that a look-up there costs no new read.
  void NoteHostPath(const std::string& host_path, bool added) const;

  /// Where a new file of the DOS name `dos_path` would go, or the file of
  /// that name that is there.
  struct HostTarget {
    std::string parent;  ///< host directory
    std::string path;    ///< host path (an existing entry of the name, or the name as given)
    std::string name;    ///< the DOS name, in capitals
    bool exists = false;
    std::uint64_t device = 0;  ///< of the existing entry
    std::uint64_t inode = 0;
    std::uint64_t parent_device = 0;  ///< of the directory
  };
  /// Fills `target` for `dos_path`: 5 (false) for a drive root, a reserved
  /// name or a directory of that name, 3 for a missing directory or a name
  /// DOS cannot hold. A file of the path's own spelling that came since the
  /// directory was last read may go unseen (`exists` false, `path` its
  /// name): a rename into `path` that refuses to replace finds it then, at
  /// the moment it counts; any other write replaces it, as it would one
  /// that was seen.
  bool ResolveTarget(std::string_view dos_path, HostTarget* target);
  /// The host directory of `dos_path`'s directory and its last component
  /// as a DOS name in capitals; false when that directory is missing or
  /// the path names a drive root.
  bool SplitHostPath(std::string_view dos_path, std::string* host_dir, std::string* name) const;

 private:
  struct Resolved {
    char drive = 0;
    std::vector<std::string> parts;  // components as given
  };
  struct SearchItem {
    std::string name;
    DosFileInfo info;
  };
  // The DOS names of one host directory: built by reading it once, kept
  // valid by its change and modification times and by the program's own
  // creates, renames and deletes, so that a look-up costs a stat or two
  // whatever the directory holds. A name the index has is taken when the
  // host still has it; a name it lacks is looked for again only once the
  // directory's times show a change.
  struct DirIndex {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t ctime_ns = 0;
    std::int64_t mtime_ns = 0;
    // True when the directory was read whole while its times were older
    // than the clock's granularity, so that no change can have been missed;
    // false after the program's own changes or a read of a directory that
    // had just changed. Until then a name the index lacks is looked for on
    // the host as well, and the directory is read again once it is still.
    bool exact = false;
    // The program changed the directory itself since its times were taken:
    // the next look at its times takes them as those of that change.
    bool own_change = false;
    // Read while the directory was watched: what happened to its names
    // since is known (Watched).
    bool watched = false;
    std::unordered_map<std::string, std::string> names;  // DOS name -> host name
    std::unordered_set<std::string> twins;               // DOS names of several host files
    std::unordered_set<std::string> not_files;  // DOS names the read did not see as plain files
    std::vector<std::string> others;            // host names that are no DOS names (read with it)
  };
  struct ReservedName {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // of the directory
    std::string name;         // DOS name
    friend auto operator<=>(const ReservedName&, const ReservedName&) = default;
  };
  // A directory resolved once while a DirectoryHold lives.
  struct HeldDir {
    std::string host;     // its host path
    bool linked = false;  // a link led there (checked to lie inside the drives)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::shared_ptr<HostDirectory> handle;  // the directory opened (null: by its path)
  };
  Resolved Resolve(std::string_view dos_path) const;
  // Host path of the first `count` components of `r`, each an existing
  // entry; `*last` (when given) gets the lstat of the last one.
  // `dir_st`: the stat of the directory of the last component, when the
  // caller has it.
  // Which spellings of a name a look-up tries on the host when the
  // directory's index may have missed a change and does not have it: all
  // of them; or all but the name as given, for a path that is only ever
  // written by a rename that refuses to replace (the rename itself then
  // finds a file of that spelling, at the moment it matters).
  enum class Spellings { kAll, kOthersThanGiven };
  std::optional<std::string> HostOf(const Resolved& r, std::size_t count, HostStat* last = nullptr,
                                    const HostStat* dir_st = nullptr,
                                    Spellings spellings = Spellings::kAll) const;
  // The directory of the first `count` components (0: the drive's root),
  // resolved once while a DirectoryHold lives; null when it is missing, no
  // directory, or outside the drives.
  const HeldDir* HeldDirOf(const Resolved& r, std::size_t count) const;
  // The key of that directory among the held ones.
  static std::string HeldKey(const Resolved& r, std::size_t count);
  // The host directory of the first `count` components, for an operation
  // on a name inside it: while a DirectoryHold lives and the directory was
  // resolved already, that directory without a look-up (the operation that
  // follows reaches the host by the path and finds it missing, should it
  // have gone); otherwise as HostOf.
  std::optional<std::string> DirHost(const Resolved& r, std::size_t count) const;
  // Forgets every resolved directory (the program removed or renamed one,
  // or the drives changed).
  void DropHeldDirs() const { held_dirs_.clear(); }
  const std::string* DriveHost(char letter) const;
  bool ScratchReachable() const { return scratch_open_ > 0 && scratch_shut_ == 0; }
  bool InsideDrives(const std::string& host_path) const;
  // The real path of a host path ("" when it cannot be resolved).
  std::string RealPathOf(const std::string& host_path) const;
  void Fill(const SearchItem& item, DirEntry& entry) const;
  DirIndex* IndexOf(const std::string& host_dir, bool fresh, const HostStat* known) const;
  // `at`: the directory `host_dir` opened, for a look-up of the name alone.
  std::optional<std::string> Lookup(const std::string& host_dir, const std::string& given,
                                    const std::string& upper, const HostStat* dir_st, HostStat* st,
                                    const HostDirectory* at = nullptr,
                                    Spellings spellings = Spellings::kAll) const;
  void NoteChange(const std::string& host_dir, std::string_view host_name, bool added) const;
  // `dir_st`: the directory's stat when the caller has it.
  bool ReservedHost(const std::string& host_dir, std::string_view name,
                    const HostStat* dir_st = nullptr) const;
  ErrorState& errors_;
  HostFs& host_;
  DriveMap drives_;
  std::map<char, std::string> real_roots_;
  std::array<std::string, 26> current_dir_;  // per drive, "\BBS" or "\"
  char current_drive_ = 'C';
  bool started_on_drive_ = false;

  // The one search in progress.
  std::vector<SearchItem> search_;
  std::size_t search_next_ = 0;
  bool search_first_ = false;
  int search_code_ = 0;
  std::vector<std::string> search_twins_;
  std::vector<std::string> search_others_;

  std::multiset<std::string> open_files_;
  std::set<ReservedName> reserved_;

  char scratch_letter_ = 0;
  int scratch_open_ = 0;
  int scratch_shut_ = 0;

  // The copies of Copy.
  CopyWriter copies_;

  mutable std::unordered_map<std::string, DirIndex> dir_index_;
  // A directory whose names the host reports changes of, by its host path.
  struct Watched {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::shared_ptr<HostWatch> watch;
    std::unordered_set<std::string> touched;  // names that changed since, in capitals
    bool lost = false;                        // the watch can no longer tell
  };
  mutable std::unordered_map<std::string, Watched> watched_;
  // Starts watching `dir` (false when the host cannot).
  bool Watch(const HeldDir& dir) const;
  // The watch of `host_dir` with what it has told so far, when it can
  // still tell and watches the directory of that device and inode; null
  // otherwise.
  Watched* LiveWatch(const std::string& host_dir, std::uint64_t device, std::uint64_t inode) const;
  // The same, when `index` was read under it.
  Watched* WatchOf(const std::string& host_dir, const DirIndex& index) const;
  // The directories resolved while a DirectoryHold lives, by their DOS
  // path in capitals ("C:" for the root, "C:\\AREA\\GAMES").
  int directory_holds_ = 0;
  mutable std::unordered_map<std::string, HeldDir> held_dirs_;
};

}  // namespace tidylist

#endif  // TIDYLIST_DOS_DOS_FS_H_
