// The board of the entry writer's tests: the run board
// (tests/support/run/board.h) as a test fixture.
#ifndef TIDYLIST_TESTS_ENTRIES_BOARD_FIXTURE_H_
#define TIDYLIST_TESTS_ENTRIES_BOARD_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/dir_listing.h"
#include "tests/support/run/board.h"
#include "text/text.h"

namespace tidylist::testing {

// The run board with C:\UPLOAD current (the uploads arrive there), the
// directories C:\GAMES and C:\UTILS, the export listing C:\EXPORT.DIR and
// the Smart switch on. The members name the board's own.
class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    dir_.MakeDir("GAMES");
    dir_.MakeDir("UTILS");
    EXPECT_EQ(errors_.ERRORCODE(), 0);
    dos_.ChangePath("C:\\UPLOAD");
    board_.OpenExport("C:\\EXPORT.DIR");
    EXPECT_EQ(errors_.ERRORCODE(), 0);
    ctx_.options.smart = true;
  }

  void AddRule(int priority, std::string_view one, std::string_view two, std::string_view listing,
               std::string_view directory) {
    board_.AddRule(one, directory, listing, priority, two);
  }

  // Places an upload of `content` in C:\UPLOAD and returns its current file.
  CurrentFile Upload(std::string_view name, std::string_view content = "data") {
    dir_.Write("UPLOAD/" + std::string(name), content);
    return RunBoard::File(name, static_cast<std::uint32_t>(content.size()));
  }

  static DescLines Lines(std::initializer_list<const char*> texts) {
    DescLines out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
  }

  // The listing's lines as written (CR LF removed).
  std::vector<std::string> ListingLines(std::string_view relative) {
    return board_.FileLines(relative);
  }

  RunBoard board_;
  TempDir& dir_ = board_.tmp;
  ErrorState& errors_ = board_.errors;
  /// The host of the board: it fails a call only when a test asks it to.
  FaultHost& host_ = board_.host;
  DosFs& dos_ = board_.dos;
  Config& config_ = board_.config;
  KeywordTable& keywords_ = board_.keywords;
  TextFile& export_ = board_.export_listing;
  RecordingShell& shell_ = board_.recording;
  RecordingStopBox& stop_ = board_.stop;
  RecordingMessages& messages_ = board_.messages;
  FakeClock& clock_ = board_.clock;
  RunContext& ctx_ = board_.ctx;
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
