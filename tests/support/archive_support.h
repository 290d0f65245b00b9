// Real archives for tests, made with the host's archivers, and a small
// board whose run context can switch between a recording shell and the
// real command interpreter.
#ifndef TIDYLIST_TESTS_SUPPORT_ARCHIVE_SUPPORT_H_
#define TIDYLIST_TESTS_SUPPORT_ARCHIVE_SUPPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "batch/dir_listing.h"
#include "batch/run_context.h"
#include "config/config.h"
#include "keywords/keyword_table.h"
#include "platform/clock.h"
#include "platform/command_interpreter.h"
#include "platform/dos_fs.h"
#include "platform/error_state.h"
#include "platform/text_file.h"
#include "tests/support/recording_shell.h"
#include "tests/support/run_fakes.h"
#include "tests/support/temp_dir.h"

namespace tidylist::testing {

/// True when `program` is found in PATH.
bool HaveProgram(std::string_view program);

/// One file to put into a test archive: its stored name and content. A
/// `link_to` makes it a symbolic link to that target instead (zip only).
struct Member {
  std::string name;
  std::string content;
  std::string link_to;
};

enum class Format { kZip, kArj, kLzh, kArc };

/// The program that makes archives of `format` (zip, arj, jlha, arc).
const char* MakerOf(Format format);

/// Makes the archive `host_path` holding `members`, with the real archiver
/// run in a staging directory. False when it failed.
bool MakeArchive(Format format, const std::string& host_path, const std::vector<Member>& members);

/// Stored member names of an archive (read with unzip, arj, lhasa, lsar).
std::vector<std::string> ArchiveNames(Format format, const std::string& host_path);

/// The content of one member, "" when missing (case-insensitive name).
std::string ArchiveMember(Format format, const std::string& host_path, std::string_view member);

/// A command interpreter that passes each line on to another one, so that a
/// test can switch between recording and running.
class ForwardingShell : public CommandInterpreter {
 public:
  explicit ForwardingShell(CommandInterpreter* target) : target_(target) {}
  void Run(std::string_view line) override { target_->Run(line); }
  void set_target(CommandInterpreter* target) { target_ = target; }

 private:
  CommandInterpreter* target_;
};

/// A board: C:\ is a temporary directory with C:\UPLOAD current and the
/// export listing C:\EXPORT.DIR open; the run's scratch directory is a
/// second temporary directory outside every drive. Commands are recorded
/// until UseRealArchivers().
// The run context's later members keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
/// Header-only: it needs the upper libraries, which the test support
/// library does not link.
struct ArchiveBoard {
  ArchiveBoard()
      : dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path()),
        config(dos, "C:\\TIDYLIST.INI"),
        keywords(errors),
        export_listing(dos, kDirLineWidth),
        real(dos, CommandOptions{}),
        shell(&recording),
        ctx{errors, dos, config, shell, stop, messages, keywords, clock} {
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
  /// Host path of an upload.
  std::string Upload(std::string_view name) const { return tmp.Path("UPLOAD/" + std::string(name)); }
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
  DosFs dos;
  Config config;
  KeywordTable keywords;
  TextFile export_listing;
  RecordingShell recording;
  SystemCommandInterpreter real;
  ForwardingShell shell;
  RecordingStopBox stop;
  RecordingMessages messages;
  SystemClock clock;
  RunContext ctx;
};
#pragma GCC diagnostic pop

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_ARCHIVE_SUPPORT_H_
