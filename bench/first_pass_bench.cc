// Times a whole unattended run over a generated board of archive uploads
// against the floor of a design that runs one archiver per archive: the
// matching archiver extracting FILE_ID.DIZ from every upload, one after
// the other from a shell loop, and one read of the check listings with
// `grep -c ''`. Both are timed in turn in the same process; the ratio of
// each pair is taken.
//
// The board: "mixed" holds stored and deflated ZIPs (read in-process),
// LZH (-lh5-, read in-process), imploded ZIPs and ARJ archives (which need
// the host archivers); "zip" only stored and deflated ZIPs. Half of each
// kind carries a FILE_ID.DIZ; three check listings of `lines` lines each
// describe the other half.
//
//   first_pass_bench [archives] [runs] [lines] [mixed|zip] [keep-dir]
//
// With keep-dir the board (with TIDYLIST.INI and the loop as loop.sh) is
// left there for timing the program from outside.
#include <sys/resource.h>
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
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"
#include "tests/support/exec/raw_zip.h"

namespace fs = std::filesystem;
using namespace tidylist;

namespace {

using bench::Median;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Run(std::vector<std::string> argv, const std::string& cwd) {
  ChildSpec spec;
  spec.argv = std::move(argv);
  spec.cwd = cwd;
  return RunChild(spec);
}

// The kinds of upload, in the order they repeat over the board (20 a round).
enum class Kind { kStored, kDeflated, kLha, kImploded, kArj };
constexpr Kind kZipRound[20] = {Kind::kStored, Kind::kDeflated, Kind::kStored, Kind::kDeflated,
                                Kind::kStored, Kind::kDeflated, Kind::kStored, Kind::kDeflated,
                                Kind::kStored, Kind::kDeflated, Kind::kStored, Kind::kDeflated,
                                Kind::kStored, Kind::kDeflated, Kind::kStored, Kind::kDeflated,
                                Kind::kStored, Kind::kDeflated, Kind::kStored, Kind::kDeflated};
constexpr Kind kMixedRound[20] = {Kind::kStored,   Kind::kDeflated, Kind::kStored, Kind::kDeflated,
                                  Kind::kStored,   Kind::kDeflated, Kind::kLha,    Kind::kStored,
                                  Kind::kDeflated, Kind::kImploded, Kind::kStored, Kind::kDeflated,
                                  Kind::kStored,   Kind::kDeflated, Kind::kLha,    Kind::kStored,
                                  Kind::kDeflated, Kind::kImploded, Kind::kStored, Kind::kArj};

const char* Extension(Kind kind) {
  return kind == Kind::kLha ? ".LZH" : kind == Kind::kArj ? ".ARJ" : ".ZIP";
}

std::string Diz(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "Line " + std::to_string(i + 1) + " of a description of the kind a release carries\r\n";
  }
  return text;
}

// Some bytes that compress about as programs do.
std::string Program(std::size_t bytes) {
  std::string data;
  unsigned seed = 12345;
  while (data.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    data += static_cast<char>((seed >> 16) % 7 == 0 ? (seed >> 8) & 0xff : 'A' + (seed >> 20) % 4);
  }
  return data;
}

// One template archive of each kind, with and without FILE_ID.DIZ.
bool MakeTemplate(const fs::path& dir, Kind kind, bool diz, const fs::path& out) {
  const std::string program = Program(20000);
  const std::string readme = "Read this first.\r\n";
  if (kind == Kind::kStored || kind == Kind::kImploded) {
    const testing::ZipMethod method =
        kind == Kind::kStored ? testing::ZipMethod::kStored : testing::ZipMethod::kImploded;
    std::vector<testing::RawZipMember> members = {{"PROG.EXE", program, method},
                                                  {"README.TXT", readme, method}};
    if (diz) members.push_back({"FILE_ID.DIZ", Diz(6), method});
    testing::WriteRawZip(out.string(), members);
    return fs::exists(out);
  }
  const fs::path stage = dir / "stage";
  fs::remove_all(stage);
  fs::create_directories(stage);
  std::ofstream(stage / "PROG.EXE", std::ios::binary) << program;
  std::ofstream(stage / "README.TXT", std::ios::binary) << readme;
  std::vector<std::string> names = {"PROG.EXE", "README.TXT"};
  if (diz) {
    std::ofstream(stage / "FILE_ID.DIZ", std::ios::binary) << Diz(6);
    names.push_back("FILE_ID.DIZ");
  }
  std::vector<std::string> argv;
  if (kind == Kind::kDeflated) argv = {"zip", "-q", "-9", out.string()};
  if (kind == Kind::kLha) argv = {"jlha", "aq", out.string()};
  if (kind == Kind::kArj) argv = {"arj", "a", "-y", out.string()};
  argv.insert(argv.end(), names.begin(), names.end());
  const int status = Run(argv, stage.string());
  fs::remove_all(stage);
  return status == 0 && fs::exists(out);
}

