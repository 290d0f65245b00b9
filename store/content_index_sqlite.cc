// The content index on SQLite: a table of its own in the key-word database,
// reached through a connection of its own. Its commits do not wait for the
// disk (synchronous NORMAL): the key-word table's connection keeps its own
// setting, and a row the index loses costs only its re-reading.
#include <sqlite3.h>

#include <utility>

#include "store/content_index.h"
#include "store/sqlite_uri.h"

namespace tidylist {
namespace {

// Keeps a table of file digests in SQLite behind a layer of waiting changes in memory. Put and
// Remove only alter put_ and removed_; Flush writes both in one transaction, and look-ups lay them
// over the stored rows. Open comes first and prepares the statements if the table exists;
// otherwise Ensure creates it at the first Flush that has something to write. Until then look-ups
// answer from memory alone. Failures of SQLite calls leave their text in error_.
constexpr int kBusyTimeoutMs = 10000;

// IF NOT EXISTS lets this succeed when another process made the table after Open looked for it.
// The primary key serves look-ups by path and makes INSERT OR REPLACE replace; the second index
// serves Find.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS content_index(path TEXT PRIMARY KEY, size INTEGER NOT NULL,"
    " mtime_ns INTEGER NOT NULL, sha256 BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS content_index_by_digest ON content_index(size, sha256);";

// The same test as the WHERE of the find statement, for rows still in memory; the two must stay
// alike.
bool Matches(const ContentRow& row, std::uint64_t size, std::string_view sha256) {
  return row.size == size && row.sha256 == sha256;
}

// True when `path` lies directly in the directory whose path ends in
// `prefix` (the directory and "\").
bool DirectlyIn(std::string_view path, std::string_view prefix) {
  // With prefix "C:\UP\", "C:\UP\A.ZIP" passes, while "C:\UP\OLD\B.ZIP" has another backslash at
  // position 9 and fails. Without the final backslash in the prefix, "C:\UPX.ZIP" would pass for
  // "C:\UP".
  return path.starts_with(prefix) && path.find('\\', prefix.size()) == std::string_view::npos;
}

}  // namespace

struct ContentIndex::Db {
  ~Db() {
    // Statements go before their connection. Finalizing a null pointer does nothing, so this also
    // suits a Db whose statements were never or only partly prepared.
    for (sqlite3_stmt* s : {find, range, get, put, remove}) sqlite3_finalize(s);
    if (db != nullptr) sqlite3_close_v2(db);
  }
  std::string Error() const { return db != nullptr ? sqlite3_errmsg(db) : "cannot open"; }

  // Needs the table to exist, since SQLite refuses to compile a statement that names a missing
  // one.
  bool Prepare() {
    const std::pair<sqlite3_stmt**, const char*> all[] = {
        {&find,
         "SELECT path, size, mtime_ns, sha256 FROM content_index WHERE size = ?1 AND sha256 = ?2"},
        {&range,
         "SELECT path, size, mtime_ns, sha256 FROM content_index WHERE path >= ?1 AND path < ?2"},
        {&get, "SELECT path, size, mtime_ns, sha256 FROM content_index WHERE path = ?1"},
        {&put,
         "INSERT OR REPLACE INTO content_index(path, size, mtime_ns, sha256) VALUES (?1, ?2, ?3, "
         "?4)"},
        {&remove, "DELETE FROM content_index WHERE path = ?1"},
    };
    for (const auto& [stmt, sql] : all) {
      if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
        return false;
      }
    }
    return true;
  }

  // Runs a statement whose parameters are bound and leaves it ready for the next use, after an
  // error too. Each row is copied before the next step, which invalidates the column pointers. A
  // normal end gives SQLITE_OK in *rc; after an error the rows read so far are still returned.
  std::vector<ContentRow> Rows(sqlite3_stmt* stmt, int* rc) {
    std::vector<ContentRow> rows;
    while ((*rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ContentRow row;
      row.path = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      row.size = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 1));
      row.mtime_ns = sqlite3_column_int64(stmt, 2);
      row.sha256.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 3)),
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, 3)));
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (*rc == SQLITE_DONE) *rc = SQLITE_OK;
    return rows;
  }

  sqlite3* db = nullptr;
  // Once Open or Ensure has succeeded, true also means that all five statements are prepared; the
  // look-ups test only this before using them.
  bool has_table = false;
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* range = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* remove = nullptr;
};

