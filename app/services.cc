#include "app/services.h"

#include <cstdio>
#include <ostream>
#include <utility>

#include "app/help_files.h"
#include "app/index_command.h"
#include "app/program_end.h"
#include "app/shell_escape.h"
#include "batch/json_log.h"
#include "batch/pcb_import.h"
#include "datafiles/open_files.h"
#include "dirutil/sel_file.h"
#include "dos/host_env.h"
#include "exec/command_interpreter.h"
#include "keywords/keyword_load.h"
#include "keywords/keyword_table.h"
#include "menu/interactive.h"
#include "process/program_exit.h"
#include "screen/form.h"
#include "screen/screen.h"
#include "store/indexed_file.h"
#include "terminal/open_terminal.h"

namespace tidylist {

Services::Services() = default;
Services::~Services() = default;

namespace {

// The stop box of a run without a terminal: the message on standard error
// as ever, and in the run's log (the JSON log keeps it as an event).
class LoggedStopBox : public StopBox {
 public:
  LoggedStopBox(std::ostream& err, BatchLog& log) : plain_(err), log_(log) {}
  void Show(std::string_view message) override {
    plain_.Show(message);
    log_.Stopped(message, {}, {});
  }
  void ShowWithDetail(std::string_view message, std::string_view detail) override {
    plain_.ShowWithDetail(message, detail);
    log_.Stopped(message, detail, {});
  }
  void ShowBecause(std::string_view message, std::string_view reason) override {
    plain_.ShowBecause(message, reason);
    log_.Stopped(message, {}, reason);
  }
  bool interactive() const override { return false; }

 private:
  HeadlessStopBox plain_;
  BatchLog& log_;
};

// A failure of the key-word table that its operation cannot return ends
// the program, with the report below the restored terminal.
void EndOnFatalTableFailure(std::string_view report) {
  RunProgramEndHooks();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  EndProgram(ExitStatus::kStopped);
}

void Start(Services& s, Program& program) {
  IndexedFile::SetFatalEnd(EndOnFatalTableFailure);
  if (program.terminal()) {
    // A terminal that goes away, or Esc at a stop box, ends the program.
    s.terminal = OpenTerminal(&s.terminal_problem, EndWith(ExitStatus::kStopped));
    if (s.terminal) {
      s.screen = std::make_unique<Screen>(*s.terminal, program.clock());
      s.screen->SetHelpFiles(HelpFilePaths(program));
      program.set_stop(std::make_unique<ScreenStopBox>(*s.screen, EndWith(ExitStatus::kStopped)));
    }
  }
  if (!s.screen) {
    // Without a screen, runs write their log: lines for the sysop, or JSON.
    s.log =
        OpenBatchLog(program.out(), program.verbose(), program.log_format() == LogFormat::kJson);
    program.set_stop(std::make_unique<LoggedStopBox>(program.err(), *s.log));
  }
  // The table keeps its own error state: a table call never overwrites
  // the code of a DOS operation.
  s.keywords = std::make_unique<KeywordTable>(s.keyword_errors);
  // A dry run's table is never written: opened read-only, made or rebuilt
  // in memory only.
  s.keywords->set_read_only(program.dry_run());
  NameKeywordTable(*s.keywords, program.dos(), program.keyword_name().trimmed());
  s.shell =
      std::make_unique<SystemCommandInterpreter>(program.dos(), CommandOptionsFromEnvironment());
}

// The services every run works through, the batch's and the menu's alike:
// the program's own, and those the start hook set up.
RunServices RunServicesOf(Services& s, Program& program) {
  return {program.errors(), program.dos(), program.config(), *s.shell,
          program.stop(),   *s.keywords,   program.clock()};
}

RunSummary RunBatch(Services& s, Program& program, const BatchSettings& settings) {
  BatchServices services{RunServicesOf(s, program), s.screen.get(), program.out(),
                         program.verbose(), s.log.get()};
  s.last_run = PCB_IMPORT(services, settings);
  // A night without uploads has its summary too: "0 listed, 0 moved".
  s.any_run = s.any_run || s.last_run.ran || s.last_run.no_uploads;
  return s.last_run;
}

void RunMenu(Services& s, Program& program) {
  if (!s.screen) {
    // The reason says what the terminal lacks (its size among them).
    program.err() << (s.terminal_problem.empty()
                          ? std::string("tidylist: the menu needs a terminal of at least 80 x 25")
                          : "tidylist: cannot open the menu: " + s.terminal_problem)
                  << "\n";
    EndProgram(ExitStatus::kUsage);
  }
  FullScreenShellEscape escape;
  MenuServices menu{
      RunServicesOf(s, program),
      *s.screen,
      [&program] { BATCH(program); },
      std::string(program.config_name().trimmed()),
      std::string(program.start_dir().trimmed()),
      [&](std::string_view caption, bool directory) {
        DirUtilServices dir{program.errors(), program.dos(),  *s.screen,
                            *s.shell,         program.stop(), &escape};
        return SEL_FILE(dir, caption, {.directory = directory});
      },
      [&program, &s] {
        // The summary the run printed when the screen is gone, now.
        if (program.batch_refused()) {
          return std::string("The run did not start: NO DEFAULT DIRECTORY SPECIFIED!");
        }
        if (s.last_run.ran || s.last_run.no_uploads) return SummaryLine(s.last_run);
        return std::string("The run stopped at its message; nothing was listed");
      }};
  INTERACTIVE(menu);
}

void Finish(Services& s, Program& program) {
  // The terminal is put back before anything is printed on it.
  program.set_stop(std::make_unique<HeadlessStopBox>(program.err()));
  s.screen.reset();
  s.terminal.reset();
  s.keywords.reset();
  for (const std::string& note : s.notes) program.err() << note << "\n";
  if (s.any_run) {
    if (s.log) {
      s.log->Summary(s.last_run);
    } else {
      program.out() << SummaryLine(s.last_run) << "\n";
    }
  }
  s.log.reset();
}

}  // namespace

ProgramHooks MakeProgramHooks(Services& services) {
  ProgramHooks hooks;
  hooks.start = [&services](Program& p) { Start(services, p); };
  hooks.open_files = [&services](Program& p) {
    return G_OPENFILES(*services.keywords, p.stop(), services.screen.get());
  };
  hooks.pcb_import = [&services](Program& p, const BatchSettings& settings) {
    return RunBatch(services, p, settings);
  };
  hooks.batch_start = [&services](Program& p) {
    // Nights appended to one log are told apart by their start.
    if (services.log) services.log->Started(LocalTimeText(p.clock()));
  };
  hooks.warn = [&services](Program&, std::string_view warning) {
    // Nothing is written over the screen; its warnings wait until it is gone.
    if (services.log) {
      services.log->Warn(warning);
    } else {
      services.notes.emplace_back(warning);
    }
  };
  hooks.interactive = [&services](Program& p) { RunMenu(services, p); };
  hooks.load_keywords = [&services](Program& p, const std::string& file) {
    // The progress line only where a person watches it.
    return LoadKeywordFile(p.dos(), *services.keywords, file, p.out(), p.err(),
                           StandardErrorIsTerminal() ? &p.err() : nullptr);
  };
  hooks.index_files = [&services](Program& p, const std::vector<std::string>& paths) {
    return IndexFileAreas(p.dos(), services.keywords->host_path(), paths, p.out(), p.err(),
                          StandardErrorIsTerminal());
  };
  hooks.finish = [&services](Program& p) { Finish(services, p); };
  return hooks;
}

}  // namespace tidylist
