#include "entries/entry_preview.h"

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "entries/cleanup.h"
#include "entries/entry_writer.h"
#include "entries/keyword_cache.h"
#include "keywords/keyword_table.h"

namespace tidylist {
namespace {

// Swallows the clean-up's progress lines.
class SilentArea : public MessageArea {
 public:
  void ScrollAndShow(std::string_view) override {}
  void Overwrite(std::string_view) override {}
  void ScrollUp() override {}
  void WriteRow22(std::string_view) override {}
};

bool AnyLineHas(const DescLines& lines, const std::string& word) {
  for (const DescLine& line : lines) {
    if (LineContainsWord(line.view(), word)) return true;
  }
  return false;
}

}  // namespace

EntryPreview PreviewEntry(RunContext& ctx, const CurrentFile& file, const DescLines& lines) {
  EntryPreview preview;
  preview.lines = lines;
  preview.listing = std::string(ctx.options.export_name.trimmed());
  if (lines.empty()) return preview;

  SilentArea silent;
  // A copy of the run's state that shows no messages.
  RunContext quiet(ctx.services(), silent);
  quiet.options = ctx.options;
  quiet.export_listing = ctx.export_listing;
  quiet.nodiz_record_name = ctx.nodiz_record_name;
  quiet.summary = ctx.summary;
  quiet.scratch_dir = ctx.scratch_dir;
  quiet.keyword_cache = ctx.keyword_cache;
  CleanDescription(quiet, file, preview.lines);

  if (!ctx.options.smart || !IsDosName(file.upload.name.trimmed())) return preview;
  const std::int64_t records = ctx.keywords.RECORDS();
  ctx.keywords.errors().Clear();
  if (records <= 0) return preview;
  if (!ctx.keyword_cache) ctx.keyword_cache = std::make_shared<KeywordCache>();
  if (!ctx.keyword_cache->Refresh(ctx.keywords, records)) return preview;
  for (const KeywordRule& rule : ctx.keyword_cache->rules()) {
    if (rule.word_one.empty()) continue;
    if (!AnyLineHas(preview.lines, rule.word_one)) continue;
    if (!rule.word_two.empty() && !AnyLineHas(preview.lines, rule.word_two)) continue;
    preview.listing = std::string(rule.record.DEST_LISTING.trimmed());
    preview.directory = std::string(rule.record.DEST_DIRECTO.trimmed());
    break;
  }
  return preview;
}

}  // namespace tidylist
