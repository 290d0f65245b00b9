// Duplicates by content: an upload whose size and SHA-256 are those of a
// file the board already has (the content index, or an upload listed
// earlier in the same run) is that file under another name. The index
// learns every file a run lists or moves, and `tidylist --index` reads the
// files of existing file areas into it.
#ifndef TIDYLIST_RUN_DUPLICATES_H_
#define TIDYLIST_RUN_DUPLICATES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "run/run_context.h"

namespace tidylist {

class ContentIndex;
class DosFs;

/// The duplicate check of one run.
class DuplicateCheck {
 public:
  DuplicateCheck(DosFs& dos, ContentIndex& index) : dos_(dos), index_(index) {}

  /// Reads the upload `upload_path` (its full DOS path) whole and keeps its
  /// digest in `upload.sha256`. Returns the full DOS path of another file
  /// with the same size and digest that still exists: an indexed file
  /// (rows whose file is gone are dropped, a file changed since it was
  /// indexed is read again) or an upload of this run that came first.
  /// Otherwise "" and the upload is this run's file of that content. ""
  /// too when the upload cannot be read (`*failure` then holds the errno).
  std::string Check(std::string_view upload_path, Upload& upload, int* failure = nullptr);

  /// The upload gets its entry, its file at `dos_path` (a DOS path; for a
  /// move, the target): the index learns it (committed with the next batch
  /// of rows, at the latest when the run ends). What a killed run had not
  /// committed the next run learns again: its listed uploads from the
  /// export listing, its moved files from the move journal (Known).
  /// Nothing for an upload that was not checked.
  void Listed(const Upload& upload, std::string_view dos_path);
  /// The same for a move that waits in the run's batch: until Settled, the
  /// file at the target `dos_path` is the upload that still stands at
  /// `now_at`, and a look-up finds it there.
  void Listed(const Upload& upload, std::string_view dos_path, std::string_view now_at);
  /// The batched move to `dos_path` was carried out or taken back.
  void Settled(std::string_view dos_path);

  /// The file `dos_path` is listed already (by an earlier run: an upload
  /// the export listing names, a file a killed run moved): the index has
  /// its row, read again when the file changed or has none (a run killed
  /// before it committed it, a board that had DUPES off).
  void Known(std::string_view dos_path);

  /// The upload checked last is not this run's file of its content after
  /// all (it was found damaged).
  void Release(const Upload& upload);

 private:
  using Key = std::pair<std::uint64_t, std::string>;  // size, digest
  // True when the indexed `path` still holds content `key`; a row that no
  // longer says what its file holds is mended or dropped.
  bool StillHolds(const std::string& path, std::uint64_t size, std::int64_t mtime_ns,
                  const Key& key);
  // The host path of the file at `path`: where a batched move's file still
  // stands while its move waits.
  std::optional<std::string> Where(const std::string& path) const;

  DosFs& dos_;
  ContentIndex& index_;
  std::map<Key, std::string> claimed_;          // content -> the run's file of it
  std::map<std::string, std::string> waiting_;  // batched move: target -> where it stands
};

/// What one directory's indexing did.
struct IndexCounts {
  std::uint64_t files = 0;    ///< files found
  std::uint64_t hashed = 0;   ///< read and hashed (new or changed)
  std::uint64_t dropped = 0;  ///< rows of files that are gone
  std::uint64_t failed = 0;   ///< files that could not be read
};

/// Called now and then while a directory is indexed, with the counts so far.
using IndexProgress = std::function<void(const IndexCounts&)>;

/// Indexes the files directly in the directory `dos_dir` (full DOS path):
/// a file whose size and modification time are those of its row is not
/// read again; rows of files no longer there are dropped.
IndexCounts IndexDirectory(DosFs& dos, ContentIndex& index, std::string_view dos_dir,
                           const IndexProgress& progress = {});

}  // namespace tidylist

#endif  // TIDYLIST_RUN_DUPLICATES_H_
