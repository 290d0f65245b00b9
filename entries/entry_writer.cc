#include "entries/entry_writer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/disk_error.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "entries/cleanup.h"
#include "entries/entry_batch.h"
#include "entries/file_nfo.h"
#include "entries/iso_rename.h"
#include "entries/move_journal.h"
#include "keywords/keyword_cache.h"
#include "keywords/keyword_destinations.h"
#include "keywords/keyword_match.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "run/duplicates.h"
#include "screen/stop_box.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::string_view kNoKeyWords = "No REDIRECTION KEY WORDS found.";

// The upload in the current directory, as a full DOS path.
std::string SourcePath(DosFs& dos, std::string_view name) {
  std::string path = dos.CurrentPath();
  if (path.empty() || path.back() != '\\') path += '\\';
  path.append(name);
  return path;
}

enum class MoveOutcome { kMoved, kNotMoved };

// The record's key words, to name it in a message ("GAME" or "SPACE & SHOOTER").
std::string KeyWords(const SMA& record) {
  std::string words(record.WORD_ONE.trimmed());
  if (!record.WORD_TWO.blank()) {
    words += " & ";
    words.append(record.WORD_TWO.trimmed());
  }
  return words;
}

void ShowCopyError(RunContext& ctx, const std::string& source, const std::string& target,
                   const DosStatus& failure) {
  std::string message = "Error Copying ";
  message += source;
  message += " to ";
  message += target;
  message += " - ";
  message.append(failure.text());
  ctx.stop.ShowBecause(message, failure.reason());
  ctx.messages.ScrollAndShow(kNoKeyWords);
}

// Counts an upload that a matching record could not move, and names the
// record's directories that are not there, each once a run: a missing
// DEST_DIRECTO fails every upload the record matches.
void NoteNotMoved(RunContext& ctx, const SMA& record) {
  ++ctx.summary.not_moved;
  std::vector<std::string>& named = ctx.summary.missing_directories;
  for (const MissingDestination& missing : MissingDestinations(ctx.dos, record)) {
    const std::string where = ctx.dos.Absolute(missing.directory);
    if (std::find(named.begin(), named.end(), where) == named.end()) named.push_back(where);
  }
}

void ShowWriteError(RunContext& ctx, std::string_view listing, const DosStatus& failure) {
  std::string message = "Error Writing ";
  message.append(listing);
  message += " - ";
  message.append(failure.text());
  ctx.stop.ShowBecause(message, failure.reason());
}

void Export(RunContext& ctx, CurrentFile& file, const DescLines& lines);

// What an upload whose move did not happen gets instead: its FILE_NFO.DIZ
// when the description came from a check listing, then its entry in the
// export listing.
void ExportInstead(RunContext& ctx, CurrentFile& file, const DescLines& lines,
                   bool from_check_listing) {
  if (from_check_listing) {
    switch (AddFileNfo(ctx, file, lines)) {
      case NfoOutcome::kAdded:
        file.upload.changed = true;
        break;
      case NfoOutcome::kFailed:
        // Not listed without it: the upload waits for the next run.
        return;
      case NfoOutcome::kNotAdded:
        break;
    }
  }
  const DosFs::ScratchShut scratch_shut(ctx.dos);
  Export(ctx, file, lines);
}

