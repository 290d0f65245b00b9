#include "entries/move_journal.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "dos/error_state.h"
#include "dos/text_file.h"
#include "keywords/keyword_cache.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Marks the journal entries that are move notes, and their layout.
constexpr std::string_view kNoteMark = "MOVE1";

// Fields are written as "<length>:<bytes>", so that no byte of a name or
// an entry can be taken for a separator.
void Put(std::string& out, std::string_view field) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, field.size());
  out.append(digits, end);
  out += ':';
  out.append(field);
}

// A number is a field of its decimal digits.
template <typename Number>
void PutNumber(std::string& out, Number value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  Put(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

bool TakeView(std::string_view& in, std::string_view* field) {
  const std::size_t colon = in.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 12) return false;
  std::size_t length = 0;
  const auto [end, ec] = std::from_chars(in.data(), in.data() + colon, length);
  if (ec != std::errc() || end != in.data() + colon || length > in.size() - colon - 1) return false;
  *field = in.substr(colon + 1, length);
  in.remove_prefix(colon + 1 + length);
  return true;
}

bool Take(std::string_view& in, std::string* field) {
  std::string_view view;
  if (!TakeView(in, &view)) return false;
  field->assign(view);
  return true;
}

template <typename Number>
bool TakeNumber(std::string_view& in, Number* value) {
  std::string_view text;
  if (!TakeView(in, &text)) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "C:\UPLOAD\FOO.ZIP" -> "C:\UPLOAD"; "C:\FOO.ZIP" -> "C:\".
std::string DirectoryOf(std::string_view dos_path) {
  const std::size_t slash = dos_path.rfind('\\');
  if (slash == std::string_view::npos) return std::string(dos_path);
  if (slash == 2 && dos_path.size() > 1 && dos_path[1] == ':') {
    return std::string(dos_path.substr(0, 3));
  }
  return std::string(dos_path.substr(0, slash));
}

std::string NameOf(std::string_view dos_path) {
  const std::size_t slash = dos_path.rfind('\\');
  return std::string(slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1));
}

// The records of an entry's bytes (lines without their CR LF).
std::vector<std::string> RecordsOf(std::string_view entry) {
  std::vector<std::string> records;
  while (!entry.empty()) {
    const std::size_t end = entry.find("\r\n");
    if (end == std::string_view::npos) {
      records.emplace_back(entry);
      break;
    }
    records.emplace_back(entry.substr(0, end));
    entry.remove_prefix(end + 2);
  }
  return records;
}

// Appends an entry to a listing, creating a missing one, as the entry
// writer does.
bool AppendRecords(DosFs& dos, std::string_view listing, const std::vector<std::string>& records) {
  TextFile file(dos, kDirLineWidth);
  file.set_name(listing);
  DosFileInfo info;
  if (dos.Stat(listing, &info)) {
    file.OPEN();
  } else {
    file.CREATE();
  }
  if (dos.errors().ERRORCODE() != 0) return false;
  const bool written = file.ADD_LINES(records).ok();
  file.CLOSE();
  return written;
}

bool HoldsFile(DosFs& dos, std::string_view dos_path, const FileMove& move) {
  FileIdentity identity;
  return dos.Identity(dos_path, &identity) && identity.device == move.device &&
         identity.inode == move.inode;
}

// Every note of the journal whose upload lay in the current directory.
struct OwnNotes {
  std::vector<std::pair<std::int64_t, MoveNote>> notes;
  std::vector<std::int64_t> junk;  // entries that are no whole note
};

OwnNotes NotesOfThisDirectory(RunContext& ctx) {
  OwnNotes own;
  if (!ctx.keywords.is_open()) return own;
  const std::string here = ctx.dos.CurrentPath();
  for (auto& [id, bytes] : ctx.keywords.JournalRead()) {
    std::optional<MoveNote> note = UnpackMoveNote(bytes);
    if (!note) {
      own.junk.push_back(id);
    } else if (ctx.dos.Absolute(DirectoryOf(note->move.source)) == here) {
      own.notes.emplace_back(id, std::move(*note));
    }
  }
  ctx.keywords.errors().Clear();
  return own;
}

// Puts what the notes' moves changed on disk, then drops the notes, but for
// those `keep` names. When something cannot be put on disk, that is
// reported and every note stays, so that the next run looks again.
void SyncAndDrop(RunContext& ctx, const OwnNotes& own, const std::vector<std::int64_t>& keep) {
  std::set<std::string> paths;
  std::vector<std::int64_t> ids = own.junk;
  for (const auto& [id, note] : own.notes) {
    if (!note.listing.empty()) paths.insert(note.listing);
    paths.insert(DirectoryOf(note.move.target));
    paths.insert(DirectoryOf(note.move.source));
    if (std::find(keep.begin(), keep.end(), id) == keep.end()) ids.push_back(id);
  }
  ErrorState& errors = ctx.dos.errors();
  const DosStatus saved = errors.status();
  bool synced = true;
  for (const std::string& path : paths) {
    const DosStatus status = ctx.dos.Sync(path);
    // A listing or directory that is not there has nothing to put on disk.
    if (status.host_errno == 0) continue;
    synced = false;
    ReportFailure(ctx, "CANNOT PUT " + path + " ON DISK", status.host_errno);
  }
  errors.Restore(saved);
  // A dry run leaves the journal as it found it.
  if (ctx.keywords.read_only() || !synced) return;
  ctx.keywords.JournalRemove(ids);
  ctx.keywords.errors().Clear();
}

}  // namespace

