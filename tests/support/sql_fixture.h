// Direct access to a database file for tests that damage or inspect one
// behind the indexed file's back.
#ifndef TIDYLIST_TESTS_SUPPORT_SQL_FIXTURE_H_
#define TIDYLIST_TESTS_SUPPORT_SQL_FIXTURE_H_

#include <sqlite3.h>

#include <string>

namespace tidylist::testing {

/// Runs `sql` on the database file `path`; returns "" or SQLite's message.
inline std::string SqlExec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return message;
  }
  sqlite3_busy_timeout(db, 5000);
  char* error = nullptr;
  std::string message;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    message = error ? error : "error";
  }
  sqlite3_free(error);
  sqlite3_close(db);
  return message;
}

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_SQL_FIXTURE_H_
