// Interactive processing: each waiting upload is shown, and accepted
// entries are written by the batch engine's entry writer.
#include <gtest/gtest.h>

#include "config/config.h"
#include "keywords/interactive.h"
#include "platform/dos_fs.h"
#include "platform/key_codes.h"
#include "tests/keywords/keyword_screens_fixture.h"
#include "tests/support/recording_shell.h"

namespace tidylist::testing {
namespace {

// Runs INTERACT on a temporary directory that serves as drive C, with the keys queued beforehand
// and the drawn screens kept as pictures. The constructor lays out the settings, three uploads and
// an empty export listing; a test changes what it needs, calls INTERACT once, and then looks at
// listings, files and pictures. Keys have to be queued before the call, which returns only when
// the session is over.
class InteractTest : public KeywordScreensTest {
 protected:
  InteractTest()
      : dos_(errors_, {{'C', dir_.path()}}, dir_.path()),
        config_(dos_, "C:\\TIDYLIST.INI"),
        services_{errors_, dos_, config_, screen_, stop_, table_, shell_,
                  clock_, {}, "C:\\TIDYLIST.INI", "C:\\", {}} {
    dir_.Write("TIDYLIST.INI",
               "D=C:\\UP\r\nI=C:\\*.LST\r\nE=C:\\NEW.DIR\r\nNODIZ=YES\r\nS=Y\r\n");
    dir_.Write("UP/ALPHA.TXT", "alpha");
    dir_.Write("UP/BETA.TXT", "beta");
    dir_.Write("UP/GAMMA.TXT", "gamma");
    dir_.Write("NEW.DIR", "");
  }

  // The order of these members matters: config_ is built from dos_, and services_ from all three
  // before it, so services_ comes last.
  DosFs dos_;
  Config config_;
  RecordingShell shell_;
  MenuServices services_;
};

TEST_F(InteractTest, TypedDescriptionIsWrittenSkippedFileWaits) {
  dir_.MakeDir("GAMES");
  Add(1, "game", "", "C:\\GAMES.DIR", "C:\\GAMES\\");
  dir_.Write("GAMES.DIR", "");
  terminal_.Type("A fine text file").Key(kKeyCtrlEnter)  // ALPHA: export
      .Key(kKeyCtrlS)                                     // BETA: skipped
      .Type("A game to play").Key(kKeyCtrlEnter);         // GAMMA: moved
  INTERACT(services_);
  const std::string listing = dir_.Read("NEW.DIR");
  // rfind with position 0 can match only at the start, so this says that the listing begins with
  // ALPHA's entry.
  EXPECT_EQ(listing.rfind("ALPHA.TXT", 0), 0u) << listing;
  EXPECT_NE(listing.find("A fine text file"), std::string::npos);
  EXPECT_EQ(listing.find("BETA.TXT"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("UP/BETA.TXT"));
  EXPECT_NE(dir_.Read("GAMES.DIR").find("GAMMA.TXT"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("GAMES/GAMMA.TXT"));
  EXPECT_FALSE(dir_.Exists("UP/GAMMA.TXT"));
  EXPECT_EQ(dos_.CurrentPath(), "C:\\");
  // The screen named the file and where its entry would go.
  EXPECT_NE(PictureRow(Picture(0), 3).find("ALPHA.TXT"), std::string::npos);
  // The first picture names the export listing.
  EXPECT_EQ(PictureRow(Picture(0), 4), " Goes to: C:\\NEW.DIR");
}

TEST_F(InteractTest, ListedFilesAreNotOfferedAndEscLeaves) {
  // ALPHA already has an entry in the export listing, so the first screen must show BETA. Esc
  // there ends the session, and the listing has to stay the same to the byte.
  dir_.Write("NEW.DIR", "ALPHA.TXT         5  01-01-26  listed\r\n");
  terminal_.Key(kKeyEsc);
  INTERACT(services_);
  EXPECT_NE(PictureRow(Picture(0), 3).find("BETA.TXT"), std::string::npos);
  EXPECT_EQ(dir_.Read("NEW.DIR"), "ALPHA.TXT         5  01-01-26  listed\r\n");
}

TEST_F(InteractTest, WithoutExportListingItRefuses) {
  // Replaces the constructor's settings and leaves no export listing. No keys are queued, as the
  // refusal has to come before any upload is offered.
  dir_.Write("TIDYLIST.INI", "D=C:\\UP\r\n");
  INTERACT(services_);
  ASSERT_EQ(stop_.messages().size(), 1u);
  EXPECT_EQ(stop_.messages()[0], "NO DEFAULT DIRECTORY SPECIFIED!");
}

}  // namespace
}  // namespace tidylist::testing
