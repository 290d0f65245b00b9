// Description clean-up: the filter that strips control and high characters,
// bars, marks and unwanted words from each line, the re-flow into lines of
// 46 characters, the display of the lines and the line limit.
#ifndef TIDYLIST_ENTRIES_CLEANUP_H_
#define TIDYLIST_ENTRIES_CLEANUP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_context.h"

namespace tidylist {

/// Removes every occurrence of `remove` (compared upper-cased) from `text`.
/// At each occurrence the blanks just before it go too, `count` characters
/// are taken out, and the result is left-justified. A text without any
/// occurrence comes back without trailing blanks but keeps its leading ones.
std::string ELIM(std::string_view remove, std::string_view text, std::size_t count);

/// Replaces every occurrence of `old_text` in `text` (letter case counts) by
/// `new_text`, searching again from the start after each replacement. The
/// result keeps the width of `text`: cut or padded with blanks.
std::string REPL(std::string_view text, std::string_view old_text, std::string_view new_text);

/// What the clean-up needs from the run's options and configuration.
struct CleanupOptions {
  bool filter = true;      ///< FILTER not OFF
  std::uint8_t limit = 0;  ///< LIMIT, 0 = no limit
  std::string gone;        ///< GONE as COMMAND returns it (upper case)
};

/// The words of a GONE value, in the order they are removed: split at "~",
/// first 81 characters only; blank words are dropped, inner and edge blanks
/// of a word are kept (the last word loses its trailing blanks).
std::vector<std::string> GoneWords(std::string_view gone);

/// Removes every occurrence of the upper-case `word` from the 46-character
/// `line`, matched against the upper-cased line, rescanning each position
/// after a removal. Returns the line without trailing blanks.
std::string RemoveWord(std::string_view line, std::string_view word);

/// Filters one line: characters 128-255 and 0-31, "|", the `gone_words`,
/// "**", "(CRS)", "--", "~ ", leading blanks, runs of blanks. Returns nothing
/// when the line ends up blank (it is then dropped).
std::optional<DescLine> FilterLine(const DescLine& line,
                                   const std::vector<std::string>& gone_words);

/// Pours the lines into one running text and cuts it again into lines of at
/// most 46 characters, at the last blank that fits. One line is left alone.
DescLines Reflow(const DescLines& lines);

/// The line shown for a description line: `prefix` (33 characters: name,
/// blank, SIZE_DATE, blank) on the first line, 33 blanks on the others.
std::string ShownLine(std::string_view prefix, const DescLine& line);

/// The whole clean-up on `lines`: filter (when on), "** Description
/// Removed **" for an emptied description, re-flow, show each line through
/// `messages` (dropping blank lines), then cut to the limit.
/// `first_prefix` is the 33-character prefix of the first shown line.
void CleanDescription(DescLines& lines, const CleanupOptions& options,
                      std::string_view first_prefix, MessageArea& messages);

/// The clean-up for the current file of a run: reads the options from
/// `ctx.options` and GONE once from the configuration.
void CleanDescription(RunContext& ctx, const CurrentFile& file, DescLines& lines);
/// As above, the lines shown through `messages` instead of the run's.
void CleanDescription(RunContext& ctx, const CurrentFile& file, DescLines& lines,
                      MessageArea& messages);

}  // namespace tidylist

#endif  // TIDYLIST_ENTRIES_CLEANUP_H_
