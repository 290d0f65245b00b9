// The indexed record file on SQLite: one database file holding a table of
// records with a stored key column and a unique index on it. The database is
// kept in WAL mode with a busy timeout, so a batch run and the menu can use
// the same table at once.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/host_fs.h"
#include "store/indexed_file.h"
#include "store/sqlite_uri.h"

namespace tidylist {
namespace {

// "TLKW" in the database header tells our files from other SQLite files.
constexpr int kApplicationId = 0x544C4B57;

// What a failure that no operation can return as a code does beyond the
// file's own closing (IndexedFile::SetFatalEnd).
std::function<void(std::string_view)>& FatalEnd() {
  static std::function<void(std::string_view)> end;
  return end;
}

struct Row {
  std::int64_t pointer = 0;
  std::string key;
  std::string record;
};

bool IsBusy(int rc) {
  const int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The DOS-style code of a SQLite failure.
int CodeOf(int rc, sqlite3* db) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
      return err::kNone;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return err::kFileAlreadyLocked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return err::kInvalidDataFile;
    case SQLITE_READONLY:
      return err::kFileOpenedReadOnly;
    case SQLITE_NOMEM:
      return err::kInsufficientMemory;
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_FULL:
      return err::kAccessDenied;
    case SQLITE_CONSTRAINT:
      return err::kDuplicateKey;
    case SQLITE_NOTFOUND:
      return err::kRecordNotFound;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: {
      const int sys = db != nullptr ? sqlite3_system_errno(db) : 0;
      return sys != 0 ? DosErrorFromErrno(sys) : err::kUnknownDosError;
    }
    default:
      return err::kUnknownDosError;
  }
}

// The report of a failure that the operation cannot return as a code.
std::string FatalReport(std::string_view operation, int rc, sqlite3* db) {
  const int code = CodeOf(rc, db);
  const int sys = db != nullptr ? sqlite3_system_errno(db) : 0;
  const int dos = sys != 0 ? DosErrorFromErrno(sys) : 0;
  std::string report = "ERROR ";
  report += operation == "GET" ? "FROM " : "IN ";
  report += operation;
  report += "\nError: " + std::to_string(code) + " - " + std::string(ErrorText(code));
  report += "\nDOS Error: " + std::to_string(dos) + " - " + std::string(ErrorText(dos));
  if (db != nullptr) {
    report += "\n(";
    report += sqlite3_errmsg(db);
    report += ")";
  }
  return report;
}

// The table's files (beside the database SQLite writes itself) are made,
// linked and removed through the host file system.
bool FileExists(const std::string& path) {
  HostStat st;
  return DefaultHost().Stat(path, &st).ok();
}

void Remove(const std::string& path) { (void)DefaultHost().Unlink(path); }

// Puts the directory entry of `path` on disk; 0, or the errno of the failure.
int SyncDirectoryOf(const std::string& path) {
  std::unique_ptr<HostFile> dir;
  if (!DefaultHost()
           .Open(host::Parent(path), OpenFlags::kRead | OpenFlags::kDirectory, 0, &dir)
           .ok()) {
    return 0;
  }
  return dir->Sync().error();
}

// The statements that make an empty file of `layout`.
std::string Schema(const IndexedFileLayout& layout) {
  return "PRAGMA application_id = " + std::to_string(kApplicationId) +
         ";"
         "PRAGMA synchronous = FULL;"
         "BEGIN;"
         "CREATE TABLE layout(record_length INTEGER NOT NULL, key_name TEXT NOT NULL,"
         " key_length INTEGER NOT NULL);"
         "INSERT INTO layout VALUES (" +
         std::to_string(layout.record_length) + ", '" + layout.key_name + "', " +
         std::to_string(layout.key_length) +
         ");"
         "CREATE TABLE records(pointer INTEGER PRIMARY KEY AUTOINCREMENT,"
         " key BLOB NOT NULL, record BLOB NOT NULL);"
         "CREATE UNIQUE INDEX records_key ON records(key);"
         "CREATE TABLE journal(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL);"
         "COMMIT;";
}

}  // namespace

// See store/sqlite_uri.h.
std::string SqliteReadOnlyUri(const std::string& path) {
  std::string uri = "file:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        std::strchr("/._~-", c) != nullptr) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  const bool journals = FileExists(path + "-wal") && FileExists(path + "-shm");
  uri += journals ? "?mode=ro&readonly_shm=1" : "?mode=ro&immutable=1";
  return uri;
}

class IndexedFile::Impl {
 public:
  ~Impl() { Close(); }

  /// Notes a failure no code describes (the first one counts); the
  /// operation then ends and the file reports it (IndexedFile::Broke).
  void Fail(std::string_view operation, int rc) {
    if (fatal_rc != SQLITE_OK) return;
    fatal_rc = rc == SQLITE_OK ? SQLITE_ERROR : rc;
    fatal_operation = std::string(operation);
  }
  int fatal_rc = SQLITE_OK;
  std::string fatal_operation;

  void Close() {
    for (sqlite3_stmt** s : {&first, &last, &from_key, &to_key, &count, &get, &insert, &update,
                             &remove, &duplicate, &data_version, &journal_add, &journal_set}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db != nullptr) sqlite3_close_v2(db);
    db = nullptr;
  }

