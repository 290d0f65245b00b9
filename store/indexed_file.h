// An indexed record file: fixed-length records kept in the order of one
// unique key, stored in a single embedded database file so that writes are
// atomic, survive a crash, and can be shared by two processes at once (a
// batch run from cron while the operator edits in the menu).
//
// The file knows records only as byte blobs of a fixed length; the key of a
// record is computed by a caller-supplied function and compared byte by
// byte. Every operation sets the ErrorState given at construction (0 on
// success). A failure that an operation cannot report as a code (a disk or
// lock failure inside it) closes the file and is reported naming the
// operation ("ERROR IN ADD", ...); the program ends on it (SetFatalEnd).
#ifndef TIDYLIST_STORE_INDEXED_FILE_H_
#define TIDYLIST_STORE_INDEXED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/error_state.h"

namespace tidylist {

/// What a file holds: the record length, the key's name and length, and the
/// function that computes a record's key (its result must be exactly
/// `key_length` bytes).
struct IndexedFileLayout {
  std::size_t record_length = 0;
  std::string key_name;
  std::size_t key_length = 0;
  std::function<std::string(std::string_view record)> key;
};

class IndexedFile {
 public:
  IndexedFile(ErrorState& errors, IndexedFileLayout layout);
  ~IndexedFile();  ///< closes the file
  IndexedFile(const IndexedFile&) = delete;
  IndexedFile& operator=(const IndexedFile&) = delete;

  /// Names the file: `name` is the name the program shows (a DOS path),
  /// `host_path` the host file of the database. Closes an open file.
  void set_name(std::string_view name, std::string host_path);
  /// The name given by set_name.
  const std::string& NAME() const { return name_; }
  const std::string& host_path() const { return host_path_; }
  bool is_open() const;
  ErrorState& errors() { return errors_; }

  /// Opens the file for reading and writing. 2: the file is missing;
  /// 46: the key must be rebuilt (the file is left closed); 67: the file can
  /// only be read; 36: the file is not an indexed file; 56: it holds another
  /// record layout or key. The file is never changed when the open fails.
  void OPEN();
  /// Creates the empty file and leaves it open. Refuses (5) to replace an
  /// existing file.
  void CREATE();
  /// Rebuilds the key from the records (opening the file if needed) and
  /// leaves the file open. 40 when two records have the same key.
  void BUILD();
  void CLOSE();

  /// Number of records (0 when the file is not open, with code 37).
  std::int64_t RECORDS();

  /// Positions at both ends: NEXT then reads the first, PREVIOUS the last
  /// record.
  void SET();
  /// Positions at the first key not below `key` (for PREVIOUS: the last key
  /// not above it).
  void SetAtKey(std::string_view key);
  /// Positions at key value `key` and record pointer `pointer`: the first
  /// NEXT or PREVIOUS reads that record when it still exists.
  void SetAtKeyPointer(std::string_view key, std::int64_t pointer);

  /// Reads the next / previous record in key order into `*record`, which
  /// then is the current record. 33 when there is none (record unchanged).
  void NEXT(std::string* record);
  void PREVIOUS(std::string* record);
  /// True when no next / no previous record can be read.
  bool IsEof();
  bool IsBof();
  /// Moves by `count` records (negative: backwards) as NEXT or PREVIOUS
  /// would, without reading. 33 when the end is reached first.
  void SKIP(int count);

  /// Pointer of the current record; 0 when there is none. A pointer stays
  /// valid for the record's life and is never given to another record.
  std::int64_t POINTER() const { return current_; }
  /// Reads the record with `pointer` into `*record` and makes it current;
  /// pointer 0 reads nothing and forgets the current record. 35: no record.
  void GET(std::int64_t pointer, std::string* record);
  /// Rewrites the current record, key included. 40 when another record has
  /// the new key (nothing changes); 33 without a current record; 35 when it
  /// was deleted meanwhile; 32 when another process holds the file too long.
  void PUT(std::string_view record);
  /// Adds a new record, which becomes the current record. 40 for a twin key.
  void ADD(std::string_view record);
  /// Deletes the current record; the position stays, so NEXT reads the
  /// record that followed it.
  void DELETE();
  /// True when a record other than the current one has key `key`.
  bool IsDuplicate(std::string_view key);

