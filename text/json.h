// JSON text for the machine-readable log: strings of code-page bytes become
// valid UTF-8 JSON strings, every byte as its PC character.
#ifndef TIDYLIST_TEXT_JSON_H_
#define TIDYLIST_TEXT_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tidylist {

/// `text` (code-page bytes) as a quoted JSON string: each byte becomes its
/// CP437 character in UTF-8 (control bytes their PC glyphs, as the screen
/// shows them), CR and LF a blank first, and " and \ are escaped.
std::string JsonString(std::string_view text);

/// JsonString(text), or null for an empty text.
std::string JsonStringOrNull(std::string_view text);

/// Builds one JSON object, member by member, in the order they are added.
class JsonObject {
 public:
  JsonObject& String(std::string_view name, std::string_view value);
  /// null when `value` is empty.
  JsonObject& StringOrNull(std::string_view name, std::string_view value);
  JsonObject& Number(std::string_view name, std::int64_t value);
  JsonObject& Bool(std::string_view name, bool value);
  /// A value already in JSON form (an array, null).
  JsonObject& Raw(std::string_view name, std::string_view json);
  /// The object, "{...}".
  std::string str() const { return "{" + members_ + "}"; }

 private:
  void Name(std::string_view name);
  std::string members_;
};

}  // namespace tidylist

#endif  // TIDYLIST_TEXT_JSON_H_
