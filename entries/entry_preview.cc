/*
 * Cleans a copy of the description, then looks for the first key-word rule that matches it; the
 * export listing stays the answer whenever no rule decides.
 */
#include "entries/entry_preview.h"

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "entries/cleanup.h"
#include "entries/entry_writer.h"
#include "keywords/keyword_cache.h"
#include "keywords/keyword_match.h"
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

}  // namespace

EntryPreview PreviewEntry(RunContext& ctx, const CurrentFile& file, const DescLines& lines) {
  EntryPreview preview;
  preview.lines = lines;
  preview.listing = std::string(ctx.options.export_name.trimmed());
  if (lines.empty()) return preview;

  SilentArea silent;
  CleanDescription(ctx, file, preview.lines, silent);

  // The writer moves no file whose name is not a plain DOS name, so rules are not consulted for
  // one.
  if (!ctx.options.smart || !IsDosName(file.upload.name.trimmed())) return preview;
  const std::int64_t records = ctx.keywords.RECORDS();
  ctx.keywords.errors().Clear();
  if (records <= 0) return preview;
  if (!ctx.keyword_cache) ctx.keyword_cache = std::make_shared<KeywordCache>();
  // Where the writer stops with a message on a failed read, the preview quietly keeps the export
  // listing.
  if (!ctx.keyword_cache->Refresh(ctx.keywords, records)) return preview;
  const std::vector<KeywordRule>& rules = ctx.keyword_cache->rules();
  // Matches the cleaned lines, as the writer does; the raw ones could pick another rule.
  if (const std::optional<std::size_t> hit = FirstMatch(rules, MatchTextOf(preview.lines))) {
    preview.listing = std::string(rules[*hit].record.DEST_LISTING.trimmed());
    preview.directory = std::string(rules[*hit].record.DEST_DIRECTO.trimmed());
  }
  return preview;
}

}  // namespace tidylist