  /// Where the records stand: a stamp that changes whenever a change to the
  /// records is committed, by this object (PUT, ADD, DELETE, BUILD) or by
  /// another connection to the file (the menu in another process). The
  /// journal does not move it.
  struct ChangeStamp {
    std::int64_t others = 0;  ///< SQLite's data_version of this connection
    std::uint64_t own = 0;    ///< record writes through this object
    friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
  };
  /// The current stamp (code 37 and an empty stamp when not open).
  ChangeStamp Changes();

  /// The journal: byte strings kept in the same database as the records,
  /// each committed and on disk (as every write is) when the call returns,
  /// so that a program can note work under way where nothing but itself
  /// can write. Writes entry `id`, or a new entry for id 0; returns its id,
  /// or 0 with the code set (32 locked, 67 read-only, ...).
  std::int64_t JournalWrite(std::int64_t id, std::string_view bytes);
  /// Every journal entry, oldest first (none when the file has no journal).
  std::vector<std::pair<std::int64_t, std::string>> JournalRead();
  /// Removes the entries `ids` in one transaction.
  void JournalRemove(const std::vector<std::int64_t>& ids);

  /// A dry run's table, set before the first OPEN, CREATE or BUILD: the
  /// file is only ever opened read-only (SQLite's own read-only open, so a
  /// write fails in the library with 67, and nothing is made beside the
  /// file: no journal file that is not there already is created, none is
  /// written). CREATE makes the empty table in memory, where it exists on
  /// no disk, and BUILD rebuilds the key of a copy of the table in memory.
  /// The outcomes of OPEN are those of a read-write open.
  void set_read_only(bool read_only) { read_only_ = read_only; }
  bool read_only() const { return read_only_; }

  /// How long a write waits for another process that holds the file
  /// (default 10 seconds) before it reports 32. Takes effect at the next
  /// OPEN, CREATE or BUILD.
  void set_busy_timeout_ms(int ms) { busy_timeout_ms_ = ms; }

  /// Groups the record writes that follow (ADD, PUT, DELETE) into one
  /// transaction, until CommitWrites: they reach the disk together, with
  /// one sync for all of them, and a crash, a CLOSE or a failed commit
  /// before then loses every one of them, never a part. A write the file
  /// refuses inside the group (a twin key, 40) changes nothing and leaves
  /// the others standing. 32 when another process holds the file longer
  /// than the busy timeout; 51 when a group is open already.
  void BeginWrites();
  /// Commits the group that BeginWrites opened: on disk when it returns.
  /// 33 when no group is open; 32 or 67 when the commit is refused (the
  /// group is then rolled back).
  void CommitWrites();

  /// Key cache requests: accepted, with no effect on results.
  void Cache(double fraction);
  void Release();

  /// What a failure that an operation cannot return as a code (a disk or
  /// lock failure inside it, a record of the wrong length) does: the file
  /// is closed, the operation fails with the code (every later one with 37,
  /// FILE NOT OPEN), and `end` is given the report naming the operation
  /// ("ERROR IN ADD", the error code and its text, the DOS error and its
  /// text). The program's composition root gives an `end` that ends the
  /// program; without one the report goes to standard error.
  static void SetFatalEnd(std::function<void(std::string_view report)> end);

  class Impl;

 private:
  enum class Position { kEnds, kAt, kOn, kAfterLast, kBeforeFirst };

  /// Connects to the file and checks that it holds records of this layout;
  /// null, with the error code set, otherwise.
  std::unique_ptr<Impl> ConnectToLayout();
  /// CREATE of a read-only file: the empty table in memory, left open.
  void CreateInMemory();
  /// IsEof (forward) and IsBof: true when no record lies beyond the
  /// position in that direction.
  bool NothingBeyond(bool forward, std::string_view operation);
  /// NEXT (forward) and PREVIOUS: the record beyond the position in that
  /// direction becomes the current record.
  void StepOn(bool forward, std::string_view operation, std::string* record);
  // A failure of `operation` that no code describes: true once it is
  // reported and the file closed (Broken for one an inner step noted).
  bool Broke(std::string_view operation, int rc);
  bool Broken();

  ErrorState& errors_;
  IndexedFileLayout layout_;
  std::string name_;
  std::string host_path_;
  std::unique_ptr<Impl> impl_;
  int busy_timeout_ms_ = 10000;
  bool read_only_ = false;
  std::int64_t current_ = 0;  ///< record pointer of the current record
  Position position_ = Position::kEnds;
  std::string position_key_;           ///< key of kAt / kOn
  std::int64_t position_pointer_ = 0;  ///< pointer of kAt / kOn (0: none)
  std::uint64_t own_writes_ = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_STORE_INDEXED_FILE_H_
