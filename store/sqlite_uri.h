// How the store opens its SQLite database read-only (a dry run's tables).
#ifndef TIDYLIST_STORE_SQLITE_URI_H_
#define TIDYLIST_STORE_SQLITE_URI_H_

#include <string>

namespace tidylist {

/// The URI of a read-only open of the database `path` that makes and writes
/// nothing beside it. Where the WAL file and its index are there (as every
/// run and the menu leave them), the index is opened read-only too, so that
/// not even a reader's marks are written into it; other connections'
/// commits are seen as they happen. Without them, SQLite would make both
/// files for a read-only connection and leave them: the file is then read
/// as it stands on disk (immutable), its journals untouched.
std::string SqliteReadOnlyUri(const std::string& path);

}  // namespace tidylist

#endif  // TIDYLIST_STORE_SQLITE_URI_H_
