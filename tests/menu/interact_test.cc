// Interactive processing: each waiting upload is shown, and accepted
// entries are written by the batch engine's entry writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "batch/pcb_import.h"
#include "batch/run_settings.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "menu/interactive.h"
#include "run/run_lock.h"
#include "screen/key_codes.h"
#include "tests/menu/keyword_screens_fixture.h"
#include "tests/support/exec/recording_shell.h"

namespace tidylist::testing {
namespace {

class InteractTest : public KeywordScreensTest {
 protected:
  InteractTest()
      : dos_(errors_, {{'C', dir_.path()}}, dir_.path()),
        config_(dos_, "C:\\TIDYLIST.INI"),
        services_{{errors_, dos_, config_, shell_, stop_, table_, clock_},
                  screen_,
                  {},
                  "C:\\TIDYLIST.INI",
                  "C:\\",
                  {},
                  {}} {
    dir_.Write("TIDYLIST.INI", "D=C:\\UP\r\nI=C:\\*.LST\r\nE=C:\\NEW.DIR\r\nNODIZ=YES\r\nS=Y\r\n");
    dir_.Write("UP/ALPHA.TXT", "alpha");
    dir_.Write("UP/BETA.TXT", "beta");
    dir_.Write("UP/GAMMA.TXT", "gamma");
    dir_.Write("NEW.DIR", "");
  }

