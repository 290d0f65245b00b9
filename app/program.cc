/*
 * Takes the command line from argv to an exit status. RunTidylist parses the arguments, refuses
 * what cannot run, builds the Program and then calls LoadKeywords, IndexFiles or TIDYLIST;
 * TIDYLIST opens the files and hands over to CMD_INTERACT, which picks the menu or BATCH. The work
 * itself is reached through hooks, which are installed only after the checks, and an empty hook is
 * skipped. BATCH leaves its outcome in batch_refused_ and last_run_, from which CMD_INTERACT
 * derives the status.
 */
#include "app/program.h"

#include <iostream>
#include <ostream>
#include <sstream>

#include "batch/run_settings.h"
#include "dos/host_env.h"
#include "text/text.h"

#ifndef TIDYLIST_VERSION
// Must be a string literal, since RunTidylist joins it to its neighbours at compile time.
#define TIDYLIST_VERSION "2.0.0"
#endif

namespace tidylist {
namespace {

constexpr std::string_view kNoDefaultDirectory = "NO DEFAULT DIRECTORY SPECIFIED!";

// "C:\BBS" + "\NAME", or "C:\" + "NAME" at a root.
std::string InStartDir(std::string_view start, std::string_view name) {
  // Trailing blanks go first, because the length then tells a root: "C:\" has three characters and
  // already ends in the backslash.
  const std::string_view dir = TrimRight(start);
  if (dir.size() == 3) return std::string(dir) + std::string(name);
  return std::string(dir) + "\\" + std::string(name);
}

// What kept BATCH from starting, for the log: no configuration file at
// all, or the keys it lacks.
std::string NoDefaultDetail(Program& program, const BatchSettings& s) {
  if (!program.config().present()) {
    return "no TIDYLIST.INI in " + std::string(program.start_dir().trimmed()) +
           " (the start directory)";
  }
  std::string missing;
  if (s.check_pattern.blank()) missing = "I (the check listings)";
  if (s.export_name.blank()) {
    if (!missing.empty()) missing += " and ";
    missing += "E (the export listing)";
  }
  // Called only after CanStart has said no, so at least one key is blank and the list is not empty
  // here. With both blank it reads "I (the check listings) and E (the export listing)".
  return std::string(program.config_name().trimmed()) + " sets no " + missing;
}

// BATCH and TIDYLIST both ask this, so that they agree on which runs are refused.
bool CanStart(const BatchSettings& s) { return !s.check_pattern.blank() && !s.export_name.blank(); }

}  // namespace

// Members are built in the order the class declares them, not the order written here: dos_ needs
// dry_host_ and errors_, the names need start_dir_, and config_ needs dos_ and config_name_. Keep
// that order when adding a member. In a dry run the overlay wraps the given host, or the default
// one, and dos_ sees only the overlay.
Program::Program(StartUp start, std::ostream& out, std::ostream& err, std::unique_ptr<StopBox> stop)
    : dry_host_(start.dry_run
                    ? std::make_unique<DryRunHost>(start.host ? *start.host : DefaultHost())
                    : nullptr),
      dos_(errors_, dry_host_ ? *dry_host_ : (start.host ? *start.host : DefaultHost()),
           std::move(start.drives), start.host_start_dir),
      start_dir_(dos_.CurrentPath()),
      config_name_(InStartDir(start_dir_.view(), "TIDYLIST.INI")),
      keyword_name_(InStartDir(start_dir_.view(), "ZEVUZOVE")),
      config_(dos_, std::string(config_name_.trimmed())),
      out_(out),
      err_(err),
      stop_(stop ? std::move(stop) : std::make_unique<HeadlessStopBox>(err)),
      args_(std::move(start.args)),
      terminal_(start.terminal),
      verbose_(start.verbose),
      log_format_(start.log_format) {
  // The names are built again at full length and compared with the widths of their fields.
  // "\ZEVUZOVE" adds 9 characters and "\TIDYLIST.INI" adds 13, so below a root the start directory
  // may have 55 characters for the 64-wide name and 67 for the 80-wide one; the shorter limit
  // decides.
  names_fit_ = InStartDir(start_dir_.view(), "TIDYLIST.INI").size() <= config_name_.size() &&
               InStartDir(start_dir_.view(), "ZEVUZOVE").size() <= keyword_name_.size() &&
               TrimRight(dos_.CurrentPath()).size() <= start_dir_.size();
}

// "/NONE" counts anywhere in the tail, so "MENU /NONE" is a batch run, while "/none" opens the
// menu because the search is case-sensitive.
RunMode ModeForTail(std::string_view tail) {
  if (tail.find("/NONE") != std::string_view::npos) return RunMode::kBatch;
  return IsBlank(tail) ? RunMode::kBatch : RunMode::kMenu;
}

// The batch_start hook comes first so that the log has its opening line before any warning. The
// settings are then read anew on each call and kept in the Program, where settings() shows them
// even after a refusal.
void BATCH(Program& program) {
  if (program.hooks_.batch_start) program.hooks_.batch_start(program);
  program.settings_ = ReadBatchSettings(program.config_);
  const BatchSettings& s = program.settings_;
  if (!CanStart(s)) {
    program.batch_refused_ = true;
    // What in the file kept I or E away (an indented key, say) comes first.
    if (program.hooks_.warn) {
      for (const std::string& warning : program.config_.Warnings()) {
        program.hooks_.warn(program, warning);
      }
    }
    // A refused batch returns without touching runs_ or last_run_, which still describe the run
    // before it; batch_refused_ is what tells the two cases apart.
    program.stop().ShowWithDetail(kNoDefaultDirectory, NoDefaultDetail(program, s));
    return;
  }
  program.batch_refused_ = false;
  ++program.runs_;
  // Cleared before the hook, so that with no pcb_import hook the failures of an earlier run are
  // not counted again.
  program.last_run_ = {};
  if (program.hooks_.pcb_import) program.last_run_ = program.hooks_.pcb_import(program, s);
  // Whatever the run changed, the next run (or the menu) starts from here.
  program.dos_.ChangePath(program.start_dir_.trimmed());
  // Cleared last, so that an error left by the run or by the change of directory does not reach
  // the next run.
  program.errors_.Clear();
}

ExitStatus CMD_INTERACT(Program& program) {
  const std::string tail = program.COMMAND_LINE();
  if (ModeForTail(tail) == RunMode::kBatch) {
    BATCH(program);
    // Both flags are needed: a refused batch has no summary of its own, and a batch that ran may
    // still have counted failures.
    const bool failed = program.batch_refused_ || program.last_run_.failures > 0;
    return failed ? ExitStatus::kStopped : ExitStatus::kNormal;
  }
  // Tested only after the batch case has returned, since a batch run works without a terminal.
  if (!program.terminal_) {
    program.err_ << "tidylist: the menu needs a terminal; run \"tidylist\" or \"tidylist /NONE\" "
                    "for an unattended run\n";
    return ExitStatus::kUsage;
  }
  if (program.hooks_.interactive) program.hooks_.interactive(program);
  return ExitStatus::kNormal;
}

ExitStatus TIDYLIST(Program& program) {
  // A batch run that stops at once for want of I or E (no TIDYLIST.INI at
  // all, say) opens no key-word file: nothing is made in a directory the
  // program was started in by mistake.
  const bool stops_at_once = ModeForTail(program.COMMAND_LINE()) == RunMode::kBatch &&
                             !CanStart(ReadBatchSettings(program.config_));
  // When the files are left unopened, CMD_INTERACT is still called, so BATCH reads the settings
  // itself and shows the stop message.
  if (!stops_at_once && program.hooks_.open_files && !program.hooks_.open_files(program)) {
    return ExitStatus::kStopped;
  }
  const ExitStatus status = CMD_INTERACT(program);
  program.dos_.ChangePath(program.start_dir_.trimmed());  // a failure is not reported
  program.errors_.Clear();
  return status;
}

// Goes past CMD_INTERACT, so neither the command tail nor the batch settings matter here. The
// table must be open before the records are added; a hook that is not set counts as success.
ExitStatus LoadKeywords(Program& program, const std::string& file) {
  ProgramHooks& hooks = program.hooks();
  if (hooks.open_files && !hooks.open_files(program)) return ExitStatus::kStopped;
  const bool loaded = !hooks.load_keywords || hooks.load_keywords(program, file);
  return loaded ? ExitStatus::kNormal : ExitStatus::kStopped;
}

// Opens the files first, as LoadKeywords does, and likewise treats an unset hook as success.
ExitStatus IndexFiles(Program& program, const std::vector<std::string>& paths) {
  ProgramHooks& hooks = program.hooks();
  if (hooks.open_files && !hooks.open_files(program)) return ExitStatus::kStopped;
  const bool indexed = !hooks.index_files || hooks.index_files(program, paths);
  return indexed ? ExitStatus::kNormal : ExitStatus::kStopped;
}

// The options and exit statuses named here are decided in ParseArguments and RunTidylist; change
// them together.
std::string UsageText() {
  std::ostringstream u;
  u << "Usage: tidylist [--verbose] [--dry-run] [--log=json] [/NONE | MENU]\n"
       "\n"
       "Lists the new files of a bulletin board's upload directory in its DIR\n"
       "listings, with descriptions from FILE_ID.DIZ, other listings or README\n"
       "files, and moves them into file areas by a key-word table.\n"
       "\n"
       "  tidylist            one unattended run (also: tidylist /NONE)\n"
       "  tidylist --verbose  the same, its log showing every status message as well\n"
       "  tidylist --dry-run  the same run, changing nothing: no listing written, no\n"
       "                      upload moved, renamed or changed, no key word written\n"
       "                      back, no lock left; its log tells what a real run would\n"
       "                      do now (after editing the key words, say)\n"
       "  tidylist --log=json the same run, its log one JSON object a line (for\n"
       "                      monitoring; field names in tidylist(1), THE LOG)\n"
       "  tidylist MENU       the full-screen menu (any other word; needs a terminal)\n"
       "  tidylist --load-keywords FILE\n"
       "                      adds the key-word records of FILE (a path on this\n"
       "                      machine, one record a line:\n"
       "                      PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|DEST_DIRECTO)\n"
       "  tidylist --index PATH...\n"
       "                      reads the files of the file areas PATH (DOS or host\n"
       "                      paths of directories) into the content index that\n"
       "                      DUPES=YES looks uploads up in; a second --index\n"
       "                      reads only the files that changed\n"
       "  tidylist --help     this text (also -h)\n"
       "  tidylist --version  the version\n"
       "\n"
       "Without a terminal a run writes its log to standard output: the options,\n"
       "one line per upload (its name, listed/moved/not-found/unlisted/gone, the\n"
       "listing, where it was moved, where the description came from, its ISO 9660\n"
       "name, the key words that moved it), every warning, and a summary; stop\n"
       "messages go to standard error. The line format: tidylist(1), THE LOG.\n"
       "\n"
       "Files, in the directory tidylist is started in:\n"
       "  TIDYLIST.INI  the settings (key=value lines: D, I, E, S, R, DIZ, MSG, SPEC,\n"
       "                LIMIT, FILTER, GONE, SKIPEXT, DATE, README, NODIZ, ISO,\n"
       "                TEST, DUPES, SDI, HOLD)\n"
       "  ZEVUZOVE      the key-word table (created empty when missing)\n"
       "\n"
       "Environment:\n"
       "  TIDYLIST_DRIVE_A ... TIDYLIST_DRIVE_Z\n"
       "                the host directory of each DOS drive (C:\\BBS is then\n"
       "                $TIDYLIST_DRIVE_C/BBS); when none is set, drive C: is the\n"
       "                directory tidylist is started in\n"
       "  COMSPEC       a DOS command interpreter to run the archivers through;\n"
       "                unset, the archiver command lines are run by the host's own\n"
       "                archivers (unzip/zip, arj, lha, arc)\n"
       "\n"
       "Any other argument that starts with \"-\" is refused before anything runs.\n"
       "\n"
       "Exit status: 0 done (also a night without uploads), 1 ended at a stop\n"
       "message or on a fatal error, 2 usage or environment error (an unknown\n"
       "option, no terminal for the menu, the start directory on no mapped drive\n"
       "or too deep for the names of its files).\n";
  return u.str();
}

// One pass from left to right that stops at the first error, --help or --version: "--help --bogus"
// gives the help, "--bogus --help" is refused. A caller must look at the error before any other
// field, as those set earlier remain.
Arguments ParseArguments(const std::vector<std::string>& args) {
  Arguments a;
  bool options = true;  // false after "--"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The empty test must precede arg[0]. An empty argument is kept as a word of the tail, and so
    // is a lone "--help" once "--" has been passed.
    if (!options || arg.empty() || arg[0] != '-') {
      a.tail.push_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "--help" || arg == "-h") {
      a.help = true;
      return a;
    } else if (arg == "--version") {
      a.version = true;
      return a;
    } else if (arg == "--verbose") {
      a.verbose = true;
    } else if (arg == "--dry-run") {
      a.dry_run = true;
    } else if (arg == "--log=json") {
      a.log_format = LogFormat::kJson;
    } else if (arg == "--log=text") {
      a.log_format = LogFormat::kText;
    } else if (arg.starts_with("--log=")) {
      a.error = "tidylist: unknown log format " + arg.substr(6) +
                ": --log=json or --log=text (see --help)";
      return a;
    } else if (arg == "--load-keywords") {
      // The word after the option is taken as FILE whatever it looks like, so "--load-keywords
      // --verbose" names a file called --verbose. A second use, or no word left, is refused.
      if (a.load || i + 1 >= args.size()) {
        a.error = "Usage: tidylist --load-keywords FILE";
        return a;
      }
      a.load = true;
      a.load_file = args[++i];
    } else if (arg == "--index") {
      // Only sets a flag; the paths gather in the tail and are moved over after the loop. Options
      // may therefore stand among them, and words before --index are paths too.
      a.index = true;
    } else {
      a.error = "tidylist: unknown option " + arg + " (see --help)";
      return a;
    }
  }
  if (a.load && !a.tail.empty()) a.error = "Usage: tidylist --load-keywords FILE";
  if (a.index) {
    a.index_paths = std::move(a.tail);
    // A moved-from vector has no specified content, so it is emptied explicitly: the paths must
    // not count as command-tail words.
    a.tail.clear();
    if (a.index_paths.empty() || a.load) a.error = "Usage: tidylist --index PATH...";
  }
  return a;
}

