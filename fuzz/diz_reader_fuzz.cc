// Reads an arbitrary FILE_ID.DIZ the way the first pass does, with the
// line limit taken from the first input byte, then sends the lines through
// the clean-up. The description never exceeds its line count or width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "batch/extraction.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "entries/cleanup.h"
#include "fuzz/fuzz_support.h"
#include "keywords/keyword_table.h"
#include "run/run_context.h"

namespace tidylist {

// The board directory outlives a single input, so both files are written afresh before anything
// opens them. The reader runs first and the clean-up takes its lines, each with its own bound on
// their number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The low three bits give a limit of 0 to 7 and the top bit turns the filter off, so the two
  // vary independently: 0x83 gives limit 3 with no filter.
  const std::uint8_t limit = data[0] % 8;
  const bool filter = (data[0] & 0x80) == 0;
  fuzz::WriteBoardFile("FILE_ID.DIZ", data + 1, size - 1);
  fuzz::WriteBoardFile("TIDYLIST.INI", nullptr, 0);

  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', fuzz::BoardDir()}}, fuzz::BoardDir());
  Config config(dos, "C:\\TIDYLIST.INI");
  fuzz::NoShell shell;
  fuzz::QuietStopBox stop;
  fuzz::QuietMessages messages;
  KeywordTable keywords(errors);
  fuzz::FixedDayClock clock;
  RunContext ctx({errors, dos, config, shell, stop, keywords, clock}, messages);
  ctx.scratch_dir = fuzz::BoardDir();
  ctx.options.limit = limit;
  ctx.options.filter = filter;
  ctx.options.run_date = "01-06-94";

  TextFile diz(dos, kDizRecordWidth);
  diz.set_name("C:\\FILE_ID.DIZ");
  diz.OPEN();
  CurrentFile file;
  file.upload.name = "FUZZ.ZIP";
  file.upload.size = 1234;
  file.upload.date = "01-01-94";
  DescLines lines;
  const DizOutcome outcome = ReadDizLines(ctx, diz, file, lines);
  diz.CLOSE();
  if (outcome != DizOutcome::kDescribed && outcome != DizOutcome::kNoDiz &&
      outcome != DizOutcome::kBlankOnly) {
    std::abort();
  }
  if (lines.size() > kMaxDescLines) std::abort();
  // The reader may hand over more lines than the limit, up to 7 for a limit of 3, because the
  // clean-up makes the final cut. A limit of 0 leaves only kMaxDescLines as the bound.
  if (limit > 0 && lines.size() > 2u * limit + 1) std::abort();

  CleanupOptions options;
  options.filter = filter;
  options.limit = limit;
  options.gone = "WAREZ~ BBS~CALL";
  CleanDescription(lines, options, std::string(33, ' '), messages);
  // After the clean-up the limit itself holds, without the reader's extra room.
  if (limit > 0 && lines.size() > limit) std::abort();
  for (const DescLine& line : lines) {
    if (line.view().size() != kDescWidth) std::abort();
  }
  return 0;
}

}  // namespace tidylist
