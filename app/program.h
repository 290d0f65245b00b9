// The program's state and its start-up: the main procedure TIDYLIST, the
// run-mode dispatch CMD_INTERACT and the batch start BATCH.
#ifndef TIDYLIST_APP_PROGRAM_H_
#define TIDYLIST_APP_PROGRAM_H_

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/run_settings.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "host/dry_run_host.h"
#include "host/host_fs.h"
#include "process/clock.h"
#include "process/command_tail.h"
#include "process/program_exit.h"
#include "run/run_context.h"
#include "screen/stop_box.h"
#include "text/fixed_text.h"

namespace tidylist {

class Program;

/// The pieces of other modules that start-up calls. main.cc fills them;
/// an empty hook does nothing.
struct ProgramHooks {
  /// Called once before TIDYLIST: sets up what the run needs beyond the
  /// Program (the screen and its stop box with a terminal, the key-word
  /// table, the command interpreter).
  std::function<void(Program&)> start;
  /// `G_OPENFILES`: opens the key-word file and clears the screen; false
  /// when it cannot be opened (the program then ends with kStopped).
  std::function<bool(Program&)> open_files;
  /// `PCB_IMPORT`: one batch run with the settings BATCH read; what it did.
  std::function<RunSummary(Program&, const BatchSettings&)> pcb_import;
  /// Called as each BATCH begins (the log's first line: when).
  std::function<void(Program&)> batch_start;
  /// A warning of BATCH itself (the configuration's, when a run cannot
  /// start): a line of the run's log.
  std::function<void(Program&, std::string_view)> warn;
  /// `INTERACTIVE`: the menu (only called with a terminal).
  std::function<void(Program&)> interactive;
  /// `--load-keywords FILE`: adds the records of the key-word file FILE (a
  /// host path, relative to the working directory) to the open key-word
  /// table; false when any was refused.
  std::function<bool(Program&, const std::string&)> load_keywords;
  /// `--index PATH...`: reads the files of the directories PATH into the
  /// content index of the key-word database; false when any failed.
  std::function<bool(Program&, const std::vector<std::string>&)> index_files;
  /// Called once after TIDYLIST has returned, before the Program goes:
  /// releases what `start` set up (the terminal is put back here).
  std::function<void(Program&)> finish;
};

/// The format of the log of a run without a terminal.
enum class LogFormat {
  kText,  ///< lines a sysop reads (batch/headless_log.h)
  kJson,  ///< one JSON object a line, for monitoring (--log=json)
};

/// How the program was started.
struct StartUp {
  DriveMap drives;
  std::string host_start_dir;
  std::vector<std::string> args;  ///< argv[1..], without --verbose and --dry-run
  bool terminal = false;          ///< stdin and stdout are terminals
  bool verbose = false;           ///< --verbose: every status message in the log
  /// --dry-run: the batch run changes nothing (its host is a DryRunHost,
  /// its key-word table read-only) and its log tells what a real run would do.
  bool dry_run = false;
  /// --log=json: the log of a run is one JSON object a line.
  LogFormat log_format = LogFormat::kText;
  /// The host file system the drives lie on; null for the machine's own.
  HostFs* host = nullptr;
};

/// Everything the program holds from start to end. Tests build one per
/// case; nothing lives in globals.
class Program {
 public:
  /// `out` receives messages without a terminal, `err` the stop boxes and
  /// start-up complaints. `stop` null: a HeadlessStopBox on `err`.
  Program(StartUp start, std::ostream& out, std::ostream& err,
          std::unique_ptr<StopBox> stop = nullptr);

  ErrorState& errors() { return errors_; }
  DosFs& dos() { return dos_; }
  const Clock& clock() const { return clock_; }
  Config& config() { return config_; }
  StopBox& stop() { return *stop_; }
  void set_stop(std::unique_ptr<StopBox> stop) { stop_ = std::move(stop); }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  bool terminal() const { return terminal_; }
  /// A run without a terminal logs every status message too (--verbose).
  bool verbose() const { return verbose_; }
  /// The format of that log (--log=json).
  LogFormat log_format() const { return log_format_; }
  /// --dry-run: the run changes nothing.
  bool dry_run() const { return dos_.dry_run(); }
  ProgramHooks& hooks() { return hooks_; }
  /// The command tail the program was started with (DOS COMMAND_LINE).
  std::string COMMAND_LINE() const { return CommandTail(args_); }

