// The PC code page (437) of the screen cells and the Unicode characters a
// terminal shows for them.
#ifndef TIDYLIST_TEXT_CODE_PAGE_H_
#define TIDYLIST_TEXT_CODE_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tidylist {

/// The character shown for code-page byte `byte` (0 shows as a blank; the
/// control bytes 1 to 31 as the PC's glyphs: smileys, arrows, ...).
char32_t Cp437ToUnicode(std::uint8_t byte);

/// The code-page byte for a Unicode character, or -1 when the code page
/// has none. ASCII maps to itself.
int UnicodeToCp437(char32_t ch);

/// `text` (code-page bytes) as UTF-8.
std::string Cp437ToUtf8(std::string_view text);

/// Appends the UTF-8 form of `ch` to `out`.
void AppendUtf8(char32_t ch, std::string& out);

}  // namespace tidylist

#endif  // TIDYLIST_TEXT_CODE_PAGE_H_