std::string PackMoveNote(const MoveNote& note) {
  const FileMove& m = note.move;
  std::string out;
  // The texts, and room for the mark, eleven lengths and five numbers.
  out.reserve(m.source.size() + m.target.size() + m.hidden_name.size() + m.source_name.size() +
              note.listing.size() + note.entry.size() + 160);
  out += kNoteMark;
  PutNumber(out, static_cast<int>(m.kind));
  Put(out, m.source);
  Put(out, m.target);
  Put(out, m.hidden_name);
  Put(out, m.source_name);
  PutNumber(out, m.device);
  PutNumber(out, m.inode);
  PutNumber(out, m.mtime_ns);
  Put(out, note.listing);
  PutNumber(out, note.entry_offset);
  Put(out, note.entry);
  return out;
}

std::optional<MoveNote> UnpackMoveNote(std::string_view bytes) {
  if (!bytes.starts_with(kNoteMark)) return std::nullopt;
  bytes.remove_prefix(kNoteMark.size());
  MoveNote note;
  FileMove& m = note.move;
  int kind = -1;
  if (!TakeNumber(bytes, &kind) || kind < 0 || kind > static_cast<int>(FileMove::Kind::kCopy)) {
    return std::nullopt;
  }
  m.kind = static_cast<FileMove::Kind>(kind);
  if (!Take(bytes, &m.source) || !Take(bytes, &m.target) || !Take(bytes, &m.hidden_name) ||
      !Take(bytes, &m.source_name) || !TakeNumber(bytes, &m.device) ||
      !TakeNumber(bytes, &m.inode) || !TakeNumber(bytes, &m.mtime_ns) ||
      !Take(bytes, &note.listing) || !TakeNumber(bytes, &note.entry_offset) ||
      !Take(bytes, &note.entry) || !bytes.empty()) {
    return std::nullopt;
  }
  return note;
}

std::vector<std::string> DestinationRecords(const CurrentFile& file, const DescLines& lines) {
  std::vector<std::string> records;
  records.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    records.push_back(i == 0 ? FirstLine(file, lines[i].view())
                             : ContinuationLine(lines[i].view()));
  }
  return records;
}

std::string EntryBytes(const std::vector<std::string>& records) {
  // As TextFile::ADD_LINES writes them: each cut to the line width, without
  // trailing blanks, ended by CR LF.
  std::string bytes;
  std::size_t room = 0;
  for (const std::string& record : records) room += std::min(record.size(), kDirLineWidth) + 2;
  bytes.reserve(room);
  for (const std::string& record : records) {
    std::string_view text(record);
    if (text.size() > kDirLineWidth) text = text.substr(0, kDirLineWidth);
    bytes.append(TrimRight(text));
    bytes += "\r\n";
  }
  return bytes;
}

bool ListingHolds(DosFs& dos, std::string_view dos_path, std::int64_t offset,
                  std::string_view entry) {
  const int code = dos.errors().ERRORCODE();
  const std::vector<std::string> records = RecordsOf(entry);
  TextFile file(dos, kDirLineWidth);
  file.set_name(dos_path);
  file.OPEN();
  bool holds = file.is_open() && !records.empty();
  if (holds) {
    file.SET(offset + 1);
    for (const std::string& record : records) {
      file.NEXT();
      if (dos.errors().ERRORCODE() != 0 || TrimRight(file.record()) != TrimRight(record)) {
        holds = false;
        break;
      }
    }
  }
  // The entry starts a line of its own there: the line that holds the
  // byte before it ends with that byte.
  if (holds && offset > 0) {
    file.SET(offset);
    file.NEXT();
    file.NEXT();
    holds = dos.errors().ERRORCODE() == 0 && file.POINTER() == offset + 1;
  }
  file.CLOSE();
  dos.errors().Set(code);
  return holds;
}

