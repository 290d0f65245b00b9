// Child programs started with vfork and waited for through a pidfd, and
// the host command interpreter.
//
// A child must not outlive the program, however the program ends. A fatal
// signal the program can catch kills the child's process group from its
// handler (process/fatal_signal.h). For SIGKILL, which no handler sees, two
// things hold: each child asks the kernel to kill it when the program dies
// (PR_SET_PDEATHSIG, set between the fork and the exec, with a check that
// the program has not died already), and a small supervisor process, forked
// once, holds the far end of a socket that only the program keeps open;
// when the program dies the socket closes and the supervisor kills the
// process group of every child still running, so that what a child started
// (the archivers a COMSPEC script runs) goes as well.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "exec/archiver.h"
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"
#include "host/host_fs.h"
#include "process/fatal_signal.h"
#include "text/text.h"

extern char** environ;

namespace tidylist {
namespace {

// The signals that end the program from outside (Ctrl-C, kill, a hang-up,
// Ctrl-\), held back between the spawn and the note of the child.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

// One message to the supervisor: a child's process group that started
// (positive) or ended (negative).
using GroupNote = std::int32_t;

// The supervisor of this process's children: forked on the first spawn.
// Its socket end is -1 when it could not be started; the children then
// have only their death signal.
class Supervisor {
 public:
  static Supervisor& Get() {
    static Supervisor supervisor;
    // A process forked from ours (a test's child) gets a supervisor of its
    // own: the one it inherited watches the process that made it.
    if (supervisor.owner_ != getpid()) supervisor.Start();
    return supervisor;
  }
  /// The socket a child announces itself on; -1 for none.
  int socket() const { return fd_; }
  /// The child whose group is `group` has ended: it is not to be killed.
  void Ended(pid_t group) const {
    if (fd_ < 0) return;
    const GroupNote note = -static_cast<GroupNote>(group);
    (void)send(fd_, &note, sizeof note, MSG_NOSIGNAL);
  }

 private:
  Supervisor() { Start(); }

  void Start() {
    owner_ = getpid();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      Watch(fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return;
    }
    fd_ = fds[0];
    // The supervisor is reaped by whoever inherits it; ours never waits
    // for it.
    (void)waitpid(pid, nullptr, WNOHANG);
  }

  // The supervisor's life: it reads the notes until the program's end of
  // the socket closes, then kills every group still noted. It uses no
  // memory of its own beyond its stack.
  [[noreturn]] static void Watch(int fd) {
    // Nothing of the program's: no handler (the program's cleanups are
    // not its to run), no descriptor (no lock or listing is kept open by
    // it), no terminal signal (Ctrl-C reaches the program, which ends its
    // children itself).
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
      signal(sig, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null_fd = open("/dev/null", O_RDWR);
    for (int std_fd = 0; std_fd < 3; ++std_fd) {
      if (null_fd >= 0 && null_fd != std_fd) (void)dup2(null_fd, std_fd);
    }
    if (fd != 3) {
      (void)dup2(fd, 3);
      fd = 3;
    }
    if (syscall(SYS_close_range, 4U, ~0U, 0U) != 0) {
      for (int other = 4; other < 1024; ++other) close(other);
    }
    (void)setsid();
    std::array<pid_t, 64> groups{};
    for (;;) {
      GroupNote note = 0;
      const ssize_t n = recv(fd, &note, sizeof note, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n != static_cast<ssize_t>(sizeof note)) break;
      if (note > 0) {
        for (pid_t& g : groups) {
          if (g == 0) {
            g = note;
            break;
          }
        }
      } else {
        for (pid_t& g : groups) {
          if (g == -note) g = 0;
        }
      }
    }
    for (const pid_t g : groups) {
      if (g > 0) kill(-g, SIGKILL);
    }
    _exit(0);
  }

  pid_t owner_ = 0;
  int fd_ = -1;
};

// The full path of the program `name` (looked up in PATH unless it holds
// a "/"), or "" when there is none to run.
std::string ProgramPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  const char* env = std::getenv("PATH");
  const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = path.find(':', from);
    std::string dir = path.substr(from, colon == std::string::npos ? colon : colon - from);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) return {};
    from = colon + 1;
  }
}

// Everything the child side of the spawn needs, worked out before the fork,
// so that the child only makes system calls.
struct ChildPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  const char* cwd = nullptr;  // null: ours
  bool null_input = true;
  int out_fd = -1;             // standard output to this descriptor, errors to /dev/null
  bool errors_to_out = false;  // with out_fd: standard error to it as well
  bool quiet_output = false;   // standard output and error to /dev/null
  bool own_session = false;
  std::uint64_t max_file_bytes = 0;
  pid_t parent = 0;
  int supervisor = -1;
  std::array<bool, NSIG> handled{};  // signals the program catches
};

