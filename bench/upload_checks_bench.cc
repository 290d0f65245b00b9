// Times the checks a sysop can switch on against the plain run, and the
// indexing of file areas:
//
//   - a whole unattended run over a board of 1,000 ZIP uploads (stored and
//     deflated, half with a FILE_ID.DIZ) as it is, with TEST=YES and with
//     DUPES=YES (an empty content index: the first pass), each run in a
//     child process of its own on a fresh copy of the board; the ratio of
//     each median to the plain run's;
//   - `--index` of a directory of 10,000 files, then a second one, which
//     reads nothing again.
//
//   upload_checks_bench [archives] [runs] [files]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/batch_run.h"
#include "bench/bench_figures.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"
#include "keywords/keyword_table.h"
#include "run/duplicates.h"
#include "run/run_context.h"
#include "store/content_index.h"

namespace fs = std::filesystem;
using namespace tidylist;

namespace {

using bench::Median;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

int Run(std::vector<std::string> argv, const std::string& cwd) {
  ChildSpec spec;
  spec.argv = std::move(argv);
  spec.cwd = cwd;
  return RunChild(spec);
}

// Some bytes that compress about as programs do.
std::string Program(std::size_t bytes, unsigned seed) {
  std::string data;
  while (data.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    data += static_cast<char>((seed >> 16) % 7 == 0 ? (seed >> 8) & 0xff : 'A' + (seed >> 20) % 4);
  }
  return data;
}

// The board: 1,000 ZIPs, each of its own content (no two alike, so that
// DUPES finds nothing and every upload is listed as in the plain run).
bool MakeBoard(const fs::path& root, int archives) {
  fs::create_directories(root / "UPLOAD");
  fs::create_directories(root / "LISTS");
  const fs::path stage = root / "stage";
  for (int i = 0; i < archives; ++i) {
    fs::remove_all(stage);
    fs::create_directories(stage);
    std::ofstream(stage / "PROG.EXE", std::ios::binary) << Program(20000, 1000u + i);
    std::vector<std::string> argv = {"zip", "-q", i % 2 == 0 ? "-9" : "-0"};
    char name[32];
    std::snprintf(name, sizeof name, "U%07d.ZIP", i);
    argv.push_back((root / "UPLOAD" / name).string());
    argv.push_back("PROG.EXE");
    if (i % 4 < 2) {
      std::ofstream(stage / "FILE_ID.DIZ", std::ios::binary)
          << "Upload " << i << " - a program of the kind a board gets\r\nSecond line\r\n";
      argv.push_back("FILE_ID.DIZ");
    }
    if (Run(argv, stage.string()) != 0) return false;
  }
  fs::remove_all(stage);
  std::ofstream(root / "LISTS" / "DIR1", std::ios::binary) << "";
  return true;
}

// One whole run in a child process on a fresh copy of `board` with
// `settings` added to its TIDYLIST.INI; its seconds.
double TimeRun(const fs::path& board, const fs::path& work, const std::string& settings) {
  fs::remove_all(work);
  fs::copy(board, work, fs::copy_options::recursive);
  std::ofstream(work / "TIDYLIST.INI", std::ios::binary)
      << "D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEWFILES.TXT\r\n"
      << settings;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const RunSummary summary = bench::RunBatchOver(work, CommandOptions{});
    _exit(summary.ran && summary.damaged == 0 && summary.duplicates == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::cerr << "a run failed\n";
  return seconds;
}

void IndexBench(const fs::path& root, int files) {
  const fs::path area = root / "AREA";
  fs::create_directories(area);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    std::ofstream(area / name, std::ios::binary) << Program(10000, 7u + i);
  }
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', root.string()}}, root.string());
  KeywordTable keywords(errors);
  keywords.set_name("C:\\ZEVUZOVE", (root / "ZEVUZOVE.DB").string());
  keywords.CREATE();
  keywords.CLOSE();
  ContentIndex index((root / "ZEVUZOVE.DB").string(), false);
  if (!index.Open()) {
    std::cerr << "cannot open the index: " << index.error() << "\n";
    return;
  }
  for (const char* pass : {"first", "second"}) {
    const auto start = Clock::now();
    const IndexCounts counts = IndexDirectory(dos, index, "C:\\AREA");
    std::printf("--index of %llu files, %s: %.2f s, %llu read\n",
                static_cast<unsigned long long>(counts.files), pass, Seconds(start),
                static_cast<unsigned long long>(counts.hashed));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int archives = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const int files = argc > 3 ? std::atoi(argv[3]) : 10000;
  const fs::path root =
      fs::temp_directory_path() / ("tidylist-checks-" + std::to_string(::getpid()));
  fs::remove_all(root);
  if (!MakeBoard(root / "BOARD", archives)) {
    std::cerr << "cannot make the board (zip needed)\n";
    return 2;
  }
  struct Variant {
    const char* name;
    const char* settings;
    std::vector<double> seconds;
  };
  std::vector<Variant> variants = {
      {"plain", "", {}}, {"TEST=YES", "TEST=YES\r\n", {}}, {"DUPES=YES", "DUPES=YES\r\n", {}}};
  // In turn, so that the machine's moods fall on all of them alike.
  for (int r = 0; r < runs; ++r) {
    for (Variant& v : variants)
      v.seconds.push_back(TimeRun(root / "BOARD", root / "RUN", v.settings));
  }
  const double plain = Median(variants[0].seconds);
  std::printf("first pass over %d ZIP uploads, median of %d runs:\n", archives, runs);
  for (const Variant& v : variants) {
    const double median = Median(v.seconds);
    std::printf("  %-10s %.3f s  %.2fx\n", v.name, median, median / plain);
  }
  fs::remove_all(root / "RUN");
  IndexBench(root, files);
  fs::remove_all(root);
  return 0;
}
