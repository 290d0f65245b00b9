// Running one host program as a child: its argument vector, directory,
// standard streams, time bound and file-size bound.
#ifndef TIDYLIST_EXEC_COMMAND_INTERPRETER_CHILD_H_
#define TIDYLIST_EXEC_COMMAND_INTERPRETER_CHILD_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tidylist {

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
  /// When not empty, standard output is written to this host file.
  std::string output_file;
  /// Seconds before the child's process group is killed; 0 for no bound.
  int timeout_seconds = 0;
  /// Largest file the child may write (RLIMIT_FSIZE); 0 for no bound.
  std::uint64_t max_file_bytes = 0;
};

inline constexpr std::size_t kMaxCapture = 8u << 20;

/// Runs the child to its end. Returns its exit status, or -1 when it could
/// not be started, was killed by a signal or ran out of time.
int RunChild(const ChildSpec& spec);

}  // namespace tidylist

#endif  // TIDYLIST_EXEC_COMMAND_INTERPRETER_CHILD_H_
