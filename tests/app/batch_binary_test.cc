// The built program run from cron, on a copy of the sample board: entries
// land in the listings, key words move files, and a second run over the
// same board adds nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "dos/error_state.h"
#include "keywords/keyword_table.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

class BatchBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.CopyIn(std::string(TIDYLIST_SOURCE_DIR) + "/examples/board", "BOARD");
  }

  int Run(const std::string& extra_env = "") {
    const std::string board = t_.Path("BOARD");
    const std::string cmd = "cd '" + board + "' && env -i PATH=\"$PATH\" TMPDIR=/tmp " +
                            "ASAN_OPTIONS=detect_leaks=0 TIDYLIST_DRIVE_C='" + board + "' " +
                            extra_env + " '" TIDYLIST_BINARY "' </dev/null >'" +
                            t_.Path("out.txt") + "' 2>'" + t_.Path("err.txt") + "'";
    const int status = std::system(cmd.c_str());
    out_ = t_.Read("out.txt");
    err_ = t_.Read("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void SetIni(const std::string& key, const std::string& value) {
    std::string ini = t_.Read("BOARD/TIDYLIST.INI");
    const std::string line = "\n" + key + "=";
    const auto at = ini.find(line);
    ASSERT_NE(at, std::string::npos) << key;
    const auto end = ini.find('\n', at + 1);
    ini.replace(at + 1, end - at - 1, key + "=" + value + "\r");
    t_.Write("BOARD/TIDYLIST.INI", ini);
  }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TempDir t_;
  std::string out_, err_;
};

TEST_F(BatchBinaryTest, ListsEveryUploadOnceAndPrintsASummary) {
  ASSERT_EQ(Run(), 0) << err_;
  const std::string listing = t_.Read("BOARD/LISTS/NEWFILES.TXT");
  // Described from its own FILE_ID.DIZ.
  EXPECT_NE(listing.find("ZN3MSGS.ZIP    111919  "), std::string::npos) << listing;
  EXPECT_NE(listing.find("This is a collection of all of the messages"), std::string::npos);
  // Described from a check listing.
  EXPECT_NE(listing.find("A collection of unusual jokes"), std::string::npos);
  // Nothing found anywhere.
  EXPECT_NE(listing.find("NOTES.TXT          45  "), std::string::npos);
  EXPECT_EQ(Count(listing, "** Description Not Found **"), 1u);
  EXPECT_NE(out_.find("Options: "), std::string::npos) << out_;
  EXPECT_NE(out_.find("tidylist: 7 listed, 0 moved, 1 without description"), std::string::npos)
      << out_;

  // The next night nothing is new: the listing is left as it was.
  SetIni("R", "N");
  ASSERT_EQ(Run(), 0) << err_;
  EXPECT_EQ(t_.Read("BOARD/LISTS/NEWFILES.TXT"), listing);
  EXPECT_NE(out_.find("0 listed, 0 moved, 0 without description"), std::string::npos) << out_;
}

TEST_F(BatchBinaryTest, KeyWordsMoveFilesAndEntries) {
  {
    ErrorState errors;
    KeywordTable table(errors);
    table.set_name("C:\\ZEVUZOVE", t_.Path("BOARD/ZEVUZOVE.DB"));
    table.CREATE();
    ASSERT_EQ(errors.ERRORCODE(), 0) << errors.ERROR();
    table.CLEAR();
    table.record().PRIORITY = 1;
    table.record().WORD_ONE = "z-node";
    table.record().DEST_LISTING = "C:\\AREA\\AREA.TXT";
    table.record().DEST_DIRECTO = "C:\\AREA";
    table.ADD();
    ASSERT_EQ(errors.ERRORCODE(), 0) << errors.ERROR();
    table.CLOSE();
  }
  t_.MakeDir("BOARD/AREA");
  SetIni("S", "Y");
  ASSERT_EQ(Run(), 0) << err_;
  EXPECT_FALSE(t_.Exists("BOARD/UPLOAD/ZN3MSGS.ZIP"));
  EXPECT_TRUE(t_.Exists("BOARD/AREA/ZN3MSGS.ZIP"));
  const std::string area = t_.Read("BOARD/AREA/AREA.TXT");
  EXPECT_EQ(area.rfind("ZN3MSGS.ZIP    111919  ", 0), 0u) << area;
  EXPECT_EQ(t_.Read("BOARD/LISTS/NEWFILES.TXT").find("ZN3MSGS.ZIP"), std::string::npos);
  EXPECT_NE(out_.find(" 1 moved,"), std::string::npos) << out_;
}

}  // namespace
}  // namespace tidylist
