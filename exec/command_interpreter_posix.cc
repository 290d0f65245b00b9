// Child programs started with posix_spawn and waited for through a pidfd,
// and the host command interpreter.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <optional>

#include "dos/dos_fs.h"
#include "dos/fatal_signal.h"
#include "exec/archiver.h"
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"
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

// The file-size bound reaches the child as an inherited limit: the soft
// limit is lowered for the instant of the spawn (nothing else runs then)
// and put back right after. A lower limit already in force is kept.
class FileSizeBoundForSpawn {
 public:
  explicit FileSizeBoundForSpawn(std::uint64_t max_bytes) {
    if (max_bytes == 0 || getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    const auto bound = static_cast<rlim_t>(max_bytes);
    if (saved_.rlim_cur != RLIM_INFINITY && saved_.rlim_cur <= bound) return;
    struct rlimit lowered = saved_;
    lowered.rlim_cur = bound;
    lowered_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeBoundForSpawn() {
    if (lowered_) setrlimit(RLIMIT_FSIZE, &saved_);
  }
  FileSizeBoundForSpawn(const FileSizeBoundForSpawn&) = delete;
  FileSizeBoundForSpawn& operator=(const FileSizeBoundForSpawn&) = delete;

 private:
  struct rlimit saved_ {};
  bool lowered_ = false;
};

// The stream and directory set-up of the child, as spawn file actions.
class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  void ChangeDir(const std::string& dir) {
    Check(posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()));
  }
  void OpenNull(int fd, int flags) {
    Check(posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", flags, 0));
  }
  void Dup(int from, int to) { Check(posix_spawn_file_actions_adddup2(&actions_, from, to)); }
  void CloseTheRest() { Check(posix_spawn_file_actions_addclosefrom_np(&actions_, 3)); }

  bool ok() const { return ok_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  void Check(int status) { ok_ = ok_ && status == 0; }
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  explicit SpawnAttributes(bool own_session) {
    ok_ = posix_spawnattr_init(&attr_) == 0;
    if (!ok_) return;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    flags |= own_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGPIPE, SIGXFSZ}) sigaddset(&defaults, sig);
    ok_ = posix_spawnattr_setflags(&attr_, flags) == 0 &&
          posix_spawnattr_setpgroup(&attr_, 0) == 0 &&
          posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
          posix_spawnattr_setsigdefault(&attr_, &defaults) == 0;
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  bool ok() const { return ok_; }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

// Starts the child; its pid, or -1.
pid_t Spawn(const ChildSpec& spec, int out_fd, bool capture) {
  std::vector<char*> argv;
  argv.reserve(spec.argv.size() + 1);
  for (const std::string& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnActions actions;
  if (!spec.cwd.empty()) actions.ChangeDir(spec.cwd);
  if (spec.null_input) actions.OpenNull(0, O_RDONLY);
  if (out_fd >= 0) {
    actions.Dup(out_fd, 1);
    if (capture && spec.capture_errors) {
      actions.Dup(out_fd, 2);
    } else {
      actions.OpenNull(2, O_WRONLY);
    }
  } else if (spec.quiet && !capture) {
    actions.OpenNull(1, O_WRONLY);
    actions.Dup(1, 2);
  }
  actions.CloseTheRest();
  SpawnAttributes attributes(spec.own_session);
  if (!actions.ok() || !attributes.ok()) return -1;

  const FileSizeBoundForSpawn bound(spec.max_file_bytes);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ) != 0) {
    return -1;
  }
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
  int file_fd = -1;
  if (spec.capture == nullptr && !spec.output_file.empty()) {
    file_fd = open(spec.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
  if (file_fd >= 0) close(file_fd);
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
  const std::string line(command_line.substr(0, kMaxCommandLine));
  if (IsBlank(line)) return {};
  const std::optional<ArchiverCommand> archiver = ParseArchiverCommand(line);
  // A dry run carries out only the extractions into its scratch directory,
  // with the built-in translation and COMSPEC alike; no other line runs.
  if (dos_.dry_run() && (!archiver || !DryRunMayRun(dos_, *archiver))) return {};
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
    if (archiver->action == ArchiverAction::kTest) outcome.test = ComspecTestVerdict(status);
    return outcome;
  }
  if (archiver) return RunArchiverCommand(dos_, *archiver, options_);
  // An operator's own command line: running it through the shell is the job.
  spec.argv = {"/bin/sh", "-c", line};
  spec.quiet = false;
  spec.null_input = false;
  RunChild(spec);
  return {};
}

}  // namespace tidylist
