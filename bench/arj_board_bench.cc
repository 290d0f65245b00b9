// Times a whole unattended run over a board of 1,000 archive uploads (250
// ARJ, 250 LZH, 500 ZIP) against the same run over the same board with the
// ARJ uploads made ZIPs of the same members: what reading ARJ costs beside
// the formats read in-process anyway. Half of each kind carries a
// FILE_ID.DIZ, the other half a README.1ST, read with "readme" (README=YES:
// the third pass then reads those archives again, and copies each README
// it finds with a sync, which both boards pay alike). Each run happens in a
// child process of its own; the two boards are run in turn and the ratio of
// each pair is taken.
//
//   arj_board_bench [archives] [runs] [readme]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "bench/batch_run.h"
#include "bench/bench_figures.h"
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"

namespace fs = std::filesystem;
using namespace tidylist;

namespace {

using bench::Median;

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

enum class Kind { kArj, kLzh, kZip };

// One archive of `kind` at `out`, with FILE_ID.DIZ or with a README.
bool MakeTemplate(const fs::path& stage, Kind kind, bool diz, const fs::path& out) {
  fs::remove_all(stage);
  fs::create_directories(stage);
  std::ofstream(stage / "PROG.EXE", std::ios::binary) << Program(20000);
  std::vector<std::string> names = {"PROG.EXE"};
  const std::string text = "A tool of the kind a board carries, described in six lines\r\n";
  if (diz) {
    std::string lines;
    for (int i = 0; i < 6; ++i) lines += text;
    std::ofstream(stage / "FILE_ID.DIZ", std::ios::binary) << lines;
    names.push_back("FILE_ID.DIZ");
  } else {
    std::ofstream(stage / "README.1ST", std::ios::binary) << text << text;
    names.push_back("README.1ST");
  }
  std::vector<std::string> argv;
  if (kind == Kind::kArj) argv = {"arj", "a", "-y", out.string()};
  if (kind == Kind::kLzh) argv = {"jlha", "aq", out.string()};
  if (kind == Kind::kZip) argv = {"zip", "-q", "-9", out.string()};
  argv.insert(argv.end(), names.begin(), names.end());
  ChildSpec spec;
  spec.argv = argv;
  spec.cwd = stage.string();
  const int status = RunChild(spec);
  fs::remove_all(stage);
  return status == 0 && fs::exists(out);
}

const char* Extension(Kind kind) {
  return kind == Kind::kArj ? ".ARJ" : kind == Kind::kLzh ? ".LZH" : ".ZIP";
}

// A board of `archives` uploads in the round ARJ, LZH, ZIP, ZIP; with
// `arj_as_zip` the ARJs are ZIPs.
bool MakeBoard(const fs::path& root, int archives, bool arj_as_zip, bool readme) {
  fs::remove_all(root);
  fs::create_directories(root / "UPLOAD");
  fs::create_directories(root / "LISTS");
  for (const Kind kind : {Kind::kArj, Kind::kLzh, Kind::kZip}) {
    for (const bool diz : {true, false}) {
      const fs::path out = root / (std::string(diz ? "D" : "N") + Extension(kind));
      if (!MakeTemplate(root / "stage", kind, diz, out)) return false;
    }
  }
  const Kind round[4] = {Kind::kArj, Kind::kLzh, Kind::kZip, Kind::kZip};
  for (int i = 0; i < archives; ++i) {
    Kind kind = round[i % 4];
    const bool diz = (i / 4) % 2 == 0;
    if (kind == Kind::kArj && arj_as_zip) kind = Kind::kZip;
    char name[16];
    std::snprintf(name, sizeof name, "U%07d", i);
    fs::copy_file(root / (std::string(diz ? "D" : "N") + Extension(kind)),
                  root / "UPLOAD" / (std::string(name) + Extension(kind)));
  }
  for (const Kind kind : {Kind::kArj, Kind::kLzh, Kind::kZip}) {
    for (const char* diz : {"D", "N"}) fs::remove(root / (std::string(diz) + Extension(kind)));
  }
  std::ofstream(root / "LISTS" / "DIR1", std::ios::binary) << "";
  std::ofstream(root / "TIDYLIST.INI", std::ios::binary)
      << "D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEWFILES.TXT\r\n"
      << (readme ? "README=YES\r\n" : "");
  return true;
}

// One whole run in a child process, as cron starts it; its wall time, and
// the entries it wrote (negative when it failed).
double TimeRun(const fs::path& root, int* entries) {
  std::ofstream(root / "LISTS" / "NEWFILES.TXT", std::ios::trunc).close();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(bench::RunBatchOver(root, CommandOptions{}).ran ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ifstream in(root / "LISTS" / "NEWFILES.TXT", std::ios::binary);
  std::string line;
  *entries = 0;
  while (std::getline(in, line)) *entries += !line.empty() && line[0] != ' ' ? 1 : 0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int archives = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  const bool readme = argc > 3 && std::string(argv[3]) == "readme";
  const fs::path base =
      fs::temp_directory_path() / ("tidylist-arj-board-" + std::to_string(getpid()));
  const fs::path mixed = base / "mixed";
  const fs::path zips = base / "zips";
  if (!MakeBoard(mixed, archives, false, readme) || !MakeBoard(zips, archives, true, readme)) {
    std::fprintf(stderr, "cannot make the boards (arj, jlha and zip needed)\n");
    return 2;
  }
  std::vector<double> mixed_seconds;
  std::vector<double> zip_seconds;
  std::vector<double> ratios;
  int mixed_entries = 0;
  int zip_entries = 0;
  for (int r = -1; r < runs; ++r) {  // run -1 warms the page cache
    const double a = TimeRun(mixed, &mixed_entries);
    const double b = TimeRun(zips, &zip_entries);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    if (r < 0) continue;
    mixed_seconds.push_back(a);
    zip_seconds.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf(
      "board: %d uploads (%d ARJ, %d LZH, %d ZIP), half with FILE_ID.DIZ, half with a "
      "README.1ST%s\n",
      archives, (archives + 3) / 4, (archives + 2) / 4, archives / 2,
      readme ? " (README=YES)" : "");
  std::printf("entries written: %d with the ARJs, %d with them made ZIPs\n", mixed_entries,
              zip_entries);
  std::printf("run with the ARJs: median %.3f s\n", Median(mixed_seconds));
  std::printf("run with the ARJs made ZIPs: median %.3f s\n", Median(zip_seconds));
  std::printf("ratio, median of %d pairs: %.2f (min %.2f, max %.2f)\n", runs, Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  if (std::getenv("TIDYLIST_BENCH_KEEP") == nullptr) {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  return 0;
}
