// LogCharset with the host's locale data and iconv(3).
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <string>
#include <utility>

#include "text/code_page.h"
#include "text/log_charset.h"

namespace tidylist {
namespace {

// What iconv_open returns when it cannot convert.
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

bool IsUtf8Name(std::string_view name) {
  std::string plain;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    plain.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return plain == "UTF8";
}

// One character of the code page in a charset other than UTF-8, or "".
std::string InCharset(iconv_t cd, char32_t ch) {
  std::string utf8;
  AppendUtf8(ch, utf8);
  char out[16];
  char* in_ptr = utf8.data();
  std::size_t in_left = utf8.size();
  char* out_ptr = out;
  std::size_t out_left = sizeof out;
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0) {
    (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return {};
  }
  std::string result(out, static_cast<std::size_t>(out_ptr - out));
  // A charset that shows it by a control byte does not show it.
  for (const char c : result) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || (u >= 0x80 && u < 0xA0)) return {};
  }
  return result;
}

}  // namespace

LogCharset LogCharset::FromEnvironment() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return LogCharset("ANSI_X3.4-1968");
  const char* codeset = nl_langinfo_l(CODESET, locale);
  LogCharset charset(codeset != nullptr && codeset[0] != '\0' ? codeset : "ANSI_X3.4-1968");
  freelocale(locale);
  return charset;
}

LogCharset::LogCharset(std::string name) : name_(std::move(name)), utf8_(IsUtf8Name(name_)) {}

std::string LogCharset::Show(std::string_view text) const {
  if (utf8_) return Cp437ToUtf8(text);
  std::string out;
  out.reserve(text.size());
  iconv_t cd = iconv_open(name_.c_str(), "UTF-8");
  // iconv_open reports failure as (iconv_t)-1.
  const bool open = cd != kNoConversion;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 32 && byte < 127) {
      out.push_back(c);
      continue;
    }
    const std::string shown = open ? InCharset(cd, Cp437ToUnicode(byte)) : std::string();
    out += shown.empty() ? std::string(byte == 0 ? " " : "?") : shown;
  }
  if (open) iconv_close(cd);
  return out;
}

}  // namespace tidylist
