/*
 * Converts between code page 437 bytes, Unicode characters and UTF-8. Two tables hold the
 * characters of the bytes outside printable ASCII, while 32 to 126 stand for themselves and are
 * settled by comparison. The way back looks in a hash map filled from the same tables on first
 * use, so a change to a table reaches both directions. Whole texts pass each special byte through
 * the table lookup and the UTF-8 encoder and copy the ASCII between them as it is.
 */
#include "text/code_page.h"

#include <unordered_map>

namespace tidylist {
namespace {

// Bytes 0 to 31, then 127 to 255, as Unicode text.
constexpr std::u32string_view kLow =
    U" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640"
    U"\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191"
    U"\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC";
constexpr std::u32string_view kHigh =
    U"\u2302"
    U"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF"
    U"\u00EE\u00EC\u00C4\u00C5"
    U"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2"
    U"\u00A3\u00A5\u20A7\u0192"
    U"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD"
    U"\u00BC\u00A1\u00AB\u00BB"
    U"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557"
    U"\u255D\u255C\u255B\u2510"
    U"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566"
    U"\u2560\u2550\u256C\u2567"
    U"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588"
    U"\u2584\u258C\u2590\u2580"
    U"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4"
    U"\u221E\u03C6\u03B5\u2229"
    U"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A"
    U"\u207F\u00B2\u25A0\u00A0";
// The lookups index the tables unchecked, so a character lost or added in an edit has to stop the
// build here.
static_assert(kLow.size() == 32);
static_assert(kHigh.size() == 129);

const std::unordered_map<char32_t, int>& ReverseMap() {
  static const std::unordered_map<char32_t, int> map = [] {
    std::unordered_map<char32_t, int> m;
    for (int b = 128; b < 256; ++b) m.emplace(kHigh[static_cast<std::size_t>(b - 127)], b);
    // Byte 0 is left out: it shows as a blank, and a blank has to come back as 32, which
    // UnicodeToCp437 answers before it looks here.
    for (int b = 1; b < 32; ++b) m.emplace(kLow[static_cast<std::size_t>(b)], b);
    m.emplace(kHigh[0], 127);
    return m;
  }();
  return map;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  return kHigh[static_cast<std::size_t>(byte - 127)];
}

int UnicodeToCp437(char32_t ch) {
  // Control characters and U+007F are in neither table and give -1; byte 127 comes back only from
  // U+2302.
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  const auto& map = ReverseMap();
  const auto it = map.find(ch);
  return it == map.end() ? -1 : it->second;
}

void AppendUtf8(char32_t ch, std::string& out) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    // U+00E9 gives C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    // Printable ASCII, nearly all of a log line, is the same in both and
    // is copied a run at a time.
    std::size_t end = at;
    while (end < text.size() && static_cast<std::uint8_t>(text[end]) >= 32 &&
           static_cast<std::uint8_t>(text[end]) < 127) {
      ++end;
    }
    out.append(text, at, end - at);
    // The text ended with a run, so there is no special byte at end to read.
    if (end == text.size()) break;
    AppendUtf8(Cp437ToUnicode(static_cast<std::uint8_t>(text[end])), out);
    at = end + 1;
  }
  return out;
}

}  // namespace tidylist
