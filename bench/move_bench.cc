// Times key-word moves, the entry writer's whole work for an upload that a
// record sends to a file area: 300 uploads of 26 KB each moved into an
// empty area, then 300 more into an area that already holds 10,000 files
// and a listing of 10,000 entries. A move should cost the same in both.
//
// Both runs use one key-word database, as the runs of a board do. A new
// database's first moves cost more (its WAL file grows with every commit
// until its first checkpoint; later it keeps its size): a first round on
// the new database, into an empty area of its own, is timed and shown
// apart, before the two runs.
//
//   move_bench [moves] [files in the full area]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/bench_board.h"
#include "entries/entry_writer.h"
#include "entries/move_journal.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;

using bench::Board;

constexpr std::size_t kUploadBytes = std::size_t{26} * 1024;

std::string Numbered(const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

struct Result {
  double seconds = 0;
  int moved = 0;
};

// One run: a fresh board whose area holds `existing` files, then `moves`
// uploads moved into it by the one key-word record of `database`.
Result MoveRun(const fs::path& base, const fs::path& database, const std::string& name, int moves,
               int existing) {
  const fs::path root = base / name;
  fs::create_directories(root / "UPLOAD");
  fs::create_directories(root / "AREA");
  std::ofstream(root / "TIDYLIST.INI") << "FILTER=OFF\r\n";
  const std::string bytes(kUploadBytes, 'u');
  {
    std::ofstream listing(root / "AREA.DIR", std::ios::binary);
    for (int i = 0; i < existing; ++i) {
      const std::string old_name = Numbered("OLD%05d.ZIP", i);
      std::ofstream(root / "AREA" / old_name, std::ios::binary) << bytes;
      listing << old_name << "      26624  01-05-94  An older file of the area\r\n";
    }
  }
  for (int i = 0; i < moves; ++i) {
    std::ofstream(root / "UPLOAD" / Numbered("NEW%05d.ZIP", i), std::ios::binary) << bytes;
  }
  // The board's files are on disk before the run, as uploads that arrived
  // earlier are: the moves do not pay for writing out the set-up.
  sync();

  Result result;
  {
    Board board(root);
    board.keywords.set_name("C:\\ZEVUZOVE", database.string());
    board.keywords.OPEN();
    board.dos.ChangePath("C:\\UPLOAD");
    board.export_listing.set_name("C:\\EXPORT.DIR");
    board.export_listing.CREATE();
    board.ctx.export_listing = &board.export_listing;
    board.ctx.options.smart = true;
    board.ctx.options.filter = false;

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < moves; ++i) {
      CurrentFile file;
      file.upload.name = Numbered("NEW%05d.ZIP", i);
      file.upload.size = kUploadBytes;
      file.upload.date = "01-05-94";
      file.size_date = SizeDateField(kUploadBytes, "01-06-94");
      DescLines lines;
      lines.emplace_back("A disk UTILITY for the board, number " + std::to_string(i));
      lines.emplace_back("with a second line of its description");
      WriteEntry(board.ctx, file, lines);
    }
    // The end of the run puts what the moves changed on disk.
    CloseMoveJournal(board.ctx);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.moved = board.ctx.summary.moved;
    board.export_listing.CLOSE();
    board.keywords.CLOSE();
  }
  fs::remove_all(root);
  return result;
}

// The key-word database of the runs, with the one record that sends every
// upload to C:\AREA.
void MakeDatabase(const fs::path& database) {
  ErrorState errors;
  KeywordTable keywords(errors);
  keywords.set_name("C:\\ZEVUZOVE", database.string());
  keywords.CREATE();
  keywords.CLEAR();
  keywords.record().PRIORITY = 1;
  keywords.record().WORD_ONE = "UTILITY";
  keywords.record().DEST_LISTING = "C:\\AREA.DIR";
  keywords.record().DEST_DIRECTO = "C:\\AREA\\";
  keywords.ADD();
  keywords.CLOSE();
}

int Main(int argc, char** argv) {
  const int moves = argc > 1 ? std::atoi(argv[1]) : 300;
  const int existing = argc > 2 ? std::atoi(argv[2]) : 10000;
  const fs::path base =
      fs::temp_directory_path() /
      ("move_bench." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(base);
  const fs::path database = base / "ZEVUZOVE.DB";
  MakeDatabase(database);
  const Result first = MoveRun(base, database, "first", moves, 0);
  const Result empty = MoveRun(base, database, "empty", moves, 0);
  const Result full = MoveRun(base, database, "full", moves, existing);
  fs::remove_all(base);

  std::printf("key-word moves of %zu-byte uploads:\n", kUploadBytes);
  std::printf("  into an empty area:            %d moved in %.3f s (%.3f ms per move)\n",
              empty.moved, empty.seconds, 1e3 * empty.seconds / moves);
  std::printf("  into an area of %5d files:    %d moved in %.3f s (%.3f ms per move)\n", existing,
              full.moved, full.seconds, 1e3 * full.seconds / moves);
  std::printf("  (first moves on a new key-word database: %.3f ms per move)\n",
              1e3 * first.seconds / moves);
  const bool all = first.moved == moves && empty.moved == moves && full.moved == moves;
  if (!all) std::printf("  NOT EVERY UPLOAD WAS MOVED\n");
  return all ? 0 : 1;
}

}  // namespace
}  // namespace tidylist

int main(int argc, char** argv) { return tidylist::Main(argc, argv); }