// Moves the file for a matching record: decides the move and hands it,
// with the entry, to the run's batch (entries/entry_batch.h), which notes
// it in the journal before anything changes, stages it (renamed to its
// target, or linked or copied beside it), appends the entry, and only then
// commits it. A move that cannot be staged, or whose listing cannot take
// the entry, is taken back: the upload stays, no unlisted copy is left in
// DEST_DIRECTO, and its entry goes to the export listing.
MoveOutcome MoveFile(RunContext& ctx, CurrentFile& file, DescLines& lines, const KeywordRule& rule,
                     bool from_check_listing) {
  DosFs& dos = ctx.dos;
  ErrorState& errors = dos.errors();
  const std::string name(file.upload.name.trimmed());
  const std::string source = SourcePath(dos, name);
  const std::string directory(rule.record.DEST_DIRECTO.trimmed());
  const std::string listing(rule.record.DEST_LISTING.trimmed());

  if (listing.empty()) {
    ctx.stop.Show("Error Writing - the key-word record " + KeyWords(rule.record) +
                  " names no DEST_LISTING");
    NoteNotMoved(ctx, rule.record);
    return MoveOutcome::kNotMoved;
  }

  FileMove move;
  std::string target = directory + name;
  bool same_file = false;
  if (!ctx.mover.PlanMove(source, target, &move, &same_file) && !same_file) {
    target = directory + "\\" + name;
    if (!ctx.mover.PlanMove(source, target, &move, &same_file) && !same_file) {
      ShowCopyError(ctx, source, target, errors.status());
      NoteNotMoved(ctx, rule.record);
      return MoveOutcome::kNotMoved;
    }
  }

  // The destination listing is opened before the file is touched, so that
  // a listing that cannot take the entry leaves the upload where it is; a
  // missing one is made when its entry is written.
  DosStatus opened;
  TextFile* destination = ctx.batch->Destination(listing, &opened);
  if (destination == nullptr) {
    ShowWriteError(ctx, listing, opened);
    NoteNotMoved(ctx, rule.record);
    return MoveOutcome::kNotMoved;
  }
  TakeCurrentSize(ctx, file);
  // The content index learns where the file goes before it goes there; it
  // finds it at the source until its batch has moved it.
  if (ctx.duplicates != nullptr) ctx.duplicates->Listed(file.upload, target, source);

  EntryBatch::Move batched;
  batched.move = std::move(move);
  // When DEST_DIRECTO is the upload directory the file already is where it
  // belongs: only its entry is written, and the file is never deleted.
  batched.same_file = same_file;
  batched.listing = destination;
  batched.listing_name = dos.Absolute(listing);
  batched.records = DestinationRecords(file, lines);
  // What the outcomes need, made once and shared by them; each outcome
  // holds only the pointer.
  struct Outcome {
    RunContext* ctx;
    std::string name;
    std::string source;
    std::string target;
    std::string listing;
    std::string shown;
    std::string moved_to;
    SMA record;
    CurrentFile file;
    DescLines lines;
    bool from_check_listing;
  };
  const auto out = std::make_shared<Outcome>(
      Outcome{&ctx, name, source, target, listing, batched.listing_name, dos.Absolute(target),
              rule.record, file, std::move(lines), from_check_listing});
  batched.moved = [out] {
    RunContext& c = *out->ctx;
    if (c.duplicates != nullptr) c.duplicates->Settled(out->moved_to);
    c.dos.errors().Clear();
    ++c.summary.moved;
    c.log.Moved(out->name, out->shown, out->moved_to, out->record.WORD_ONE.view(),
                out->record.WORD_TWO.view());
  };
  batched.not_staged = [out](const DosStatus& failure) {
    ShowCopyError(*out->ctx, out->source, out->target, failure);
    NoteNotMoved(*out->ctx, out->record);
  };
  batched.not_written = [out](const DosStatus& failure) {
    // The screens' view shows the failure of the entry, not of the undo.
    out->ctx->dos.errors().Restore(failure);
    ShowWriteError(*out->ctx, out->listing, failure);
    NoteNotMoved(*out->ctx, out->record);
  };
  batched.not_committed = [out](const HostStatus& committed) {
    ReportFailure(*out->ctx, "CANNOT FINISH MOVING " + out->name + " TO " + out->moved_to,
                  committed.error());
  };
  batched.instead = [out] {
    RunContext& c = *out->ctx;
    if (c.duplicates != nullptr) c.duplicates->Settled(out->moved_to);
    ExportInstead(c, out->file, out->lines, out->from_check_listing);
  };
  ctx.batch->Add(std::move(batched), name);
  lines.clear();
  return MoveOutcome::kMoved;
}

// The key-word scan: true when the file and its entry were moved.
bool RedirectByKeyWords(RunContext& ctx, CurrentFile& file, DescLines& lines,
                        bool from_check_listing) {
  KeywordTable& table = ctx.keywords;
  if (!ctx.keyword_cache) ctx.keyword_cache = std::make_shared<KeywordCache>();
  KeywordCache& cache = *ctx.keyword_cache;
  // The table is read (and its records counted) again only when a change
  // was committed to it since the copy was made.
  std::int64_t records = 0;
  const bool current = cache.Current(table, &records);
  if (!current) {
    records = table.RECORDS();
    table.errors().Clear();
  }
  if (records <= 0) return false;
  if (!current && !cache.Refresh(table, records)) {
    ctx.stop.ShowWithDetail("PREMATURE END OF FILE!",
                            "reading the key-word table " + std::string(table.NAME()));
    table.CLEAR();
    table.record().PRIORITY = 0;
    (void)cache.Refresh(table, records);
  }

  std::string attempting = "Attempting to move ";
  attempting.append(file.upload.name.view());
  ctx.messages.ScrollAndShow(attempting);
  ctx.messages.ScrollUp();

  // A file whose name is no plain DOS name cannot be addressed in another
  // directory; such a name is never joined to a destination path.
  const bool movable = IsDosName(file.upload.name.trimmed());

  // The decision first, then what the scan shows of it: the message of
  // every record tried up to the one that matched, each record's directory
  // given its final "\" as it is reached. A name that cannot be moved
  // ends the scan at its match as if nothing matched.
  std::vector<KeywordRule>& rules = cache.rules();
  const std::optional<std::size_t> hit = FirstMatch(rules, MatchTextOf(lines));
  const std::size_t tried = hit ? *hit + 1 : rules.size();
  for (std::size_t i = 0; i < tried; ++i) {
    cache.NormaliseDestination(table, rules[i]);
    if (!rules[i].word_one.empty()) ctx.messages.WriteRow22(rules[i].checking);
  }
  if (hit && movable) {
    return MoveFile(ctx, file, lines, rules[*hit], from_check_listing) == MoveOutcome::kMoved;
  }
  ctx.messages.ScrollAndShow(kNoKeyWords);
  return false;
}

