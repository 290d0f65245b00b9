// The built program run headless on a board whose listings and file area
// lie on a full disk: every listing keeps every entry it had, every upload
// stays on the board, the run ends with status 1, and the log says what the
// host said.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/board_run.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;

// 64 entries of 64 bytes each.
std::string SixtyFourEntries(const std::string& stem) {
  std::string text;
  for (int i = 0; i < 64; ++i) {
    std::string name = stem + std::to_string(i) + ".ZIP";
    name.resize(12, ' ');
    std::string line = name + "      176  01-01-94  An entry that was there before";
    line.resize(62, ' ');
    text += line + "\r\n";
  }
  return text;
}

class FullDiskTest : public testing::BoardRunTest {
 protected:
  FullDiskTest() {
    // Two uploads without a description, one that the check listing sends
    // into the game area by a key word (a rename), and one there too that
    // is a link among the uploads (a copy).
    Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nNODIZ=YES\r\nS=Y\r\n");
    t_.Write("BOARD/UPLOAD/A.TXT", "first upload");
    t_.Write("BOARD/UPLOAD/B.TXT", "second upload");
    t_.Write("BOARD/UPLOAD/G1.ZIP", "a game");
    t_.Write("BOARD/LINKED/G2.ZIP", std::string(5000, 'g'));
    fs::create_symlink(t_.Path("BOARD/LINKED/G2.ZIP"), t_.Path("BOARD/UPLOAD/G2.ZIP"));
    t_.Write("BOARD/LISTS/DIR1",
             "G1.ZIP             6  01-01-94  A GAME for one\r\n"
             "G2.ZIP          5000  01-01-94  A GAME for two\r\n");
    t_.Write("BOARD/LISTS/NEW.DIR", SixtyFourEntries("N"));
    t_.Write("BOARD/GAMES/GAMES.DIR", SixtyFourEntries("G"));
    t_.Write("BOARD/KEYS.TXT", "10|GAME||C:\\GAMES\\GAMES.DIR|C:\\GAMES\\\n");
    EXPECT_EQ(Run({}, {"--load-keywords", "KEYS.TXT"}), 0) << err_;
  }

  std::vector<std::string> FullDisk(const std::string& after) const {
    return {"LD_PRELOAD=" + std::string(TIDYLIST_FULL_DISK_PRELOAD),
            "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
            "TIDYLIST_FULL_DISK=" + t_.Path("BOARD/LISTS") + ":" + t_.Path("BOARD/GAMES"),
            "TIDYLIST_FULL_DISK_AFTER=" + after};
  }
};

TEST_F(FullDiskTest, EveryListingKeepsItsEntriesEveryUploadStaysAndTheRunFails) {
  struct Case {
    const char* what;
    const char* after;  // bytes the disk still takes
  } cases[] = {
      {"full from the start", "0"},
      {"full in the middle of the first entry", "30"},
  };
  const std::string listing = t_.Read("BOARD/LISTS/NEW.DIR");
  const std::string area = t_.Read("BOARD/GAMES/GAMES.DIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(FullDisk(c.after)), 1) << out_ << err_;
    EXPECT_EQ(t_.Read("BOARD/LISTS/NEW.DIR"), listing);
    EXPECT_EQ(t_.Read("BOARD/GAMES/GAMES.DIR"), area);
    for (const char* upload : {"A.TXT", "B.TXT", "G1.ZIP", "G2.ZIP"}) {
      EXPECT_TRUE(t_.Exists(std::string("BOARD/UPLOAD/") + upload)) << upload;
    }
    // Nothing half copied or unlisted is left in the area.
    std::vector<std::string> in_area;
    for (const auto& e : fs::directory_iterator(t_.Path("BOARD/GAMES"))) {
      in_area.push_back(e.path().filename().string());
    }
    EXPECT_EQ(in_area, std::vector<std::string>{"GAMES.DIR"});
    // The program's own texts, each with the host's reason beside it.
    const std::string log = out_ + err_;
    for (const char* text :
         {"ACCESS DENIED WRITING EXPORT FILE FOR A.TXT (no space left on device)",
          "ACCESS DENIED WRITING EXPORT FILE FOR B.TXT (no space left on device)",
          "Error Writing C:\\GAMES\\GAMES.DIR - ACCESS DENIED (no space left on device)",
          "Error Copying C:\\UPLOAD\\G2.ZIP to C:\\GAMES\\G2.ZIP - ACCESS DENIED (no space left "
          "on device)"}) {
      EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
  }
}

}  // namespace
}  // namespace tidylist
