// Whole runs on boards set up as a careless or hostile caller could leave
// them: a forged note of an interrupted move in the upload directory, the
// program's own files among the uploads or named as a move's target, a
// key-word record that names the scratch drive's letter, two uploads whose
// names differ only in letter case, and the partial copies of a run that
// died.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "batch/pcb_import.h"
#include "tests/batch/board_fixture.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Board;

// A first line of a listing entry, in its columns.
std::string Entry(std::string_view name, int size, std::string_view text) {
  return Fit(name, 12) +
         Fit(std::string(9 - std::min<std::size_t>(9, std::to_string(size).size()), ' ') +
                 std::to_string(size) + "  01-01-94",
             19) +
         "  " + std::string(text) + "\r\n";
}

// The names of a listing's entries.
std::vector<std::string> Names(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    const std::string name(TrimRight(line.substr(0, std::min<std::size_t>(12, line.size()))));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::int64_t Records(Board& board) {
  ErrorState errors;
  KeywordTable table(errors);
  table.set_name("C:\\ZEVUZOVE", board.tmp.Path("ZEVUZOVE.DB"));
  table.OPEN();
  const std::int64_t records = errors.ok() ? table.RECORDS() : -1;
  table.CLOSE();
  return records;
}

// The upload directory is the start directory (D= blank): a caller can
// upload a note of an interrupted move, but the run never reads one from
// the uploads, and it lists none of its own files.
TEST(HostileBoardsTest, AForgedMoveNoteDeletesNothing) {
  Board board;
  board.settings.upload_dir = "";
  board.settings.smart_switch = 'Y';
  board.AddRule("NEVERSEEN", "C:\\LISTS\\", "C:\\LISTS\\AREA.DIR");
  board.tmp.Write("TIDYLIST.BAK", "NODIZ=YES\r\n");
  board.tmp.Write("LISTS/NEWFILES.TXT", Entry("OLD.ZIP", 10, "An old entry"));
  // A caller's upload of the database's size, and notes naming the
  // database and another caller's upload as moves to finish.
  const auto db_size = fs::file_size(board.tmp.Path("ZEVUZOVE.DB"));
  board.tmp.Write("DUMMY.ZIP", std::string(db_size, 'd'));
  board.tmp.Write("OTHER.ZIP", std::string(db_size, 'o'));
  board.tmp.Write("TIDYMOVE.$$$",
                  "C:\\ZEVUZOVE.DB\r\nC:\\DUMMY.ZIP\r\nC:\\LISTS\\NEWFILES.TXT\r\n0\r\n");
  const RunSummary summary = board.Run();
  EXPECT_TRUE(summary.ran);
  EXPECT_TRUE(board.tmp.Exists("ZEVUZOVE.DB"));
  EXPECT_EQ(Records(board), 1) << "the key-word table was lost";
  for (const char* name : {"DUMMY.ZIP", "OTHER.ZIP", "TIDYLIST.INI", "TIDYLIST.BAK"}) {
    EXPECT_TRUE(board.tmp.Exists(name)) << name;
  }
  EXPECT_EQ(Names(board.Listing("NEWFILES.TXT")),
            (std::vector<std::string>{"OLD.ZIP", "DUMMY.ZIP", "OTHER.ZIP"}));
}

// An upload that bears the name of one of the program's files is never
// moved over it, whatever directory a record names.
TEST(HostileBoardsTest, AMoveNeverReplacesTheProgramsFiles) {
  Board board;
  board.settings.smart_switch = 'Y';
  board.AddRule("TAKEOVER", "C:\\", "C:\\LISTS\\AREA.DIR");
  const std::string ini = board.tmp.Read("TIDYLIST.INI");
  board.tmp.Write("UPLOAD/TIDYLIST.INI", "D=C:\\\r\nS=Y\r\n");
  board.tmp.Write("UPLOAD/ZEVUZOVE.DB", "not a database");
  board.tmp.Write("LISTS/DIR1", Entry("TIDYLIST.INI", 1, "TAKEOVER of the board") +
                                    Entry("ZEVUZOVE.DB", 1, "TAKEOVER of the key words"));
  const RunSummary summary = board.Run();
  EXPECT_EQ(summary.moved, 0);
  EXPECT_EQ(board.tmp.Read("TIDYLIST.INI"), ini);
  EXPECT_EQ(Records(board), 1);
  EXPECT_TRUE(board.tmp.Exists("UPLOAD/TIDYLIST.INI"));
  EXPECT_TRUE(board.tmp.Exists("UPLOAD/ZEVUZOVE.DB"));
  ASSERT_EQ(board.stop.messages().size(), 2u);
  for (const std::string& message : board.stop.messages()) {
    EXPECT_NE(message.find("ACCESS DENIED"), std::string::npos) << message;
  }
}

// While archives are unpacked the scratch directory has a drive letter of
// its own; a record naming that letter finds no drive all the same, so
// that nothing is moved into the scratch directory (which the end of the
// run empties) and nothing depends on whether an archive was opened.
TEST(HostileBoardsTest, TheScratchDrivesLetterIsNoDestination) {
  struct Case {
    const char* directory;
    const char* listing;
    const char* error;  // the start of each stop message
  } const cases[] = {
      {"Z:\\", "C:\\LISTS\\AREA.DIR", "Error Copying C:\\UPLOAD\\"},
      {"C:\\AREA\\", "Z:\\AREA.DIR", "Error Writing Z:\\AREA.DIR - PATH NOT FOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory + std::string(" ") + c.listing);
    Board board;
    board.Ini("FILTER=OFF\r\n");
    board.settings.smart_switch = 'Y';
    board.tmp.MakeDir("AREA");
    board.AddRule("SCRATCHY", c.directory, c.listing);
    // A.ZIP is described by the FILE_ID.DIZ its archiver unpacks, B.TXT
    // afterwards by the check listing.
    board.recording.set_action([&board](const std::string& line) {
      if (line.rfind("PKUNZIP ", 0) == 0) {
        std::ofstream(board.dos.CurrentHostDir() + "/FILE_ID.DIZ") << "A SCRATCHY archive\r\n";
      }
    });
    board.Upload("A.ZIP");
    board.Upload("B.TXT");
    board.tmp.Write("LISTS/DIR1", Entry("B.TXT", 100, "SCRATCHY text"));
    const RunSummary summary = board.Run();
    EXPECT_TRUE(summary.ran);
    EXPECT_EQ(summary.moved, 0);
    EXPECT_EQ(summary.listed, 2);
    EXPECT_TRUE(board.tmp.Exists("UPLOAD/A.ZIP"));
    EXPECT_TRUE(board.tmp.Exists("UPLOAD/B.TXT"));
    EXPECT_TRUE(fs::is_empty(board.tmp.Path("AREA")));
    EXPECT_FALSE(board.tmp.Exists("LISTS/AREA.DIR"));
    ASSERT_EQ(board.stop.messages().size(), 2u);
    for (const std::string& message : board.stop.messages()) {
      EXPECT_EQ(message.rfind(c.error, 0), 0u) << message;
      EXPECT_NE(message.find("PATH NOT FOUND"), std::string::npos) << message;
    }
  }
}

// Foo.zip and foo.zip are one DOS name: the run lists, describes and moves
// one host file under it, says once that the other is ignored, and leaves
// the other where it is.
TEST(HostileBoardsTest, UploadsWhoseNamesDifferOnlyInCase) {
  Board board;
  board.settings.smart_switch = 'Y';
  board.tmp.MakeDir("AREA");
  board.AddRule("TWIN", "C:\\AREA\\", "C:\\LISTS\\AREA.DIR");
  board.tmp.Write("UPLOAD/Foo.zip", "the first twin");
  board.tmp.Write("UPLOAD/foo.zip", "the second twin, which is longer");
  board.tmp.Write("LISTS/DIR1", Entry("FOO.ZIP", 1, "A TWIN upload"));
  const RunSummary summary = board.Run();
  EXPECT_EQ(summary.moved, 1);
  EXPECT_EQ(board.tmp.Read("AREA/FOO.ZIP"), "the first twin");
  const std::vector<std::string> area = board.Listing("AREA.DIR");
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(area[0].substr(0, 21), "FOO.ZIP            14") << "the size of the file moved";
  EXPECT_EQ(board.tmp.Read("UPLOAD/foo.zip"), "the second twin, which is longer");
  const std::string out = board.out.str();
  const std::string note = "FOO.ZIP: another file of the same DOS name is ignored";
  ASSERT_NE(out.find(note), std::string::npos) << out;
  EXPECT_EQ(out.find(note, out.find(note) + 1), std::string::npos) << "said once";
}

// The partial copies that a run killed while copying into a file area left
// are removed by the next run; those of a run still copying are not.
TEST(HostileBoardsTest, PartialCopiesOfDeadRunsAreRemovedAtTheStart) {
  Board board;
  board.settings.smart_switch = 'Y';
  board.tmp.MakeDir("AREA");
  board.AddRule("NEVERSEEN", "C:\\AREA\\", "C:\\LISTS\\AREA.DIR");
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const pid_t alive = fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  const std::string stale = "AREA/.tidylist-copy-" + std::to_string(dead) + "-1";
  const std::string busy = "AREA/.tidylist-copy-" + std::to_string(alive) + "-1";
  board.tmp.Write(stale, "half a copy");
  board.tmp.Write(busy, "a copy being written");
  board.Upload("ONE.TXT");
  (void)board.Run();
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);
  EXPECT_FALSE(board.tmp.Exists(stale));
  EXPECT_TRUE(board.tmp.Exists(busy));
}

}  // namespace
}  // namespace tidylist