  /// The start directory ("C:\BBS", "C:\" at a root), 80 wide.
  const FixedText<80>& start_dir() const { return start_dir_; }
  /// Start directory + "\TIDYLIST.INI" (no extra backslash at a root).
  const FixedText<80>& config_name() const { return config_name_; }
  /// Start directory + "\ZEVUZOVE" (no extra backslash at a root).
  const FixedText<64>& keyword_name() const { return keyword_name_; }
  /// False when the start directory is so deep that a file name above
  /// would have been cut to its width (and so name another file); the
  /// program then does not start.
  bool names_fit() const { return names_fit_; }
  /// The help file named to every screen.
  static constexpr std::string_view kHelpFile = "TIDYLIST.HLP";

  /// The settings of the latest BATCH.
  const BatchSettings& settings() const { return settings_; }
  /// True when the latest BATCH stopped at "NO DEFAULT DIRECTORY SPECIFIED!".
  bool batch_refused() const { return batch_refused_; }
  /// Number of PCB_IMPORT calls so far.
  int runs() const { return runs_; }
  /// What the latest PCB_IMPORT did.
  const RunSummary& last_run() const { return last_run_; }

 private:
  friend ExitStatus TIDYLIST(Program&);
  friend ExitStatus CMD_INTERACT(Program&);
  friend void BATCH(Program&);

  // A dry run's overlay over the host.
  std::unique_ptr<DryRunHost> dry_host_;
  ErrorState errors_;
  DosFs dos_;
  SystemClock clock_;
  FixedText<80> start_dir_;
  FixedText<80> config_name_;
  FixedText<64> keyword_name_;
  bool names_fit_ = true;
  Config config_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<StopBox> stop_;
  std::vector<std::string> args_;
  bool terminal_;
  bool verbose_;
  LogFormat log_format_;
  ProgramHooks hooks_;
  BatchSettings settings_;
  bool batch_refused_ = false;
  int runs_ = 0;
  RunSummary last_run_;
};

/// The run mode a command tail chooses.
enum class RunMode { kBatch, kMenu };
/// Batch for a blank tail or one holding "/NONE" (exact capitals), else menu.
RunMode ModeForTail(std::string_view tail);

/// The main procedure: opens the data files, runs the mode the command
/// tail chooses, and makes the start directory current again. Returns the
/// exit status (a batch refused for want of I or E, or one that reported a
/// failure, ends with kStopped; the menu without a terminal with kUsage).
ExitStatus TIDYLIST(Program& program);
/// `tidylist --load-keywords FILE`: opens the data files and adds the
/// records of FILE to the key-word table. kStopped when any was refused.
ExitStatus LoadKeywords(Program& program, const std::string& file);
/// `tidylist --index PATH...`: opens the data files and indexes the files
/// of each directory. kStopped when any directory failed.
ExitStatus IndexFiles(Program& program, const std::vector<std::string>& paths);
/// Chooses and runs batch or menu from COMMAND_LINE.
ExitStatus CMD_INTERACT(Program& program);
/// Reads the batch settings and calls the pcb_import hook, or shows the
/// stop box "NO DEFAULT DIRECTORY SPECIFIED!" when I or E is blank. The
/// start directory is current again afterwards. May be called many times.
void BATCH(Program& program);

/// The command line, taken apart before anything runs.
struct Arguments {
  bool help = false;     ///< --help or -h
  bool version = false;  ///< --version
  bool verbose = false;  ///< --verbose
  bool dry_run = false;  ///< --dry-run
  LogFormat log_format = LogFormat::kText;
  bool load = false;                     ///< --load-keywords FILE
  std::string load_file;                 ///< its FILE
  bool index = false;                    ///< --index PATH...
  std::vector<std::string> index_paths;  ///< its PATHs
  std::vector<std::string> tail;         ///< the words of the DOS command tail
  /// Why the command line is refused (exit status 2), or empty.
  std::string error;
};

/// Reads the arguments after the program name. Options start with "-":
/// --help and -h, --version, --verbose, --dry-run, --log=json (or
/// --log=text), --load-keywords FILE and --index PATH... (every word that
/// follows is a PATH); "--" makes every later argument a
/// word of the tail. Any other argument that starts with "-" is refused
/// ("tidylist: unknown option --dryrun (see --help)"), so that a mistyped
/// option never runs as a word of the tail. --help and --version end the
/// reading where they stand.
Arguments ParseArguments(const std::vector<std::string>& args);

/// The whole program from argv: --help, --version, the environment checks
/// and TIDYLIST. `hooks` are installed into the Program before it runs.
int RunTidylist(int argc, char** argv, const ProgramHooks& hooks);

/// The text --help prints.
std::string UsageText();

}  // namespace tidylist

#endif  // TIDYLIST_APP_PROGRAM_H_
