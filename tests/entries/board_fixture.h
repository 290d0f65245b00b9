// A board laid out in a temporary directory, with the services of a run,
// for the tests of the entry writer and the ISO renaming.
#ifndef TIDYLIST_TESTS_ENTRIES_BOARD_FIXTURE_H_
#define TIDYLIST_TESTS_ENTRIES_BOARD_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "dos/clock.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "keywords/keyword_table.h"
#include "listing/dir_listing.h"
#include "run/run_context.h"
#include "tests/support/exec/recording_shell.h"
#include "tests/support/host/fault_host.h"
#include "tests/support/run/run_fakes.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist::testing {

// A board on the host: C:\ is the temporary directory, uploads arrive in
// C:\UPLOAD (the current directory), the export listing is C:\EXPORT.DIR.
class BoardTest : public ::testing::Test {
 protected:
  BoardTest()
      : dos_(errors_, host_, DriveMap{{'C', dir_.path()}}, dir_.path()),
        config_(dos_, "C:\\TIDYLIST.INI"),
        keywords_(errors_),
        export_(dos_, kDirLineWidth),
        ctx_({errors_, dos_, config_, shell_, stop_, keywords_, clock_}, messages_) {
    dir_.MakeDir("UPLOAD");
    dir_.MakeDir("GAMES");
    dir_.MakeDir("UTILS");
    dir_.Write("TIDYLIST.INI", "");
    keywords_.set_name("C:\\ZEVUZOVE", dir_.Path("ZEVUZOVE.DB"));
    keywords_.CREATE();
    EXPECT_EQ(errors_.ERRORCODE(), 0);
    dos_.ChangePath("C:\\UPLOAD");
    export_.set_name("C:\\EXPORT.DIR");
    export_.CREATE();
    EXPECT_EQ(errors_.ERRORCODE(), 0);
    ctx_.export_listing = &export_;
    ctx_.options.smart = true;
  }

  ~BoardTest() override {
    export_.CLOSE();
    keywords_.CLOSE();
  }

  void AddRule(int priority, std::string_view one, std::string_view two, std::string_view listing,
               std::string_view directory) {
    keywords_.CLEAR();
    SMA& r = keywords_.record();
    r.PRIORITY = static_cast<std::uint8_t>(priority);
    r.WORD_ONE = one;
    r.WORD_TWO = two;
    r.DEST_LISTING = listing;
    r.DEST_DIRECTO = directory;
    keywords_.ADD();
    ASSERT_EQ(errors_.ERRORCODE(), 0) << one;
  }

  // Places an upload of `content` in C:\UPLOAD and returns its current file.
  CurrentFile Upload(std::string_view name, std::string_view content = "data") {
    dir_.Write("UPLOAD/" + std::string(name), content);
    CurrentFile file;
    file.upload.name = name;
    file.upload.size = static_cast<std::uint32_t>(content.size());
    file.upload.date = "01-05-94";
    file.size_date = SizeDateField(file.upload.size, "01-06-94");
    return file;
  }

  static DescLines Lines(std::initializer_list<const char*> texts) {
    DescLines out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
  }

  // The listing's lines as written (CR LF removed).
  std::vector<std::string> ListingLines(std::string_view relative) {
    std::vector<std::string> out;
    const std::string text = dir_.Read(relative);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        out.push_back(text.substr(start));
        break;
      }
      out.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return out;
  }

  TempDir dir_;
  ErrorState errors_;
  /// The host of the board: it fails a call only when a test asks it to.
  FaultHost host_{DefaultHost()};
  DosFs dos_;
  Config config_;
  KeywordTable keywords_;
  TextFile export_;
  RecordingShell shell_;
  RecordingStopBox stop_;
  RecordingMessages messages_;
  SystemClock clock_;
  RunContext ctx_;
};

/// A listing's first line and continuation line as the writers put them.
inline std::string First(std::string_view name, std::string_view size_date, std::string_view text) {
  return std::string(TrimRight(Fit(name, 12) + Fit(size_date, 19) + "  " + std::string(text)));
}
inline std::string Cont(std::string_view text) {
  return std::string(TrimRight(std::string(31, ' ') + "| " + std::string(text)));
}
/// SIZE_DATE of the fixture's default upload.
inline const std::string kSizeDate = "        4  01-06-94";

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_ENTRIES_BOARD_FIXTURE_H_
