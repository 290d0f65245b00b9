// fork/exec of child programs and the host command interpreter.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "dos/dos_fs.h"
#include "dos/fatal_signal.h"
#include "exec/archiver.h"
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"
#include "text/text.h"

namespace tidylist {
namespace {

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const ChildSpec& spec, char* const* argv, int out_fd) {
  setpgid(0, 0);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(127);
  const int null_fd = open("/dev/null", O_RDWR);
  // A child whose streams cannot be set up as asked does not run at all.
  if (spec.null_input && null_fd >= 0 && dup2(null_fd, 0) < 0) _exit(127);
  if (out_fd >= 0) {
    if (dup2(out_fd, 1) < 0) _exit(127);
    if (null_fd >= 0 && dup2(null_fd, 2) < 0) _exit(127);
  } else if (spec.quiet && null_fd >= 0) {
    if (dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0) _exit(127);
  }
  if (spec.max_file_bytes > 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(spec.max_file_bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execvp(argv[0], argv);
  _exit(127);
}

// A fatal signal that ends the program ends the running child too, with
// everything it started (its process group).
void KillGroupFromSignal(void* pid) { kill(-*static_cast<pid_t*>(pid), SIGKILL); }

}  // namespace

int RunChild(const ChildSpec& spec) {
  if (spec.argv.empty()) return -1;
  std::vector<char*> argv;
  for (const std::string& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  if (spec.capture != nullptr) {
    spec.capture->clear();
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  }
  int file_fd = -1;
  if (spec.capture == nullptr && !spec.output_file.empty()) {
    file_fd = open(spec.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }

  const pid_t pid = fork();
  if (pid < 0) {
    if (pipe_fds[0] >= 0) close(pipe_fds[0]), close(pipe_fds[1]);
    if (file_fd >= 0) close(file_fd);
    return -1;
  }
  if (pid == 0) ExecChild(spec, argv.data(), spec.capture ? pipe_fds[1] : file_fd);
  setpgid(pid, pid);  // also from here, so a kill cannot race the child's own call
  pid_t group = pid;
  const int cleanup = AddSignalCleanup(KillGroupFromSignal, &group);
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  if (file_fd >= 0) close(file_fd);

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(spec.timeout_seconds);
  bool timed_out = false;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    if (spec.timeout_seconds > 0 && Clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      timed_out = true;
      break;
    }
    if (pipe_fds[0] >= 0) {
      struct pollfd pfd = {pipe_fds[0], POLLIN, 0};
      if (poll(&pfd, 1, 50) > 0) {
        char buffer[8192];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
          if (spec.capture->size() < kMaxCapture)
            spec.capture->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
          close(pipe_fds[0]);
          pipe_fds[0] = -1;
        }
      }
    } else {
      usleep(10000);
    }
  }
  if (pipe_fds[0] >= 0) {
    // Whatever the child wrote before it ended.
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    char buffer[8192];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
      if (spec.capture->size() < kMaxCapture)
        spec.capture->append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
  }
  RemoveSignalCleanup(cleanup);
  if (timed_out || status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

SystemCommandInterpreter::SystemCommandInterpreter(DosFs& dos, CommandOptions options)
    : dos_(dos), options_(std::move(options)) {}

void SystemCommandInterpreter::Run(std::string_view command_line) {
  const std::string line(command_line.substr(0, kMaxCommandLine));
  if (IsBlank(line)) return;
  const std::optional<ArchiverCommand> archiver = ParseArchiverCommand(line);
  ChildSpec spec;
  spec.cwd = dos_.CurrentHostDir();
  if (!options_.comspec.empty()) {
    spec.argv = {options_.comspec, "/C", line};
    spec.quiet = false;
    spec.null_input = archiver.has_value();
    spec.timeout_seconds = archiver ? options_.timeout_seconds : 0;
    RunChild(spec);
    return;
  }
  if (archiver) {
    RunArchiverCommand(dos_, *archiver, options_);
    return;
  }
  // An operator's own command line: running it through the shell is the job.
  spec.argv = {"/bin/sh", "-c", line};
  spec.quiet = false;
  spec.null_input = false;
  RunChild(spec);
}

}  // namespace tidylist
