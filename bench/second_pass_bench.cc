// Times the second pass of a run (the check-listing search) over a
// synthetic board: thousands of uploads waiting for a description and check
// listings of a million lines, next to the time `grep -c ''` takes to read
// the same listings.
//
//   second_pass_bench [uploads] [listing lines] [listings]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/check_listing_search.h"
#include "batch/status_screen.h"
#include "batch/upload_queue.h"
#include "bench/bench_board.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "exec/command_interpreter.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "process/clock.h"
#include "screen/stop_box.h"

namespace fs = std::filesystem;
using namespace tidylist;

using bench::NoShell;
using bench::NullStream;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string UploadName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "UP%05d.ZIP", i % 100000);
  return name;
}

// Writes `listings` check listings of `lines` lines in all. Entries are a
// first line and three continuation lines; every `stride`-th entry names an
// upload (spread over all listings), the others name files nobody uploaded.
std::vector<std::string> WriteListings(const fs::path& dir, int uploads, long lines, int listings) {
  std::vector<std::string> hosts;
  const long entries = lines / 4;
  const long stride = entries / uploads > 0 ? entries / uploads : 1;
  long entry = 0;
  int next_upload = 0;
  for (int l = 0; l < listings; ++l) {
    const fs::path path = dir / ("DIR" + std::to_string(l + 1));
    hosts.push_back(path.string());
    std::ofstream out(path, std::ios::binary);
    const long per_listing = entries / listings;
    for (long e = 0; e < per_listing; ++e, ++entry) {
      std::string name;
      if (entry % stride == stride - 1 && next_upload < uploads) {
        name = UploadName(next_upload++);
      } else {
        char other[32];
        std::snprintf(other, sizeof other, "F%07ld.LZH", entry % 10000000);
        name = other;
      }
      char first[128];
      std::snprintf(first, sizeof first, "%-12s %8ld  03-02-94  Description of %s, first line\r\n",
                    name.c_str(), 1000 + entry % 90000, name.c_str());
      out << first << "                               | a second line of text about the file\r\n"
          << "                               | and a third one, somewhat longer than\r\n"
          << "                               | the others. Uploaded by: Someone\r\n";
    }
  }
  return hosts;
}

struct Figures {
  double second_pass = 0;
  int described = 0;
  std::size_t left = 0;
};

// Fills the key-word table with `records` one-word records whose words occur
// in no description, so that every entry is compared with all of them.
void FillKeywords(const fs::path& root, int records) {
  ErrorState errors;
  KeywordTable table(errors);
  table.set_name("C:\\ZEVUZOVE", (root / "ZEVUZOVE.DB").string());
  if (fs::exists(root / "ZEVUZOVE.DB")) fs::remove(root / "ZEVUZOVE.DB");
  table.CREATE();
  for (int i = 0; i < records; ++i) {
    table.CLEAR();
    char word[24];
    std::snprintf(word, sizeof word, "NOWHERE%05d", i);
    table.record().PRIORITY = static_cast<std::uint8_t>(i % 256);
    table.record().WORD_ONE = word;
    table.record().DEST_LISTING = "C:\\AREA.TXT";
    table.record().DEST_DIRECTO = "C:\\AREA\\";
    table.ADD();
  }
  table.CLOSE();
}

