// A program run on a real terminal for end-to-end tests: a detached tmux
// session of a given size on a private server, keys sent with send-keys and
// the pane read back with capture-pane.
#ifndef TIDYLIST_TESTS_SUPPORT_TMUX_SESSION_H_
#define TIDYLIST_TESTS_SUPPORT_TMUX_SESSION_H_

#include <string>

namespace tidylist::testing {

/// Runs `command` through /bin/sh and returns what it printed.
std::string RunShell(const std::string& command);
/// `s` quoted for /bin/sh.
std::string ShellQuote(const std::string& s);
/// True when tmux is installed.
bool HaveTmux();

class TmuxSession {
 public:
  /// Starts `command` in a new session of `cols` x `rows`.
  explicit TmuxSession(const std::string& command, int cols = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Runs a tmux command on this session's server.
  void Tmux(const std::string& args) const;
  /// Sends keys in send-keys notation ("Enter", "C-b", "'text'").
  void Keys(const std::string& keys) const;
  /// The pane as text, wrapped lines joined.
  std::string Pane() const;
  /// Waits up to 10 seconds for `text` to show in the pane.
  bool WaitFor(const std::string& text) const;
  /// The private server's socket name.
  const std::string& socket() const { return socket_; }

 private:
  std::string socket_;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_TMUX_SESSION_H_