  // Opens the connection without creating anything. Returns a SQLite code.
  int Connect(const std::string& path, int busy_timeout_ms, bool read_only) {
    Close();
    if (read_only) {
      int rc = sqlite3_open_v2(SqliteReadOnlyUri(path).c_str(), &db,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
      if (rc != SQLITE_OK) return rc;
      sqlite3_extended_result_codes(db, 1);
      sqlite3_busy_timeout(db, busy_timeout_ms);
      return SQLITE_OK;
    }
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    // The WAL file stays when the last connection closes (emptied by its
    // checkpoint, but keeping its size): a commit then writes over space
    // the file already has, and syncing it costs no change of the file's
    // size, several times cheaper than a commit that makes the file grow.
    int persist = 1;
    (void)sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    return SQLITE_OK;
  }

  // Runs `sql` that yields at most one integer. Returns the SQLite code.
  int QueryInt(const char* sql, std::int64_t* value) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      *value = sqlite3_column_int64(stmt, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_NOTFOUND;
    }
    sqlite3_finalize(stmt);
    return rc;
  }

  int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

  // Replaces the connection by one to a copy of its database in memory.
  int CopyToMemory() {
    sqlite3* memory = nullptr;
    int rc = sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_backup* backup =
        rc == SQLITE_OK ? sqlite3_backup_init(memory, "main", db, "main") : nullptr;
    if (backup == nullptr) {
      if (rc == SQLITE_OK) rc = sqlite3_errcode(memory);
      sqlite3_close_v2(memory);
      return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    }
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
      sqlite3_close_v2(memory);
      return rc;
    }
    Close();
    db = memory;
    sqlite3_extended_result_codes(db, 1);
    return SQLITE_OK;
  }

  int Prepare() {
    struct {
      sqlite3_stmt** stmt;
      const char* sql;
    } const all[] = {
        {&first, "SELECT pointer, key, record FROM records ORDER BY key LIMIT 1"},
        {&last, "SELECT pointer, key, record FROM records ORDER BY key DESC LIMIT 1"},
        {&from_key,
         "SELECT pointer, key, record FROM records WHERE key >= ?1 ORDER BY key LIMIT 2"},
        {&to_key,
         "SELECT pointer, key, record FROM records WHERE key <= ?1 ORDER BY key DESC LIMIT 2"},
        {&count, "SELECT count(*) FROM records"},
        {&get, "SELECT pointer, key, record FROM records WHERE pointer = ?1"},
        {&insert, "INSERT INTO records(key, record) VALUES (?1, ?2)"},
        {&update, "UPDATE records SET key = ?1, record = ?2 WHERE pointer = ?3"},
        {&remove, "DELETE FROM records WHERE pointer = ?1"},
        {&duplicate, "SELECT pointer FROM records WHERE key = ?1 AND pointer <> ?2 LIMIT 1"},
        {&data_version, "PRAGMA data_version"},
    };
    for (const auto& s : all) {
      const int rc = sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
      if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
  }

  sqlite3* db = nullptr;
  sqlite3_stmt* first = nullptr;
  sqlite3_stmt* last = nullptr;
  sqlite3_stmt* from_key = nullptr;
  sqlite3_stmt* to_key = nullptr;
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* duplicate = nullptr;
  sqlite3_stmt* data_version = nullptr;
  // The journal's statements, made by its first write (older files have no
  // journal table until then).
  sqlite3_stmt* journal_add = nullptr;
  sqlite3_stmt* journal_set = nullptr;
  // Between BeginWrites and CommitWrites: a transaction of this
  // connection is open.
  bool in_group = false;
};