// `uploads` 0: one upload that no listing names waits, so the pass reads
// every line and describes nothing (the cost of the scan alone).
Figures TimeSecondPass(const fs::path& root, int uploads, bool skip_ext, bool smart = false) {
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', root.string()}}, root.string());
  Config config(dos, "C:\\TIDYLIST.INI");
  NoShell shell;
  // Messages go nowhere, as a cron run's output to a pipe costs little:
  // the figures are the engine's.
  NullStream sink;
  HeadlessStopBox stop(sink);
  KeywordTable keywords(errors);
  keywords.set_name("C:\\ZEVUZOVE", (root / "ZEVUZOVE.DB").string());
  if (!fs::exists(root / "ZEVUZOVE.DB"))
    keywords.CREATE();
  else
    keywords.OPEN();
  SystemClock clock;
  std::unique_ptr<StatusDisplay> display = OpenPlainStatus(sink);
  RunContext ctx({errors, dos, config, shell, stop, keywords, clock}, *display);
  ctx.options.filter = true;
  ctx.options.skip_ext = skip_ext;
  ctx.options.smart = smart;
  ctx.options.run_date = "01-06-94";
  dos.ChangePath("C:\\UPLOAD");
  std::ofstream(root / "LISTS" / "NEWFILES.TXT", std::ios::trunc).close();
  TextFile exported(dos, kDirLineWidth);
  exported.set_name("C:\\LISTS\\NEWFILES.TXT");
  exported.OPEN();
  ctx.export_listing = &exported;

  NodizQueue queue(skip_ext);
  if (uploads == 0) {
    Upload absent;
    absent.name = "NOTLISTD.ZIP";
    queue.Add(absent);
  }
  for (int i = 0; i < uploads; ++i) {
    Upload upload;
    upload.name = UploadName(i);
    upload.size = 1234;
    upload.date = "01-01-94";
    queue.Add(upload);
  }
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(root / "LISTS")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("DIR")) paths.push_back("C:\\LISTS\\" + name);
  }
  std::sort(paths.begin(), paths.end());

  const auto start = std::chrono::steady_clock::now();
  SearchCheckListings(ctx, *display, paths, queue);
  Figures figures;
  figures.second_pass = Seconds(start);
  figures.described = ctx.summary.listed + ctx.summary.moved;
  figures.left = queue.size();
  exported.CLOSE();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int uploads = argc > 1 ? std::atoi(argv[1]) : 5000;
  const long lines = argc > 2 ? std::atol(argv[2]) : 1'000'000;
  const int listings = argc > 3 ? std::atoi(argv[3]) : 4;

  const char* tmp = std::getenv("TMPDIR");
  fs::path root = fs::path(tmp != nullptr && *tmp ? tmp : "/tmp") /
                  ("tidylist-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "UPLOAD");
  fs::create_directories(root / "LISTS");
  // The uploads must be there: the pass passes over one that has gone.
  for (int i = 0; i < uploads; ++i) std::ofstream(root / "UPLOAD" / UploadName(i)).close();
  std::ofstream(root / "TIDYLIST.INI", std::ios::binary)
      << "D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEWFILES.TXT\r\n"
         "FILTER=ON\r\nGONE=UPLOADED BY:\r\n";
  // An operator's INI is old; a file written just now is re-read at every
  // lookup in case it is still being edited.
  fs::last_write_time(root / "TIDYLIST.INI",
                      fs::file_time_type::clock::now() - std::chrono::hours(24));
  const std::vector<std::string> hosts = WriteListings(root / "LISTS", uploads, lines, listings);
  std::uintmax_t bytes = 0;
  for (const auto& h : hosts) bytes += fs::file_size(h);

  std::string grep = "grep -c ''";
  for (const auto& h : hosts) grep += " '" + h + "'";
  // Not to /dev/null: grep then stops at the first line, as with -q.
  grep += " > '" + (root / "grep.out").string() + "'";
  // Warm the page cache once so that both timings read from memory.
  if (std::system(grep.c_str()) != 0) std::cerr << "grep failed\n";
  auto start = std::chrono::steady_clock::now();
  if (std::system(grep.c_str()) != 0) std::cerr << "grep failed\n";
  const double grep_seconds = Seconds(start);

  std::printf("board: %d uploads waiting, %ld listing lines in %d listings (%.1f MB)\n", uploads,
              lines, listings, static_cast<double>(bytes) / 1e6);
  std::printf("grep -c '' over the listings: %.3f s\n", grep_seconds);
  for (bool skip_ext : {false, true}) {
    const Figures f = TimeSecondPass(root, uploads, skip_ext);
    std::printf("second pass, SkipExt %-3s: %.3f s (%.1fx grep), %d described, %zu left\n",
                skip_ext ? "on" : "off", f.second_pass, f.second_pass / grep_seconds, f.described,
                f.left);
  }
  // The entry writer's share: the same pass with a key-word table of 1000
  // records (none matching), against the pass that only scans.
  const int kRecords = 1000;
  FillKeywords(root, kRecords);
  const Figures scan_only = TimeSecondPass(root, 0, false, true);
  const Figures with_keywords = TimeSecondPass(root, uploads, false, true);
  std::printf(
      "second pass, Smart with %d key words: %.3f s, %d described; scan alone %.3f s;"
      " entry writer share %.0f%%\n",
      kRecords, with_keywords.second_pass, with_keywords.described, scan_only.second_pass,
      100.0 * (with_keywords.second_pass - scan_only.second_pass) / with_keywords.second_pass);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
