#include "entries/move_journal.h"

#include <charconv>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Paths are at most 80 characters; the record leaves room.
constexpr std::size_t kNoteWidth = 128;

// Runs `body` and puts the caller's error code back: the note is
// bookkeeping and must not change what the move reports.
template <typename Body>
void KeepingErrorCode(DosFs& dos, Body body) {
  const int code = dos.errors().ERRORCODE();
  body();
  dos.errors().Set(code);
}

}  // namespace

std::string MoveNotePath(std::string_view start_dir) {
  std::string path(TrimRight(start_dir));
  if (path.empty() || path.back() != '\\') path += '\\';
  path.append(kMoveNoteName);
  return path;
}

std::int64_t ListingSize(DosFs& dos, std::string_view dos_path) {
  FileIdentity identity;
  return dos.Identity(dos_path, &identity) ? identity.size : 0;
}

void WriteMoveNote(DosFs& dos, std::string_view note_path, const MoveNote& note) {
  KeepingErrorCode(dos, [&] {
    TextFile file(dos, kNoteWidth);
    file.set_name(note_path);
    file.CREATE();
    if (dos.errors().ERRORCODE() != 0) return;
    file.ADD_LINES({note.source, note.target, note.listing, std::to_string(note.listing_size)});
    file.CLOSE();
  });
}

void ClearMoveNote(DosFs& dos, std::string_view note_path) {
  KeepingErrorCode(dos, [&] {
    DosFileInfo info;
    if (dos.Stat(note_path, &info)) dos.Delete(note_path);
  });
}

std::optional<MoveNote> ReadMoveNote(DosFs& dos, std::string_view note_path) {
  std::optional<MoveNote> note;
  KeepingErrorCode(dos, [&] {
    DosFileInfo info;
    if (!dos.Stat(note_path, &info)) return;
    TextFile file(dos, kNoteWidth);
    file.set_name(note_path);
    file.OPEN();
    file.SET();
    std::vector<std::string> lines;
    while (lines.size() < 4 && !file.IsEof()) {
      file.NEXT();
      if (dos.errors().ERRORCODE() != 0) break;
      lines.emplace_back(TrimRight(file.record()));
    }
    file.CLOSE();
    if (lines.size() != 4) return;
    std::int64_t size = 0;
    const std::string& text = lines[3];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (ec != std::errc() || end != text.data() + text.size()) return;
    note = MoveNote{lines[0], lines[1], lines[2], size};
  });
  return note;
}

std::optional<std::string> FinishInterruptedMove(DosFs& dos, std::string_view note_path) {
  std::optional<std::string> finished;
  const std::optional<MoveNote> note = ReadMoveNote(dos, note_path);
  KeepingErrorCode(dos, [&] {
    if (!note) return;
    // Only an upload of the directory being worked on is ever deleted.
    const std::size_t slash = note->source.find_last_of('\\');
    if (slash == std::string::npos ||
        dos.Absolute(note->source.substr(0, slash + 1)) != dos.CurrentPath()) {
      return;
    }
    DosFileInfo source;
    DosFileInfo target;
    if (ListingSize(dos, note->listing) > note->listing_size && dos.Stat(note->source, &source) &&
        dos.Stat(note->target, &target) && !source.is_dir && !target.is_dir &&
        source.size == target.size && !dos.SameFile(note->source, note->target)) {
      dos.Delete(note->source);
      if (dos.errors().ERRORCODE() == 0) finished = note->source.substr(slash + 1);
    }
  });
  ClearMoveNote(dos, note_path);
  return finished;
}

}  // namespace tidylist