namespace {

// Steps `stmt` and collects up to `max` rows of (pointer, key, record).
// Returns the SQLite code (SQLITE_OK when the rows were read).
int ReadRows(sqlite3_stmt* stmt, Row* rows, int max, int* n) {
  *n = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (*n < max) {
      Row& row = rows[(*n)++];
      row.pointer = sqlite3_column_int64(stmt, 0);
      const void* key = sqlite3_column_blob(stmt, 1);
      row.key.assign(static_cast<const char*>(key), sqlite3_column_bytes(stmt, 1));
      const void* rec = sqlite3_column_blob(stmt, 2);
      row.record.assign(static_cast<const char*>(rec), sqlite3_column_bytes(stmt, 2));
    }
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void BindBlob(sqlite3_stmt* stmt, int index, std::string_view bytes) {
  sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Runs a statement that returns no rows. Returns the SQLite code.
int Run(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

IndexedFile::IndexedFile(ErrorState& errors, IndexedFileLayout layout)
    : errors_(errors), layout_(std::move(layout)) {}

IndexedFile::~IndexedFile() = default;

void IndexedFile::SetFatalEnd(std::function<void(std::string_view report)> end) {
  FatalEnd() = std::move(end);
}

bool IndexedFile::Broke(std::string_view operation, int rc) {
  if (impl_) impl_->Fail(operation, rc);
  return Broken();
}

bool IndexedFile::Broken() {
  if (!impl_ || impl_->fatal_rc == SQLITE_OK) return false;
  const std::string report = FatalReport(impl_->fatal_operation, impl_->fatal_rc, impl_->db);
  const int code = CodeOf(impl_->fatal_rc, impl_->db);
  // The file is closed: nothing more is read from or written to a table
  // that failed so, and every later operation says so (37).
  impl_.reset();
  current_ = 0;
  errors_.Set(code == err::kNone ? err::kUnknownDosError : code);
  if (FatalEnd()) {
    FatalEnd()(report);
  } else {
    std::fprintf(stderr, "%s\n", report.c_str());
  }
  return true;
}

void IndexedFile::set_name(std::string_view name, std::string host_path) {
  if (impl_) impl_.reset();
  name_ = std::string(name);
  host_path_ = std::move(host_path);
  current_ = 0;
  position_ = Position::kEnds;
}

bool IndexedFile::is_open() const { return impl_ != nullptr && impl_->db != nullptr; }

namespace {

// Checks that the open connection holds a file of `layout`: returns 0, or
// 36 (not our file, other record length) or 56 (other key), or a code for
// a failure to read it.
int CheckLayout(IndexedFile::Impl& impl, const IndexedFileLayout& layout) {
  std::int64_t app = 0;
  int rc = impl.QueryInt("PRAGMA application_id", &app);
  if (rc != SQLITE_OK) return CodeOf(rc, impl.db);
  if (app != kApplicationId) return err::kInvalidDataFile;

  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(impl.db, "SELECT record_length, key_name, key_length FROM layout", -1,
                          &stmt, nullptr);
  if (rc != SQLITE_OK) {
    return IsBusy(rc) ? err::kFileAlreadyLocked : err::kInvalidDataFile;
  }
  int code = err::kInvalidDataFile;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const auto record_length = sqlite3_column_int64(stmt, 0);
    const char* key_name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const auto key_length = sqlite3_column_int64(stmt, 2);
    if (record_length != static_cast<std::int64_t>(layout.record_length)) {
      code = err::kInvalidDataFile;
    } else if (key_name == nullptr || layout.key_name != key_name ||
               key_length != static_cast<std::int64_t>(layout.key_length)) {
      code = err::kKeyFileMismatch;
    } else {
      code = err::kNone;
    }
  } else if (rc != SQLITE_DONE) {
    code = CodeOf(rc, impl.db);
  }
  sqlite3_finalize(stmt);
  if (code != err::kNone) return code;

  // The records table must be there with its columns.
  std::int64_t columns = 0;
  rc = impl.QueryInt(
      "SELECT count(*) FROM pragma_table_info('records') "
      "WHERE name IN ('pointer', 'key', 'record')",
      &columns);
  if (rc != SQLITE_OK) return CodeOf(rc, impl.db);
  return columns == 3 ? err::kNone : err::kInvalidDataFile;
}

// True when the unique key index is present and sound.
bool KeyIndexSound(IndexedFile::Impl& impl, int* rc_out) {
  *rc_out = SQLITE_OK;
  std::int64_t unique = 0;
  int rc = impl.QueryInt(
      "SELECT \"unique\" FROM pragma_index_list('records') WHERE name = 'records_key'", &unique);
  if (rc == SQLITE_NOTFOUND) return false;
  if (rc != SQLITE_OK) {
    *rc_out = rc;
    return false;
  }
  if (unique != 1) return false;
  std::int64_t on_key = 0;
  rc = impl.QueryInt("SELECT count(*) FROM pragma_index_info('records_key') WHERE name = 'key'",
                     &on_key);
  if (rc != SQLITE_OK) {
    *rc_out = rc;
    return false;
  }
  std::int64_t columns = 0;
  rc = impl.QueryInt("SELECT count(*) FROM pragma_index_info('records_key')", &columns);
  if (rc != SQLITE_OK) {
    *rc_out = rc;
    return false;
  }
  if (on_key != 1 || columns != 1) return false;

  // The index content must match the table: the records table of a
  // key-word file is small, so the check is cheap. Only that table and its
  // index are checked: the other tables of the database (the content index
  // of a large board) would make every open pay for them.
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(impl.db, "PRAGMA integrity_check(records)", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    *rc_out = rc;
    return false;
  }
  bool sound = false;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sound = text != nullptr && std::strcmp(text, "ok") == 0;
    rc = SQLITE_OK;
  } else if ((rc & 0xFF) == SQLITE_CORRUPT) {
    rc = SQLITE_OK;  // damage: the key must be rebuilt
  }
  sqlite3_finalize(stmt);
  *rc_out = rc == SQLITE_DONE ? SQLITE_OK : rc;
  return sound;
}

// True when every stored key is the key of its record (a key written by
// another program would put the record out of order). The records of a
// key-word file are few, so the scan is cheap.
bool StoredKeysSound(IndexedFile::Impl& impl, const IndexedFileLayout& layout, int* rc_out) {
  sqlite3_stmt* scan = nullptr;
  int rc = sqlite3_prepare_v2(impl.db, "SELECT key, record FROM records", -1, &scan, nullptr);
  bool sound = rc == SQLITE_OK;
  while (sound && (rc = sqlite3_step(scan)) == SQLITE_ROW) {
    const std::string_view key(static_cast<const char*>(sqlite3_column_blob(scan, 0)),
                               sqlite3_column_bytes(scan, 0));
    const std::string_view record(static_cast<const char*>(sqlite3_column_blob(scan, 1)),
                                  sqlite3_column_bytes(scan, 1));
    sound = sqlite3_column_type(scan, 0) == SQLITE_BLOB && record.size() == layout.record_length &&
            layout.key(record) == key;
  }
  sqlite3_finalize(scan);
  *rc_out =
      (rc == SQLITE_DONE || rc == SQLITE_ROW || (rc & 0xFF) == SQLITE_CORRUPT) ? SQLITE_OK : rc;
  return sound && rc == SQLITE_DONE;
}

// Why the host file cannot be opened for writing, or 0.
int WritableCode(const std::string& path) {
  HostStat st;
  if (const HostStatus s = DefaultHost().Stat(path, &st); !s.ok()) {
    return DosErrorFromErrno(s.error());
  }
  if (st.is_dir()) return err::kAccessDenied;
  // A file without any write permission is read-only, even for a
  // superuser who could write it anyway.
  if (st.unwritable()) return err::kFileOpenedReadOnly;
  if (const HostStatus s = DefaultHost().Access(path, kAccessWrite); !s.ok()) {
    const int e = s.error();
    return e == EACCES || e == EROFS ? err::kFileOpenedReadOnly : DosErrorFromErrno(e);
  }
  return err::kNone;
}

}  // namespace

std::unique_ptr<IndexedFile::Impl> IndexedFile::ConnectToLayout() {
  if (host_path_.empty()) {
    errors_.Set(err::kInvalidFilename);
    return nullptr;
  }
  int code = WritableCode(host_path_);
  if (code != err::kNone) {
    errors_.Set(code);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  const int rc = impl->Connect(host_path_, busy_timeout_ms_, read_only_);
  if (rc != SQLITE_OK) {
    errors_.Set(CodeOf(rc, impl->db));
    return nullptr;
  }
  code = CheckLayout(*impl, layout_);
  if (code != err::kNone) {
    errors_.Set(code);
    return nullptr;
  }
  return impl;
}

void IndexedFile::OPEN() {
  current_ = 0;
  position_ = Position::kEnds;
  if (is_open()) {
    errors_.Set(err::kFileAlreadyOpen);
    return;
  }
  auto impl = ConnectToLayout();
  if (!impl) return;
  int rc = SQLITE_OK;
  if (!KeyIndexSound(*impl, &rc) || !StoredKeysSound(*impl, layout_, &rc)) {
    errors_.Set(rc != SQLITE_OK ? CodeOf(rc, impl->db) : err::kKeyMustBeRebuilt);
    return;
  }
  // Our files are made in WAL mode; asking again costs nothing and keeps a
  // file that someone switched back usable by two processes. (A read-only
  // connection changes nothing.)
  if (!read_only_) rc = impl->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  if (rc == SQLITE_OK) rc = impl->Prepare();
  if (rc != SQLITE_OK) {
    const int failure = CodeOf(rc, impl->db);
    errors_.Set(failure == err::kNone ? err::kUnknownDosError : failure);
    return;
  }
  impl_ = std::move(impl);
  errors_.Set(err::kNone);
}

void IndexedFile::CREATE() {
  current_ = 0;
  position_ = Position::kEnds;
  if (host_path_.empty()) {
    errors_.Set(err::kInvalidFilename);
    return;
  }
  impl_.reset();
  if (FileExists(host_path_)) {
    // Never replace a table: the operator's rules would be lost.
    errors_.Set(err::kAccessDenied);
    return;
  }
  if (read_only_) {
    CreateInMemory();
    return;
  }
  // Journal files left from a table that is gone would be applied to the
  // new one; they belong to nothing now.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    Remove(host_path_ + suffix);
  }

  // The new file is built under a temporary name and linked into place
  // complete, so a crash never leaves an empty or half-made table behind.
  const std::string temp = host_path_ + ".new" + std::to_string(::getpid());
  Remove(temp);
  Remove(temp + "-journal");
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    int code = CodeOf(rc, db);
    if (code == err::kFileNotFound) code = err::kPathNotFound;
    sqlite3_close_v2(db);
    Remove(temp);
    errors_.Set(code);
    return;
  }
  rc = sqlite3_exec(db, Schema(layout_).c_str(), nullptr, nullptr, nullptr);
  const int code = rc == SQLITE_OK ? err::kNone : CodeOf(rc, db);
  sqlite3_close_v2(db);
  if (code != err::kNone) {
    Remove(temp);
    Remove(temp + "-journal");
    errors_.Set(code);
    return;
  }
  // link() refuses to replace a file another process made meanwhile.
  if (const HostStatus linked = DefaultHost().Link(temp, host_path_); !linked.ok()) {
    const int e = linked.error();
    Remove(temp);
    errors_.Set(e == EEXIST ? err::kAccessDenied : DosErrorFromErrno(e));
    return;
  }
  Remove(temp);
  // A table that a crash could still take away again is not reported as
  // created.
  if (const int e = SyncDirectoryOf(host_path_); e != 0) {
    errors_.Set(DosErrorFromErrno(e));
    return;
  }
  OPEN();
}

void IndexedFile::CreateInMemory() {
  auto impl = std::make_unique<Impl>();
  int rc = sqlite3_open_v2(":memory:", &impl->db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(impl->db, 1);
    rc = impl->Exec(Schema(layout_).c_str());
  }
  if (rc == SQLITE_OK) rc = impl->Prepare();
  if (rc != SQLITE_OK) {
    errors_.Set(CodeOf(rc, impl->db));
    return;
  }
  impl_ = std::move(impl);
  errors_.Set(err::kNone);
}

void IndexedFile::BUILD() {
  current_ = 0;
  position_ = Position::kEnds;
  impl_.reset();
  auto impl = ConnectToLayout();
  if (!impl) return;
  // A read-only table is rebuilt in a copy in memory, never on disk.
  int rc = read_only_ ? impl->CopyToMemory()
                      : impl->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  if (rc != SQLITE_OK) {
    errors_.Set(CodeOf(rc, impl->db));
    return;
  }

  // One transaction: drop the index, recompute every stored key from its
  // record, and make the unique index again. Twins roll it all back.
  auto fail = [&](int failure_rc, int failure_code) {
    impl->Exec("ROLLBACK");
    errors_.Set(failure_code != err::kNone ? failure_code : CodeOf(failure_rc, impl->db));
  };
  rc = impl->Exec("BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    errors_.Set(CodeOf(rc, impl->db));
    return;
  }
  rc = impl->Exec("DROP INDEX IF EXISTS records_key");
  if (rc != SQLITE_OK) return fail(rc, err::kNone);

  sqlite3_stmt* scan = nullptr;
  sqlite3_stmt* set_key = nullptr;
  rc = sqlite3_prepare_v2(impl->db, "SELECT pointer, key, record FROM records", -1, &scan, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(impl->db, "UPDATE records SET key = ?1 WHERE pointer = ?2", -1,
                            &set_key, nullptr);
  }
  int bad = err::kNone;
  while (rc == SQLITE_OK && (rc = sqlite3_step(scan)) == SQLITE_ROW) {
    const std::int64_t pointer = sqlite3_column_int64(scan, 0);
    const std::string_view stored(static_cast<const char*>(sqlite3_column_blob(scan, 1)),
                                  sqlite3_column_bytes(scan, 1));
    const std::string_view record(static_cast<const char*>(sqlite3_column_blob(scan, 2)),
                                  sqlite3_column_bytes(scan, 2));
    if (record.size() != layout_.record_length) {
      bad = err::kInvalidDataFile;
      break;
    }
    const std::string key = layout_.key(record);
    if (key != stored || sqlite3_column_type(scan, 1) != SQLITE_BLOB) {
      BindBlob(set_key, 1, key);
      sqlite3_bind_int64(set_key, 2, pointer);
      const int urc = Run(set_key);
      if (urc != SQLITE_OK) {
        rc = urc;
        break;
      }
    }
    rc = SQLITE_OK;
  }
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  sqlite3_finalize(scan);
  sqlite3_finalize(set_key);
  if (bad != err::kNone) return fail(SQLITE_OK, bad);
  if (rc != SQLITE_OK) return fail(rc, err::kNone);
  rc = impl->Exec("CREATE UNIQUE INDEX records_key ON records(key)");
  if ((rc & 0xFF) == SQLITE_CONSTRAINT) return fail(rc, err::kDuplicateKey);
  if (rc != SQLITE_OK) return fail(rc, err::kNone);
  rc = impl->Exec("COMMIT");
  if (rc != SQLITE_OK) return fail(rc, err::kNone);
  ++own_writes_;

  if (!KeyIndexSound(*impl, &rc)) {
    errors_.Set(rc != SQLITE_OK ? CodeOf(rc, impl->db) : err::kInvalidDataFile);
    return;
  }
  rc = impl->Prepare();
  if (rc != SQLITE_OK) {
    errors_.Set(CodeOf(rc, impl->db));
    return;
  }
  impl_ = std::move(impl);
  errors_.Set(err::kNone);
}

void IndexedFile::CLOSE() {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  impl_.reset();
  current_ = 0;
  position_ = Position::kEnds;
  errors_.Set(err::kNone);
}

std::int64_t IndexedFile::RECORDS() {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return 0;
  }
  std::int64_t n = 0;
  sqlite3_stmt* stmt = impl_->count;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
  sqlite3_reset(stmt);
  if (rc != SQLITE_ROW && Broke("RECORDS", rc)) return 0;
  errors_.Set(err::kNone);
  return n;
}

