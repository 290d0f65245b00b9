/*
 * Drives tmux through shell command lines run with popen. The constructor picks a socket name and
 * starts a server on it; keys, pane reads and other commands then name that same socket. The
 * destructor shuts the server down.
 */
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tidylist::testing {

std::string RunShell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // Single quotes allow no escape inside them, so a quote closes the string, adds \' and opens it
  // again: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession(const std::string& command, int cols, int rows) {
  static std::atomic<int> sessions{0};
  // The process id keeps test programs running side by side apart, the counter the sessions within
  // one of them.
  socket_ = "tidylist-test-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
  Tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
       " -s test " + ShellQuote(command));
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

void TmuxSession::Tmux(const std::string& args) const {
  RunShell("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void TmuxSession::Keys(const std::string& keys) const { Tmux("send-keys -t test " + keys); }

std::string TmuxSession::Pane() const {
  return RunShell("tmux -L " + socket_ + " capture-pane -p -J -t test 2>/dev/null");
}

bool TmuxSession::WaitFor(const std::string& text) const {
  // 200 looks 50 ms apart make the 10 seconds; the time the captures take comes on top.
  for (int i = 0; i < 200; ++i) {
    if (Pane().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace tidylist::testing