void Export(RunContext& ctx, CurrentFile& file, const DescLines& lines) {
  if (lines.empty() || ctx.export_listing == nullptr) return;
  TakeCurrentSize(ctx, file);
  ErrorState& errors = ctx.dos.errors();
  TextFile& listing = *ctx.export_listing;
  if (ctx.create_export_listing && !listing.is_open()) {
    // Made now, with the first entry; one that appeared meanwhile (a key
    // word's listing of the same name) is opened, not emptied.
    listing.OPEN();
    if (errors.ERRORCODE() == err::kFileNotFound) listing.CREATE();
    ctx.create_export_listing = false;
  }
  if (ctx.duplicates != nullptr) ctx.duplicates->Listed(file.upload, file.upload.name.trimmed());
  const std::string name(file.upload.name.trimmed());
  ctx.batch->Append(listing, EntryRecords(file, lines, /*left_justify=*/true), name,
                    [&ctx, &listing, name](const DosStatus& written) {
                      if (!written.ok()) {
                        ctx.dos.errors().Restore(written);
                        std::string cause = "Error Writing ";
                        cause.append(listing.name());
                        (void)DISKERROR(ctx.dos.errors(), ctx.stop, cause);
                        return;
                      }
                      ++ctx.summary.listed;
                      ctx.log.Listed(name, ctx.dos.Absolute(listing.name()));
                    });
}

}  // namespace

void TakeCurrentSize(RunContext& ctx, CurrentFile& file) {
  if (!file.upload.changed) return;
  ErrorState& errors = ctx.dos.errors();
  const ErrorState::Saved before = errors.Save();
  DosFileInfo info;
  if (ctx.dos.Stat(file.upload.name.trimmed(), &info) && !info.is_dir) {
    file.upload.size = info.size;
    file.size_date = SizeDateField(info.size, EntryDate(ctx.options, file.upload));
  }
  errors.Restore(before);
}

MatchText MatchTextOf(const DescLines& lines) {
  MatchText text;
  for (const DescLine& line : lines) text.Add(line.view());
  return text;
}

void WriteEntry(RunContext& ctx, CurrentFile& file, DescLines& lines, bool from_check_listing) {
  if (lines.empty()) return;
  // Without a batch of the run's, the entry is written (and the file
  // moved) before this returns.
  const EntryBatchScope batch(ctx);
  bool moved = false;
  {
    // The run's scratch drive is no place for an upload or an entry, even
    // when the writer is called while an archive step has it open.
    const DosFs::ScratchShut scratch_shut(ctx.dos);
    CleanDescription(ctx, file, lines);

    if (file.upload.name.blank()) {
      file.upload.name = ctx.nodiz_record_name;
      if (file.upload.name.blank()) ctx.stop.Show("INTERNAL ERROR - FILENAME BLANK!");
    }
    if (ctx.options.iso) IsoRename(ctx, file);
    moved = ctx.options.smart && RedirectByKeyWords(ctx, file, lines, from_check_listing);
  }
  // An archive whose entry goes to the export listing gets its FILE_NFO.DIZ
  // (written in the scratch directory) before the entry is written, so that
  // the entry lists the file as it then stands. A moved file gets none
  // (its lines are gone); a leftover FILE_NFO.DIZ is still removed.
  if (from_check_listing) {
    switch (AddFileNfo(ctx, file, lines)) {
      case NfoOutcome::kAdded:
        file.upload.changed = true;
        break;
      case NfoOutcome::kFailed:
        // Not listed without it: the upload waits for the next run.
        if (!moved) file.held = true;
        break;
      case NfoOutcome::kNotAdded:
        break;
    }
  }
  if (moved || file.held) return;
  const DosFs::ScratchShut scratch_shut(ctx.dos);
  Export(ctx, file, lines);
}

}  // namespace tidylist
