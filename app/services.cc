#include "app/services.h"

#include <ostream>
#include <sstream>
#include <utility>

#include "app/help_files.h"
#include "app/index_command.h"
#include "app/shell_escape.h"
#include "batch/pcb_import.h"
#include "datafiles/open_files.h"
#include "dirutil/sel_file.h"
#include "dos/host_env.h"
#include "dos/program_exit.h"
#include "exec/command_interpreter.h"
#include "keywords/keyword_load.h"
#include "keywords/keyword_table.h"
#include "screen/form.h"
#include "screen/screen.h"
#include "screens/interactive.h"
#include "terminal/open_terminal.h"

namespace tidylist {

Services::Services() = default;
Services::~Services() = default;

std::string SummaryLine(const RunSummary& summary) {
  std::ostringstream line;
  if (summary.dry_run) {
    line << "tidylist (dry run): " << summary.listed << " would be listed, " << summary.moved
         << " moved, " << summary.not_found << " without description";
  } else {
    line << "tidylist: " << summary.listed << " listed, " << summary.moved << " moved, "
         << summary.not_found << " without description";
  }
  if (summary.not_moved > 0) {
    line << ", " << summary.not_moved << " could not be moved";
    if (!summary.missing_directories.empty()) {
      line << " (no directory ";
      for (std::size_t i = 0; i < summary.missing_directories.size(); ++i) {
        line << (i == 0 ? "" : ", ") << summary.missing_directories[i];
      }
      line << ")";
    }
  }
  // Only a run that tested archives or looked for duplicates has these.
  if (summary.damaged > 0) line << ", " << summary.damaged << " damaged";
  if (summary.duplicates > 0) line << ", " << summary.duplicates << " duplicate";
  if (summary.duplicates > 1) line << "s";
  return line.str();
}

namespace {

void Start(Services& s, Program& program) {
  if (program.terminal()) {
    s.terminal = OpenTerminal(&s.terminal_problem);
    if (s.terminal) {
      s.screen = std::make_unique<Screen>(*s.terminal, program.clock());
      s.screen->SetHelpFiles(HelpFilePaths(program));
      program.set_stop(std::make_unique<ScreenStopBox>(*s.screen));
    }
  }
  s.keywords = std::make_unique<KeywordTable>(program.errors());
  // A dry run's table is never written: opened read-only, made or rebuilt
  // in memory only.
  s.keywords->set_read_only(program.dry_run());
  NameKeywordTable(*s.keywords, program.dos(), program.keyword_name().trimmed());
  s.shell =
      std::make_unique<SystemCommandInterpreter>(program.dos(), CommandOptionsFromEnvironment());
}

RunSummary RunBatch(Services& s, Program& program, const BatchSettings& settings) {
  BatchServices services{{program.errors(), program.dos(), program.config(), *s.shell,
                          program.stop(), *s.keywords, program.clock()},
                         s.screen.get(),
                         program.out(),
                         program.verbose()};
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
  MenuServices menu{program.errors(),
                    program.dos(),
                    program.config(),
                    *s.screen,
                    program.stop(),
                    *s.keywords,
                    *s.shell,
                    program.clock(),
                    [&program] { BATCH(program); },
                    std::string(program.config_name().trimmed()),
                    std::string(program.start_dir().trimmed()),
                    [&](std::string_view caption) {
                      DirUtilServices dir{program.errors(), program.dos(),  *s.screen,
                                          *s.shell,         program.stop(), &escape};
                      return SEL_FILE(dir, caption);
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
  if (s.any_run) program.out() << SummaryLine(s.last_run) << "\n";
}

}  // namespace

ProgramHooks MakeProgramHooks(Services& services) {
  ProgramHooks hooks;
  hooks.start = [&services](Program& p) { Start(services, p); };
  hooks.open_files = [&services](Program& p) {
    G_OPENFILES(*services.keywords, p.stop(), services.screen.get());
  };
  hooks.pcb_import = [&services](Program& p, const BatchSettings& settings) {
    return RunBatch(services, p, settings);
  };
  hooks.warn = [&services](Program& p, std::string_view warning) {
    // Nothing is written over the screen; its warnings wait until it is gone.
    if (services.screen) {
      services.notes.emplace_back(warning);
    } else {
      p.out() << warning << "\n";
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
