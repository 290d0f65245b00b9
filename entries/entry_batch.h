// The entries and key-word moves of a run, carried out a batch of uploads
// at a time.
//
// A move's journal note must be on disk before the file is moved. Noted
// one by one, every move costs a sync of the key-word database, far more
// than the move itself. The entry writer therefore only decides what an
// upload needs (an entry for a listing, a move with its entry) and hands it
// to the batch; Settle carries out the batch's work together:
//   1. every listing that takes entries is locked against the program's
//      other runs (in one order, so that two runs never wait for each
//      other), and where each entry will start is known;
//   2. the notes of all the batch's moves are committed in one transaction;
//   3. the moves are staged (renamed to their targets, or linked or copied
//      beside them);
//   4. each listing gets its entries with one write; a write that fails is
//      tried again entry by entry, so that each entry that cannot be
//      written is known, and the move of such an entry is taken back;
//   5. the locks go and the moves are committed;
//   6. what the run reports of each upload is told, in the order the
//      uploads were handed over.
// A move that cannot be staged or whose entry cannot be written has its
// entry go to the export listing instead, in the place its move took in
// the batch, so that the listings read as if every upload had been handled
// in turn. An interrupted batch settles as a single move does: a noted move
// whose entry is in its listing is finished by the next run, any other is
// taken back (entries/move_journal.h).
//
// A batch of one does all this for each upload as it is handed over.
#ifndef TIDYLIST_ENTRIES_ENTRY_BATCH_H_
#define TIDYLIST_ENTRIES_ENTRY_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error_state.h"
#include "dos/file_mover.h"
#include "host/host_fs.h"
#include "run/run_context.h"

namespace tidylist {

class TextFile;

class EntryBatch {
 public:
  /// How many uploads a batch of a run without a terminal holds.
  static constexpr std::size_t kRunCapacity = 1024;

  /// A batch that settles once `capacity` uploads wait (1: at once), or
  /// when the entries waiting grow past what a batch buffers.
  EntryBatch(RunContext& ctx, std::size_t capacity);
  /// Settles what still waits and closes the listings the batch opened.
  ~EntryBatch();
  EntryBatch(const EntryBatch&) = delete;
  EntryBatch& operator=(const EntryBatch&) = delete;

  std::size_t capacity() const { return capacity_; }

  /// Told how an entry's append went, once the batch has settled.
  using Written = std::function<void(const DosStatus&)>;

  /// An entry (its records, as TextFile::ADD_LINES takes them) for the open
  /// listing `listing`, for the upload named `upload`.
  void Append(TextFile& listing, std::vector<std::string> records, std::string_view upload,
              Written written);

  /// The destination listing `dos_path` (a full DOS path) for the entries
  /// of moves: the export listing when it is that file; one that is missing
  /// is made when its first entry is written. Null, with the status, when
  /// it exists but cannot take entries (it cannot be opened for writing),
  /// or its directory is missing.
  TextFile* Destination(std::string_view dos_path, DosStatus* status);

  /// One key-word move and its entry.
  struct Move {
    FileMove move;
    /// DEST_DIRECTO is the upload directory itself: the file stays where it
    /// is and only its entry is written.
    bool same_file = false;
    TextFile* listing = nullptr;  ///< from Destination()
    std::string listing_name;     ///< DEST_LISTING, full DOS path (for the note)
    std::vector<std::string> records;
    /// What the run makes of its outcome, when the batch settles:
    std::function<void()> moved;                           ///< moved, entry written
    std::function<void(const DosStatus&)> not_staged;      ///< nothing changed
    std::function<void(const DosStatus&)> not_written;     ///< taken back (or noted)
    std::function<void(const HostStatus&)> not_committed;  ///< entry written; noted
    /// The entry the upload gets instead when it does not move: it calls
    /// Append for the export listing, and the entry takes the move's place.
    std::function<void()> instead;
  };
  /// A move for the upload named `upload`.
  void Add(Move move, std::string_view upload);

  /// True when entries for the same file as the open `reader` wait (a check
  /// listing that is also a listing the run appends to).
  bool Waits(const TextFile& reader) const;

  /// Carries out everything that waits.
  void Settle();

 private:
  struct Chunk {
    TextFile* listing = nullptr;  // null: a place kept for a move's other entry
    std::vector<std::string> records;
    Written written;
    int move = -1;  // the move whose entry it is
    std::string upload;
    DosStatus status;
  };
  struct Pending {
    Move move;
    std::size_t chunk = 0;  // its entry
    std::size_t slot = 0;   // the place of the entry it gets instead
    std::int64_t note = 0;
    std::int64_t offset = 0;  // where the note says its entry starts
    bool failed = false;
  };

  void Added(std::size_t bytes);
  // Puts the move's other entry into its place; the move's own is dropped.
  void Instead(Pending& pending);
  // Writes the waiting entries of `listing`; failures entry by entry.
  void WriteListing(TextFile* listing);
  // The move's entry could not be written: the move is taken back.
  void Unwritten(Pending& pending, const DosStatus& status);

  RunContext& ctx_;
  std::size_t capacity_;
  std::vector<Chunk> chunks_;
  std::vector<Pending> moves_;
  std::size_t uploads_ = 0;
  std::size_t bytes_ = 0;
  // While settling: the index of the place that Append fills.
  std::size_t fill_ = 0;
  bool filling_ = false;
  bool settling_ = false;
  // Destination listings the batch opened, by full DOS path.
  std::map<std::string, std::unique_ptr<TextFile>> destinations_;
};

/// While it lives, `ctx.batch` is a batch: the run's own when it has one,
/// else a batch of one, settled when the scope ends, so that what it was
/// handed is done before the caller goes on (interactive processing, a run
/// on the status screen, a single call in a test).
class EntryBatchScope {
 public:
  explicit EntryBatchScope(RunContext& ctx);
  ~EntryBatchScope();
  EntryBatchScope(const EntryBatchScope&) = delete;
  EntryBatchScope& operator=(const EntryBatchScope&) = delete;

 private:
  RunContext& ctx_;
  std::unique_ptr<EntryBatch> own_;
};

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_ENTRY_BATCH_H_
