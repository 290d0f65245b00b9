// The journal of key-word moves. Before a move changes anything, its note
// (the file move in its steps, the destination listing, where in it the
// entry goes and the entry's bytes) is committed to the key-word database,
// where no caller can upload or plant anything. The next run settles from
// the note any move that a killed run left open: a move whose entry is in
// its listing is finished, any other is taken back, so that the file ends
// in one place and its entry is written once.
//
// The notes of a run stay until its end, when the directories and listings
// its moves changed are put on disk and the notes cleared: until then a
// crash of the machine itself finds every move of the run in the journal.
#ifndef TIDYLIST_ENTRIES_MOVE_JOURNAL_H_
#define TIDYLIST_ENTRIES_MOVE_JOURNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/file_mover.h"
#include "run/run_context.h"

namespace tidylist {

class KeywordTable;

struct MoveNote {
  FileMove move;
  /// DEST_LISTING, full DOS path; empty for a move that writes no entry
  /// (into HOLD), which the next run finishes as it stands.
  std::string listing;
  std::int64_t entry_offset = 0;  ///< where the entry's first line goes in it
  std::string entry;              ///< the entry's bytes as the listing receives them
};

/// The note as the journal keeps it, and back (nothing for bytes that are
/// not a whole note).
std::string PackMoveNote(const MoveNote& note);
std::optional<MoveNote> UnpackMoveNote(std::string_view bytes);

/// The lines of `file`'s entry as the destination writer appends them (the
/// description lines unchanged), and their bytes in a listing.
std::vector<std::string> DestinationRecords(const CurrentFile& file, const DescLines& lines);
std::string EntryBytes(const std::vector<std::string>& records);

/// True when the listing `dos_path` holds `entry` at byte `offset`.
bool ListingHolds(DosFs& dos, std::string_view dos_path, std::int64_t offset,
                  std::string_view entry);

/// Commits the note as journal entry `id` (0: a new one); returns its id, or
/// 0 when the table could not keep it (the move then goes on unnoted; a
/// dry run's read-only table is not written). Leaves the DOS error code
/// alone.
std::int64_t NoteMove(KeywordTable& table, std::int64_t id, const MoveNote& note);
/// Commits the notes together, in one transaction (on disk with one sync):
/// their ids in order, 0 for a note the table could not keep (its move
/// then goes on unnoted).
std::vector<std::int64_t> NoteMoves(KeywordTable& table, const std::vector<MoveNote>& notes);
/// Drops the note of a move that was taken back.
void DropMoveNote(KeywordTable& table, std::int64_t id);
/// Drops the notes of moves that were taken back, in one transaction.
void DropMoveNotes(KeywordTable& table, const std::vector<std::int64_t>& ids);
/// Keeps the note of a move that did not end (its commit or its undo
/// failed) in the journal past the end of the run, for the next run to
/// settle.
void KeepMoveNote(RunContext& ctx, std::int64_t id);

/// What the start of a run did with the moves a killed run left open.
struct SettledMoves {
  std::vector<std::string> finished;  ///< uploads now in their file areas
  std::vector<std::string> kept;      ///< uploads put back among the uploads
  /// Full DOS paths of the files that stand in their file areas with their
  /// entries written (moves finished now or by the killed run itself).
  std::vector<std::string> in_areas;
};

/// Called at the start of a run, with the upload directory current and the
/// run lock held: settles every noted move out of this directory (others
/// stay for a run of theirs), and removes the partial copies that dead runs
/// left in the key-word records' directories. A dry run settles in its
/// overlay only, and keeps the notes and the copies.
SettledMoves SettleInterruptedMoves(RunContext& ctx);

/// Called at the end of a run: puts the directories and listings changed
/// by the notes' moves on disk, then clears the notes of this directory,
/// but for those of moves that did not end (KeepMoveNote). When something
/// cannot be put on disk, that is reported and every note stays: the next
/// run looks at the moves again.
void CloseMoveJournal(RunContext& ctx);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_MOVE_JOURNAL_H_
