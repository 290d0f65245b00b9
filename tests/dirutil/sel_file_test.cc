#include "dirutil/sel_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "tests/dirutil/dirutil_fixture.h"
#include "tests/support/screen_support.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::AreaAttributes;
using testing::AreaText;
using testing::MakeFile;
using testing::SetDirTime;
using testing::TempDir;
using testing::UtilityRig;

// C:\BBS holds the parent entry, two sub-directories and three files:
//   ..  FILES  UPLOAD  README (no extension)  NOTES.TXT  FILE.ZIP
class SelFileTest : public ::testing::Test {
 protected:
  SelFileTest() {
    MakeFile(board_, "BBS/FILE.ZIP", 1234567, 1994, 1, 6, 9, 5);
    MakeFile(board_, "BBS/NOTES.TXT", 512, 2026, 3, 5, 13, 7);
    MakeFile(board_, "BBS/README", 80, 2000, 12, 31, 0, 15);
    MakeFile(board_, "BBS/UPLOAD/NEW.ARJ", 100, 2026, 3, 5, 13, 7);
    board_.MakeDir("BBS/FILES");
    for (const char* dir : {"", "BBS", "BBS/FILES", "BBS/UPLOAD"}) SetDirTime(board_, dir);
  }

  // A line of the screen's text, rows from 1.
  static std::string Line(const std::string& screen, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) start = screen.find('\n', start) + 1;
    const std::size_t end = screen.find('\n', start);
    return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }

  TempDir board_;
};

TEST_F(SelFileTest, MainWindowGolden) {
  UtilityRig rig(board_, "BBS");
  rig.WatchScreens();
  rig.terminal.Keys({kKeyEsc});
  EXPECT_EQ(SEL_FILE(rig.services, "Choose the upload directory"), "");
  ASSERT_EQ(rig.screens.size(), 1u);
  std::cout << rig.screens[0] << "\n";
}

}  // namespace
}  // namespace tidylist
