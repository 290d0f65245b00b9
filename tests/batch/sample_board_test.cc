// The sample board of examples/board, run with the host's real archivers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "batch/pcb_import.h"
#include "exec/command_interpreter.h"
#include "tests/batch/board_fixture.h"
#include "text/text.h"

namespace tidylist {
namespace {

using testing::Lines;

// The start of a first line written on 12-31-26 (dated 01-01-27).
std::string First(const char* name, std::uint32_t size, const char* text) {
  return Fit(name, 12) + std::string(SizeDateField(size, "01-01-27").view()) + "  " + text;
}

bool HaveProgram(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(SampleBoardTest, DescribesEveryUploadFromItsArchiveOrTheListings) {
  if (!HaveProgram("unzip")) GTEST_SKIP() << "unzip is not installed";
  testing::TempDir tmp;
  std::filesystem::copy(std::string(TIDYLIST_SOURCE_DIR) + "/examples/board", tmp.path(),
                        std::filesystem::copy_options::recursive);
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  Config config(dos, "C:\\TIDYLIST.INI");
  SystemCommandInterpreter shell(dos, CommandOptions{});
  testing::RecordingStopBox stop;
  KeywordTable keywords(errors);
  keywords.set_name("C:\\ZEVUZOVE", tmp.Path("ZEVUZOVE.DB"));
  keywords.CREATE();
  testing::FakeClock clock({2026, 12, 31});
  std::ostringstream out;
  BatchSettings settings;
  settings.upload_dir = config.COMMAND("D");
  settings.check_pattern = config.COMMAND("I");
  settings.export_name = config.COMMAND("E");
  settings.recheck = 1;
  BatchServices services{
      {errors, dos, config, shell, stop, keywords, clock}, nullptr, out, /*verbose=*/true};

  const RunSummary summary = PCB_IMPORT(services, settings);

  EXPECT_TRUE(stop.messages().empty());
  const std::string listing = tmp.Read("LISTS/NEWFILES.TXT");
  SCOPED_TRACE(listing + out.str());
  // From the archives' own FILE_ID.DIZ.
  EXPECT_NE(listing.find(First("NEWTOOL.ZIP", 390, "NEWTOOL v1.0 - a small file-area")),
            std::string::npos);
  EXPECT_NE(listing.find(First("ZN3MSGS.ZIP", 111919, "")), std::string::npos);
  EXPECT_NE(out.str().find("Found FILE_ID.DIZ within ZN3MSGS.ZIP"), std::string::npos);
  // From the check listings DIR14 and DIR220.
  EXPECT_NE(listing.find(First("BOOTDISK.ZIP", 1910, "As above, but compressed with")),
            std::string::npos);
  EXPECT_NE(listing.find(First("JOKES", 4352, "A collection of unusual jokes")), std::string::npos);
  EXPECT_NE(listing.find(First("JTHLIB16.LBR", 15744, "Custom routines")), std::string::npos);
  // Nothing anywhere.
  EXPECT_NE(listing.find(First("NOTES.TXT", 45, "** Description Not Found **")), std::string::npos);
  EXPECT_EQ(summary.not_found, 1);
  EXPECT_EQ(summary.listed, 7);
  // The archives were read, not changed, and nothing was left in the uploads.
  EXPECT_EQ(std::filesystem::file_size(tmp.Path("UPLOAD/NEWTOOL.ZIP")), 390u);
  EXPECT_FALSE(tmp.Exists("UPLOAD/FILE_ID.DIZ"));
  // Each of the eight uploads has exactly one first line, below the two
  // header lines that reach the description column.
  int entries = 0;
  for (const std::string& line : Lines(listing)) entries += line.size() > 33 && line[0] != ' ';
  EXPECT_EQ(entries, 2 + 8);
}

}  // namespace
}  // namespace tidylist
