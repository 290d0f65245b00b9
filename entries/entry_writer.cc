#include "entries/entry_writer.h"

#include <memory>
#include <string>
#include <vector>

#include "datafiles/disk_error.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "entries/cleanup.h"
#include "entries/iso_rename.h"
#include "entries/keyword_cache.h"
#include "entries/move_journal.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "screen/stop_box.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::string_view kNoKeyWords = "No REDIRECTION KEY WORDS found.";

// `upper_word` is already upper-cased and without trailing blanks.
bool UpperLineHas(const std::string& upper_line, const std::string& upper_word) {
  return !upper_word.empty() && upper_line.find(upper_word) != std::string::npos;
}

bool AnyLineHas(const std::vector<std::string>& upper_lines, const std::string& word) {
  for (const std::string& line : upper_lines) {
    if (UpperLineHas(line, word)) return true;
  }
  return false;
}

// The upload in the current directory, as a full DOS path.
std::string SourcePath(DosFs& dos, std::string_view name) {
  std::string path = dos.CurrentPath();
  if (path.empty() || path.back() != '\\') path += '\\';
  path.append(name);
  return path;
}

enum class MoveOutcome { kMoved, kNotMoved };

// Appends the entry to the rule's listing. The file is where it belongs by
// now; the listing may be the open export listing too, which stays open:
// both append at the physical end with one write per line.
bool AppendToDestination(RunContext& ctx, const KeywordRule& rule, const CurrentFile& file,
                         const DescLines& lines) {
  return AppendDestinationEntry(ctx.dos, rule.record.DEST_LISTING.trimmed(), file, lines);
}

// Moves the file for a matching record. The copy is on disk before the
// entry is appended, and the upload is deleted last: an interruption at any
// point leaves the file in the upload directory, in DEST_DIRECTO, or both.
MoveOutcome MoveFile(RunContext& ctx, CurrentFile& file, DescLines& lines,
                     const KeywordRule& rule) {
  DosFs& dos = ctx.dos;
  ErrorState& errors = dos.errors();
  const std::string name(file.upload.name.trimmed());
  const std::string source = SourcePath(dos, name);
  const std::string directory(rule.record.DEST_DIRECTO.trimmed());

  std::string target = directory + name;
  bool same_file = dos.SameFile(source, target);
  if (!same_file) {
    dos.Copy(source, target);
    if (errors.ERRORCODE() != 0) {
      target = directory + "\\" + name;
      same_file = dos.SameFile(source, target);
      if (!same_file) dos.Copy(source, target);
    }
  }
  if (!same_file && errors.ERRORCODE() != 0) {
    std::string message = "Error Copying ";
    message += source;
    message += " to ";
    message += target;
    message += " - ";
    message.append(errors.ERROR());
    ctx.stop.Show(message);
    ctx.messages.ScrollAndShow(kNoKeyWords);
    return MoveOutcome::kNotMoved;
  }

  // From here until the upload is deleted, a note tells the next run how to
  // finish this move if the run is killed: the entry is then already in the
  // listing and must not be written twice.
  const std::string listing(rule.record.DEST_LISTING.trimmed());
  const bool noted = !same_file && !ctx.move_note.empty();
  if (noted) {
    WriteMoveNote(dos, ctx.move_note,
                  {source, dos.Absolute(target), dos.Absolute(listing), ListingSize(dos, listing)});
  }
  if (!AppendToDestination(ctx, rule, file, lines)) {
    if (noted) ClearMoveNote(dos, ctx.move_note);
    // The upload is kept where it is and listed in the export listing; a
    // copy already made in DEST_DIRECTO stays, so nothing is lost.
    std::string message = "Error Writing ";
    message.append(rule.record.DEST_LISTING.trimmed());
    message += " - ";
    message.append(errors.ERROR());
    ctx.stop.Show(message);
    return MoveOutcome::kNotMoved;
  }

  // When DEST_DIRECTO is the upload directory the file already is where it
  // belongs: deleting the "source" would remove its only copy.
  if (!same_file) dos.Delete(source);
  if (noted) ClearMoveNote(dos, ctx.move_note);
  // A delete that fails (a read-only upload) leaves the file in both
  // directories; the next run lists it again.
  errors.Clear();
  lines.clear();
  ++ctx.summary.moved;
  return MoveOutcome::kMoved;
}

// The key-word scan: true when the file and its entry were moved.
bool RedirectByKeyWords(RunContext& ctx, CurrentFile& file, DescLines& lines) {
  KeywordTable& table = ctx.keywords;
  const std::int64_t records = table.RECORDS();
  table.errors().Clear();
  if (records <= 0) return false;

  if (!ctx.keyword_cache) ctx.keyword_cache = std::make_shared<KeywordCache>();
  KeywordCache& cache = *ctx.keyword_cache;
  if (!cache.Refresh(table, records)) {
    ctx.stop.Show("PREMATURE END OF FILE!");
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

  std::vector<std::string> upper_lines;
  upper_lines.reserve(lines.size());
  for (const DescLine& line : lines) upper_lines.push_back(Upper(line.view()));

  for (KeywordRule& rule : cache.rules()) {
    cache.NormaliseDestination(table, rule);
    if (rule.word_one.empty()) continue;
    ctx.messages.WriteRow22(rule.checking);
    bool match = false;
    if (rule.word_two.empty()) {
      match = AnyLineHas(upper_lines, rule.word_one);
    } else {
      match = AnyLineHas(upper_lines, rule.word_one) && AnyLineHas(upper_lines, rule.word_two);
    }
    if (!match) continue;
    if (!movable) break;
    return MoveFile(ctx, file, lines, rule) == MoveOutcome::kMoved;
  }
  ctx.messages.ScrollAndShow(kNoKeyWords);
  return false;
}

void Export(RunContext& ctx, const CurrentFile& file, const DescLines& lines) {
  if (lines.empty() || ctx.export_listing == nullptr) return;
  ErrorState& errors = ctx.dos.errors();
  if (!AppendExportEntry(errors, *ctx.export_listing, file, lines)) {
    std::string cause = "Error Writing ";
    cause.append(ctx.export_listing->name());
    (void)DISKERROR(errors, ctx.stop, cause);
    return;
  }
  ++ctx.summary.listed;
}

}  // namespace

bool LineContainsWord(std::string_view line, std::string_view word) {
  return UpperLineHas(Upper(line), Upper(TrimRight(word)));
}

void WriteEntry(RunContext& ctx, CurrentFile& file, DescLines& lines) {
  if (lines.empty()) return;
  // The run's scratch drive is no place for an upload or an entry, even
  // when the writer is called while an archive step has it open.
  const DosFs::ScratchShut scratch_shut(ctx.dos);
  CleanDescription(ctx, file, lines);

  if (file.upload.name.blank()) {
    file.upload.name = ctx.nodiz_record_name;
    if (file.upload.name.blank()) ctx.stop.Show("INTERNAL ERROR - FILENAME BLANK!");
  }
  if (ctx.options.iso) IsoRename(ctx, file);

  if (ctx.options.smart && RedirectByKeyWords(ctx, file, lines)) return;
  Export(ctx, file, lines);
}

}  // namespace tidylist