void IndexedFile::SET() {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  position_ = Position::kEnds;
  errors_.Set(err::kNone);
}

void IndexedFile::SetAtKey(std::string_view key) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  position_ = Position::kAt;
  position_key_ = std::string(key);
  position_pointer_ = 0;  // any record of that key
  errors_.Set(err::kNone);
}

void IndexedFile::SetAtKeyPointer(std::string_view key, std::int64_t pointer) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  position_ = Position::kAt;
  position_key_ = std::string(key);
  position_pointer_ = pointer;
  errors_.Set(err::kNone);
}

namespace {

// The record that a read in `forward` direction would take from a position,
// found with one indexed query. Returns false when there is none.
struct Seeker {
  IndexedFile::Impl& impl;
  std::string_view operation;

  bool Edge(bool forward, Row* row) {
    int n = 0;
    const int rc = ReadRows(forward ? impl.first : impl.last, row, 1, &n);
    if (rc != SQLITE_OK) {
      impl.Fail(operation, rc);
      return false;
    }
    return n == 1;
  }

  // From key `key` and pointer `pointer`: with `inclusive` the record at
  // that place itself counts (a pointer of 0 means any record of the key).
  bool From(bool forward, const std::string& key, std::int64_t pointer, bool inclusive, Row* row) {
    Row rows[2];
    int n = 0;
    sqlite3_stmt* stmt = forward ? impl.from_key : impl.to_key;
    BindBlob(stmt, 1, key);
    const int rc = ReadRows(stmt, rows, 2, &n);
    if (rc != SQLITE_OK) {
      impl.Fail(operation, rc);
      return false;
    }
    int pick = 0;
    if (n >= 1 && rows[0].key == key) {
      // The key is unique, so only the pointer can put the first row on the
      // wrong side of the place (a record deleted and added again).
      bool skip;
      if (inclusive) {
        skip = pointer != 0 && (forward ? rows[0].pointer < pointer : rows[0].pointer > pointer);
      } else {
        skip = forward ? rows[0].pointer <= pointer : rows[0].pointer >= pointer;
      }
      if (skip) pick = 1;
    }
    if (pick >= n) return false;
    *row = std::move(rows[pick]);
    return true;
  }
};

}  // namespace