// The child between the fork and the exec. It shares the program's memory
// until the exec, so it changes nothing but its own process state.
[[noreturn]] void BecomeChild(const ChildPlan& plan) {
  // Signals: the program's handlers are not the child's; the ones a shell
  // would reset, reset; none blocked (the program blocked all for the fork).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    const bool reset = plan.handled[static_cast<std::size_t>(sig)] || sig == SIGINT ||
                       sig == SIGPIPE || sig == SIGXFSZ;
    if (reset && sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  if (plan.own_session) {
    if (setsid() < 0) _exit(127);
  } else if (setpgid(0, 0) != 0) {
    _exit(127);
  }
  // Killed when the program dies; and if it died already, not started.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != plan.parent) _exit(127);
  if (plan.supervisor >= 0) {
    const GroupNote note = static_cast<GroupNote>(getpid());
    (void)send(plan.supervisor, &note, sizeof note, MSG_NOSIGNAL);
  }
  if (plan.cwd != nullptr && chdir(plan.cwd) != 0) _exit(127);
  if (plan.null_input) {
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || (in != 0 && (dup2(in, 0) < 0 || close(in) != 0))) _exit(127);
  }
  if (plan.out_fd >= 0 || plan.quiet_output) {
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) _exit(127);
    if (plan.out_fd >= 0) {
      if (dup2(plan.out_fd, 1) < 0 || dup2(plan.errors_to_out ? plan.out_fd : null_fd, 2) < 0) {
        _exit(127);
      }
    } else if (dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0) {
      _exit(127);
    }
    if (null_fd > 2) close(null_fd);
  }
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  }
  // The file-size bound; a lower limit the program runs under is kept.
  struct rlimit limit {};
  if (plan.max_file_bytes > 0 && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    const auto bound = static_cast<rlim_t>(plan.max_file_bytes);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > bound) {
      limit.rlim_cur = bound;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan.program, plan.argv, environ);
  _exit(127);
}

// Starts the child; its pid, or -1. The ending signals are blocked by the
// caller.
pid_t Spawn(const ChildSpec& spec, int out_fd, bool capture) {
  const std::string program = ProgramPath(spec.argv[0]);
  if (program.empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(spec.argv.size() + 1);
  for (const std::string& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.cwd = spec.cwd.empty() ? nullptr : spec.cwd.c_str();
  plan.null_input = spec.null_input;
  plan.out_fd = out_fd;
  plan.errors_to_out = capture && spec.capture_errors;
  plan.quiet_output = out_fd < 0 && spec.quiet && !capture;
  plan.own_session = spec.own_session;
  plan.max_file_bytes = spec.max_file_bytes;
  plan.parent = getpid();
  plan.supervisor = Supervisor::Get().socket();
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_DFL &&
        old.sa_handler != SIG_IGN) {
      plan.handled[static_cast<std::size_t>(sig)] = true;
    }
  }
  // No handler of the program may run in the child while it shares the
  // program's memory.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  const pid_t pid = vfork();
  if (pid == 0) BecomeChild(plan);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return -1;
  // A child that could not exec ends at once with 127, as a shell reports
  // a program it cannot start.
  return pid;
}

void Append(std::string* capture, const char* data, ssize_t n) {
  if (n > 0 && capture->size() < kMaxCapture) capture->append(data, static_cast<std::size_t>(n));
}

// A fatal signal that ends the program ends the running child too, with
// everything it started (its process group).
void KillGroupFromSignal(void* pid) { kill(-*static_cast<pid_t*>(pid), SIGKILL); }

// The verdict of a test command run through COMSPEC: the DOS archivers
// end a test with status 0 when every member's CRC was right.
ArchiveTest ComspecTestVerdict(int status) {
  if (status == 0) return {ArchiveVerdict::kIntact, ""};
  if (status == 127) return {ArchiveVerdict::kUntested, "COMSPEC cannot be run"};
  if (status < 0) return {ArchiveVerdict::kUntested, "the test did not finish"};
  return {ArchiveVerdict::kDamaged,
          "the archiver's test ended with exit status " + std::to_string(status)};
}

}  // namespace

