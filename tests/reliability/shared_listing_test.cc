// Two cron jobs of two boards (two start directories, two upload
// directories) that append to one export listing at the same moment: every
// entry of both stays readable, once, before the listing's one closing
// Ctrl-Z.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/reliability/board_run.h"

namespace tidylist {
namespace {

constexpr int kUploads = 150;  // per board
constexpr int kRounds = 10;

class SharedListingTest : public testing::BoardRunTest {
 protected:
  // The stem keeps the two boards' names apart: 'A' with 7 gives A0007.TXT, 'B' gives B0007.TXT,
  // so a name counted twice later is a repeated entry and not a clash between boards.
  void MakeBoard(const std::string& board, char stem) {
    t_.MakeDir(board + "/UPLOAD");
    t_.Write(board + "/TIDYLIST.INI",
             "D=C:\\UPLOAD\r\nI=D:\\DIR*\r\nE=D:\\NEW.DIR\r\nNODIZ=YES\r\n");
    for (int i = 0; i < kUploads; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%c%04d.TXT", stem, i);
      t_.Write(board + "/UPLOAD/" + name, "an upload");
    }
  }

  // C: differs per board while D: is the same host directory for both, so D:\NEW.DIR in either
  // board's settings reaches one file.
  std::vector<std::string> Drives(const std::string& board) const {
    return {"TIDYLIST_DRIVE_C=" + t_.Path(board), "TIDYLIST_DRIVE_D=" + t_.Path("SHARED")};
  }
};

TEST_F(SharedListingTest, TwoRunsAppendingToOneListingEndingInCtrlZNeverTearIt) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Fresh directory names give each round a full set of uploads, untouched by earlier runs.
    const std::string one = "ONE" + std::to_string(round);
    const std::string two = "TWO" + std::to_string(round);
    MakeBoard(one, 'A');
    MakeBoard(two, 'B');
    // Starting with a closing Ctrl-Z means that new entries have to go in ahead of it.
    t_.Write("SHARED/NEW.DIR", "OLD.ZIP          100  01-01-94  Listed before\r\n\x1A");

    // Both runs start before either is waited for; waiting in between would remove the overlap
    // under test.
    const pid_t a = StartIn(one, Drives(one), {}, "one.out", "one.err");
    const pid_t b = StartIn(two, Drives(two), {}, "two.out", "two.err");
    const int status_a = Wait(a);
    const int status_b = Wait(b);
    ASSERT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0) << t_.Read("one.err");
    ASSERT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0) << t_.Read("two.err");

    const std::string listing = t_.Read("SHARED/NEW.DIR");
    ASSERT_FALSE(listing.empty());
    // The first Ctrl-Z being the last byte proves there is exactly one; with none, find gives npos
    // and this fails too.
    EXPECT_EQ(listing.find('\x1A'), listing.size() - 1) << "a Ctrl-Z stands inside the listing";
    std::map<std::string, int> seen;
    std::size_t at = 0;
    const std::string data = listing.substr(0, listing.size() - 1);
    while (at < data.size()) {
      const std::size_t end = data.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << "a line without its end at " << at;
      const std::string line = data.substr(at, end - at);
      ASSERT_GE(line.size(), 34u) << "a torn or blank line: \"" << line << "\"";
      ++seen[line.substr(0, line.find(' '))];
      at = end + 2;
    }
    // 2 * 150 uploads plus OLD.ZIP make 301 names. A lost entry lowers this count, but a repeated
    // one doesn't, hence the check of each count below.
    EXPECT_EQ(seen.size(), std::size_t{2 * kUploads + 1});
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
  }
}

}  // namespace
}  // namespace tidylist
