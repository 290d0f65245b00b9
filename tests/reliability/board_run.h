// Runs of the built program on a board laid out on the host, as cron runs
// it: headless, in the board's start directory, with a TMPDIR of the test's
// own.
#ifndef TIDYLIST_TESTS_RELIABILITY_BOARD_RUN_H_
#define TIDYLIST_TESTS_RELIABILITY_BOARD_RUN_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tidylist::testing {

// The log of a dry run as the real run would write it: the options line
// without its "DryRun", the summary without its "would".
inline std::vector<std::string> AsRealLog(const std::string& dry_log) {
  std::vector<std::string> lines = RunLogLines(dry_log);
  for (std::string& line : lines) {
    if (line.starts_with("Options: DryRun")) line.erase(8, 7);
    if (const std::string dry = "tidylist (dry run): "; line.starts_with(dry)) {
      line.replace(0, dry.size(), "tidylist: ");
      if (const auto would = line.find(" would be listed"); would != std::string::npos) {
        line.replace(would, 16, " listed");
      }
    }
  }
  return lines;
}

// A board: C:\ is BOARD\ (the start directory, where TIDYLIST.INI goes),
// with the directories BOARD\UPLOAD and BOARD\LISTS; the run's TMPDIR is
// TMP, beside the board.
class BoardRunTest : public ::testing::Test {
 protected:
  BoardRunTest() {
    t_.MakeDir("BOARD/UPLOAD");
    t_.MakeDir("BOARD/LISTS");
    t_.MakeDir("TMP");
  }

  void Ini(const std::string& text) { t_.Write("BOARD/TIDYLIST.INI", text); }

  // The environment of a cron job.
  std::vector<std::string> Environment(const std::vector<std::string>& extra) const {
    // `extra` comes first: the first of two equal names wins.
    std::vector<std::string> env = extra;
    env.push_back("PATH=" + std::string(std::getenv("PATH")));
    env.push_back("TMPDIR=" + tmp());
    env.push_back("TIDYLIST_DRIVE_C=" + t_.Path("BOARD"));
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
  }

  // Starts the program in BOARD\, output to files; returns its pid.
  pid_t Start(const std::vector<std::string>& extra_env = {},
              const std::vector<std::string>& args = {}) {
    return StartIn("BOARD", extra_env, args, "out.txt", "err.txt");
  }

  // Starts the program in the test's directory `board`, its standard output
  // and error going to the test's files `out_name` and `err_name`.
  pid_t StartIn(const std::string& board_name, const std::vector<std::string>& extra_env,
                const std::vector<std::string>& args, const std::string& out_name,
                const std::string& err_name) {
    const std::vector<std::string> env = Environment(extra_env);
    const std::string out = t_.Path(out_name), err = t_.Path(err_name);
    const std::string board = t_.Path(board_name);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(TIDYLIST_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null_fd = open("/dev/null", O_RDONLY);
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
          dup2(err_fd, 2) < 0 || chdir(board.c_str()) != 0) {
        _exit(126);
      }
      execve(TIDYLIST_BINARY, argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

  // Waits at most `seconds` for `pid`; its wait status, or -1 when it was
  // still running (it is killed then).
  static int Wait(pid_t pid, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }

  // Runs the program to its end; its exit status (-1: it hung or died).
  int Run(const std::vector<std::string>& extra_env = {},
          const std::vector<std::string>& args = {}) {
    const int status = Wait(Start(extra_env, args));
    out_ = t_.Read("out.txt");
    err_ = t_.Read("err.txt");
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs with --dry-run (and `env`), checks that it ended with `status`
  // and left the board and TMPDIR as they were, then runs for real and
  // checks that both logged the same lines (AsRealLog) and stop messages.
  // The dry run's output stays in dry_out_ and dry_err_, the real run's in
  // out_ and err_.
  void DryThenReal(int status, const std::vector<std::string>& env = {}) {
    const auto board = Snapshot(t_.Path("BOARD"));
    EXPECT_EQ(Run(env, {"--dry-run"}), status) << err_;
    dry_out_ = out_;
    dry_err_ = err_;
    EXPECT_EQ(SnapshotChanges(board, Snapshot(t_.Path("BOARD"))), "")
        << "the dry run changed the board";
    EXPECT_TRUE(std::filesystem::is_empty(tmp())) << "the dry run left its scratch directory";
    const std::vector<std::string> dry_lines = RunLogLines(dry_out_);
    EXPECT_TRUE(dry_lines.empty() || dry_lines.front().starts_with("Options: DryRun ")) << dry_out_;
    EXPECT_EQ(Run(env), status) << err_;
    EXPECT_EQ(AsRealLog(dry_out_), RunLogLines(out_)) << "dry run:\n"
                                                      << dry_out_ << "real run:\n"
                                                      << out_;
    EXPECT_EQ(dry_err_, err_);
  }

  std::string tmp() const { return t_.Path("TMP"); }

  // The scratch directories below the run's TMPDIR.
  std::vector<std::string> ScratchDirectories() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(tmp())) {
      if (entry.path().filename().string().rfind("tidylist-scratch-", 0) == 0) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  TempDir t_;
  std::string out_, err_;
  std::string dry_out_, dry_err_;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_RELIABILITY_BOARD_RUN_H_