std::string UploadName(int i, Kind kind) {
  char name[16];
  std::snprintf(name, sizeof name, "U%07d", i);
  return std::string(name) + Extension(kind);
}

// The three check listings: entries of a first line and two continuation
// lines; the uploads without FILE_ID.DIZ are spread over them, the other
// entries name files nobody uploaded.
void WriteListings(const fs::path& lists, const std::vector<std::string>& described, long lines) {
  const long entries = lines / 3;
  std::size_t next = 0;
  for (int l = 0; l < 3; ++l) {
    std::ofstream out(lists / ("DIR" + std::to_string(l + 1)), std::ios::binary);
    const std::size_t share = (described.size() + 2 - static_cast<std::size_t>(l)) / 3;
    const long stride = std::max<long>(entries / static_cast<long>(share + 1), 1);
    std::size_t placed = 0;
    for (long e = 0; e < entries; ++e) {
      std::string name;
      if (e % stride == stride - 1 && placed < share && next < described.size()) {
        name = described[next++];
        ++placed;
      } else {
        char other[16];
        std::snprintf(other, sizeof other, "F%07ld.ARC", (l * entries + e) % 10000000);
        name = other;
      }
      char first[128];
      std::snprintf(first, sizeof first, "%-12s %8ld  03-02-94  Description of %s\r\n",
                    name.c_str(), 1000 + e % 90000, name.c_str());
      out << first << "                               | a second line about the file\r\n"
          << "                               | and a third one, somewhat longer than that\r\n";
    }
  }
}

struct RunFigures {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = 0;
};

// One whole run in a child process of its own, as cron starts it: its
// time and its own peak memory.
RunFigures TimeRun(const fs::path& root, bool in_process) {
  std::ofstream(root / "LISTS" / "NEWFILES.TXT", std::ios::trunc).close();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    CommandOptions options;
    options.in_process = in_process;
    _exit(bench::RunBatchOver(root, options).ran ? 0 : 1);
  }
  RunFigures figures;
  struct rusage usage {};
  wait4(pid, &figures.status, 0, &usage);
  figures.seconds = Seconds(start);
  figures.max_rss_kb = usage.ru_maxrss;
  return figures;
}

double TimeLoop(const fs::path& root) {
  const auto start = std::chrono::steady_clock::now();
  if (Run({"/bin/sh", (root / "loop.sh").string()}, root.string()) != 0) {
    std::cerr << "the loop failed\n";
  }
  return Seconds(start);
}

// Entries the run wrote, and how many of them say not found.
std::pair<int, int> Entries(const fs::path& root) {
  std::ifstream in(root / "LISTS" / "NEWFILES.TXT", std::ios::binary);
  std::string line;
  int entries = 0;
  int not_found = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ' ') continue;
    ++entries;
    if (line.find("** Description Not Found **") != std::string::npos) ++not_found;
  }
  return {entries, not_found};
}

}  // namespace

