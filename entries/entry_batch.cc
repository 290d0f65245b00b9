#include "entries/entry_batch.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "dos/dos_fs.h"
#include "dos/text_file.h"
#include "entries/move_journal.h"
#include "listing/dir_listing.h"

namespace tidylist {
namespace {

// What a batch buffers of entries before it settles, whatever their number.
constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

std::size_t BytesOf(const std::vector<std::string>& records) {
  std::size_t bytes = 0;
  for (const std::string& record : records) bytes += record.size() + 2;
  return bytes;
}

}  // namespace

EntryBatch::EntryBatch(RunContext& ctx, std::size_t capacity)
    : ctx_(ctx), capacity_(std::max<std::size_t>(capacity, 1)) {}

EntryBatch::~EntryBatch() {
  Settle();
  for (auto& [name, listing] : destinations_) (void)listing->CLOSE();
}

void EntryBatch::Added(std::size_t bytes) {
  ++uploads_;
  bytes_ += bytes;
  if (!settling_ && (uploads_ >= capacity_ || bytes_ >= kMaxBytes)) Settle();
}

void EntryBatch::Append(TextFile& listing, std::vector<std::string> records,
                        std::string_view upload, Written written) {
  if (filling_) {
    // The entry a move's upload gets instead, in the move's place.
    Chunk& place = chunks_[fill_];
    place.listing = &listing;
    place.records = std::move(records);
    place.written = std::move(written);
    place.upload = std::string(upload);
    return;
  }
  const std::size_t bytes = BytesOf(records);
  ctx_.log.Hold(upload);
  chunks_.push_back(
      {&listing, std::move(records), std::move(written), -1, std::string(upload), {}});
  Added(bytes);
}

TextFile* EntryBatch::Destination(std::string_view dos_path, DosStatus* status) {
  DosFs& dos = ctx_.dos;
  const std::string key = dos.Absolute(dos_path);
  TextFile* export_listing = ctx_.export_listing;
  if (export_listing != nullptr && dos.Absolute(export_listing->name()) == key) {
    return export_listing;
  }
  if (const auto it = destinations_.find(key); it != destinations_.end()) return it->second.get();
  auto listing = std::make_unique<TextFile>(dos, kDirLineWidth);
  listing->set_name(key);
  DosFileInfo info;
  if (!dos.Stat(key, &info)) {
    // Only a missing listing in a directory that is there can be made.
    if (dos.errors().ERRORCODE() != err::kFileNotFound || !dos.HostPathForCreate(key)) {
      *status = dos.errors().Set(err::kPathNotFound);
      return nullptr;
    }
    dos.errors().Clear();
  } else {
    if (!listing->OPEN().ok()) {
      // One that exists but cannot be written is never truncated or replaced.
      (void)listing->CLOSE();
      *status = dos.errors().Set(err::kAccessDenied);
      return nullptr;
    }
    // The export listing under another name: one file takes its entries in
    // one order.
    std::uint64_t device = 0, inode = 0, export_device = 0, export_inode = 0;
    if (export_listing != nullptr && listing->OpenIdentity(&device, &inode) &&
        export_listing->OpenIdentity(&export_device, &export_inode) && device == export_device &&
        inode == export_inode) {
      (void)listing->CLOSE();
      return export_listing;
    }
  }
  TextFile* kept = listing.get();
  destinations_.emplace(key, std::move(listing));
  return kept;
}

void EntryBatch::Add(Move move, std::string_view upload) {
  const std::size_t bytes = BytesOf(move.records);
  const int index = static_cast<int>(moves_.size());
  ctx_.log.Hold(upload);
  Pending pending;
  pending.chunk = chunks_.size();
  chunks_.push_back({move.listing, move.records, {}, index, std::string(upload), {}});
  pending.slot = chunks_.size();
  chunks_.push_back({nullptr, {}, {}, -1, std::string(upload), {}});
  pending.move = std::move(move);
  moves_.push_back(std::move(pending));
  Added(bytes);
}

bool EntryBatch::Waits(const TextFile& reader) const {
  std::uint64_t device = 0, inode = 0;
  const bool known = reader.OpenIdentity(&device, &inode);
  const std::string reader_name = ctx_.dos.Absolute(reader.name());
  std::set<const TextFile*> seen;
  for (const Chunk& chunk : chunks_) {
    if (chunk.listing == nullptr || !seen.insert(chunk.listing).second) continue;
    std::uint64_t d = 0, i = 0;
    if (known && chunk.listing->OpenIdentity(&d, &i)) {
      if (d == device && i == inode) return true;
    } else if (ctx_.dos.Absolute(chunk.listing->name()) == reader_name) {
      return true;
    }
  }
  return false;
}

void EntryBatch::Instead(Pending& pending) {
  chunks_[pending.chunk].listing = nullptr;
  if (!pending.move.instead) return;
  const RunLog::Speaking speaking(ctx_.log, chunks_[pending.chunk].upload);
  filling_ = true;
  fill_ = pending.slot;
  pending.move.instead();
  filling_ = false;
}

void EntryBatch::Unwritten(Pending& pending, const DosStatus& status) {
  pending.failed = true;
  // A move that cannot be taken back (a new upload took the name) keeps
  // its note: the next run finishes it, entry and all.
  if (pending.move.same_file || ctx_.mover.UndoMove(pending.move.move)) {
    DropMoveNote(ctx_.keywords, pending.note);
  } else {
    KeepMoveNote(ctx_, pending.note);
  }
  pending.note = 0;
  if (pending.move.not_written) {
    const RunLog::Speaking speaking(ctx_.log, chunks_[pending.chunk].upload);
    pending.move.not_written(status);
  }
  Instead(pending);
}

void EntryBatch::WriteListing(TextFile* listing) {
  DosFs& dos = ctx_.dos;
  auto chunks_of = [&] {
    std::vector<std::size_t> of;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      if (chunks_[i].listing == listing) of.push_back(i);
    }
    return of;
  };
  std::vector<std::size_t> mine = chunks_of();
  if (mine.empty()) return;
  DosStatus opened;
  if (!listing->is_open()) {
    // Made with its first entry; one that appeared meanwhile is opened, not
    // emptied.
    opened = listing->OPEN();
    if (opened.code == err::kFileNotFound) opened = listing->CREATE();
    if (opened.code == err::kFileOpenedReadOnly) opened = dos.errors().Set(err::kAccessDenied);
  }
  if (opened.ok()) {
    std::vector<std::string> all;
    for (const std::size_t i : mine) {
      all.insert(all.end(), chunks_[i].records.begin(), chunks_[i].records.end());
    }
    const DosStatus written = listing->ADD_LINES(all);
    if (written.ok()) {
      for (const std::size_t i : mine) chunks_[i].status = written;
      return;
    }
  }
  // Entry by entry, so that what cannot be written is known; an entry that
  // takes the place of a move's is written in its turn.
  for (std::size_t i = mine.front(); i < chunks_.size(); ++i) {
    if (chunks_[i].listing != listing) continue;
    Chunk& chunk = chunks_[i];
    DosStatus status = opened;
    if (status.ok()) {
      Pending* pending = chunk.move >= 0 ? &moves_[static_cast<std::size_t>(chunk.move)] : nullptr;
      const std::int64_t at = listing->AppendOffset();
      if (pending != nullptr && pending->note != 0 && at != pending->offset) {
        // The entry starts elsewhere than noted (an entry before it was
        // not written): the note says so before the entry is written.
        const MoveNote note{pending->move.move, pending->move.listing_name, at,
                            EntryBytes(chunk.records)};
        (void)NoteMove(ctx_.keywords, pending->note, note);
        pending->offset = at;
      }
      status = listing->ADD_LINES(chunk.records);
    }
    chunk.status = status;
    if (!status.ok() && chunk.move >= 0) {
      Unwritten(moves_[static_cast<std::size_t>(chunk.move)], status);
    }
  }
}

