/*
 * Turns code-page bytes into escaped UTF-8 JSON strings and joins members into one object. The
 * typed adders format their value and hand it to Raw, which has Name write the comma, name and
 * colon first.
 */
#include "text/json.h"

#include "text/code_page.h"

namespace tidylist {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const char byte = c == '\n' || c == '\r' ? ' ' : c;
    // The unsigned cast keeps bytes from 0x80 up from turning negative where char is signed.
    const char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    if (ch == U'"' || ch == U'\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      // The code page gives every byte a visible character; kept safe all
      // the same.
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(ch >> 4) & 0xF];
      out += kHex[ch & 0xF];
    } else {
      AppendUtf8(ch, out);
    }
  }
  out += '"';
  return out;
}

std::string JsonStringOrNull(std::string_view text) {
  return text.empty() ? std::string("null") : JsonString(text);
}

void JsonObject::Name(std::string_view name) {
  // Name leaves text behind, so only the first member goes without a comma.
  if (!members_.empty()) members_ += ',';
  members_ += JsonString(name);
  members_ += ':';
}

JsonObject& JsonObject::String(std::string_view name, std::string_view value) {
  return Raw(name, JsonString(value));
}

JsonObject& JsonObject::StringOrNull(std::string_view name, std::string_view value) {
  return Raw(name, JsonStringOrNull(value));
}

JsonObject& JsonObject::Number(std::string_view name, std::int64_t value) {
  return Raw(name, std::to_string(value));
}

JsonObject& JsonObject::Bool(std::string_view name, bool value) {
  return Raw(name, value ? "true" : "false");
}

// `json` is appended unchecked and unescaped, so it must be one complete JSON value.
JsonObject& JsonObject::Raw(std::string_view name, std::string_view json) {
  Name(name);
  members_ += json;
  return *this;
}

}  // namespace tidylist