bool IndexedFile::IsEof() { return NothingBeyond(/*forward=*/true, "EOF"); }

bool IndexedFile::IsBof() { return NothingBeyond(/*forward=*/false, "BOF"); }

bool IndexedFile::NothingBeyond(bool forward, std::string_view operation) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return true;
  }
  // The end a scan in this direction starts from, and the one it runs off.
  const Position start = forward ? Position::kBeforeFirst : Position::kAfterLast;
  const Position past = forward ? Position::kAfterLast : Position::kBeforeFirst;
  Seeker seek{*impl_, operation};
  Row row;
  bool found = false;
  if (position_ == Position::kEnds || position_ == start) {
    found = seek.Edge(forward, &row);
  } else if (position_ == past) {
    found = false;
  } else if (position_ == Position::kAt) {
    // Positioned at a key without a pointer: backwards, every record of
    // that key lies before the position.
    const std::int64_t pointer = !forward && position_pointer_ == 0
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : position_pointer_;
    found = seek.From(forward, position_key_, pointer, true, &row);
  } else {
    found = seek.From(forward, position_key_, position_pointer_, false, &row);
  }
  errors_.Set(err::kNone);
  return !found;
}

namespace {

// One step of a scan: finds the record after (forward) or before the
// position, moves the position onto it or past the end.
template <typename PositionEnum>
bool Step(IndexedFile::Impl& impl, std::string_view operation, bool forward, PositionEnum& position,
          std::string& key, std::int64_t& pointer, Row* row) {
  Seeker seek{impl, operation};
  bool found = false;
  switch (position) {
    case PositionEnum::kEnds:
      found = seek.Edge(forward, row);
      break;
    case PositionEnum::kBeforeFirst:
      found = forward && seek.Edge(true, row);
      break;
    case PositionEnum::kAfterLast:
      found = !forward && seek.Edge(false, row);
      break;
    case PositionEnum::kAt: {
      std::int64_t p = pointer;
      if (!forward && p == 0) p = std::numeric_limits<std::int64_t>::max();
      found = seek.From(forward, key, p, true, row);
      break;
    }
    case PositionEnum::kOn:
      found = seek.From(forward, key, pointer, false, row);
      break;
  }
  if (found) {
    position = PositionEnum::kOn;
    key = row->key;
    pointer = row->pointer;
  } else {
    position = forward ? PositionEnum::kAfterLast : PositionEnum::kBeforeFirst;
  }
  return found;
}

}  // namespace

