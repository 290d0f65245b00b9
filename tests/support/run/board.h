// The one board of the tests of a run: a board laid out on the host with
// every service a run works through, made the same way for the entry
// writer's tests, the archive steps' and the batch runs'.
#ifndef TIDYLIST_TESTS_SUPPORT_RUN_BOARD_H_
#define TIDYLIST_TESTS_SUPPORT_RUN_BOARD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "exec/command_interpreter.h"
#include "keywords/keyword_table.h"
#include "run/run_context.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/exec/recording_shell.h"
#include "tests/support/host/fault_host.h"
#include "tests/support/process/fake_clock.h"
#include "tests/support/run/run_fakes.h"
#include "tests/support/temp_dir.h"

namespace tidylist::testing {

/// Drive C: is a temporary directory holding UPLOAD\, an empty
/// TIDYLIST.INI and the key-word table C:\ZEVUZOVE (created, empty); the
/// run's scratch directory is a second temporary directory outside every
/// drive. The host fails a call only when a test asks it to. Command lines
/// are recorded (and nothing is run) until UseRealArchivers(). The clock
/// stands at noon of 1994-01-05, so that the run date is 01-06-94. `ctx` is
/// a run context over all of it, with no options set.
struct RunBoard {
  RunBoard();
  ~RunBoard();
  RunBoard(const RunBoard&) = delete;
  RunBoard& operator=(const RunBoard&) = delete;

  /// The services of a run on this board.
  RunServices services() { return {errors, dos, config, shell, stop, keywords, clock}; }

  /// Replaces TIDYLIST.INI.
  void Ini(std::string_view text) { tmp.Write("TIDYLIST.INI", text); }
  /// Creates the export listing `dos_path` empty and opens it as the run
  /// context's.
  void OpenExport(std::string_view dos_path = "C:\\EXPORT.DIR");
  /// Adds a key-word record to the table (a failure fails the test).
  void AddRule(std::string_view word, std::string_view directory, std::string_view listing,
               int priority = 1, std::string_view word_two = "");
  /// Copies one host file (such as a corpus listing) to `relative`, writable.
  void CopyFile(const std::string& host_source, std::string_view relative) const;

  /// Host path of an upload.
  std::string UploadPath(std::string_view name) const {
    return tmp.Path("UPLOAD/" + std::string(name));
  }
  /// The current file for an upload of that name and size, dated 01-05-94,
  /// its SIZE_DATE with the run date 01-06-94.
  static CurrentFile File(std::string_view name, std::uint32_t size);
  /// The lines of the file `relative` of the board (CR LF removed).
  std::vector<std::string> FileLines(std::string_view relative) const;

  /// Runs the commands with the host's archivers from now on.
  void UseRealArchivers() { shell.set_target(&real); }
  /// Runs the commands with a command interpreter of these options.
  void UseInterpreter(const CommandOptions& options);

  TempDir tmp;
  TempDir scratch;
  ErrorState errors;
  FaultHost host{DefaultHost()};
  DosFs dos;
  Config config;
  KeywordTable keywords;
  TextFile export_listing;
  RecordingShell recording;
  SystemCommandInterpreter real;
  std::unique_ptr<SystemCommandInterpreter> custom;
  ForwardingShell shell;  ///< the run's: to `recording`, or a real interpreter
  RecordingStopBox stop;
  RecordingMessages messages;
  FakeClock clock{{1994, 1, 5}};
  RunContext ctx;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_RUN_BOARD_H_
