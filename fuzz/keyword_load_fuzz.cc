// Loads an arbitrary key-word file as `tidylist --load-keywords` does,
// into a new table each time. Its lines are never wider than the loader
// reads them, a line the loader takes has the fields a record must have,
// and a load that fails says why.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "fuzz/fuzz_support.h"
#include "keywords/keyword_load.h"
#include "keywords/keyword_table.h"

namespace tidylist {
namespace {

constexpr std::size_t kWidth = 1024;

// Every line taken as a record has its fields.
void CheckLines(std::string_view bytes) {
  for (const std::string& line : KeywordFileLines(bytes, kWidth)) {
    if (line.size() > kWidth || line.find('\n') != std::string::npos) std::abort();
    SMA record;
    if (!ParseKeywordLine(line, record).empty()) continue;
    if (record.WORD_ONE.blank() || record.DEST_LISTING.blank() || record.DEST_DIRECTO.blank()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLines(bytes);

  fuzz::WriteBoardFile("KEYWORDS.TXT", data, size);
  const std::string table_path = fuzz::BoardDir() + "/ZEVUZOVE.DB";
  std::remove(table_path.c_str());
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', fuzz::BoardDir()}}, fuzz::BoardDir());
  ErrorState table_errors;
  KeywordTable table(table_errors);
  table.set_name("C:\\ZEVUZOVE", table_path);
  table.CREATE();
  if (table_errors.ERRORCODE() != 0) std::abort();
  std::ostringstream out;
  std::ostringstream err;
  const bool loaded =
      LoadKeywordFile(dos, table, fuzz::BoardDir() + "/KEYWORDS.TXT", out, err, nullptr);
  const std::int64_t records = table.RECORDS();
  if (!loaded && err.str().empty()) std::abort();  // a failure says why
  if (records < 0) std::abort();
  table.CLOSE();
  return 0;
}

}  // namespace tidylist