void EntryBatch::Settle() {
  if (settling_ || (chunks_.empty() && moves_.empty())) return;
  settling_ = true;
  DosFs& dos = ctx_.dos;
  TextFile* const export_listing = ctx_.export_listing;

  // The listings that take entries, in the order of their first entry. A
  // destination listing that was replaced since the batch opened it (a
  // sysop's tool rewrote it) is opened again, so that no entry goes to the
  // old file.
  std::vector<TextFile*> listings;
  for (const Chunk& chunk : chunks_) {
    if (chunk.listing != nullptr &&
        std::find(listings.begin(), listings.end(), chunk.listing) == listings.end()) {
      listings.push_back(chunk.listing);
    }
  }
  for (TextFile* listing : listings) {
    if (listing == export_listing) continue;
    FileIdentity now;
    std::uint64_t device = 0, inode = 0;
    const bool there = dos.Identity(listing->name(), &now);
    if (listing->is_open() && (!there || !listing->OpenIdentity(&device, &inode) ||
                               device != now.device || inode != now.inode)) {
      (void)listing->CLOSE();
    }
    if (!listing->is_open() && there) (void)listing->OPEN();
  }

  // 1. The listings locked, in one order; where each entry will start.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, TextFile*>> order;
  for (TextFile* listing : listings) {
    std::uint64_t device = 0, inode = 0;
    if (listing->is_open() && listing->OpenIdentity(&device, &inode)) {
      order.emplace_back(device, inode, listing);
    }
  }
  std::sort(order.begin(), order.end());
  for (const auto& held : order) (void)std::get<2>(held)->HoldAppendLock();
  std::map<const TextFile*, std::int64_t> end;
  for (TextFile* listing : listings) {
    end[listing] = listing->is_open() ? std::max<std::int64_t>(listing->AppendOffset(), 0) : 0;
  }
  std::vector<std::int64_t> offsets(chunks_.size(), 0);
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    if (chunks_[i].listing == nullptr) continue;
    offsets[i] = end[chunks_[i].listing];
    end[chunks_[i].listing] += static_cast<std::int64_t>(EntryBytes(chunks_[i].records).size());
  }

  // 2. The notes of the moves, in one transaction.
  std::vector<MoveNote> notes;
  std::vector<std::size_t> noted;
  for (std::size_t m = 0; m < moves_.size(); ++m) {
    const Pending& pending = moves_[m];
    if (pending.move.same_file) continue;
    notes.push_back({pending.move.move, pending.move.listing_name, offsets[pending.chunk],
                     EntryBytes(pending.move.records)});
    noted.push_back(m);
  }
  const std::vector<std::int64_t> ids = NoteMoves(ctx_.keywords, notes);
  for (std::size_t n = 0; n < noted.size(); ++n) {
    moves_[noted[n]].note = ids[n];
    moves_[noted[n]].offset = notes[n].entry_offset;
  }

  // 3. The moves staged.
  for (std::size_t n = 0; n < noted.size(); ++n) {
    Pending& pending = moves_[noted[n]];
    MoveNote& note = notes[n];
    FileMover::Stage stage = ctx_.mover.StageMove(note.move);
    for (int replans = 0; stage == FileMover::Stage::kReplanned && replans < 3; ++replans) {
      if (pending.note != 0) (void)NoteMove(ctx_.keywords, pending.note, note);
      stage = ctx_.mover.StageMove(note.move);
    }
    if (stage == FileMover::Stage::kStaged) {
      pending.move.move = note.move;
      continue;
    }
    DosStatus status = dos.errors().status();
    if (status.ok()) status = dos.errors().Set(err::kAccessDenied);
    pending.failed = true;
    DropMoveNote(ctx_.keywords, pending.note);
    pending.note = 0;
    if (pending.move.not_staged) {
      const RunLog::Speaking speaking(ctx_.log, chunks_[pending.chunk].upload);
      pending.move.not_staged(status);
    }
    Instead(pending);
  }

  // 4. The entries: the destination listings first, the export listing
  // last, as it takes the entries of the moves that failed.
  for (TextFile* listing : listings) {
    if (listing != export_listing) WriteListing(listing);
  }
  if (export_listing != nullptr) WriteListing(export_listing);

  // 5. The locks go; the moves are committed, and what became of every
  // upload is told in the order they came.
  for (const auto& held : order) std::get<2>(held)->ReleaseAppendLock();
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    Chunk& chunk = chunks_[i];
    const RunLog::Speaking speaking(ctx_.log, chunk.upload);
    if (chunk.move >= 0) {
      Pending& pending = moves_[static_cast<std::size_t>(chunk.move)];
      if (pending.failed) continue;
      if (!pending.move.same_file) {
        if (const HostStatus committed = ctx_.mover.CommitMove(pending.move.move);
            !committed.ok()) {
          // The entry is written and the file stands at its target (perhaps
          // at the source too): the move's note stays, and the next run
          // ends it.
          KeepMoveNote(ctx_, pending.note);
          if (pending.move.not_committed) pending.move.not_committed(committed);
        }
      }
      if (pending.move.moved) pending.move.moved();
    } else if (chunk.written) {
      chunk.written(chunk.status);
    }
  }

  std::vector<std::string> uploads;
  for (const Chunk& chunk : chunks_) uploads.push_back(chunk.upload);
  chunks_.clear();
  moves_.clear();
  uploads_ = 0;
  bytes_ = 0;
  settling_ = false;
  ctx_.log.Release(uploads);
}

EntryBatchScope::EntryBatchScope(RunContext& ctx) : ctx_(ctx) {
  if (ctx_.batch != nullptr) return;
  own_ = std::make_unique<EntryBatch>(ctx_, 1);
  ctx_.batch = own_.get();
}

EntryBatchScope::~EntryBatchScope() {
  if (!own_) return;
  own_.reset();
  ctx_.batch = nullptr;
}

}  // namespace tidylist
