// Whole batch runs with the host's archivers and the checks a sysop can ask
// for: damaged archives (TEST=YES) and duplicates by content (DUPES=YES) get
// no entry and go to HOLD; DESC.SDI describes (SDI=YES); a dry run predicts
// all of it and changes nothing.
#include "batch/upload_checks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch/pcb_import.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/command_interpreter.h"
#include "host/dry_run_host.h"
#include "keywords/keyword_table.h"
#include "tests/batch/board_fixture.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/exec/raw_zip.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Format;
using testing::HaveProgram;
using testing::Lines;
using testing::MakeArchive;
using testing::Member;
using testing::RawZipMember;
using testing::TempDir;
using testing::WriteRawZip;
using testing::ZipMethod;

// A board on drive C: (UPLOAD, LISTS, HOLD, AREA) run with the real
// command interpreter; TMPDIR is a directory of the test's own.
class ChecksBoard {
 public:
  // Members are built in declaration order, and this list relies on it: board_ needs tmp_, dos_
  // needs errors_ and board_, config_ and shell_ need dos_. In reverse, tmp_ is destroyed last,
  // after everything that refers to paths below it.
  ChecksBoard()
      : board_(tmp_.Path("BOARD")),
        dos_(errors_, DriveMap{{'C', board_}}, board_),
        config_(dos_, "C:\\TIDYLIST.INI"),
        shell_(dos_, CommandOptions{}),
        keywords_(errors_) {
    // TMP lies beside BOARD, not in it, so temporary files of a run can't turn up on drive C: and
    // be taken for board files.
    for (const char* dir : {"BOARD/UPLOAD", "BOARD/LISTS", "BOARD/HOLD", "BOARD/AREA", "TMP"}) {
      tmp_.MakeDir(dir);
    }
    // The table has two names, the DOS one and the host path of the database. CREATE makes it
    // empty, so a board has no key-word rules until a test calls Rule.
    keywords_.set_name("C:\\ZEVUZOVE", board_ + "/ZEVUZOVE.DB");
    keywords_.CREATE();
    settings_.upload_dir = "C:\\UPLOAD";
    settings_.check_pattern = "C:\\LISTS\\DIR*";
    settings_.export_name = "C:\\LISTS\\NEWFILES.TXT";
    settings_.smart_switch = 'Y';
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. TMPDIR belongs to the whole process and is inherited by the archivers it starts,
    // so the destructor has to put it back for the tests that follow.
    const char* old = getenv("TMPDIR");
    if (old != nullptr) saved_tmpdir_ = old;
    setenv("TMPDIR", tmp_.Path("TMP").c_str(), 1);
  }
  ~ChecksBoard() {
    keywords_.CLOSE();
    // The saved string stays empty when getenv gave null; the variable is then removed, since
    // setting it to an empty string would not be the same state.
    if (saved_tmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    }
  }

  void Ini(std::string_view text) { tmp_.Write("BOARD/TIDYLIST.INI", text); }
  std::string Path(std::string_view relative) const { return board_ + "/" + std::string(relative); }
  // Adds one key-word rule: an upload whose description holds the word goes to the directory and
  // gets its entry in the given listing. CLEAR comes first so that no field of an earlier record
  // carries over. The ASSERT leaves only this function, not the calling test, but still marks that
  // test as failed.
  void Rule(std::string_view word, std::string_view directory, std::string_view listing) {
    keywords_.CLEAR();
    SMA& r = keywords_.record();
    r.PRIORITY = 1;
    r.WORD_ONE = word;
    r.DEST_DIRECTO = directory;
    r.DEST_LISTING = listing;
    keywords_.ADD();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
  }