  DosFs dos_;
  Config config_;
  RecordingShell shell_;
  MenuServices services_;
};

TEST_F(InteractTest, TypedDescriptionIsWrittenSkippedFileWaits) {
  dir_.MakeDir("GAMES");
  Add(1, "game", "", "C:\\GAMES.DIR", "C:\\GAMES\\");
  dir_.Write("GAMES.DIR", "");
  terminal_.Type("A fine text file")
      .Key(kKeyCtrlEnter)  // ALPHA: export
      .Key(kKeyCtrlS)      // BETA: skipped
      .Type("A game to play")
      .Key(kKeyCtrlEnter);  // GAMMA: moved
  INTERACT(services_);
  const std::string listing = dir_.Read("NEW.DIR");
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
  EXPECT_EQ(PictureRow(Picture(0), 4), " Goes to: C:\\NEW.DIR");
}

// With every upload listed already there is nothing to work through: the
// screen says so to the menu, and a processed upload makes no such line.
TEST_F(InteractTest, NothingWaitingIsSaid) {
  dir_.Write("NEW.DIR",
             "ALPHA.TXT          5  01-01-94  alpha\r\nBETA.TXT           4  01-01-94  beta\r\n"
             "GAMMA.TXT          5  01-01-94  gamma\r\n");
  EXPECT_EQ(INTERACT(services_),
            "Interactive Processing: nothing is waiting in C:\\UP, every upload there is listed");
  dir_.Write("NEW.DIR", "");
  terminal_.Key(kKeyCtrlEsc);
  EXPECT_EQ(INTERACT(services_), "");
}

// The add commands the shell was given, in order.
std::vector<std::string> Adds(const RecordingShell& shell) {
  std::vector<std::string> adds;
  for (const std::string& line : shell.lines()) {
    if (line.starts_with("PKZIP ")) adds.push_back(line);
  }
  return adds;
}

// Looking through the uploads changes nothing: the message files go into an
// archive when the operator accepts its entry, never for one left at once
// or skipped, and a missing export listing is made only with the first
// entry.
TEST_F(InteractTest, APreviewChangesNothing) {
  dir_.Write("TIDYLIST.INI", "D=C:\\UP\r\nI=C:\\*.LST\r\nE=C:\\NEW.DIR\r\nMSG=C:\\AD.TXT\r\n");
  dir_.Write("AD.TXT", "Call us");
  std::filesystem::remove(dir_.Path("NEW.DIR"));
  for (const char* name : {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT"}) {
    std::filesystem::remove(dir_.Path(std::string("UP/") + name));
  }
  dir_.Write("UP/ONE.ZIP", "one");
  dir_.Write("UP/TWO.ZIP", "two");
  dir_.Write("UP/THREE.ZIP", "three");
  struct Case {
    const char* what;
    std::vector<int> keys;  // after the description typed for each accepted upload
    std::vector<std::string> adds;
    bool listing;
  } cases[] = {
      {"left at once", {kKeyCtrlEsc}, {}, false},
      {"one skipped, then left", {kKeyCtrlS, kKeyCtrlEsc}, {}, false},
      {"one skipped, one accepted",
       {kKeyCtrlS, kKeyCtrlEnter, kKeyCtrlEsc},
       {"PKZIP THREE.ZIP    DUMMY$$.$$$ C:\\AD.TXT >nul"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell_.clear();
    std::filesystem::remove(dir_.Path("NEW.DIR"));
    for (const int key : c.keys) {
      if (key == kKeyCtrlEnter) terminal_.Type("An accepted archive");
      terminal_.Key(key);
    }
    INTERACT(services_);
    EXPECT_EQ(Adds(shell_), c.adds);
    EXPECT_EQ(dir_.Exists("NEW.DIR"), c.listing);
    if (c.listing) {
      EXPECT_EQ(dir_.Read("NEW.DIR").rfind("THREE.ZIP", 0), 0u) << dir_.Read("NEW.DIR");
    }
  }
}

TEST_F(InteractTest, ListedFilesAreNotOfferedAndEscLeaves) {
  dir_.Write("NEW.DIR", "ALPHA.TXT         5  01-01-26  listed\r\n");
  terminal_.Key(kKeyEsc);
  INTERACT(services_);
  EXPECT_NE(PictureRow(Picture(0), 3).find("BETA.TXT"), std::string::npos);
  EXPECT_EQ(dir_.Read("NEW.DIR"), "ALPHA.TXT         5  01-01-26  listed\r\n");
}

// A first line of a hand-kept listing, and a continuation line.
std::string ListingEntry(std::string_view name, std::string_view text) {
  std::string line(name);
  line.resize(12, ' ');
  return line + "      999  12-31-93  " + std::string(text) + "\r\n";
}
std::string ListingMore(std::string_view text) {
  return std::string(31, ' ') + "| " + std::string(text) + "\r\n";
}

// A board whose two uploads have no FILE_ID.DIZ and are described by a
// check listing: DELTA.ZIP stays, EPSILON.ZIP is a game and moves.
void WriteListedBoard(const TempDir& dir) {
  dir.Write("TIDYLIST.INI",
            "D=C:\\UP\r\nI=C:\\*.LST\r\nE=C:\\NEW.DIR\r\nNODIZ=YES\r\nS=Y\r\nDIZ=Y\r\n");
  dir.Write("OLD.LST", ListingEntry("EPSILON.ZIP", "A game of chess") +
                           ListingEntry("delta.zip", "Delta first line") +
                           ListingMore("second line"));
  dir.Write("UP/DELTA.ZIP", "delta");
  dir.Write("UP/EPSILON.ZIP", "epsilon");
  dir.Write("NEW.DIR", "");
  dir.MakeDir("GAMES");
  dir.Write("GAMES.DIR", "");
}

void AddGameRecord(KeywordTable& table) {
  SMA& r = table.record();
  r = SMA{};
  r.PRIORITY = 1;
  r.WORD_ONE = "game";
  r.DEST_LISTING = "C:\\GAMES.DIR";
  r.DEST_DIRECTO = "C:\\GAMES\\";
  table.GET(0);
  table.ADD();
}

int NfoCommands(const RecordingShell& shell) {
  int n = 0;
  for (const std::string& line : shell.lines()) {
    n += line.find("FILE_NFO.DIZ") != std::string::npos ? 1 : 0;
  }
  return n;
}

TEST_F(InteractTest, CheckListingEntryIsShownAndWrittenAsTheBatchWritesIt) {
  for (const char* name : {"UP/ALPHA.TXT", "UP/BETA.TXT", "UP/GAMMA.TXT"}) {
    std::filesystem::remove(dir_.Path(name));
  }
  WriteListedBoard(dir_);
  AddGameRecord(table_);
  clock_.set_today({1994, 1, 5});
  terminal_.Key(kKeyCtrlEnter).Key(kKeyCtrlEnter);
  INTERACT(services_);

  // DELTA.ZIP as the operator saw it: the listing's lines after the
  // clean-up (joined into one), the run's date.
  EXPECT_EQ(PictureRows(Picture(0), 3, 8),
            " File:   DELTA.ZIP           5  01-06-94\n"
            " Goes to: C:\\NEW.DIR\n"
            "\n"
            "                 Description: from C:\\OLD.LST\n"
            "                 Delta first line second line\n");
  EXPECT_EQ(PictureRow(Picture(1), 5), " File to: C:\\GAMES\\");
  EXPECT_EQ(PictureRow(Picture(1), 7), "                 A game of chess");

  // The same board run as a batch.
  TempDir batch_dir;
  WriteListedBoard(batch_dir);
  ErrorState batch_errors;
  DosFs batch_dos(batch_errors, {{'C', batch_dir.path()}}, batch_dir.path());
  Config batch_config(batch_dos, "C:\\TIDYLIST.INI");
  KeywordTable batch_table(batch_errors);
  batch_table.set_name("C:\\ZEVUZOVE", batch_dir.Path("ZEVUZOVE.DB"));
  batch_table.CREATE();
  AddGameRecord(batch_table);
  RecordingShell batch_shell;
  RecordingStopBox batch_stop;
  std::ostringstream out;
  BatchServices batch{
      {batch_errors, batch_dos, batch_config, batch_shell, batch_stop, batch_table, clock_},
      nullptr,
      out};
  const RunSummary summary = PCB_IMPORT(batch, ReadBatchSettings(batch_config));
  ASSERT_TRUE(summary.ran);
  ASSERT_EQ(summary.not_found, 0);

  EXPECT_EQ(dir_.Read("NEW.DIR"), batch_dir.Read("NEW.DIR"));
  EXPECT_EQ(dir_.Read("NEW.DIR"),
            "DELTA.ZIP           5  01-06-94  Delta first line second line\r\n");
  EXPECT_EQ(dir_.Read("GAMES.DIR"), batch_dir.Read("GAMES.DIR"));
  EXPECT_NE(dir_.Read("GAMES.DIR").find("EPSILON.ZIP"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("GAMES/EPSILON.ZIP"));
  EXPECT_FALSE(dir_.Exists("UP/EPSILON.ZIP"));
  // FILE_NFO.DIZ goes into the archive that stayed, as the batch puts it.
  EXPECT_EQ(NfoCommands(shell_), 1);
  EXPECT_EQ(NfoCommands(batch_shell), 1);
  EXPECT_EQ(dos_.CurrentPath(), "C:\\");
}

// With check listings on the board, an upload that none describes is shown
// as before, and a described one that is skipped is left alone.
TEST_F(InteractTest, UndescribedUploadKeepsItsPromptBesideListedOnes) {
  dir_.Write("OLD.LST", ListingEntry("BETA.TXT", "Beta from the listing"));
  terminal_
      .Key(kKeyCtrlS)  // ALPHA
      .Key(kKeyCtrlS)  // BETA
      .Type("Typed for gamma")
      .Key(kKeyCtrlEnter);  // GAMMA
  INTERACT(services_);
  EXPECT_EQ(PictureRow(Picture(0), 5),
            " No FILE_ID.DIZ: type a description, or skip the file for the next run");
  EXPECT_NE(PictureRow(Picture(1), 3).find("BETA.TXT"), std::string::npos);
  EXPECT_EQ(PictureRow(Picture(1), 5), "");
  EXPECT_EQ(PictureRow(Picture(1), 7), "                 Beta from the listing");
  EXPECT_NE(PictureRow(Picture(2), 5).find("No FILE_ID.DIZ"), std::string::npos);
  const std::string listing = dir_.Read("NEW.DIR");
  EXPECT_EQ(listing.rfind("GAMMA.TXT", 0), 0u) << listing;
  EXPECT_NE(listing.find("Typed for gamma"), std::string::npos);
  EXPECT_EQ(listing.find("BETA.TXT"), std::string::npos);
  EXPECT_TRUE(dir_.Exists("UP/BETA.TXT"));
  EXPECT_EQ(NfoCommands(shell_), 0);
}

// Interactive processing and a batch run are the same kind of run over the
// upload directory: while one works on the uploads, the other must not start.
TEST_F(InteractTest, RefusedWhileABatchRunHoldsTheUploadDirectory) {
  RunLock batch_lock;  // what a batch run holds from its start to its end
  ASSERT_EQ(batch_lock.TryAcquire(dir_.Path("UP")), RunLock::Outcome::kHeld);
  INTERACT(services_);
  ASSERT_EQ(stop_.messages().size(), 1u);
  EXPECT_EQ(stop_.messages()[0], "ANOTHER RUN IS ACTIVE IN C:\\UP");
  EXPECT_EQ(dir_.Read("NEW.DIR"), "");
  EXPECT_TRUE(dir_.Exists("UP/ALPHA.TXT"));
  EXPECT_EQ(dos_.CurrentPath(), "C:\\");
  EXPECT_FALSE(terminal_.Saw("ALPHA.TXT"));  // no upload was offered
}

TEST_F(InteractTest, ABatchRunStartedMeanwhileIsRefused) {
  // The batch run, on the same board through services of its own.
  ErrorState batch_errors;
  DosFs batch_dos(batch_errors, {{'C', dir_.path()}}, dir_.path());
  Config batch_config(batch_dos, "C:\\TIDYLIST.INI");
  RecordingShell batch_shell;
  RecordingStopBox batch_stop;
  std::ostringstream out;
  BatchServices batch{
      {batch_errors, batch_dos, batch_config, batch_shell, batch_stop, table_, clock_},
      nullptr,
      out};
  RunSummary during;
  terminal_.Do([&] { during = PCB_IMPORT(batch, ReadBatchSettings(batch_config)); })
      .Key(kKeyEsc);  // leaves interactive processing at the first upload
  INTERACT(services_);
  EXPECT_FALSE(during.ran);
  ASSERT_EQ(batch_stop.messages().size(), 1u);
  EXPECT_EQ(batch_stop.messages()[0], "ANOTHER RUN IS ACTIVE IN C:\\UP");
  EXPECT_EQ(dir_.Read("NEW.DIR"), "");
  // Once interactive processing has ended, the batch runs.
  batch_stop.Clear();
  const RunSummary after = PCB_IMPORT(batch, ReadBatchSettings(batch_config));
  EXPECT_TRUE(after.ran);
  EXPECT_TRUE(batch_stop.messages().empty());
}

TEST_F(InteractTest, WithoutExportListingItRefuses) {
  dir_.Write("TIDYLIST.INI", "D=C:\\UP\r\n");
  INTERACT(services_);
  ASSERT_EQ(stop_.messages().size(), 1u);
  EXPECT_EQ(stop_.messages()[0], "NO DEFAULT DIRECTORY SPECIFIED!");
}

// Row 23 speaks of the upload on the screen: what writing ALPHA said is
// not left standing under BETA, nor what writing the check-listing entry
// of DELTA said under EPSILON.
TEST_F(InteractTest, MessageRowIsAboutTheUploadShown) {
  dir_.MakeDir("GAMES");
  Add(1, "game", "", "C:\\GAMES.DIR", "C:\\GAMES\\");
  dir_.Write("GAMES.DIR", "");
  terminal_.Type("A fine text file").Key(kKeyCtrlEnter).Key(kKeyCtrlS).Key(kKeyCtrlS);
  INTERACT(services_);
  const CellGrid& beta = Picture(16 + 1);  // after ALPHA's 16 characters and Ctrl-Enter
  ASSERT_NE(PictureRow(beta, 3).find("BETA.TXT"), std::string::npos);
  EXPECT_EQ(PictureRow(beta, 23), "");

  for (const char* name : {"UP/ALPHA.TXT", "UP/BETA.TXT", "UP/GAMMA.TXT"}) {
    std::filesystem::remove(dir_.Path(name));
  }
  WriteListedBoard(dir_);
  const std::size_t first = terminal_.pictures().size();
  terminal_.Key(kKeyCtrlEnter).Key(kKeyCtrlS);
  INTERACT(services_);
  const CellGrid& epsilon = terminal_.pictures().at(first + 1);
  ASSERT_NE(PictureRow(epsilon, 3).find("EPSILON.ZIP"), std::string::npos);
  EXPECT_EQ(PictureRow(epsilon, 23).find("DELTA"), std::string::npos) << PictureRow(epsilon, 23);
}

// The hint lines fit the screen and name the keys as they act.
TEST_F(InteractTest, HintsFitTheScreen) {
  terminal_.Key(kKeyCtrlEsc);
  INTERACT(services_);
  EXPECT_EQ(PictureRow(Picture(0), 22),
            " F10/Ctrl-Enter (or Enter on the last line) writes the entry; Ctrl-S skips it");
  EXPECT_EQ(PictureRow(Picture(0), 25),
            " Esc: back a line (on the first line: leave)  F12/Ctrl-Esc: leave  F1: help");
  EXPECT_EQ(PictureAttr(Picture(0), 25, 2), 0x1F);
}

TEST_F(InteractTest, F1HelpNamesTheKeysOfTheScreen) {
  screen_.SetHelpFiles({std::string(TIDYLIST_SOURCE_DIR) + "/data/TIDYLIST.HLP"});
  terminal_.Keys({kKeyF1, kKeyEsc, kKeyCtrlEsc});
  INTERACT(services_);
  const std::string help = PictureRows(Picture(1), 1, 25);
  for (const char* key : {"Ctrl-S", "Enter on the last line", "Ctrl-Enter", "Ctrl-Esc", "Esc"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key << "\n" << help;
  }
}

}  // namespace
}  // namespace tidylist::testing