std::int64_t NoteMove(KeywordTable& table, std::int64_t id, const MoveNote& note) {
  if (!table.is_open() || table.read_only()) return 0;
  const std::int64_t written = table.JournalWrite(id, PackMoveNote(note));
  table.errors().Clear();
  return written;
}

std::vector<std::int64_t> NoteMoves(KeywordTable& table, const std::vector<MoveNote>& notes) {
  std::vector<std::int64_t> ids(notes.size(), 0);
  if (notes.empty() || !table.is_open() || table.read_only()) return ids;
  if (notes.size() == 1) {
    ids[0] = NoteMove(table, 0, notes[0]);
    return ids;
  }
  table.BeginWrites();
  if (!table.errors().ok()) {
    // Not as one group: each on its own, as a single move is noted.
    table.errors().Clear();
    for (std::size_t i = 0; i < notes.size(); ++i) ids[i] = NoteMove(table, 0, notes[i]);
    return ids;
  }
  for (std::size_t i = 0; i < notes.size(); ++i) {
    ids[i] = table.JournalWrite(0, PackMoveNote(notes[i]));
    table.errors().Clear();
  }
  table.CommitWrites();
  // A group that could not be committed was rolled back whole.
  if (!table.errors().ok()) std::fill(ids.begin(), ids.end(), 0);
  table.errors().Clear();
  return ids;
}

void DropMoveNote(KeywordTable& table, std::int64_t id) {
  if (id == 0 || !table.is_open() || table.read_only()) return;
  table.JournalRemove({id});
  table.errors().Clear();
}

void DropMoveNotes(KeywordTable& table, const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> noted;
  for (const std::int64_t id : ids) {
    if (id != 0) noted.push_back(id);
  }
  if (noted.empty() || !table.is_open() || table.read_only()) return;
  table.JournalRemove(noted);
  table.errors().Clear();
}

SettledMoves SettleInterruptedMoves(RunContext& ctx) {
  SettledMoves settled;
  DosFs& dos = ctx.dos;
  const int code = dos.errors().ERRORCODE();
  const OwnNotes own = NotesOfThisDirectory(ctx);
  for (const auto& [id, note] : own.notes) {
    // A move to HOLD has no entry: its note is finished as it stands.
    const bool written =
        note.listing.empty() || ListingHolds(dos, note.listing, note.entry_offset, note.entry);
    const bool was_at_source = HoldsFile(dos, note.move.source, note.move);
    MovePlace place = ctx.mover.SettleMove(note.move, written);
    if (!written && place == MovePlace::kAtTarget) {
      // The upload's name was taken meanwhile by another file: the move
      // cannot be taken back, so it is finished with its entry.
      if (!AppendRecords(dos, note.listing, RecordsOf(note.entry))) place = MovePlace::kNowhere;
    }
    const std::string name = NameOf(note.move.source);
    if (place == MovePlace::kAtTarget && was_at_source) settled.finished.push_back(name);
    if (place == MovePlace::kAtTarget && !note.listing.empty()) {
      settled.in_areas.push_back(note.move.target);
    }
    if (place == MovePlace::kAtSource && !was_at_source) settled.kept.push_back(name);
  }
  SyncAndDrop(ctx, own, {});

  // Partial copies of runs that died while copying into a file area.
  if (ctx.keywords.is_open()) {
    KeywordCache records;
    const std::int64_t count = ctx.keywords.RECORDS();
    std::set<std::string> areas;
    if (count > 0 && records.Refresh(ctx.keywords, count)) {
      for (const KeywordRule& rule : records.rules()) {
        areas.emplace(rule.record.DEST_DIRECTO.trimmed());
      }
    }
    ctx.keywords.errors().Clear();
    // Moves into HOLD copy there too.
    if (!ctx.options.hold_dir.blank()) areas.emplace(ctx.options.hold_dir.trimmed());
    const DosFs::ScratchShut shut(dos);
    for (const std::string& area : areas) ctx.mover.RemoveStaleCopies(area);
  }
  dos.errors().Set(code);
  return settled;
}

void CloseMoveJournal(RunContext& ctx) {
  SyncAndDrop(ctx, NotesOfThisDirectory(ctx), ctx.open_moves);
}

void KeepMoveNote(RunContext& ctx, std::int64_t id) {
  if (id != 0) ctx.open_moves.push_back(id);
}

}  // namespace tidylist
