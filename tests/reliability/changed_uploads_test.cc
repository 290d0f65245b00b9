// The built program run headless on a board whose archives get the message
// files and FILE_NFO.DIZ: an upload nobody may write is left as it was, and
// every upload the run changed is listed with the size it has afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/board_run.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveMember;
using testing::Format;
using testing::MakeArchive;

class ChangedUploadsTest : public testing::BoardRunTest {
 protected:
  ChangedUploadsTest() {
    Ini("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEW.DIR\r\nDIZ=Y\r\n"
        "SPEC=Uploaded to the test board\r\nMSG=C:\\BBS\\AD.TXT\r\n");
    t_.Write("BOARD/BBS/AD.TXT", "Call the test board! " + std::string(400, '*') + "\r\n");
    t_.Write("BOARD/LISTS/DIR1",
             "NFO.ZIP         176  01-01-94  Described by the check listing\r\n"
             "RONFO.ZIP       176  01-01-94  Read-only, described by the listing\r\n");
  }

  // The SIZE_DATE size of `name`'s entry in the export listing; -1: none.
  long ListedSize(const std::string& name) const {
    for (const std::string& line : testing::Lines(t_.Read("BOARD/LISTS/NEW.DIR"))) {
      if (line.starts_with(name + " ")) return std::stol(line.substr(12, 9));
    }
    return -1;
  }

  long SizeOnBoard(const std::string& name) const {
    return static_cast<long>(fs::file_size(t_.Path("BOARD/UPLOAD/" + name)));
  }
};

TEST_F(ChangedUploadsTest, ReadOnlyUploadsStayAsTheyWereChangedOnesAreListedAsTheyStand) {
  ASSERT_TRUE(testing::HaveProgram("zip") && testing::HaveProgram("unzip"));
  const std::string up = t_.Path("BOARD/UPLOAD/");
  // DIZ.ZIP: its own FILE_ID.DIZ; NFO.ZIP: the check listing's entry;
  // BARE.ZIP: no description at all; RO*.ZIP: the same, nobody may write.
  for (const char* name : {"DIZ.ZIP", "RODIZ.ZIP"}) {
    ASSERT_TRUE(
        MakeArchive(Format::kZip, up + name, {{"FILE_ID.DIZ", "A described tool\r\n", ""}}));
  }
  for (const char* name : {"NFO.ZIP", "RONFO.ZIP", "BARE.ZIP", "ROBARE.ZIP"}) {
    ASSERT_TRUE(MakeArchive(Format::kZip, up + name, {{"TOOL.EXE", "MZ tool", ""}}));
  }
  std::vector<std::pair<std::string, std::string>> read_only;
  for (const char* name : {"RODIZ.ZIP", "RONFO.ZIP", "ROBARE.ZIP"}) {
    ASSERT_EQ(chmod((up + name).c_str(), 0444), 0);
    read_only.emplace_back(name, t_.Read(std::string("BOARD/UPLOAD/") + name));
  }
  EXPECT_EQ(Run(), 0) << out_ << err_;

  for (const auto& [name, before] : read_only) {
    SCOPED_TRACE(name);
    EXPECT_EQ(t_.Read("BOARD/UPLOAD/" + name), before) << "a read-only upload was rewritten";
    EXPECT_EQ(ListedSize(name), static_cast<long>(before.size()));
  }
  // The changed ones hold what was added and are listed with their size now.
  EXPECT_NE(ArchiveMember(Format::kZip, up + "DIZ.ZIP", "AD.TXT"), "");
  EXPECT_NE(ArchiveMember(Format::kZip, up + "BARE.ZIP", "AD.TXT"), "");
  EXPECT_NE(ArchiveMember(Format::kZip, up + "NFO.ZIP", "FILE_NFO.DIZ")
                .find("UPLOADED TO THE TEST BOARD"),
            std::string::npos);
  for (const char* name : {"DIZ.ZIP", "NFO.ZIP", "BARE.ZIP"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ListedSize(name), SizeOnBoard(name));
  }
}

}  // namespace
}  // namespace tidylist