// The checks run from cheap to costly: arguments, option pairs, drives, start directory, then run
// mode. Each refusal returns kUsage before any hook has been called, so there is nothing for
// finish to release.
int RunTidylist(int argc, char** argv, const ProgramHooks& hooks) {
  std::vector<std::string> argv_words;
  for (int i = 1; i < argc; ++i) argv_words.emplace_back(argv[i]);
  // Nothing runs before the whole command line is understood: a mistyped
  // option must never become a word of the command tail.
  const Arguments parsed = ParseArguments(argv_words);
  if (!parsed.error.empty()) {
    std::cerr << parsed.error << "\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (parsed.help) {
    std::cout << UsageText();
    return 0;
  }
  if (parsed.version) {
    std::cout << "tidylist " TIDYLIST_VERSION "\n";
    return 0;
  }
  // --verbose, --dry-run and --log are no words of the command tail:
  // "tidylist --verbose" is a batch run, as "tidylist" is.
  const bool verbose = parsed.verbose;
  const bool dry_run = parsed.dry_run;
  const bool json = parsed.log_format == LogFormat::kJson;
  const bool load = parsed.load;
  // Indexing needs no terminal either.
  const bool index = parsed.index;
  const std::vector<std::string>& args = parsed.tail;
  // ParseArguments refuses --load-keywords together with --index, so at most one of the two is set
  // and the message names the right one.
  if (dry_run && (load || index)) {
    std::cerr << "tidylist: --dry-run goes with a batch run only, not with "
              << (load ? "--load-keywords" : "--index") << "\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (json && (load || index)) {
    std::cerr << "tidylist: --log=json goes with a batch run only, not with "
              << (load ? "--load-keywords" : "--index") << "\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  const std::string cwd = HostWorkingDirectory();
  // A JSON log is asked for by a program that reads standard output: no
  // screen is drawn, even on a terminal.
  StartUp start{DriveMapFromEnvironment(cwd),
                cwd,
                args,
                !load && !index && !json && HaveTerminal(),
                verbose,
                dry_run,
                parsed.log_format};
  // The drives are checked before start is moved into the Program, which takes the map with it.
  for (const auto& [letter, dir] : start.drives) {
    if (!IsHostDirectory(dir)) {
      std::cerr << "tidylist: TIDYLIST_DRIVE_" << letter << " names " << dir
                << ", which is not a directory\n";
      return static_cast<int>(ExitStatus::kUsage);
    }
  }
  Program program(std::move(start), std::cout, std::cerr);
  // These two checks need the Program built, because its constructor works out the DOS path of the
  // start directory and the names made from it.
  if (!program.dos().started_on_drive()) {
    std::cerr << "tidylist: the current directory " << cwd
              << " lies on no mapped drive, or a directory on the way has a name DOS"
                 " cannot hold (see TIDYLIST_DRIVE_A ... TIDYLIST_DRIVE_Z)\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (!program.names_fit()) {
    std::cerr << "tidylist: the current directory " << program.dos().CurrentPath()
              << " is too deep: its TIDYLIST.INI and ZEVUZOVE must have names of at most 80"
                 " and 64 characters\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  // A dry run is a batch run: the menu could change anything.
  if (dry_run && ModeForTail(program.COMMAND_LINE()) == RunMode::kMenu) {
    std::cerr << "tidylist: --dry-run makes a batch run; the command tail \""
              << TrimLeft(program.COMMAND_LINE())
              << "\" would open the menu (run \"tidylist --dry-run\" or \"tidylist --dry-run "
                 "/NONE\")\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  // HaveTerminal was not consulted for a JSON log, so without this check CMD_INTERACT would blame
  // a missing terminal instead.
  if (json && ModeForTail(program.COMMAND_LINE()) == RunMode::kMenu) {
    std::cerr << "tidylist: --log=json is the log of a batch run; the command tail \""
              << TrimLeft(program.COMMAND_LINE())
              << "\" would open the menu (run \"tidylist --log=json\")\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  // The hooks are copied into the Program before start is called, so start can alter the Program's
  // set without changing the caller's.
  program.hooks() = hooks;
  if (program.hooks().start) program.hooks().start(program);
  const ExitStatus status = load    ? LoadKeywords(program, parsed.load_file)
                            : index ? IndexFiles(program, parsed.index_paths)
                                    : TIDYLIST(program);
  // Reached for whatever status the chosen call returned, kStopped included, and while the Program
  // still exists, so that finish can use it.
  if (program.hooks().finish) program.hooks().finish(program);
  return static_cast<int>(status);
}

}  // namespace tidylist
