// A small board for archive tests whose run context can switch between a
// recording shell and the real command interpreter.
#ifndef TIDYLIST_TESTS_SUPPORT_RUN_ARCHIVE_BOARD_H_
#define TIDYLIST_TESTS_SUPPORT_RUN_ARCHIVE_BOARD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/config.h"
#include "dos/clock.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "exec/command_interpreter.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "run/run_context.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/exec/recording_shell.h"
#include "tests/support/host/fault_host.h"
#include "tests/support/run/run_fakes.h"
#include "tests/support/temp_dir.h"

namespace tidylist::testing {

/// A board: C:\ is a temporary directory with C:\UPLOAD current and the
/// export listing C:\EXPORT.DIR open; the run's scratch directory is a
/// second temporary directory outside every drive. Commands are recorded
/// until UseRealArchivers().
struct ArchiveBoard {
  ArchiveBoard()
      : dos(errors, host, DriveMap{{'C', tmp.path()}}, tmp.path()),
        config(dos, "C:\\TIDYLIST.INI"),
        keywords(errors),
        export_listing(dos, kDirLineWidth),
        real(dos, CommandOptions{}),
        shell(&recording),
        ctx({errors, dos, config, shell, stop, keywords, clock}, messages) {
    tmp.MakeDir("UPLOAD");
    tmp.Write("TIDYLIST.INI", "");
    keywords.set_name("C:\\ZEVUZOVE", tmp.Path("ZEVUZOVE.DB"));
    keywords.CREATE();
    export_listing.set_name("C:\\EXPORT.DIR");
    export_listing.CREATE();
    ctx.export_listing = &export_listing;
    ctx.scratch_dir = scratch.path();
    ctx.options.run_date = "01-06-94";
    ctx.options.filter = false;
    dos.ChangePath("C:\\UPLOAD");
  }
  ~ArchiveBoard() {
    export_listing.CLOSE();
    keywords.CLOSE();
  }

  /// Runs the commands with the host's archivers from now on.
  void UseRealArchivers() { shell.set_target(&real); }
  /// Runs the commands with a command interpreter of these options.
  void UseInterpreter(const CommandOptions& options) {
    custom = std::make_unique<SystemCommandInterpreter>(dos, options);
    shell.set_target(custom.get());
  }
  /// Host path of an upload.
  std::string Upload(std::string_view name) const {
    return tmp.Path("UPLOAD/" + std::string(name));
  }
  /// The current file for an upload of that name.
  CurrentFile File(std::string_view name, std::uint32_t size = 100) const {
    CurrentFile file;
    file.upload.name = name;
    file.upload.size = size;
    file.upload.date = "01-05-94";
    file.size_date = SizeDateField(size, "01-06-94");
    return file;
  }

  TempDir tmp;
  TempDir scratch;
  ErrorState errors;
  /// The host of the board: it fails a call only when a test asks it to.
  FaultHost host{DefaultHost()};
  DosFs dos;
  Config config;
  KeywordTable keywords;
  TextFile export_listing;
  RecordingShell recording;
  SystemCommandInterpreter real;
  std::unique_ptr<SystemCommandInterpreter> custom;
  ForwardingShell shell;
  RecordingStopBox stop;
  RecordingMessages messages;
  SystemClock clock;
  RunContext ctx;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_RUN_ARCHIVE_BOARD_H_
