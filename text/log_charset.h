// How a log read in a terminal or in cron mail shows the PC code page's
// characters: the bytes of a name or description go out as the characters
// the full screen shows for them, never as control codes, in UTF-8 or in
// the charset of a locale that is not UTF-8.
#ifndef TIDYLIST_TEXT_LOG_CHARSET_H_
#define TIDYLIST_TEXT_LOG_CHARSET_H_

#include <string>
#include <string_view>

namespace tidylist {

class LogCharset {
 public:
  /// The charset of the locale the environment names for characters
  /// (LC_ALL, LC_CTYPE, LANG), without changing the program's own locale.
  static LogCharset FromEnvironment();

  /// `name` as iconv(3) names it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968").
  explicit LogCharset(std::string name);

  const std::string& name() const { return name_; }
  bool utf8() const { return utf8_; }

  /// `text` (code-page bytes) as this charset shows it: every byte as its
  /// code-page character, the control bytes 0-31 and 127 as the PC's
  /// glyphs (0 as a blank); "?" for a character the charset lacks. The
  /// result holds no control code.
  std::string Show(std::string_view text) const;

 private:
  std::string name_;
  bool utf8_ = true;
};

}  // namespace tidylist

#endif  // TIDYLIST_TEXT_LOG_CHARSET_H_
