// Reads arbitrary bytes as a text file, line by line, with the record
// widths the program uses, and checks the reader's promises: every record
// is exactly its width, positions only grow, and the end is reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "fuzz/fuzz_support.h"

namespace tidylist {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::WriteBoardFile("INPUT.TXT", data, size);
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', fuzz::BoardDir()}}, fuzz::BoardDir());
  for (std::size_t width : {std::size_t{1}, std::size_t{80}, std::size_t{92}, std::size_t{132}}) {
    TextFile file(dos, width);
    file.set_name("C:\\INPUT.TXT");
    file.OPEN();
    if (errors.ERRORCODE() != 0 && errors.ERRORCODE() != err::kFileOpenedReadOnly) std::abort();
    file.SET();
    std::int64_t last = 0;
    std::size_t lines = 0;
    while (!file.IsEof()) {
      file.NEXT();
      if (errors.ERRORCODE() != 0) break;
      if (file.record().size() != width) std::abort();
      if (file.POINTER() <= last && lines > 0) std::abort();
      last = file.POINTER();
      // Each line consumes at least one byte, so the lines are bounded.
      if (++lines > size + 1) std::abort();
    }
    if (!file.IsEof()) std::abort();
    file.CLOSE();
  }
  return 0;
}

}  // namespace tidylist
