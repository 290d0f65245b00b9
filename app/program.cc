#include "app/program.h"

#include <iostream>
#include <ostream>
#include <sstream>

#include "batch/run_settings.h"
#include "dos/host_env.h"
#include "text/text.h"

#ifndef TIDYLIST_VERSION
#define TIDYLIST_VERSION "2.0.0"
#endif

namespace tidylist {
namespace {

constexpr std::string_view kNoDefaultDirectory = "NO DEFAULT DIRECTORY SPECIFIED!";

// "C:\BBS" + "\NAME", or "C:\" + "NAME" at a root.
std::string InStartDir(std::string_view start, std::string_view name) {
  const std::string_view dir = TrimRight(start);
  if (dir.size() == 3) return std::string(dir) + std::string(name);
  return std::string(dir) + "\\" + std::string(name);
}

}  // namespace

Program::Program(StartUp start, std::ostream& out, std::ostream& err, std::unique_ptr<StopBox> stop)
    : dos_(errors_, std::move(start.drives), start.host_start_dir),
      start_dir_(dos_.CurrentPath()),
      config_name_(InStartDir(start_dir_.view(), "TIDYLIST.INI")),
      keyword_name_(InStartDir(start_dir_.view(), "ZEVUZOVE")),
      config_(dos_, std::string(config_name_.trimmed())),
      out_(out),
      err_(err),
      stop_(stop ? std::move(stop) : std::make_unique<HeadlessStopBox>(err)),
      terminal_(start.terminal),
      verbose_(start.verbose) {
  // Set before the first operation: every change of the run is held back.
  if (start.dry_run) dos_.SetDryRun();
  dos_.SetArguments(start.args);
  names_fit_ = InStartDir(start_dir_.view(), "TIDYLIST.INI").size() <= config_name_.size() &&
               InStartDir(start_dir_.view(), "ZEVUZOVE").size() <= keyword_name_.size() &&
               TrimRight(dos_.CurrentPath()).size() <= start_dir_.size();
}

RunMode ModeForTail(std::string_view tail) {
  if (tail.find("/NONE") != std::string_view::npos) return RunMode::kBatch;
  return IsBlank(tail) ? RunMode::kBatch : RunMode::kMenu;
}

void BATCH(Program& program) {
  program.settings_ = ReadBatchSettings(program.config_);
  const BatchSettings& s = program.settings_;
  if (s.check_pattern.blank() || s.export_name.blank()) {
    program.batch_refused_ = true;
    program.stop().Show(kNoDefaultDirectory);
    return;
  }
  program.batch_refused_ = false;
  ++program.runs_;
  program.last_run_ = {};
  if (program.hooks_.pcb_import) program.last_run_ = program.hooks_.pcb_import(program, s);
  // Whatever the run changed, the next run (or the menu) starts from here.
  program.dos_.ChangePath(program.start_dir_.trimmed());
  program.errors_.Clear();
}

ExitStatus CMD_INTERACT(Program& program) {
  const std::string tail = program.dos_.COMMAND_LINE();
  if (ModeForTail(tail) == RunMode::kBatch) {
    BATCH(program);
    const bool failed = program.batch_refused_ || program.last_run_.failures > 0;
    return failed ? ExitStatus::kStopped : ExitStatus::kNormal;
  }
  if (!program.terminal_) {
    program.err_ << "tidylist: the menu needs a terminal; run \"tidylist\" or \"tidylist /NONE\" "
                    "for an unattended run\n";
    return ExitStatus::kUsage;
  }
  if (program.hooks_.interactive) program.hooks_.interactive(program);
  return ExitStatus::kNormal;
}

ExitStatus TIDYLIST(Program& program) {
  if (program.hooks_.open_files) program.hooks_.open_files(program);
  const ExitStatus status = CMD_INTERACT(program);
  program.dos_.ChangePath(program.start_dir_.trimmed());  // a failure is not reported
  program.errors_.Clear();
  return status;
}

ExitStatus LoadKeywords(Program& program, const std::string& file) {
  ProgramHooks& hooks = program.hooks();
  if (hooks.open_files) hooks.open_files(program);
  const bool loaded = !hooks.load_keywords || hooks.load_keywords(program, file);
  return loaded ? ExitStatus::kNormal : ExitStatus::kStopped;
}

ExitStatus IndexFiles(Program& program, const std::vector<std::string>& paths) {
  ProgramHooks& hooks = program.hooks();
  if (hooks.open_files) hooks.open_files(program);
  const bool indexed = !hooks.index_files || hooks.index_files(program, paths);
  return indexed ? ExitStatus::kNormal : ExitStatus::kStopped;
}

std::string UsageText() {
  std::ostringstream u;
  u << "Usage: tidylist [--verbose] [--dry-run] [/NONE | MENU]\n"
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
       "  tidylist MENU       the full-screen menu (any other argument; needs a terminal)\n"
       "  tidylist --load-keywords FILE\n"
       "                      adds the key-word records of FILE (one a line:\n"
       "                      PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|DEST_DIRECTO)\n"
       "  tidylist --index PATH...\n"
       "                      reads the files of the file areas PATH (DOS or host\n"
       "                      paths of directories) into the content index that\n"
       "                      DUPES=YES looks uploads up in; a second --index\n"
       "                      reads only the files that changed\n"
       "  tidylist --help     this text\n"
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
       "Exit status: 0 done, 1 ended at a stop message or on a fatal error,\n"
       "2 usage or environment error (no terminal for the menu, the start\n"
       "directory on no mapped drive or too deep for the names of its files).\n";
  return u.str();
}

int RunTidylist(int argc, char** argv, const ProgramHooks& hooks) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.size() == 1 && args[0] == "--help") {
    std::cout << UsageText();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "tidylist " TIDYLIST_VERSION "\n";
    return 0;
  }
  // --verbose is no word of the command tail: "tidylist --verbose" is a
  // batch run, as "tidylist" is.
  const bool verbose = std::erase(args, std::string("--verbose")) > 0;
  // So is --dry-run: "tidylist --dry-run", with /NONE or --verbose too, is
  // a batch run that changes nothing.
  const bool dry_run = std::erase(args, std::string("--dry-run")) > 0;
  // Loading key-word records and indexing need no terminal, so none is opened.
  const bool load = !args.empty() && args[0] == "--load-keywords";
  const bool index = !args.empty() && args[0] == "--index";
  if (load && args.size() != 2) {
    std::cerr << "Usage: tidylist --load-keywords FILE\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (index && args.size() < 2) {
    std::cerr << "Usage: tidylist --index PATH...\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  if (dry_run && (load || index)) {
    std::cerr << "tidylist: --dry-run goes with a batch run only, not with "
              << (load ? "--load-keywords" : "--index") << "\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  const std::string cwd = HostWorkingDirectory();
  StartUp start{DriveMapFromEnvironment(cwd),      cwd,     args,
                !load && !index && HaveTerminal(), verbose, dry_run};
  for (const auto& [letter, dir] : start.drives) {
    if (!IsHostDirectory(dir)) {
      std::cerr << "tidylist: TIDYLIST_DRIVE_" << letter << " names " << dir
                << ", which is not a directory\n";
      return static_cast<int>(ExitStatus::kUsage);
    }
  }
  Program program(std::move(start), std::cout, std::cerr);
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
  if (dry_run && ModeForTail(program.dos().COMMAND_LINE()) == RunMode::kMenu) {
    std::cerr << "tidylist: --dry-run makes a batch run; the command tail \""
              << TrimLeft(program.dos().COMMAND_LINE())
              << "\" would open the menu (run \"tidylist --dry-run\" or \"tidylist --dry-run "
                 "/NONE\")\n";
    return static_cast<int>(ExitStatus::kUsage);
  }
  program.hooks() = hooks;
  if (program.hooks().start) program.hooks().start(program);
  const ExitStatus status =
      load    ? LoadKeywords(program, args[1])
      : index ? IndexFiles(program, std::vector<std::string>(args.begin() + 1, args.end()))
              : TIDYLIST(program);
  if (program.hooks().finish) program.hooks().finish(program);
  return static_cast<int>(status);
}

}  // namespace tidylist
