// Changing values in the text of TIDYLIST.INI while keeping everything
// else in it as it was.
#ifndef TIDYLIST_MENU_INI_REWRITE_H_
#define TIDYLIST_MENU_INI_REWRITE_H_

#include <string>
#include <string_view>
#include <vector>

namespace tidylist {

/// A new value for one key.
struct IniEdit {
  std::string key;    ///< as the program looks it up ("DIZ")
  std::string value;  ///< what follows the "="; no line breaks
};

/// The file's text with every edit applied. Each edit changes the value of
/// the line that a lookup of its key finds (the first line whose text
/// before its first "=" equals the key, letter case and trailing blanks and
/// tabs aside, with that "=" within column 132); the key text and the "="
/// of that line stay as they are. A key that no line carries gets a line
/// "KEY=value" at the end, before a closing Ctrl-Z, with the file's own
/// line ending (CR LF unless the file uses LF alone). Every other byte is
/// kept: comments, unknown lines, later lines of the same key, line endings.
std::string RewriteIni(std::string_view contents, const std::vector<IniEdit>& edits);

}  // namespace tidylist

#endif  // TIDYLIST_MENU_INI_REWRITE_H_
