// Running one host program as a child: its argument vector, directory,
// standard streams, session, time bound and file-size bound.
#ifndef TIDYLIST_EXEC_COMMAND_INTERPRETER_CHILD_H_
#define TIDYLIST_EXEC_COMMAND_INTERPRETER_CHILD_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tidylist {

class HostFs;

struct ChildSpec {
  std::vector<std::string> argv;  ///< argv[0] looked up in PATH
  std::string cwd;                ///< working directory ("" keeps ours)
  /// Standard input from /dev/null (else inherited).
  bool null_input = true;
  /// Standard output and error to /dev/null (else inherited).
  bool quiet = true;
  /// When set, standard output is collected here (at most kMaxCapture
  /// bytes) and standard error goes to /dev/null.
  std::string* capture = nullptr;
  /// With `capture`: standard error is collected there too.
  bool capture_errors = false;
  /// When not empty, standard output is written to this host file, which
  /// the program opens on `host` (the machine's own when null).
  std::string output_file;
  HostFs* host = nullptr;
  /// Seconds before the child's process group is killed; 0 for no bound.
  int timeout_seconds = 0;
  /// Largest file the child may write (RLIMIT_FSIZE); 0 for no bound. A
  /// lower limit the program itself runs under is kept.
  std::uint64_t max_file_bytes = 0;
  /// A session of its own, without a controlling terminal, so that it can
  /// never open /dev/tty to ask a question (archivers). Otherwise the child
  /// gets a process group of its own in our session.
  bool own_session = false;
};

inline constexpr std::size_t kMaxCapture = 8u << 20;

/// Runs the child to its end, waiting without polling. Returns its exit
/// status, or -1 when it could not be started, was killed by a signal or
/// ran out of time (its whole process group is then killed). The child
/// starts with the default action for SIGINT, SIGPIPE and SIGXFSZ, no
/// signal blocked and no descriptor beyond its three standard streams.
///
/// While it runs, a fatal signal that ends the program (process/fatal_signal.h:
/// SIGINT, SIGTERM, SIGHUP ...) kills the child's process group first, so
/// that a program ended so leaves no archiver running.
int RunChild(const ChildSpec& spec);

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_COMMAND_INTERPRETER_CHILD_H_