  /// One batch run; its log lines (options line left out).
  std::vector<std::string> Run(bool dry_run = false) {
    // The stream is shared by all runs of a board, so it is emptied here; otherwise the lines of
    // an earlier run would be returned again.
    out_.str("");
    // Declared in order of dependence: each object refers to ones above it, so destruction from
    // the bottom up never leaves a reference to something already gone. They stay null in a real
    // run.
    std::unique_ptr<ErrorState> errors;
    std::unique_ptr<DryRunHost> dry;
    std::unique_ptr<DosFs> dos;
    std::unique_ptr<Config> config;
    std::unique_ptr<SystemCommandInterpreter> shell;
    std::unique_ptr<KeywordTable> keywords;
    // These pointers select one complete set of services. A real run uses the board's members; a
    // dry run replaces all five, so none of its state reaches the members that a later real run
    // uses.
    DosFs* d = &dos_;
    Config* c = &config_;
    CommandInterpreter* s = &shell_;
    KeywordTable* k = &keywords_;
    ErrorState* e = &errors_;
    if (dry_run) {
      // The dry run's own program state, as `tidylist --dry-run` has it.
      errors = std::make_unique<ErrorState>();
      // The dry-run host wraps the default one and sits below DosFs, so file work done through dos
      // passes through it.
      dry = std::make_unique<DryRunHost>(DefaultHost());
      dos = std::make_unique<DosFs>(*errors, *dry, DriveMap{{'C', board_}}, board_);
      config = std::make_unique<Config>(*dos, "C:\\TIDYLIST.INI");
      shell = std::make_unique<SystemCommandInterpreter>(*dos, CommandOptions{});
      keywords = std::make_unique<KeywordTable>(*errors);
      // Read-only has to be set before OPEN. The table opens the same database file that keywords_
      // has in use.
      keywords->set_read_only(true);
      keywords->set_name("C:\\ZEVUZOVE", board_ + "/ZEVUZOVE.DB");
      keywords->OPEN();
      d = dos.get();
      c = config.get();
      s = shell.get();
      k = keywords.get();
      e = errors.get();
    }
    // The null stands where a screen status could be given; messages go to out_ and become the
    // log. stop_ and clock_ are shared by both kinds of run, so a dry run and a real one see the
    // same date.
    BatchServices services{{*e, *d, *c, *s, stop_, *k, clock_}, nullptr, out_};
    summary_ = PCB_IMPORT(services, settings_);
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out_.str())) {
      // The upload lines, without the options line and the notice of an
      // empty key-word table.
      if (!line.starts_with("Options:") && !line.starts_with("Smart is on")) lines.push_back(line);
    }
    return lines;
  }

  // The counts of the latest run only; each Run overwrites them.
  const RunSummary& summary() const { return summary_; }
  std::string Listing(std::string_view name) const {
    return tmp_.Read("BOARD/LISTS/" + std::string(name));
  }
  bool Exists(std::string_view relative) const { return fs::exists(Path(relative)); }

 private:
  TempDir tmp_;
  std::string board_;
  ErrorState errors_;
  DosFs dos_;
  Config config_;
  SystemCommandInterpreter shell_;
  testing::RecordingStopBox stop_;
  KeywordTable keywords_;
  testing::FakeClock clock_{{1994, 1, 5}};
  std::ostringstream out_;
  BatchSettings settings_;
  RunSummary summary_;
  std::string saved_tmpdir_;
};

// Each test that builds or reads ZIP files needs both programs and is skipped without them. The
// archivers for LZH and ARJ are looked for separately, where they are used.
bool HaveArchivers() { return HaveProgram("zip") && HaveProgram("unzip"); }

// The members of an ordinary upload: a description and a 2,000-byte program. Two calls with
// different text give archives of different content, which the duplicate tests depend on.
std::vector<Member> Described(const std::string& text) {
  return {{"FILE_ID.DIZ", text + "\r\n", ""}, {"PROGRAM.EXE", std::string(2000, 'p'), ""}};
}

