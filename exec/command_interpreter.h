// Runs DOS command lines: the archivers of a batch run and the operator's
// commands of the directory utility.
#ifndef TIDYLIST_EXEC_COMMAND_INTERPRETER_H_
#define TIDYLIST_EXEC_COMMAND_INTERPRETER_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidylist {

class DosFs;

/// Longest command line handed to the command interpreter; anything beyond
/// is cut off.
inline constexpr std::size_t kMaxCommandLine = 122;

/// The verdict of an archive's integrity test.
enum class ArchiveVerdict {
  kIntact,    ///< every member decompressed with the right CRC
  kDamaged,   ///< it cannot be read whole (the reason says why)
  kUntested,  ///< nothing here can decide (the reason says why)
};

struct ArchiveTest {
  ArchiveVerdict verdict = ArchiveVerdict::kUntested;
  /// Why it is damaged or untested, as a sysop reads it ("FILE_ID.DIZ: bad
  /// CRC", "truncated after 12,345 bytes"); empty when intact.
  std::string reason;
  friend bool operator==(const ArchiveTest&, const ArchiveTest&) = default;
};

/// What a command left that its caller must know before it reads the
/// files the command was meant to produce.
struct CommandOutcome {
  /// False when the command ran out of time or was killed: what it wrote
  /// may be cut short and is not to be read. (The built-in translation
  /// removes such files itself.)
  bool files_complete = true;
  /// Why a file the command extracted could not be written (a full disk,
  /// for one), in the system's words; empty when nothing failed so.
  std::string write_error;
  /// The verdict of a test command (PKUNZIP -T, ARJ T, LHA T); nothing
  /// when the command was none or the interpreter cannot tell.
  std::optional<ArchiveTest> test;
  /// The members an extraction was asked to keep (RunAndKeep) and read
  /// in-process, by their DOS names in capitals, with their data: they
  /// were not written. A member the host archivers extracted is a file, as
  /// with RunAndReport.
  std::map<std::string, std::string> kept;
  /// True when the command is known to have written no file: it read what
  /// it was asked for in-process and kept it or found nothing.
  bool wrote_nothing = false;
};

/// The command interpreter. Run() returns when the command has ended;
/// callers look for the files a command was meant to produce.
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter();
  /// Runs `command_line` (cut to kMaxCommandLine characters) in the host
  /// directory of the current DOS directory, and waits for its end.
  virtual void Run(std::string_view command_line) = 0;
  /// As Run(), and tells what the caller must know about the files the
  /// command left. An interpreter that cannot tell reports nothing wrong.
  virtual CommandOutcome RunAndReport(std::string_view command_line) {
    Run(command_line);
    return {};
  }
  /// As RunAndReport, for an extraction whose members named by `keep` (DOS
  /// names without wildcards) the caller reads at once: what an interpreter
  /// reads of them in-process it hands back in CommandOutcome::kept instead
  /// of writing it; the rest is written as usual. An interpreter that reads
  /// nothing in-process writes everything.
  virtual CommandOutcome RunAndKeep(std::string_view command_line,
                                    const std::vector<std::string>& keep) {
    (void)keep;
    return RunAndReport(command_line);
  }
};

/// How the real command interpreter runs its children.
struct CommandOptions {
  /// When not empty: every line runs as `comspec /C <line>` (two arguments,
  /// no shell). Empty: archiver commands are carried out with the host's
  /// archivers, other lines go to `/bin/sh -c`.
  std::string comspec;
  /// A child still running after this many seconds is killed, with its
  /// whole process group.
  int timeout_seconds = 120;
  /// Largest file an extracting archiver may write (bytes); a member that
  /// would be larger is not extracted.
  std::uint64_t max_extract_bytes = 16u << 20;
  /// Members of ZIP, LZH and ARJ archives are read in-process where that works,
  /// the host archivers run only where it does not. False: always the host
  /// archivers (the two ways must give the same files).
  bool in_process = true;
};

/// CommandOptions with `comspec` taken from the environment variable COMSPEC.
CommandOptions CommandOptionsFromEnvironment();

/// The command interpreter of the host. Lines are never passed to a shell
/// when they name a known archiver: they are split into words and carried
/// out in-process or with the host's archivers, each executed with an
/// argument vector, so upload names with shell characters stay plain names.
/// Archivers run in a session of their own with standard input /dev/null,
/// so none can ask a question; "> NUL" and ">nul" send the output nowhere.
/// In a dry run (DosFs::dry_run) only the lines that DryRunMayRun allows
/// are carried out; every other line returns at once, having run nothing.
class SystemCommandInterpreter : public CommandInterpreter {
 public:
  SystemCommandInterpreter(DosFs& dos, CommandOptions options);
  void Run(std::string_view command_line) override;
  CommandOutcome RunAndReport(std::string_view command_line) override;
  CommandOutcome RunAndKeep(std::string_view command_line,
                            const std::vector<std::string>& keep) override;

  const CommandOptions& options() const { return options_; }

 private:
  DosFs& dos_;
  CommandOptions options_;
};

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_COMMAND_INTERPRETER_H_
