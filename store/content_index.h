// The content index: for every file of the board that a run listed or moved,
// or that `tidylist --index` read, its DOS path, size, modification time and
// SHA-256, so that an upload whose content the board already has is known
// by one indexed query. It is a table of its own in the key-word database;
// a database without it gains it on the first write, and copies of the
// program that do not know it read the key-word table as before.
//
// Writes are gathered and committed together (at most every
// kContentBatchRows rows, and by Flush); the index only speeds up what the
// board's files say themselves, so rows that a crash loses are read again
// by the next `--index`.
#ifndef TIDYLIST_STORE_CONTENT_INDEX_H_
#define TIDYLIST_STORE_CONTENT_INDEX_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tidylist {

/// Most rows a write waits with before it is committed.
inline constexpr std::size_t kContentBatchRows = 500;

/// One file the index knows.
struct ContentRow {
  std::string path;  ///< full DOS path, upper case
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::string sha256;  ///< 32 raw bytes
  friend bool operator==(const ContentRow&, const ContentRow&) = default;
};

class ContentIndex {
 public:
  /// The index in the database `host_database` (the key-word table's).
  /// `read_only`: a dry run's: the database is only read, and what the run
  /// would write is kept in memory, so that its look-ups see it.
  ContentIndex(std::string host_database, bool read_only);
  ~ContentIndex();  ///< Flush() and close
  ContentIndex(const ContentIndex&) = delete;
  ContentIndex& operator=(const ContentIndex&) = delete;

  /// Connects; false with error() when the database cannot be opened.
  [[nodiscard]] bool Open();
  /// Why the last operation failed, in SQLite's words; empty when it did not.
  const std::string& error() const { return error_; }

  /// The rows whose size and digest are these: one query on the index.
  std::vector<ContentRow> Find(std::uint64_t size, std::string_view sha256);
  /// The rows of the files directly in the directory `dos_dir` (a full
  /// DOS path without the final "\"), by path.
  std::map<std::string, ContentRow> InDirectory(std::string_view dos_dir);
  /// The row of `path`, if any.
  std::optional<ContentRow> Get(std::string_view path);
  /// Adds or replaces the row of `row.path`.
  void Put(const ContentRow& row);
  /// Drops the row of `path`.
  void Remove(std::string_view path);
  /// Commits what waits. False with error() when it could not.
  bool Flush();

 private:
  struct Db;
  bool Ensure();  // the table and its index, for a write
  std::string host_database_;
  bool read_only_;
  std::unique_ptr<Db> db_;
  std::string error_;
  // What waits for the commit (a dry run's rows for good): rows by path,
  // and the paths dropped.
  std::map<std::string, ContentRow, std::less<>> put_;
  std::set<std::string, std::less<>> removed_;
  std::size_t waiting_ = 0;
};

}  // namespace tidylist

#endif  // TIDYLIST_STORE_CONTENT_INDEX_H_