void IndexedFile::NEXT(std::string* record) { StepOn(true, "NEXT", record); }

void IndexedFile::PREVIOUS(std::string* record) { StepOn(false, "PREVIOUS", record); }

void IndexedFile::StepOn(bool forward, std::string_view operation, std::string* record) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  Row row;
  if (!Step(*impl_, operation, forward, position_, position_key_, position_pointer_, &row)) {
    if (!Broken()) errors_.Set(err::kRecordNotAvailable);
    return;
  }
  if (row.record.size() != layout_.record_length && Broke(operation, SQLITE_CORRUPT)) return;
  current_ = row.pointer;
  *record = std::move(row.record);
  errors_.Set(err::kNone);
}

void IndexedFile::SKIP(int count) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  const bool forward = count > 0;
  const int steps = count < 0 ? -count : count;
  Row row;
  for (int i = 0; i < steps; ++i) {
    if (!Step(*impl_, "SKIP", forward, position_, position_key_, position_pointer_, &row)) {
      if (!Broken()) errors_.Set(err::kRecordNotAvailable);
      return;
    }
  }
  errors_.Set(err::kNone);
}

void IndexedFile::GET(std::int64_t pointer, std::string* record) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  if (pointer == 0) {
    current_ = 0;
    errors_.Set(err::kNone);
    return;
  }
  sqlite3_stmt* stmt = impl_->get;
  sqlite3_bind_int64(stmt, 1, pointer);
  Row row;
  int n = 0;
  const int rc = ReadRows(stmt, &row, 1, &n);
  if (rc != SQLITE_OK && Broke("GET", rc)) return;
  if (n == 0) {
    errors_.Set(err::kRecordNotFound);
    return;
  }
  if (row.record.size() != layout_.record_length && Broke("GET", SQLITE_CORRUPT)) return;
  current_ = row.pointer;
  position_ = Position::kOn;
  position_key_ = row.key;
  position_pointer_ = row.pointer;
  *record = std::move(row.record);
  errors_.Set(err::kNone);
}