ContentIndex::ContentIndex(std::string host_database, bool read_only)
    : host_database_(std::move(host_database)), read_only_(read_only) {}

// The flush must run before db_ is destroyed. Its result is lost here, so a caller that needs it
// calls Flush() itself first.
ContentIndex::~ContentIndex() { (void)Flush(); }

bool ContentIndex::Open() {
  db_ = std::make_unique<Db>();
  // Neither mode passes SQLITE_OPEN_CREATE, so a missing database is an error and no empty one is
  // made in its place.
  const int rc = read_only_ ? sqlite3_open_v2(SqliteReadOnlyUri(host_database_).c_str(), &db_->db,
                                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                            : sqlite3_open_v2(host_database_.c_str(), &db_->db,
                                              SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    // The text is copied before the reset, because it belongs to the connection; SQLite usually
    // supplies a handle even for a failed open, and the reset closes it.
    error_ = db_->Error();
    db_.reset();
    return false;
  }
  sqlite3_busy_timeout(db_->db, kBusyTimeoutMs);
  if (!read_only_)
    (void)sqlite3_exec(db_->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  int tables = 0;
  // Opening does not yet read the file, so this query is also where one that is no database shows
  // up. count(*) yields exactly one row, hence no row means an error, not a missing table.
  if (sqlite3_prepare_v2(db_->db,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                         "'content_index'",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    tables = sqlite3_column_int(stmt, 0);
  } else {
    error_ = db_->Error();
    sqlite3_finalize(stmt);
    db_.reset();
    return false;
  }
  sqlite3_finalize(stmt);
  db_->has_table = tables > 0;
  // A missing table is no failure: Open succeeds and the statements wait for Ensure.
  if (db_->has_table && !db_->Prepare()) {
    error_ = db_->Error();
    db_.reset();
    return false;
  }
  error_.clear();
  return true;
}

bool ContentIndex::Ensure() {
  if (!db_) return false;
  if (db_->has_table) return true;
  // The order is needed: the statements compile only once the schema is there.
  if (sqlite3_exec(db_->db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || !db_->Prepare()) {
    error_ = db_->Error();
    return false;
  }
  db_->has_table = true;
  return true;
}

// A stored row whose path is waiting is dropped, because its digest may be out of date. If A is
// stored with one digest and waits with another, the old digest no longer finds A and the new one
// finds it through put_.
std::vector<ContentRow> ContentIndex::Find(std::uint64_t size, std::string_view sha256) {
  std::vector<ContentRow> rows;
  if (db_ && db_->has_table) {
    // The size is stored as a signed 64-bit number; Flush casts the same way and Rows casts back,
    // so the value survives the trip.
    sqlite3_bind_int64(db_->find, 1, static_cast<sqlite3_int64>(size));
    sqlite3_bind_blob(db_->find, 2, sha256.data(), static_cast<int>(sha256.size()),
                      SQLITE_TRANSIENT);
    int rc = SQLITE_OK;
    rows = db_->Rows(db_->find, &rc);
    if (rc != SQLITE_OK) error_ = db_->Error();
  }
  // What waits for its commit counts as written.
  std::erase_if(rows, [&](const ContentRow& row) {
    return removed_.contains(row.path) || put_.contains(row.path);
  });
  for (const auto& [path, row] : put_) {
    if (Matches(row, size, sha256)) rows.push_back(row);
  }
  return rows;
}

std::map<std::string, ContentRow> ContentIndex::InDirectory(std::string_view dos_dir) {
  std::string prefix(dos_dir);
  // A root such as "C:\" already ends in the backslash and must not get a second one.
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  std::map<std::string, ContentRow> rows;
  if (db_ && db_->has_table) {
    // The paths that start with the prefix sort from it up to the prefix
    // with its final "\" raised by one ("]").
    std::string end = prefix;
    end.back() = static_cast<char>('\\' + 1);
    sqlite3_bind_text(db_->range, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(db_->range, 2, end.c_str(), -1, SQLITE_TRANSIENT);
    int rc = SQLITE_OK;
    for (ContentRow& row : db_->Rows(db_->range, &rc)) {
      // The range also holds files of subdirectories, which are sifted out here.
      if (DirectlyIn(row.path, prefix) && !removed_.contains(row.path)) {
        rows.emplace(row.path, std::move(row));
      }
    }
    if (rc != SQLITE_OK) error_ = db_->Error();
  }
  for (const auto& [path, row] : put_) {
    // Replaces the stored row of the same path. removed_ needs no test, since a path is never in
    // both sets.
    if (DirectlyIn(path, prefix)) rows.insert_or_assign(path, row);
  }
  return rows;
}

// Memory is asked first, so a waiting removal or replacement hides the stored row.
std::optional<ContentRow> ContentIndex::Get(std::string_view path) {
  if (removed_.contains(path)) return std::nullopt;
  if (const auto at = put_.find(path); at != put_.end()) return at->second;
  if (!db_ || !db_->has_table) return std::nullopt;
  sqlite3_bind_text(db_->get, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
  int rc = SQLITE_OK;
  std::vector<ContentRow> rows = db_->Rows(db_->get, &rc);
  if (rc != SQLITE_OK) error_ = db_->Error();
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// Taking the path out of removed_ keeps the two sets disjoint, as Remove does from its side.
// waiting_ counts calls, not paths: two Puts of one path count as two. When the flush fails the
// count stays, so the next call tries again.
void ContentIndex::Put(const ContentRow& row) {
  removed_.erase(row.path);
  put_.insert_or_assign(row.path, row);
  if (++waiting_ >= kContentBatchRows) (void)Flush();
}

void ContentIndex::Remove(std::string_view path) {
  if (const auto at = put_.find(path); at != put_.end()) put_.erase(at);
  // Noted even for a path that only waited in put_, since an older row of it may be stored.
  removed_.emplace(path);
  if (++waiting_ >= kContentBatchRows) (void)Flush();
}

bool ContentIndex::Flush() {
  // A dry run's rows are never written; they stay for its look-ups.
  if (read_only_ || waiting_ == 0) return true;
  if (!Ensure()) return false;
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here, not
  // halfway through the rows.
  bool ok = sqlite3_exec(db_->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (const std::string& path : removed_) {
    if (!ok) break;
    sqlite3_bind_text(db_->remove, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    // A DELETE that matches no row also ends in SQLITE_DONE, so removing an unknown path is no
    // failure.
    ok = sqlite3_step(db_->remove) == SQLITE_DONE;
    sqlite3_reset(db_->remove);
    sqlite3_clear_bindings(db_->remove);
  }
  for (const auto& [path, row] : put_) {
    if (!ok) break;
    sqlite3_bind_text(db_->put, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(db_->put, 2, static_cast<sqlite3_int64>(row.size));
    sqlite3_bind_int64(db_->put, 3, row.mtime_ns);
    sqlite3_bind_blob(db_->put, 4, row.sha256.data(), static_cast<int>(row.sha256.size()),
                      SQLITE_TRANSIENT);
    ok = sqlite3_step(db_->put) == SQLITE_DONE;
    sqlite3_reset(db_->put);
    sqlite3_clear_bindings(db_->put);
  }
  ok = ok && sqlite3_exec(db_->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    // Saved before the ROLLBACK, which would replace the connection's message. put_ and removed_
    // are kept, so a later Flush writes them again.
    error_ = db_->Error();
    (void)sqlite3_exec(db_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  // Emptied only after the commit; from here on look-ups find these rows in the table.
  put_.clear();
  removed_.clear();
  waiting_ = 0;
  return true;
}

}  // namespace tidylist
