#include "batch/status_screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "screen/screen.h"
#include "tests/batch/board_fixture.h"
#include "tests/support/screen/screen_support.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::FakeClock;

std::string Row(const Screen& screen, int row) {
  return std::string(TrimRight(screen.RowText(row)));
}

TEST(StatusScreenTest, DrawsTitleAreaFieldsAndScrollsMessages) {
  FakeClock clock({1994, 1, 5});
  Screen screen(clock);
  screen.Write(10, 1, "underneath", 0x07);
  {
    auto status = OpenStatusScreen(screen);
    EXPECT_EQ(Row(screen, 1),
              std::string(15, ' ') + "TIDYLIST - Find File Descriptions, and Move Files");
    EXPECT_EQ(screen.At(1, 1).attr, 0x1F);
    EXPECT_EQ(screen.At(2, 1).attr, 0x70);
    EXPECT_EQ(screen.At(24, 80).attr, 0x70);
    EXPECT_EQ(screen.At(25, 40).attr, 0x1F);
    EXPECT_EQ(Row(screen, 25), "Options:");
    EXPECT_EQ(Row(screen, 10), "");

    status->ScrollAndShow("first");
    status->ScrollAndShow("second");
    status->ScrollAndShow("   ");  // blank: nothing happens
    EXPECT_EQ(Row(screen, 22), "first");
    EXPECT_EQ(Row(screen, 23), "second");
    status->Overwrite("replaced");
    EXPECT_EQ(Row(screen, 22), "first");
    EXPECT_EQ(Row(screen, 23), "replaced");
    status->ScrollUp();
    EXPECT_EQ(Row(screen, 22), "replaced");
    EXPECT_EQ(Row(screen, 23), "");
    status->WriteRow22("Checking for ZIP in the description.");
    EXPECT_EQ(Row(screen, 22), "Checking for ZIP in the description.");
    EXPECT_EQ(Row(screen, 21), "first");
    // A warning scrolls in as any message does.
    status->Warn("Error Writing C:\\AREA - ACCESS DENIED");
    EXPECT_EQ(Row(screen, 23), "Error Writing C:\\AREA - ACCESS DENIED");
    EXPECT_EQ(Row(screen, 22), "");
    EXPECT_EQ(Row(screen, 21), "Checking for ZIP in the description.");
    // Messages take the colour of their row and never reach row 24.
    status->ScrollAndShow(std::string(100, 'x'));
    EXPECT_EQ(Row(screen, 23), std::string(78, 'x'));
    EXPECT_EQ(screen.At(23, 1).attr, 0x70);

    // The fields show their values when redisplayed.
    status->SetOptionsLine(" Filter " + std::string(80, 'o'));
    status->SetListingLine("FOO.ZIP  100  01-01-94  text");
    EXPECT_EQ(Row(screen, 24), "");
    status->RedisplayFields();
    EXPECT_EQ(Row(screen, 24), "FOO.ZIP  100  01-01-94  text");
    EXPECT_EQ(Row(screen, 25), "Options:  Filter " + std::string(63, 'o'));
    EXPECT_EQ(screen.At(25, 10).attr, 0x1F);
  }
  // Closing puts back what was there.
  EXPECT_EQ(Row(screen, 10), "underneath");
  EXPECT_EQ(Row(screen, 1), "");
}

// The key-word scan writes a row-22 line for every record it tries; on a
// terminal they are shown at most every 50 ms, and the next scrolled
// message brings the screen up to date.
TEST(StatusScreenTest, KeyWordLinesReachTheTerminalAtMostEvery50ms) {
  testing::ScreenRig rig;
  auto status = OpenStatusScreen(rig.screen);
  const int before = rig.terminal.presents();
  for (int i = 0; i < 1000; ++i) status->WriteRow22("Checking for WORD in the description.");
  EXPECT_EQ(rig.terminal.presents(), before + 1);
  rig.clock.Advance(5);
  status->WriteRow22("Checking for LAST in the description.");
  EXPECT_EQ(rig.terminal.presents(), before + 2);
  status->WriteRow22("Checking for NEWER in the description.");
  EXPECT_EQ(rig.terminal.presents(), before + 2);
  status->ScrollAndShow("No REDIRECTION KEY WORDS found.");
  EXPECT_EQ(rig.terminal.presents(), before + 3);
  // The newest key-word line was shown, one row up after the scroll.
  std::string row21;
  for (int col = 0; col < 38; ++col) {
    row21 += static_cast<char>(rig.terminal.shown()[20 * 80 + col].ch);
  }
  EXPECT_EQ(row21, "Checking for NEWER in the description.");
}

TEST(PlainStatusTest, WritesEachMessageAsALine) {
  std::ostringstream out;
  auto status = OpenPlainStatus(out);
  status->SetOptionsLine(" Filter C:\\UPLOAD");
  status->RedisplayFields();
  status->ScrollAndShow("Checking for FILE_ID.DIZ within FOO.ZIP    ");
  status->Overwrite("Found FILE_ID.DIZ within FOO.ZIP");
  status->ScrollUp();
  status->ScrollAndShow("");
  status->WriteRow22("Checking for GAME in the description.              ");
  status->SetListingLine("ignored");
  status->RedisplayFields();
  EXPECT_EQ(out.str(),
            "Options: Filter C:\\UPLOAD\n"
            "  Checking for FILE_ID.DIZ within FOO.ZIP\n"
            "  Found FILE_ID.DIZ within FOO.ZIP\n"
            "  Checking for GAME in the description.\n");
}

}  // namespace
}  // namespace tidylist
