// A note, kept in the start directory while a file is being moved by a key
// word, that lets the next run finish a move that a killed run left half
// done: the entry already in the destination listing and the copy in place,
// but the upload not yet deleted. Without it the next run would move the
// file again and list it twice.
#ifndef TIDYLIST_ENTRIES_MOVE_JOURNAL_H_
#define TIDYLIST_ENTRIES_MOVE_JOURNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidylist {

class DosFs;

/// The note's name. It lives in the start directory, beside TIDYLIST.INI,
/// where callers cannot upload a forged one.
inline constexpr std::string_view kMoveNoteName = "TIDYMOVE.$$$";

/// The note's full DOS path for the start directory `start_dir`.
std::string MoveNotePath(std::string_view start_dir);

struct MoveNote {
  std::string source;   ///< the upload, full DOS path
  std::string target;   ///< the copy in DEST_DIRECTO, full DOS path
  std::string listing;  ///< DEST_LISTING, full DOS path
  /// Bytes in the listing before its entry was appended (0 when missing).
  std::int64_t listing_size = 0;
};

/// Bytes in the file at `dos_path`, 0 when there is none.
std::int64_t ListingSize(DosFs& dos, std::string_view dos_path);

/// Writes the note at `note_path`, just before the entry is appended.
/// Leaves the error code as it was.
void WriteMoveNote(DosFs& dos, std::string_view note_path, const MoveNote& note);
/// Deletes the note once the upload is deleted. Leaves the error code alone.
void ClearMoveNote(DosFs& dos, std::string_view note_path);
/// Reads the note; nothing when there is none or it is not whole.
std::optional<MoveNote> ReadMoveNote(DosFs& dos, std::string_view note_path);

/// Called at the start of a run, with the upload directory current: when a
/// note is there for an upload of this directory, its listing has grown
/// since (the entry was written whole, in one write), and the upload and
/// its copy both exist with the same size, deletes the upload, finishing
/// the move. Removes the note in any case. Returns the name of the upload
/// whose move was finished.
std::optional<std::string> FinishInterruptedMove(DosFs& dos, std::string_view note_path);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_MOVE_JOURNAL_H_
