// Times `tidylist --load-keywords` of a file of key-word records (100,000
// by default) into an empty table against its floor: the same rows, keys
// and record bytes computed beforehand, inserted into an empty table of the
// same database layout by SQLite in one transaction. Each run happens in a
// child process of its own on a fresh copy of the empty table; the two are
// timed in turn and the ratio of each pair is taken.
//
//   keyword_load_bench [records] [runs]
#include <sqlite3.h>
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
#include <utility>
#include <vector>

#include "bench/bench_figures.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "keywords/keyword_load.h"
#include "keywords/keyword_table.h"

namespace fs = std::filesystem;
using namespace tidylist;

namespace {

using bench::Median;

// Runs `work` in a child process and returns its wall time in seconds
// (negative when the child failed).
template <typename Work>
double TimeChild(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -seconds;
}

// A fresh copy of the empty table at `database` (its WAL files included).
void FreshTable(const fs::path& empty, const fs::path& database) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::remove(database.string() + suffix);
    if (fs::exists(empty.string() + suffix)) {
      fs::copy_file(empty.string() + suffix, database.string() + suffix);
    }
  }
}

bool Load(const fs::path& root) {
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', root.string()}}, root.string());
  KeywordTable table(errors);
  table.set_name("C:\\ZEVUZOVE", (root / "ZEVUZOVE.DB").string());
  table.OPEN();
  if (errors.ERRORCODE() != 0) return false;
  // Streams without a buffer: what the load writes goes nowhere.
  std::ostream out(nullptr);
  std::ostream err(nullptr);
  const bool loaded = LoadKeywordFile(dos, table, (root / "KEYWORDS.TXT").string(), out, err);
  table.CLOSE();
  return loaded;
}

bool Floor(const fs::path& database, const std::vector<std::pair<std::string, std::string>>& rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_stmt* insert = nullptr;
  bool ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE",
                         nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT INTO records(key, record) VALUES (?1, ?2)", -1, &insert,
                               nullptr) == SQLITE_OK;
  for (std::size_t i = 0; ok && i < rows.size(); ++i) {
    sqlite3_bind_blob(insert, 1, rows[i].first.data(), static_cast<int>(rows[i].first.size()),
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, rows[i].second.data(), static_cast<int>(rows[i].second.size()),
                      SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path root =
      fs::temp_directory_path() / ("tidylist-keyword-load-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);

  // The records: every priority, first words of up to 15 characters, a
  // second word on every third, paths as boards use them.
  std::vector<std::pair<std::string, std::string>> rows;
  {
    std::ofstream file(root / "KEYWORDS.TXT", std::ios::binary);
    file << "# PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|DEST_DIRECTO\r\n";
    for (int i = 0; i < records; ++i) {
      char line[160];
      std::snprintf(line, sizeof line, "%d|Word%07d|%s|C:\\LISTS\\AREA%03d.TXT|C:\\FILES\\AREA%03d",
                    i % 256, i, i % 3 == 0 ? "second" : "", i % 500, i % 500);
      file << line << "\r\n";
      SMA record;
      if (!ParseKeywordLine(line, record).empty()) return 2;
      rows.emplace_back(SK(record), PackSma(record));
    }
  }
  {
    ErrorState errors;
    KeywordTable table(errors);
    table.set_name("C:\\EMPTY", (root / "EMPTY.DB").string());
    table.CREATE();
    table.CLOSE();
    if (errors.ERRORCODE() != 0) return 2;
  }

  const fs::path database = root / "ZEVUZOVE.DB";
  std::vector<double> load_seconds;
  std::vector<double> floor_seconds;
  std::vector<double> ratios;
  for (int r = -1; r < runs; ++r) {  // run -1 warms the page cache
    FreshTable(root / "EMPTY.DB", database);
    const double load = TimeChild([&] { return Load(root); });
    FreshTable(root / "EMPTY.DB", database);
    const double floor = TimeChild([&] { return Floor(database, rows); });
    if (load < 0 || floor < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    if (r < 0) continue;
    load_seconds.push_back(load);
    floor_seconds.push_back(floor);
    ratios.push_back(load / floor);
  }
  std::printf("%d key-word records\n", records);
  std::printf("tidylist --load-keywords: median %.3f s\n", Median(load_seconds));
  std::printf("one SQLite transaction inserting the rows: median %.3f s\n", Median(floor_seconds));
  std::printf("ratio load/floor, median of %d pairs: %.2f (min %.2f, max %.2f)\n", runs,
              Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
