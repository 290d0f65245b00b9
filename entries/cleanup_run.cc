// The clean-up as a run applies it to the current file.
#include <string>

#include "entries/cleanup.h"

namespace tidylist {

void CleanDescription(RunContext& ctx, const CurrentFile& file, DescLines& lines) {
  CleanDescription(ctx, file, lines, ctx.messages);
}

void CleanDescription(RunContext& ctx, const CurrentFile& file, DescLines& lines,
                      MessageArea& messages) {
  if (lines.empty()) return;
  CleanupOptions options;
  options.filter = ctx.options.filter;
  options.limit = ctx.options.limit;
  // GONE is read once, with the run's other settings.
  if (options.filter) options.gone = ctx.options.gone;
  // The prefix goes only before lines that are shown.
  std::string prefix;
  if (messages.ShowsMessages()) {
    prefix.append(file.upload.name.view());
    prefix += ' ';
    prefix.append(file.size_date.view());
    prefix += ' ';
  }
  CleanDescription(lines, options, prefix, messages);
}

}  // namespace tidylist