namespace {

// The code of a failed write that the caller can act on, or -1 when the
// failure must end the program.
int WriteFailureCode(int rc) {
  if ((rc & 0xFF) == SQLITE_CONSTRAINT) return err::kDuplicateKey;
  if (IsBusy(rc)) return err::kFileAlreadyLocked;
  if ((rc & 0xFF) == SQLITE_READONLY) return err::kFileOpenedReadOnly;
  return -1;
}

// Runs a statement that writes a record: true when it did; false with the
// error code set when SQLite refused it, and a fatal error for a failure
// that no DOS code describes.
bool Written(sqlite3_stmt* stmt, std::string_view operation, IndexedFile::Impl& impl,
             ErrorState& errors) {
  const int rc = Run(stmt);
  if (rc == SQLITE_OK) return true;
  const int code = WriteFailureCode(rc);
  if (code < 0) {
    impl.Fail(operation, rc);
    return false;
  }
  errors.Set(code);
  return false;
}

}  // namespace

void IndexedFile::PUT(std::string_view record) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  if (current_ == 0) {
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  if (record.size() != layout_.record_length) {
    errors_.Set(err::kInvalidData);
    return;
  }
  sqlite3_stmt* stmt = impl_->update;
  BindBlob(stmt, 1, layout_.key(record));
  BindBlob(stmt, 2, record);
  sqlite3_bind_int64(stmt, 3, current_);
  if (!Written(stmt, "PUT", *impl_, errors_)) {
    (void)Broken();
    return;
  }
  ++own_writes_;
  errors_.Set(sqlite3_changes(impl_->db) == 1 ? err::kNone : err::kRecordNotFound);
}

void IndexedFile::ADD(std::string_view record) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  if (record.size() != layout_.record_length) {
    errors_.Set(err::kInvalidData);
    return;
  }
  sqlite3_stmt* stmt = impl_->insert;
  BindBlob(stmt, 1, layout_.key(record));
  BindBlob(stmt, 2, record);
  if (!Written(stmt, "ADD", *impl_, errors_)) {
    (void)Broken();
    return;
  }
  current_ = sqlite3_last_insert_rowid(impl_->db);
  ++own_writes_;
  errors_.Set(err::kNone);
}

void IndexedFile::DELETE() {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  if (current_ == 0) {
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  sqlite3_stmt* stmt = impl_->remove;
  sqlite3_bind_int64(stmt, 1, current_);
  if (!Written(stmt, "DELETE", *impl_, errors_)) {
    (void)Broken();
    return;
  }
  const bool deleted = sqlite3_changes(impl_->db) == 1;
  ++own_writes_;
  current_ = 0;
  errors_.Set(deleted ? err::kNone : err::kRecordNotFound);
}

bool IndexedFile::IsDuplicate(std::string_view key) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return false;
  }
  sqlite3_stmt* stmt = impl_->duplicate;
  BindBlob(stmt, 1, key);
  sqlite3_bind_int64(stmt, 2, current_);
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && Broke("DUPLICATE", rc)) return false;
  errors_.Set(err::kNone);
  return rc == SQLITE_ROW;
}

IndexedFile::ChangeStamp IndexedFile::Changes() {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return {};
  }
  ChangeStamp stamp;
  stamp.own = own_writes_;
  sqlite3_stmt* stmt = impl_->data_version;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) stamp.others = sqlite3_column_int64(stmt, 0);
  sqlite3_reset(stmt);
  if (rc != SQLITE_ROW && Broke("DATA VERSION", rc)) return stamp;
  errors_.Set(err::kNone);
  return stamp;
}

namespace {

// The code of a failed journal operation.
int JournalFailureCode(int rc, sqlite3* db) {
  const int code = WriteFailureCode(rc);
  return code >= 0 ? code : CodeOf(rc, db);
}

}  // namespace

