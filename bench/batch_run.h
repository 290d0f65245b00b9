// One whole batch run over a board, in the calling process, as the program
// runs it: drive C: is `root`, TIDYLIST.INI and the key-word table are the
// board's, the settings name C:\UPLOAD, C:\LISTS\DIR* and
// C:\LISTS\NEWFILES.TXT, and the log goes nowhere. For the benchmarks that
// time a run in a child process of their own.
#ifndef TIDYLIST_BENCH_BATCH_RUN_H_
#define TIDYLIST_BENCH_BATCH_RUN_H_

#include <filesystem>
#include <ostream>

#include "batch/pcb_import.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"
#include "keywords/keyword_table.h"
#include "process/clock.h"
#include "run/run_context.h"
#include "screen/stop_box.h"

namespace tidylist::bench {

/// Runs the batch over the board at `root` with a command interpreter of
/// `options`; what it did.
inline RunSummary RunBatchOver(const std::filesystem::path& root, const CommandOptions& options) {
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', root.string()}}, root.string());
  Config config(dos, "C:\\TIDYLIST.INI");
  SystemCommandInterpreter shell(dos, options);
  std::ostream sink(nullptr);
  HeadlessStopBox stop(sink);
  KeywordTable keywords(errors);
  keywords.set_name("C:\\ZEVUZOVE", (root / "ZEVUZOVE.DB").string());
  if (std::filesystem::exists(root / "ZEVUZOVE.DB")) {
    keywords.OPEN();
  } else {
    keywords.CREATE();
  }
  SystemClock clock;
  BatchServices services{{errors, dos, config, shell, stop, keywords, clock}, nullptr, sink};
  BatchSettings settings;
  settings.upload_dir = "C:\\UPLOAD";
  settings.check_pattern = "C:\\LISTS\\DIR*";
  settings.export_name = "C:\\LISTS\\NEWFILES.TXT";
  const RunSummary summary = PCB_IMPORT(services, settings);
  keywords.CLOSE();
  return summary;
}

}  // namespace tidylist::bench

#endif  // TIDYLIST_BENCH_BATCH_RUN_H_
