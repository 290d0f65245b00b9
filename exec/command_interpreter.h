// Runs DOS command lines: the archivers of a batch run and the operator's
// commands of the directory utility.
#ifndef TIDYLIST_EXEC_COMMAND_INTERPRETER_H_
#define TIDYLIST_EXEC_COMMAND_INTERPRETER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tidylist {

class DosFs;

/// Longest command line handed to the command interpreter; anything beyond
/// is cut off.
inline constexpr std::size_t kMaxCommandLine = 122;

/// The command interpreter. Run() returns when the command has ended; it
/// reports nothing about the outcome (callers look for the files a command
/// was meant to produce).
class CommandInterpreter {
 public:
  virtual ~CommandInterpreter();
  /// Runs `command_line` (cut to kMaxCommandLine characters) in the host
  /// directory of the current DOS directory, and waits for its end.
  virtual void Run(std::string_view command_line) = 0;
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
};

/// CommandOptions with `comspec` taken from the environment variable COMSPEC.
CommandOptions CommandOptionsFromEnvironment();

/// The command interpreter of the host. Lines are never passed to a shell
/// when they name a known archiver: they are split into words and the
/// archiver is executed with an argument vector, so upload names with shell
/// characters stay plain names. Standard input is /dev/null; "> NUL" and
/// ">nul" send the output nowhere.
class SystemCommandInterpreter : public CommandInterpreter {
 public:
  SystemCommandInterpreter(DosFs& dos, CommandOptions options);
  void Run(std::string_view command_line) override;

  const CommandOptions& options() const { return options_; }

 private:
  DosFs& dos_;
  CommandOptions options_;
};

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_COMMAND_INTERPRETER_H_