std::int64_t IndexedFile::JournalWrite(std::int64_t id, std::string_view bytes) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return 0;
  }
  Impl& impl = *impl_;
  if (impl.journal_add == nullptr) {
    int rc = impl.Exec(
        "CREATE TABLE IF NOT EXISTS journal(id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)");
    if (rc == SQLITE_OK) {
      rc = sqlite3_prepare_v3(impl.db, "INSERT INTO journal(bytes) VALUES (?1)", -1,
                              SQLITE_PREPARE_PERSISTENT, &impl.journal_add, nullptr);
    }
    if (rc == SQLITE_OK) {
      rc = sqlite3_prepare_v3(impl.db, "UPDATE journal SET bytes = ?1 WHERE id = ?2", -1,
                              SQLITE_PREPARE_PERSISTENT, &impl.journal_set, nullptr);
    }
    if (rc != SQLITE_OK) {
      sqlite3_finalize(impl.journal_add);
      impl.journal_add = nullptr;
      errors_.Set(JournalFailureCode(rc, impl.db));
      return 0;
    }
  }
  sqlite3_stmt* stmt = id == 0 ? impl.journal_add : impl.journal_set;
  BindBlob(stmt, 1, bytes);
  if (id != 0) sqlite3_bind_int64(stmt, 2, id);
  const int rc = Run(stmt);
  if (rc != SQLITE_OK) {
    errors_.Set(JournalFailureCode(rc, impl.db));
    return 0;
  }
  if (id != 0 && sqlite3_changes(impl.db) != 1) {
    errors_.Set(err::kRecordNotFound);
    return 0;
  }
  errors_.Set(err::kNone);
  return id != 0 ? id : sqlite3_last_insert_rowid(impl.db);
}

std::vector<std::pair<std::int64_t, std::string>> IndexedFile::JournalRead() {
  std::vector<std::pair<std::int64_t, std::string>> entries;
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return entries;
  }
  std::int64_t tables = 0;
  int rc = impl_->QueryInt(
      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'journal'", &tables);
  if (rc != SQLITE_OK || tables == 0) {
    errors_.Set(rc == SQLITE_OK ? err::kNone : JournalFailureCode(rc, impl_->db));
    return entries;
  }
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(impl_->db, "SELECT id, bytes FROM journal ORDER BY id", -1, &stmt,
                          nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const void* bytes = sqlite3_column_blob(stmt, 1);
    entries.emplace_back(sqlite3_column_int64(stmt, 0),
                         std::string(static_cast<const char*>(bytes),
                                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1))));
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  errors_.Set(rc == SQLITE_DONE || rc == SQLITE_OK ? err::kNone
                                                   : JournalFailureCode(rc, impl_->db));
  return entries;
}

void IndexedFile::JournalRemove(const std::vector<std::int64_t>& ids) {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  if (ids.empty()) {
    errors_.Set(err::kNone);
    return;
  }
  Impl& impl = *impl_;
  // A run's notes have consecutive ids: each run of them goes in one
  // statement, which deletes exactly those rows because the ids are unique.
  std::vector<std::int64_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  sqlite3_stmt* stmt = nullptr;
  int rc = impl.Exec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(impl.db, "DELETE FROM journal WHERE id BETWEEN ?1 AND ?2", -1, &stmt,
                            nullptr);
  }
  for (std::size_t i = 0; rc == SQLITE_OK && i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() &&
           static_cast<std::uint64_t>(sorted[j]) - static_cast<std::uint64_t>(sorted[j - 1]) <= 1) {
      ++j;
    }
    sqlite3_bind_int64(stmt, 1, sorted[i]);
    sqlite3_bind_int64(stmt, 2, sorted[j - 1]);
    rc = Run(stmt);
    i = j;
  }
  sqlite3_finalize(stmt);
  rc = rc == SQLITE_OK ? impl.Exec("COMMIT") : rc;
  if (rc != SQLITE_OK) {
    impl.Exec("ROLLBACK");
    errors_.Set(JournalFailureCode(rc, impl.db));
    return;
  }
  errors_.Set(err::kNone);
}

void IndexedFile::BeginWrites() {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  if (impl_->in_group) {
    errors_.Set(err::kFileAlreadyOpen);
    return;
  }
  // IMMEDIATE takes the write lock now (waiting out another writer for the
  // busy timeout), so that no write of the group can be refused for a lock.
  const int rc = impl_->Exec("BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    const int code = WriteFailureCode(rc);
    if (code < 0 && Broke("BEGIN", rc)) return;
    errors_.Set(code);
    return;
  }
  impl_->in_group = true;
  errors_.Set(err::kNone);
}

void IndexedFile::CommitWrites() {
  if (!is_open()) {
    errors_.Set(err::kFileNotOpen);
    return;
  }
  if (!impl_->in_group) {
    errors_.Set(err::kRecordNotAvailable);
    return;
  }
  impl_->in_group = false;
  const int rc = impl_->Exec("COMMIT");
  if (rc != SQLITE_OK) {
    const int code = WriteFailureCode(rc);
    impl_->Exec("ROLLBACK");
    if (code < 0 && Broke("COMMIT", rc)) return;
    errors_.Set(code);
    return;
  }
  errors_.Set(err::kNone);
}

void IndexedFile::Cache(double /*fraction*/) {
  // SQLite keeps the pages it reads in its own cache; nothing to ask for.
  errors_.Set(is_open() ? err::kNone : err::kFileNotOpen);
}

void IndexedFile::Release() { errors_.Set(is_open() ? err::kNone : err::kFileNotOpen); }

}  // namespace tidylist
