// Looks keys up in an arbitrary TIDYLIST.INI. A value is never longer than
// a configuration line, never ends in a blank and holds no small letters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "fuzz/fuzz_support.h"

namespace tidylist {
namespace {

void Check(const std::string& value) {
  if (value.size() > kConfigRecordWidth) std::abort();
  if (!value.empty() && value.back() == ' ') std::abort();
  for (char c : value) {
    if (c >= 'a' && c <= 'z') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteBoardFile("TIDYLIST.INI", data, size);
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', fuzz::BoardDir()}}, fuzz::BoardDir());
  Config config(dos, "C:\\TIDYLIST.INI");
  for (const char* key : {"D", "I", "E", "S", "R", "DIZ", "MSG", "SPEC", "LIMIT", "FILTER", "GONE",
                          "SKIPEXT", "DATE", "ISO", "README", "NODIZ", "", " D"}) {
    const std::string value = config.COMMAND(key);
    Check(value);
    (void)LimitValue(value);
  }
  // A key taken from the input itself, up to its first "=" or line end.
  std::string key;
  for (std::size_t i = 0; i < size && i < 40; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '=' || c == '\n' || c == '\r') break;
    key += c;
  }
  Check(config.COMMAND(key));
  return 0;
}

}  // namespace tidylist
