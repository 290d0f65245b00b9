// The main menu: its picture and its keys.
#include "menu/interactive.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "screen/key_codes.h"
#include "tests/menu/keyword_screens_fixture.h"
#include "tests/support/exec/recording_shell.h"

namespace tidylist::testing {
namespace {

class MenuTest : public KeywordScreensTest {
 protected:
  MenuTest()
      : dos_(errors_, {{'C', dir_.path()}}, dir_.path()),
        config_(dos_, "C:\\TIDYLIST.INI"),
        services_{{errors_, dos_, config_, shell_, stop_, table_, clock_},
                  screen_,
                  [this] { ++batches_; },
                  "C:\\TIDYLIST.INI",
                  "C:\\",
                  {},
                  [this] { return "tidylist: " + std::to_string(batches_) + " listed"; }} {}

  DosFs dos_;
  Config config_;
  RecordingShell shell_;
  int batches_ = 0;
  MenuServices services_;
};

// Every screen names a window of the shipped help file, so F1 never ends in
// the "no help" note.
TEST_F(MenuTest, F1ShowsTheMenusWindowOfTheShippedHelpFile) {
  screen_.SetHelpFiles({std::string(TIDYLIST_SOURCE_DIR) + "/data/TIDYLIST.HLP"});
  terminal_.Keys({kKeyF1, kKeyEsc, kKeyEsc});
  INTERACTIVE(services_);
  const std::string help = PictureRows(Picture(1), 1, 25);
  EXPECT_NE(help.find("Choose an action with Up and Down"), std::string::npos) << help;
  EXPECT_EQ(help.find("o help"), std::string::npos) << help;
}

TEST_F(MenuTest, FirstPictureAndEscLeaves) {
  terminal_.Key(kKeyEsc);
  INTERACTIVE(services_);
  const CellGrid& p = Picture(0);
  EXPECT_EQ(PictureRows(p, 1, 25),
            "              Redirect Files and Their Descriptions Using Key Words\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "                 ┌────────────────────────────────────────────┐\n"
            "                 │                                            │\n"
            "                 │    Select Action:                          │\n"
            "                 │                                            │\n"
            "                 │      Re-direction Key Word Maintenance     │\n"
            "                 │                                            │\n"
            "                 │      Configuration File Maintenance        │\n"
            "                 │                                            │\n"
            "                 │      Interactive Processing                │\n"
            "                 │                                            │\n"
            "                 └────────────────────────────────────────────┘\n"
            "\n"
            "\n"
            "\n"
            "                       ┌─────────────────────────────────┐\n"
            "                       │      TIDYLIST  version 2.0      │\n"
            "                       │                                 │\n"
            "                       └─────────────────────────────────┘\n"
            "\n"
            "");
  EXPECT_EQ(PictureAttr(p, 1, 1), 0x1F);
  EXPECT_EQ(PictureAttr(p, 25, 1), 0x1F);
  EXPECT_EQ(PictureAttr(p, 2, 1), 0x70);
  // The upper frame is sunken: dark top and left, white right and bottom.
  EXPECT_EQ(PictureAttr(p, 6, 18), 0x70);
  EXPECT_EQ(PictureAttr(p, 6, 62), 0x70);
  EXPECT_EQ(PictureAttr(p, 6, 63), 0x7F);
  EXPECT_EQ(PictureAttr(p, 16, 18), 0x70);
  EXPECT_EQ(PictureAttr(p, 16, 19), 0x7F);
  // The lower frame is raised.
  EXPECT_EQ(PictureAttr(p, 20, 24), 0x7F);
  EXPECT_EQ(PictureAttr(p, 20, 58), 0x70);
  EXPECT_EQ(PictureAttr(p, 23, 24), 0x7F);
  EXPECT_EQ(PictureAttr(p, 23, 25), 0x70);
  // The first item is highlighted, the others blue on grey.
  EXPECT_EQ(PictureAttr(p, 10, 25), 0x17);
  EXPECT_EQ(PictureAttr(p, 12, 25), 0x71);
  EXPECT_EQ(PictureAttr(p, 14, 25), 0x71);
  EXPECT_FALSE(terminal_.cursors()[0].visible);
  EXPECT_EQ(terminal_.remaining(), 0u);
  // Everything the menu covered is back.
  EXPECT_EQ(screen_.At(1, 1).attr, 0x07);
}

TEST_F(MenuTest, CtrlEscLeavesAtOnce) {
  terminal_.Keys({kKeyDown, kKeyCtrlEsc});
  INTERACTIVE(services_);
  EXPECT_EQ(terminal_.remaining(), 0u);
  EXPECT_EQ(batches_, 0);
}

TEST_F(MenuTest, CtrlBRunsTheBatchAndKeepsTheHighlight) {
  terminal_.Keys({kKeyDown, kKeyDown, kKeyCtrlB, kKeyEsc});
  INTERACTIVE(services_);
  EXPECT_EQ(batches_, 1);
  EXPECT_EQ(PictureAttr(Picture(-1), 14, 25), 0x17);  // item 3 still lit
  EXPECT_EQ(terminal_.pictures().size(), 4u);         // no item ran
  // The run's summary stands on the bottom bar until the next screen.
  EXPECT_EQ(TrimLeft(PictureRow(Picture(-1), 25)), "tidylist: 1 listed");
  EXPECT_EQ(PictureAttr(Picture(-1), 25, 40), 0x1F);
}

// What the configuration screen and interactive processing come back
// with shows on the bottom bar: a save, or that nothing was waiting.
TEST_F(MenuTest, TheBottomBarSaysWhatAScreenCameBackWith) {
  dir_.Write("TIDYLIST.INI", "D=C:\\UP\r\nI=C:\\DIR*\r\nE=C:\\NEW.DIR\r\nNODIZ=YES\r\n");
  dir_.MakeDir("UP");
  terminal_.Keys({kKeyDown, kKeyEnter});  // the configuration screen: S=Y, saved
  terminal_.Keys({kKeyEnter, kKeyEnter, kKeyEnter}).Type("Y").Key(kKeyCtrlEnter);
  terminal_.Keys({kKeyDown, kKeyEnter});  // interactive processing: no uploads
  terminal_.Key(kKeyEsc);
  INTERACTIVE(services_);
  const auto bar = [this](int n) { return std::string(TrimLeft(PictureRow(Picture(n), 25))); };
  EXPECT_EQ(bar(-3), "Saved C:\\TIDYLIST.INI (previous in TIDYLIST.BAK)");
  EXPECT_NE(dir_.Read("TIDYLIST.INI").find("S=Y"), std::string::npos);
  EXPECT_EQ(bar(-1),
            "Interactive Processing: nothing is waiting in C:\\UP, which holds no uploads");
}

TEST_F(MenuTest, EnterOnItemOneOpensTheBrowseAndComesBack) {
  Add(3, "games");
  terminal_.Keys({kKeyEnter, kKeyEsc,  // browse opened and left
                  kKeyEsc});
  INTERACTIVE(services_);
  EXPECT_EQ(PictureRow(Picture(1), 1), "                        Re-direction Key Word Maintenance");
  EXPECT_EQ(PictureRows(Picture(2), 1, 25), PictureRows(Picture(0), 1, 25));
  EXPECT_EQ(PictureAttr(Picture(2), 10, 25), 0x17);
}

TEST_F(MenuTest, CtrlEnterChoosesTheHighlightedItem) {
  Add(3, "games");
  terminal_.Keys({kKeyCtrlEnter, kKeyEsc, kKeyEsc});
  INTERACTIVE(services_);
  EXPECT_EQ(PictureRow(Picture(1), 1), "                        Re-direction Key Word Maintenance");
  EXPECT_EQ(terminal_.remaining(), 0u);
  EXPECT_EQ(batches_, 0);
}

}  // namespace
}  // namespace tidylist::testing