int main(int argc, char** argv) {
  const int archives = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const long lines = argc > 3 ? std::atol(argv[3]) : 100000;
  const bool mixed = argc <= 4 || std::string(argv[4]) != "zip";
  const Kind* round = mixed ? kMixedRound : kZipRound;
  const bool keep = argc > 5;
  const fs::path root =
      keep ? fs::path(argv[5])
           : fs::temp_directory_path() / ("tidylist-first-pass-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "UPLOAD");
  fs::create_directories(root / "LISTS");
  fs::create_directories(root / "OUT");
  fs::create_directories(root / "TEMPLATES");

  for (const Kind kind :
       {Kind::kStored, Kind::kDeflated, Kind::kLha, Kind::kImploded, Kind::kArj}) {
    for (const bool diz : {true, false}) {
      const fs::path out =
          root / "TEMPLATES" /
          (std::to_string(static_cast<int>(kind)) + (diz ? "D" : "N") + Extension(kind));
      if (!MakeTemplate(root / "TEMPLATES", kind, diz, out)) {
        std::cerr << "cannot make the template " << out << " (zip, jlha and arj needed)\n";
        return 2;
      }
    }
  }
  std::vector<std::string> without_diz;
  int counts[5] = {};
  for (int i = 0; i < archives; ++i) {
    const Kind kind = round[i % 20];
    // Half of each kind carries a FILE_ID.DIZ.
    const bool diz = counts[static_cast<int>(kind)]++ % 2 == 0;
    const std::string name = UploadName(i, kind);
    fs::copy_file(
        root / "TEMPLATES" /
            (std::to_string(static_cast<int>(kind)) + (diz ? "D" : "N") + Extension(kind)),
        root / "UPLOAD" / name);
    if (!diz) without_diz.push_back(name);
  }
  fs::remove_all(root / "TEMPLATES");
  WriteListings(root / "LISTS", without_diz, lines);
  std::ofstream(root / "TIDYLIST.INI", std::ios::binary)
      << "D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEWFILES.TXT\r\n";
  fs::last_write_time(root / "TIDYLIST.INI",
                      fs::file_time_type::clock::now() - std::chrono::hours(24));
  std::ofstream(root / "loop.sh", std::ios::binary)
      << "# One archiver per archive, then one read of the check listings.\n"
         "cd UPLOAD\n"
         "for f in *.ZIP; do unzip -o -qq \"$f\" FILE_ID.DIZ -d ../OUT >/dev/null 2>&1; done\n"
         "for f in *.LZH; do lhasa xw=../OUT \"$f\" FILE_ID.DIZ >/dev/null 2>&1; done\n"
         "for f in *.ARJ; do arj e -y \"$f\" ../OUT/ FILE_ID.DIZ >/dev/null 2>&1; done\n"
         "grep -c '' ../LISTS/DIR* > ../OUT/grep.out\n";

  std::printf(
      "board: %d archives (%d ZIP stored/deflated, %d LZH, %d imploded ZIP, %d ARJ), "
      "%zu without FILE_ID.DIZ; 3 check listings of %ld lines\n",
      archives, counts[0] + counts[1], counts[2], counts[3], counts[4], without_diz.size(), lines);
  // Warm-up: the page cache holds the board for both.
  TimeRun(root, true);
  TimeLoop(root);
  const auto [entries, not_found] = Entries(root);
  std::vector<double> run_seconds;
  std::vector<double> loop_seconds;
  std::vector<double> ratios;
  long max_rss = 0;
  for (int r = 0; r < runs; ++r) {
    const RunFigures run = TimeRun(root, true);
    const double loop = TimeLoop(root);
    run_seconds.push_back(run.seconds);
    loop_seconds.push_back(loop);
    ratios.push_back(run.seconds / loop);
    max_rss = std::max(max_rss, run.max_rss_kb);
  }
  std::printf("run: %d entries, %d not found\n", entries, not_found);
  std::printf("the loop (archiver per archive + grep -c): median %.3f s\n", Median(loop_seconds));
  std::printf("tidylist run: median %.3f s (min %.3f, max %.3f), max RSS %.1f MiB\n",
              Median(run_seconds), *std::min_element(run_seconds.begin(), run_seconds.end()),
              *std::max_element(run_seconds.begin(), run_seconds.end()),
              static_cast<double>(max_rss) / 1024.0);
  std::printf("ratio run/loop, median of %d pairs: %.3f (min %.3f, max %.3f)\n", runs,
              Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  // The same run with the host archivers alone, for comparison.
  const RunFigures external = TimeRun(root, false);
  std::printf("tidylist run with the host archivers alone: %.3f s (%.2fx the loop)\n",
              external.seconds, external.seconds / Median(loop_seconds));
  if (!keep) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return 0;
}