int RunChild(const ChildSpec& spec) {
  if (spec.argv.empty()) return -1;
  int pipe_fds[2] = {-1, -1};
  if (spec.capture != nullptr) {
    spec.capture->clear();
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  }
  // The file that receives the child's output is opened (made or emptied)
  // by the program, through the host.
  std::unique_ptr<HostFile> output;
  int file_fd = -1;
  if (spec.capture == nullptr && !spec.output_file.empty()) {
    HostFs& fs = spec.host != nullptr ? *spec.host : DefaultHost();
    if (fs.Open(spec.output_file, OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kTruncate,
                0644, &output)
            .ok()) {
      file_fd = output->native_handle();
    }
  }

  // The child's group is known to the fatal-signal cleanups before such a
  // signal can be taken: none is delivered between the spawn and the note.
  const sigset_t ending = EndingSignals();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &ending, &mask);
  pid_t group =
      Spawn(spec, spec.capture != nullptr ? pipe_fds[1] : file_fd, spec.capture != nullptr);
  const pid_t pid = group;
  int cleanup = pid > 0 ? AddSignalCleanup(KillGroupFromSignal, &group) : -1;
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  output.reset();
  if (pid <= 0) {
    if (pipe_fds[0] >= 0) close(pipe_fds[0]);
    // As a shell reports a program it cannot start.
    return 127;
  }

  // The pidfd becomes readable when the child ends; poll() sleeps until
  // then, the deadline or output, whichever comes first. Without pidfds
  // (old kernels) the wait falls back to short naps.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(spec.timeout_seconds);
  int nap_ms = 1;
  bool timed_out = false;
  int status = 0;
  for (;;) {
    std::array<struct pollfd, 2> fds{};
    nfds_t count = 0;
    if (pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
    const nfds_t pipe_slot = count;
    if (pipe_fds[0] >= 0) fds[count++] = {pipe_fds[0], POLLIN, 0};
    int wait_ms = -1;
    if (spec.timeout_seconds > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    if (pidfd < 0) {
      wait_ms = wait_ms < 0 ? nap_ms : std::min(wait_ms, nap_ms);
      nap_ms = std::min(nap_ms * 2, 50);
    }
    const int ready = poll(fds.data(), count, wait_ms);
    const bool broken = ready < 0 && errno != EINTR;
    if (ready > 0 && pipe_fds[0] >= 0 && fds[pipe_slot].revents != 0) {
      char buffer[8192];
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      Append(spec.capture, buffer, n);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        close(pipe_fds[0]);
        pipe_fds[0] = -1;
      }
    }
    const bool ended =
        pidfd >= 0 ? ready > 0 && fds[0].revents != 0 : waitpid(pid, &status, WNOHANG) == pid;
    if (ended) {
      RemoveSignalCleanup(cleanup);
      cleanup = -1;
      // Told before the child is reaped, while its number cannot be taken.
      Supervisor::Get().Ended(pid);
      if (pidfd >= 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }
      break;
    }
    if (broken || (spec.timeout_seconds > 0 && Clock::now() >= deadline)) {
      kill(-pid, SIGKILL);
      RemoveSignalCleanup(cleanup);
      cleanup = -1;
      Supervisor::Get().Ended(pid);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      timed_out = true;
      break;
    }
  }
  if (pidfd >= 0) close(pidfd);
  if (pipe_fds[0] >= 0) {
    // Whatever the child wrote before it ended.
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    char buffer[8192];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) Append(spec.capture, buffer, n);
    close(pipe_fds[0]);
  }
  RemoveSignalCleanup(cleanup);
  if (timed_out || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

SystemCommandInterpreter::SystemCommandInterpreter(DosFs& dos, CommandOptions options)
    : dos_(dos), options_(std::move(options)) {}

void SystemCommandInterpreter::Run(std::string_view command_line) {
  (void)RunAndReport(command_line);
}

CommandOutcome SystemCommandInterpreter::RunAndReport(std::string_view command_line) {
  return RunAndKeep(command_line, {});
}

CommandOutcome SystemCommandInterpreter::RunAndKeep(std::string_view command_line,
                                                    const std::vector<std::string>& keep) {
  const std::string line(command_line.substr(0, kMaxCommandLine));
  if (IsBlank(line)) return {};
  const std::optional<ArchiverCommand> archiver = ParseArchiverCommand(line);
  // A dry run carries out only the extractions into its scratch directory,
  // with the built-in translation and COMSPEC alike; no other line runs.
  if (dos_.dry_run() && (!archiver || !DryRunMayRun(dos_, *archiver))) return {};
  // A read-only upload is refused as a DOS archiver refuses it: unchanged.
  if (archiver && ChangesReadOnlyArchive(dos_, *archiver)) return {};
  ChildSpec spec;
  spec.cwd = dos_.CurrentHostDir();
  if (!options_.comspec.empty()) {
    spec.argv = {options_.comspec, "/C", line};
    spec.quiet = false;
    spec.null_input = archiver.has_value();
    spec.own_session = archiver.has_value();
    spec.timeout_seconds = archiver ? options_.timeout_seconds : 0;
    CommandOutcome outcome;
    const int status = RunChild(spec);
    // What a command stopped midway left behind is not to be read.
    outcome.files_complete = status != -1;
    if (archiver && archiver->action == ArchiverAction::kTest) {
      outcome.test = ComspecTestVerdict(status);
    }
    return outcome;
  }
  if (archiver) return RunArchiverCommand(dos_, *archiver, options_, keep);
  // An operator's own command line: running it through the shell is the job.
  spec.argv = {"/bin/sh", "-c", line};
  spec.quiet = false;
  spec.null_input = false;
  RunChild(spec);
  return {};
}

}  // namespace tidylist
