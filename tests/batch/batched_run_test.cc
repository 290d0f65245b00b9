// A run that writes and moves its uploads a batch at a time leaves the
// board as one that does it upload by upload: the same bytes in every
// listing, the same files in the same places, the same log, line for line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "tests/batch/board_fixture.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Board;

std::string Entry(std::string_view name, std::string_view description) {
  std::string line(name);
  line.resize(12, ' ');
  return line + "      1  01-01-94  " + std::string(description) + "\r\n";
}

// The board: key words that move into an area of their own, into the export
// listing itself, and into a directory that is not there; an upload renamed
// for ISO 9660 whose appended entry (in a check listing the run appends to)
// describes a sibling that no other entry names; a duplicate; an upload
// described nowhere.
void MakeBoard(Board& board, std::size_t batch_uploads) {
  board.batch_uploads = batch_uploads;
  board.verbose = true;
  board.Ini("NODIZ=YES\r\nFILTER=OFF\r\nSKIPEXT=YES\r\nISO=9\r\nDUPES=YES\r\nHOLD=C:\\HOLD\\\r\n");
  board.settings.smart_switch = 'Y';
  board.settings.check_pattern = "C:\\LISTS\\*.*";
  board.tmp.MakeDir("GAMES");
  board.tmp.MakeDir("TOOLS");
  board.tmp.MakeDir("HOLD");
  board.AddRule("GAME", "C:\\GAMES\\", "C:\\GAMES\\GAMES.DIR", 1);
  board.AddRule("TOOL", "C:\\TOOLS\\", "C:\\LISTS\\NEWFILES.TXT", 2);
  board.AddRule("NOWHERE", "C:\\NOWHERE\\", "C:\\LISTS\\NOWHERE.DIR", 3);
  board.tmp.Write("LISTS/NEWFILES.TXT", Entry("OLD.ZIP", "listed before") + "\x1a");
  std::string dir1;
  for (const char* name : {"G1.ZIP", "G2.ZIP", "T1.ZIP", "T2.ZIP", "N1.ZIP", "P1.TXT", "X!.ARJ"}) {
    board.tmp.Write("UPLOAD/" + std::string(name), std::string("the file ") + name);
    const std::string text = std::string(name).starts_with("G")   ? "A GAME to play"
                             : std::string(name).starts_with("T") ? "A TOOL for sysops"
                             : std::string(name).starts_with("N") ? "Bound NOWHERE"
                                                                  : "Plain words";
    dir1 += Entry(std::string(name) == "X!.ARJ" ? "X!.ZIP" : name, text);
    dir1 += "                               | and a second line\r\n";
  }
  board.tmp.Write("LISTS/DIR1", dir1);
  board.tmp.Write("UPLOAD/X_.LZH", "the file X_.LZH");
  board.tmp.Write("UPLOAD/Q1.DAT", "the file Q1.DAT");
  // The same content as G1.ZIP.
  board.tmp.Write("UPLOAD/ZZ.ZIP", "the file G1.ZIP");
}

// Every file of the board (the key-word database and the run's own files
// aside) with its content.
std::map<std::string, std::string> Files(const testing::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), dir.path()).string();
    if (name.starts_with("ZEVUZOVE") || name.starts_with("UPLOAD/TIDYLIST.")) continue;
    files[name] = testing::ReadHostFile(e.path().string());
  }
  return files;
}

TEST(BatchedRunTest, LeavesTheBoardAsARunOfOneUploadAtATime) {
  Board one;
  Board batched;
  MakeBoard(one, 1);
  MakeBoard(batched, 256);
  const RunSummary by_one = one.Run();
  const RunSummary by_batch = batched.Run();
  ASSERT_EQ(by_one.moved, 4) << one.out.str();
  EXPECT_EQ(by_batch.moved, by_one.moved);
  EXPECT_EQ(by_batch.listed, by_one.listed);
  EXPECT_EQ(by_batch.not_found, by_one.not_found);
  EXPECT_EQ(by_batch.not_moved, by_one.not_moved);
  EXPECT_EQ(by_batch.failures, by_one.failures);
  EXPECT_EQ(Files(batched.tmp), Files(one.tmp));
  EXPECT_EQ(batched.out.str(), one.out.str());
  EXPECT_EQ(batched.stop.messages(), one.stop.messages());
  // The sibling was described by the entry the run appended to a listing
  // it was still scanning.
  EXPECT_NE(one.tmp.Read("LISTS/NEWFILES.TXT").find("X_.LZH"), std::string::npos);
  EXPECT_NE(one.out.str().find("X_.LZH       listed    C:\\LISTS\\NEWFILES.TXT - "
                               "C:\\LISTS\\NEWFILES.TXT"),
            std::string::npos)
      << one.out.str();
}

}  // namespace
}  // namespace tidylist
