// A run killed in the middle of a batch of key-word moves: the notes of the
// whole batch are in the journal, some of its files are moved, its entries
// written or not. After each kill every upload is whole in the upload
// directory or in its file area, and the next run settles the batch so that
// the board ends as one uninterrupted run leaves it: every file in one
// place, every entry once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/board_run.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;

constexpr int kMoves = 40;
constexpr int kStays = 10;

std::string Name(const char* prefix, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%02d.TXT", prefix, i);
  return name;
}

class BatchKillTest : public testing::BoardRunTest {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("strace")) GTEST_SKIP() << "no strace";
    t_.MakeDir("BOARD/AREA");
    Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\nS=Y\r\n");
    std::string dir1;
    for (int i = 0; i < kMoves + kStays; ++i) {
      const bool moves = i < kMoves;
      const std::string name = moves ? Name("M", i) : Name("S", i - kMoves);
      t_.Write("BOARD/UPLOAD/" + name, "the upload " + name);
      std::string line = name;
      line.resize(12, ' ');
      line += "      1  01-01-94  " + std::string(moves ? "A tool to MOVEME" : "A tool that stays");
      dir1 += line + "\r\n                               | its second line\r\n";
    }
    t_.Write("BOARD/LISTS/DIR1", dir1);
    t_.Write("BOARD/LISTS/AREA.DIR", "OLD.TXT          1  01-01-94  in the area before\r\n");
    t_.Write("BOARD/KEYS.TXT", "10|MOVEME||C:\\LISTS\\AREA.DIR|C:\\AREA\\\n");
    ASSERT_EQ(Run({}, {"--load-keywords", "KEYS.TXT"}), 0) << err_;
    fs::copy(t_.Path("BOARD"), t_.Path("TEMPLATE"), fs::copy_options::recursive);
  }

  // Runs the program on BOARD under strace, killed just before its `n`-th
  // call of `syscall`. False when the run ended before that call.
  bool RunKilledAt(const std::string& syscall, int n) {
    const std::vector<std::string> env = Environment({});
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string inject = "inject=" + syscall + ":signal=SIGKILL:when=" + std::to_string(n);
    const std::string trace = "trace=" + syscall;
    std::vector<const char*> argv = {
        "strace",      "-qq", "-o",           "/dev/null",     "-e",
        trace.c_str(), "-e",  inject.c_str(), TIDYLIST_BINARY, nullptr};
    const std::string board = t_.Path("BOARD");
    const pid_t pid = fork();
    if (pid == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(null_fd, 1) < 0 || dup2(null_fd, 2) < 0 ||
          chdir(board.c_str()) != 0) {
        _exit(126);
      }
      execvpe("strace", const_cast<char* const*>(argv.data()), envp.data());
      _exit(127);
    }
    const int status = Wait(pid);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // The files of BOARD a run leaves (its own database and lock aside).
  std::map<std::string, std::string> Board() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(t_.Path("BOARD"))) {
      if (!e.is_regular_file()) continue;
      const std::string name = fs::relative(e.path(), t_.Path("BOARD")).string();
      if (name.starts_with("ZEVUZOVE") || name.find("TIDYLIST.") != std::string::npos) continue;
      files[name] = testing::ReadHostFile(e.path().string());
    }
    return files;
  }

  void Reset() {
    fs::remove_all(t_.Path("BOARD"));
    fs::copy(t_.Path("TEMPLATE"), t_.Path("BOARD"), fs::copy_options::recursive);
  }
};

TEST_F(BatchKillTest, TheNextRunSettlesTheBatchAsOneRunLeavesIt) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::map<std::string, std::string> reference = Board();
  int moved = 0;
  for (const auto& [name, content] : reference) moved += name.starts_with("AREA/") ? 1 : 0;
  ASSERT_EQ(moved, kMoves);

  struct Kill {
    const char* syscall;
    int n;
    int in_area;      // files moved when it is killed
    bool entries_in;  // the area listing has the batch's entries then
  } kills[] = {
      {"renameat2", 1, 0, false},                        // the batch noted, nothing moved
      {"renameat2", kMoves / 2, kMoves / 2 - 1, false},  // half of it moved
      {"renameat2", kMoves, kMoves - 1, false},          // all but the last moved
      {"utimensat", 1, kMoves, true},                    // all moved and listed, none committed
      {"utimensat", kMoves / 2, kMoves, true},           // half committed
  };
  for (const Kill& kill : kills) {
    SCOPED_TRACE(std::string(kill.syscall) + " " + std::to_string(kill.n));
    Reset();
    ASSERT_TRUE(RunKilledAt(kill.syscall, kill.n)) << "the run ended before the kill";
    const std::map<std::string, std::string> killed = Board();
    int in_area = 0;
    for (const auto& [name, content] : killed) in_area += name.starts_with("AREA/") ? 1 : 0;
    EXPECT_EQ(in_area, kill.in_area);
    EXPECT_EQ(killed.at("LISTS/AREA.DIR").find("M00.TXT") != std::string::npos, kill.entries_in);
    for (int i = 0; i < kMoves; ++i) {
      const std::string name = Name("M", i);
      const auto here = killed.find("UPLOAD/" + name);
      const auto there = killed.find("AREA/" + name);
      EXPECT_TRUE((here != killed.end() && here->second == "the upload " + name) ||
                  (there != killed.end() && there->second == "the upload " + name))
          << name << " is nowhere whole";
    }
    for (const char* listing : {"LISTS/AREA.DIR", "LISTS/NEW.DIR"}) {
      const auto it = killed.find(listing);
      if (it != killed.end() && !it->second.empty()) {
        EXPECT_TRUE(it->second.ends_with("\r\n")) << listing << " ends in a torn line";
      }
    }
    ASSERT_EQ(Run(), 0) << err_;
    EXPECT_EQ(Board(), reference) << out_;
  }
}

}  // namespace
}  // namespace tidylist
