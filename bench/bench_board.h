// What the benchmarks share: a stream that discards, fakes of the run's
// services, and the board the entry-writer benchmarks run on (drive C: is a
// host directory, and the run's services are real except for the command
// interpreter, which runs no archiver, and the message area, which only
// counts).
#ifndef TIDYLIST_BENCH_BENCH_BOARD_H_
#define TIDYLIST_BENCH_BENCH_BOARD_H_

#include <filesystem>
#include <iostream>
#include <string_view>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "exec/command_interpreter.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "process/clock.h"
#include "run/run_context.h"
#include "screen/stop_box.h"

namespace tidylist::bench {

/// An output stream that throws away what it is given.
class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&buffer_) {}

 private:
  class NullBuffer : public std::streambuf {
   protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  NullBuffer buffer_;
};

class CountingMessages : public MessageArea {
 public:
  void ScrollAndShow(std::string_view) override { ++count_; }
  void Overwrite(std::string_view) override { ++count_; }
  void ScrollUp() override { ++count_; }
  void WriteRow22(std::string_view) override { ++count_; }
  long count() const { return count_; }

 private:
  long count_ = 0;
};

class NoShell : public CommandInterpreter {
 public:
  void Run(std::string_view) override {}
};

struct Board {
  explicit Board(const std::filesystem::path& root)
      : dos(errors, DriveMap{{'C', root.string()}}, root.string()),
        config(dos, "C:\\TIDYLIST.INI"),
        keywords(errors),
        export_listing(dos, kDirLineWidth),
        stop(std::cerr),
        ctx({errors, dos, config, shell, stop, keywords, clock}, messages) {}

  ErrorState errors;
  DosFs dos;
  Config config;
  KeywordTable keywords;
  TextFile export_listing;
  NoShell shell;
  HeadlessStopBox stop;
  CountingMessages messages;
  SystemClock clock;
  RunContext ctx;
};

}  // namespace tidylist::bench

#endif  // TIDYLIST_BENCH_BENCH_BOARD_H_
