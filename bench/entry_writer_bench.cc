// Times the entry writer over a run of thousands of uploads against a
// key-word table of a thousand records, on a real board in a temporary
// directory. Most uploads match no record, so every record is tried for
// them; one in ten is moved.
//
//   entry_writer_bench [uploads] [records]
//
// A second, shorter round reads the table again for every entry, which is
// what the writer would cost without its in-memory copy of the records.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "entries/entry_writer.h"
#include "keywords/keyword_cache.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;

using bench::Board;

// Used both to make the directories and to spread the records over them; Area() wraps, so record
// 23 belongs to AREA03.
constexpr int kAreas = 20;

std::string Area(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "AREA%02d", i % kAreas);
  return name;
}

// The records and the matching descriptions both take their key word from here, so the two stay in
// step. The number is padded to four digits, and larger ones simply grow longer.
std::string Word(int i) {
  char word[32];
  std::snprintf(word, sizeof word, "KEYW%04d", i);
  return word;
}

// The round number keeps the rounds apart, since they all put their files in the same UPLOAD
// directory.
std::string UploadName(int round, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "R%dF%05d.ZIP", round, i);
  return name;
}

// With `match` set, the fourth line names one record, picked by stepping seven at a time: upload
// 10 of 1000 records gives KEYW0070. `records` is the divisor there, so it must not be zero.
DescLines Description(int i, int records, bool match) {
  DescLines lines;
  lines.emplace_back("A program for the board, number " + std::to_string(i));
  lines.emplace_back("with several lines of text that say what it");
  lines.emplace_back("does, who made it, and the -- usual ** marks");
  lines.emplace_back(match ? "also about " + Word((i * 7) % records)
                           : "and nothing that a rule names");
  lines.emplace_back("FREEWARE (CRS) | last line of the description");
  return lines;
}

// Writes `uploads` entries; with `moves` every tenth upload matches a record.
double RunRound(Board& board, const fs::path& root, int round, int uploads, int records, bool moves,
                bool reload_each_entry) {
  // The files are written before the clock starts, so creating them is not part of the figure.
  for (int i = 0; i < uploads; ++i) {
    std::ofstream(root / "UPLOAD" / UploadName(round, i)) << "archive " << i;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < uploads; ++i) {
    // Dropping the cache inside the timed loop charges the reload to each entry; a board without a
    // cache skips this.
    if (reload_each_entry && board.ctx.keyword_cache) board.ctx.keyword_cache->Invalidate();
    CurrentFile file;
    file.upload.name = UploadName(round, i);
    file.upload.size = 12;
    file.upload.date = "01-05-94";
    file.size_date = SizeDateField(12, "01-06-94");
    // Built afresh for each entry and within the timing, so every figure includes this small cost.
    DescLines lines = Description(i, records, moves && i % 10 == 0);
    WriteEntry(board.ctx, file, lines);
  }
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

int Main(int argc, char** argv) {
  const int uploads = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int records = argc > 2 ? std::atoi(argv[2]) : 1000;
  const fs::path root =
      fs::temp_directory_path() /
      ("entry_writer_bench." +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(root / "UPLOAD");
  for (int a = 0; a < kAreas; ++a) fs::create_directories(root / Area(a));
  std::ofstream(root / "TIDYLIST.INI") << "GONE=FREEWARE~SHAREWARE~DEMO\r\n";

  double cached = 0, unmoved = 0, reloaded = 0;
  long shown = 0;
  int moved = 0, listed = 0;
  // A tenth of the uploads but at least one, so 3000 gives 300 and 5 gives 1; the average printed
  // at the end divides by it.
  const int reload_uploads = uploads / 10 > 0 ? uploads / 10 : 1;
  {
    // The board lives in this inner block so that it is gone before its directory is removed; the
    // figures are declared outside to outlast it.
    Board board(root);
    board.keywords.set_name("C:\\ZEVUZOVE", (root / "ZEVUZOVE.DB").string());
    board.keywords.CREATE();
    for (int i = 0; i < records; ++i) {
      // All records are filled through one shared buffer, and even ones never set WORD_TWO, so it
      // is cleared first.
      board.keywords.CLEAR();
      SMA& r = board.keywords.record();
      // The remainder keeps the value within a byte: record 249 gets 249, and record 250 starts
      // again at 0.
      r.PRIORITY = static_cast<std::uint8_t>(i % 250);
      r.WORD_ONE = Word(i);
      if (i % 2 == 1) r.WORD_TWO = "BOARD";
      r.DEST_LISTING = "C:\\" + Area(i) + ".DIR";
      r.DEST_DIRECTO = "C:\\" + Area(i);  // normalised by the first run
      board.keywords.ADD();
    }
    board.dos.ChangePath("C:\\UPLOAD");
    board.export_listing.set_name("C:\\EXPORT.DIR");
    board.export_listing.CREATE();
    board.ctx.export_listing = &board.export_listing;
    board.ctx.options.smart = true;
    board.ctx.options.iso = true;
    board.ctx.options.limit = 10;

    cached = RunRound(board, root, 1, uploads, records, true, false);
    // The totals are read before the next rounds run on the same board, so they describe the first
    // round alone.
    moved = board.ctx.summary.moved;
    listed = board.ctx.summary.listed;
    shown = board.messages.count();
    unmoved = RunRound(board, root, 3, uploads, records, false, false);
    // Nothing matches here either, so this figure compares with `unmoved`, not with `cached`.
    reloaded = RunRound(board, root, 2, reload_uploads, records, false, true);
    board.export_listing.CLOSE();
    board.keywords.CLOSE();
  }
  fs::remove_all(root);

  std::printf("entry writer, %d key-word records:\n", records);
  std::printf(
      "  %d uploads, records kept in memory: %.3f s (%.1f us per entry; "
      "%d moved, %d listed, %ld messages)\n",
      uploads, cached, 1e6 * cached / uploads, moved, listed, shown);
  std::printf("  %d uploads, none moved (every record tried): %.3f s (%.1f us per entry)\n",
              uploads, unmoved, 1e6 * unmoved / uploads);
  std::printf("  %d uploads, none moved, table read again per entry: %.3f s (%.1f us per entry)\n",
              reload_uploads, reloaded, 1e6 * reloaded / reload_uploads);
  return 0;
}

}  // namespace
}  // namespace tidylist

int main(int argc, char** argv) { return tidylist::Main(argc, argv); }