// Joins the log for searching. Each line gets its line end, so a searched text that ends in "\n"
// also proves that nothing follows the expected detail.
std::string Log(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Puts intact and damaged archives into one run, so that it also shows a bad archive doesn't keep
// the good ones from being listed. The three damaged ones fail in different ways: cut short, wrong
// checksum, and too large when expanded.
TEST(UploadChecksTest, DamagedArchivesAreHeldAndIntactOnesListed) {
  if (!HaveArchivers()) GTEST_SKIP();
  ChecksBoard board;
  board.Ini("TEST=YES\r\nHOLD=C:\\HOLD\\\r\nFILTER=OFF\r\n");
  ASSERT_TRUE(MakeArchive(Format::kZip, board.Path("UPLOAD/GOOD.ZIP"), Described("Intact zip")));
  // LZH and ARJ join in only where their archiver is installed. The same condition guards the
  // matching check of the listing below, and the two must stay in step.
  if (HaveProgram("jlha")) {
    ASSERT_TRUE(MakeArchive(Format::kLzh, board.Path("UPLOAD/GOOD.LZH"), Described("Intact lzh")));
  }
  if (HaveProgram("arj")) {
    ASSERT_TRUE(MakeArchive(Format::kArj, board.Path("UPLOAD/GOOD.ARJ"), Described("Intact arj")));
  }
  const std::string good = testing::ReadHostFile(board.Path("UPLOAD/GOOD.ZIP"));
  TempDir other;
  // A ZIP ends with a record of at least 22 bytes that leads to its directory. Without a comment
  // in the archive, dropping 40 bytes removes that record and part of the directory before it. The
  // file is made in a second directory because the board's own TempDir is private.
  other.Write("CUT.ZIP", good.substr(0, good.size() - 40));
  fs::copy_file(other.Path("CUT.ZIP"), board.Path("UPLOAD/CUT.ZIP"));
  // Written byte by byte rather than with zip, which would not make a member whose stored checksum
  // is wrong. The log below has to name that member, FILE_ID.DIZ.
  WriteRawZip(board.Path("UPLOAD/FLIP.ZIP"),
              {{"FILE_ID.DIZ", "Flipped\r\n", ZipMethod::kStored, 1}});
  WriteRawZip(board.Path("UPLOAD/BOMB.ZIP"),
              {{"A.DAT", "", ZipMethod::kBzip2Zeros, 0}, {"B.DAT", "", ZipMethod::kBzip2Zeros, 0}});
  const std::string log = Log(board.Run());
  const std::string cut_size = GroupedNumber(good.size() - 40);
  // The fields are the name padded to 12, the outcome padded to 9, and then four more, with a dash
  // for an empty one; the second of them is where the file went. The detail comes last. For a cut
  // archive it holds the size after the cut, so the expected number is derived from the real
  // archive, whose size depends on the installed zip.
  EXPECT_NE(log.find("CUT.ZIP      damaged   - C:\\HOLD\\CUT.ZIP - - truncated after " + cut_size +
                     " bytes\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("FLIP.ZIP     damaged   - C:\\HOLD\\FLIP.ZIP - - FILE_ID.DIZ: bad CRC\n"),
            std::string::npos)
      << log;
  // The limit in the message is 16 MiB, 16 * 1024 * 1024 = 16,777,216 bytes.
  EXPECT_NE(log.find("BOMB.ZIP     damaged   - C:\\HOLD\\BOMB.ZIP - - expands beyond "
                     "16,777,216 bytes\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(board.summary().damaged, 3);
  // Held means moved: the file must be in HOLD and no longer in UPLOAD.
  for (const char* name : {"CUT.ZIP", "FLIP.ZIP", "BOMB.ZIP"}) {
    EXPECT_TRUE(board.Exists(std::string("HOLD/") + name)) << name;
    EXPECT_FALSE(board.Exists(std::string("UPLOAD/") + name)) << name;
  }
  const std::string listing = board.Listing("NEWFILES.TXT");
  EXPECT_NE(listing.find("Intact zip"), std::string::npos);
  if (HaveProgram("jlha")) {
    EXPECT_NE(listing.find("Intact lzh"), std::string::npos);
  }
  if (HaveProgram("arj")) {
    EXPECT_NE(listing.find("Intact arj"), std::string::npos);
  }
  EXPECT_EQ(listing.find("FLIP"), std::string::npos);
  EXPECT_EQ(listing.find("CUT"), std::string::npos);
}

// With no HOLD directory there is nowhere to move the file, so the field for its new place is a
// dash. As the upload stays and gets no entry, the second run meets the same state and must log
// the same single line.
TEST(UploadChecksTest, WithoutHoldTheDamagedUploadStaysAndIsReportedAgain) {
  if (!HaveArchivers()) GTEST_SKIP();
  ChecksBoard board;
  board.Ini("TEST=YES\r\n");
  WriteRawZip(board.Path("UPLOAD/FLIP.ZIP"),
              {{"FILE_ID.DIZ", "Flipped\r\n", ZipMethod::kStored, 1}});
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(board.Run(),
              std::vector<std::string>{"FLIP.ZIP     damaged   - - - - FILE_ID.DIZ: bad CRC"})
        << run;
    EXPECT_TRUE(board.Exists("UPLOAD/FLIP.ZIP"));
  }
  EXPECT_TRUE(board.Listing("NEWFILES.TXT").empty());
}

// HOLD alone switches nothing on. Without TEST the bad checksum is not reported as damage; the run
// merely gets no description from the archive, logs not-found and leaves the file in UPLOAD.
TEST(UploadChecksTest, WithoutTestTheDamagedArchiveIsListedAsBefore) {
  if (!HaveArchivers()) GTEST_SKIP();
  ChecksBoard board;
  board.Ini("HOLD=C:\\HOLD\\\r\nDUPES=NO\r\n");
  WriteRawZip(board.Path("UPLOAD/FLIP.ZIP"),
              {{"FILE_ID.DIZ", "Flipped\r\n", ZipMethod::kStored, 1}});
  const std::vector<std::string> log = board.Run();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("FLIP.ZIP     not-found")) << log[0];
  EXPECT_TRUE(board.Exists("UPLOAD/FLIP.ZIP"));
}

// Three runs on one board. The first lists two originals, one of which is moved away by a rule;
// the second meets copies of both and a pair of new twins; the third shows that an original counts
// only while its file exists.
TEST(UploadChecksTest, CopyUnderANewNameIsTheDuplicateOfTheFirst) {
  if (!HaveArchivers()) GTEST_SKIP();
  ChecksBoard board;
  board.Ini("DUPES=YES\r\nHOLD=C:\\HOLD\\\r\nFILTER=OFF\r\n");
  // Only the description "A GAME" holds the word, so SPACE.ZIP moves to AREA while FIRST.ZIP stays
  // in UPLOAD. Originals are thus looked for in both places.
  board.Rule("GAME", "C:\\AREA\\", "C:\\LISTS\\AREA.DIR");
  ASSERT_TRUE(MakeArchive(Format::kZip, board.Path("UPLOAD/FIRST.ZIP"), Described("A program")));
  ASSERT_TRUE(MakeArchive(Format::kZip, board.Path("UPLOAD/SPACE.ZIP"), Described("A GAME")));
  EXPECT_EQ(board.Run().size(), 2u);
  EXPECT_TRUE(board.Exists("AREA/SPACE.ZIP"));
  // AGAIN.ZIP comes before FIRST.ZIP by name, yet must be the duplicate: a file listed in an
  // earlier run takes precedence over name order.
  fs::copy_file(board.Path("UPLOAD/FIRST.ZIP"), board.Path("UPLOAD/AGAIN.ZIP"));
  fs::copy_file(board.Path("AREA/SPACE.ZIP"), board.Path("UPLOAD/SPACE2.ZIP"));
  // Two uploads of one run with the same content: the first is listed.
  ASSERT_TRUE(MakeArchive(Format::kZip, board.Path("UPLOAD/NEW1.ZIP"), Described("New")));
  fs::copy_file(board.Path("UPLOAD/NEW1.ZIP"), board.Path("UPLOAD/NEW2.ZIP"));
  const std::string log = Log(board.Run());
  // For a duplicate the last field is the DOS path of the original, at the place where it is now.
  EXPECT_NE(log.find("AGAIN.ZIP    duplicate - C:\\HOLD\\AGAIN.ZIP - - C:\\UPLOAD\\FIRST.ZIP\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("SPACE2.ZIP   duplicate - C:\\HOLD\\SPACE2.ZIP - - C:\\AREA\\SPACE.ZIP\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("NEW1.ZIP     listed"), std::string::npos) << log;
  EXPECT_NE(log.find("NEW2.ZIP     duplicate - C:\\HOLD\\NEW2.ZIP - - C:\\UPLOAD\\NEW1.ZIP\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(board.summary().duplicates, 3);
  // A file gone from the board is no original any more.
  fs::remove(board.Path("UPLOAD/FIRST.ZIP"));
  // The copy got no entry when it was held, so back in UPLOAD it is a new upload, and with
  // FIRST.ZIP gone nothing is left for it to duplicate.
  fs::rename(board.Path("HOLD/AGAIN.ZIP"), board.Path("UPLOAD/AGAIN.ZIP"));
  const std::string again = Log(board.Run());
  EXPECT_NE(again.find("AGAIN.ZIP    listed"), std::string::npos) << again;
}

// A second damaged FLIP.ZIP must not overwrite the one already in HOLD. It is stored as
// FLIP~1.ZIP, and the log gives that name. HOLD is written here without its final backslash, which
// has to work as well.
TEST(UploadChecksTest, HoldNeverReplacesAHeldFile) {
  if (!HaveArchivers()) GTEST_SKIP();
  ChecksBoard board;
  board.Ini("TEST=YES\r\nHOLD=C:\\HOLD\r\n");
  testing::TempDir other;
  other.Write("OLD", "held last week");
  fs::copy_file(other.Path("OLD"), board.Path("HOLD/FLIP.ZIP"));
  WriteRawZip(board.Path("UPLOAD/FLIP.ZIP"),
              {{"FILE_ID.DIZ", "Flipped\r\n", ZipMethod::kStored, 1}});
  EXPECT_EQ(board.Run(),
            std::vector<std::string>{
                "FLIP.ZIP     damaged   - C:\\HOLD\\FLIP~1.ZIP - - FILE_ID.DIZ: bad CRC"});
  EXPECT_EQ(testing::ReadHostFile(board.Path("HOLD/FLIP.ZIP")), "held last week");
}

// The dry run has to come first: a real run moves B.ZIP and FLIP.ZIP to HOLD, and there would be
// nothing left to predict.
TEST(UploadChecksTest, DryRunPredictsTheRealRun) {
  if (!HaveArchivers()) GTEST_SKIP();
  ChecksBoard board;
  board.Ini("TEST=YES\r\nDUPES=YES\r\nHOLD=C:\\HOLD\\\r\nFILTER=OFF\r\n");
  ASSERT_TRUE(MakeArchive(Format::kZip, board.Path("UPLOAD/A.ZIP"), Described("Same")));
  fs::copy_file(board.Path("UPLOAD/A.ZIP"), board.Path("UPLOAD/B.ZIP"));
  WriteRawZip(board.Path("UPLOAD/FLIP.ZIP"),
              {{"FILE_ID.DIZ", "Flipped\r\n", ZipMethod::kStored, 1}});
  const std::vector<std::string> predicted = board.Run(true);
  EXPECT_TRUE(board.Exists("UPLOAD/B.ZIP"));
  EXPECT_TRUE(board.Exists("UPLOAD/FLIP.ZIP"));
  EXPECT_TRUE(board.Listing("NEWFILES.TXT").empty());
  const std::vector<std::string> real = board.Run();
  // Whole logs are compared, so outcomes, HOLD paths, details and order must all agree. B.ZIP
  // tests this most: its original, A.ZIP, is a new upload of the same run, and the dry run writes
  // no entry for it to the listing.
  EXPECT_EQ(predicted, real);
  EXPECT_NE(Log(real).find("B.ZIP        duplicate"), std::string::npos) << Log(real);
  EXPECT_NE(Log(real).find("FLIP.ZIP     damaged"), std::string::npos) << Log(real);
}

// Both sources hold a description of SDI.ZIP, and the setting alone decides which one is used.
// Each pass has a board of its own, because an upload listed in the first would not be new in the
// second.
TEST(UploadChecksTest, DescSdiDescribesWithSdiAndTheCheckListingWithout) {
  if (!HaveArchivers()) GTEST_SKIP();
  for (const bool sdi : {false, true}) {
    ChecksBoard board;
    board.Ini(sdi ? "SDI=YES\r\nFILTER=OFF\r\n" : "FILTER=OFF\r\n");
    ASSERT_TRUE(MakeArchive(Format::kZip, board.Path("UPLOAD/SDI.ZIP"),
                            {{"DESC.SDI", "From its DESC.SDI\r\n", ""}, {"X.EXE", "MZ", ""}}));
    // The stream is a temporary, closed at the end of this statement, so the listing is complete
    // on disk before Run reads it. DIR1 fits the pattern DIR* of the settings.
    std::ofstream(board.Path("LISTS/DIR1"), std::ios::binary)
        << "SDI.ZIP          1234  01-01-94  From the check listing\r\n";
    const std::vector<std::string> log = board.Run();
    ASSERT_EQ(log.size(), 1u);
    const std::string listing = board.Listing("NEWFILES.TXT");
    if (sdi) {
      EXPECT_NE(listing.find("From its DESC.SDI"), std::string::npos) << listing;
      EXPECT_NE(log[0].find(" DESC.SDI "), std::string::npos) << log[0];
    } else {
      EXPECT_NE(listing.find("From the check listing"), std::string::npos) << listing;
    }
  }
}

// The type comes from the extension alone; no file of these names exists. PAK and EXE give no
// type, so such uploads have no archiver to test them with.
TEST(UploadChecksTest, TestedTypesAndCommands) {
  EXPECT_EQ(TestedType("FOO.ZIP"), ArchiverTool::kZip);
  EXPECT_EQ(TestedType("FOO.ARJ"), ArchiverTool::kArj);
  EXPECT_EQ(TestedType("FOO.LZH"), ArchiverTool::kLha);
  EXPECT_EQ(TestedType("FOO.PAK"), std::nullopt);
  EXPECT_EQ(TestedType("FOO.EXE"), std::nullopt);
  // The path goes into the command as it is, trailing blanks included: five blanks of padding and
  // the one before the redirection make six.
  EXPECT_EQ(TestCommand(ArchiverTool::kZip, "C:\\UP\\FOO.ZIP     "),
            "PKUNZIP -T C:\\UP\\FOO.ZIP      > NUL");
  EXPECT_EQ(TestCommand(ArchiverTool::kArj, "A.ARJ"), "ARJ T A.ARJ > NUL");
  EXPECT_EQ(TestCommand(ArchiverTool::kLha, "A.LZH"), "LHA T A.LZH > NUL");
}

}  // namespace
}  // namespace tidylist
