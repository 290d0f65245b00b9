// Whole batch runs, with the host's real archivers, over upload directories
// filled with what strangers may send: names full of shell characters,
// archives with links, "../" members or a gigabyte FILE_ID.DIZ, garbage
// that only looks like an archive, uploads that vanish during the run, a
// full disk. Every run must finish, change nothing outside the board and
// lose no upload.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/pcb_import.h"
#include "exec/command_interpreter.h"
#include "tests/batch/board_fixture.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/exec/raw_zip.h"
#include "tests/support/file_size_limit.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::FakeClock;
using testing::Lines;
using testing::Member;
using testing::RawZip;
using testing::ZipMethod;

// ---- The board. ----

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under `root` (relative path -> content), leaving out `skip`.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      files[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[rel] = std::to_string(it->file_size()) + ":" +
                   (it->file_size() < (1u << 20) ? ReadHost(it->path()) : "");
    } else {
      files[rel] = "dir";
    }
  }
  return files;
}

// A sandbox holding the board (drive C:), the run's TMPDIR and a file that
// belongs to nobody on the board, so that a write or read outside the
// board shows.
class HostileBoard {
 public:
  HostileBoard()
      : board_(sandbox_.Path("BOARD")),
        dos_(errors_, DriveMap{{'C', board_}}, board_),
        config_(dos_, "C:\\TIDYLIST.INI"),
        shell_(dos_, CommandOptions{}),
        keywords_(errors_) {
    sandbox_.MakeDir("BOARD/UPLOAD");
    sandbox_.MakeDir("BOARD/LISTS");
    sandbox_.MakeDir("BOARD/AREA");
    sandbox_.MakeDir("TMP");
    sandbox_.Write("OUTSIDE/SECRET.TXT", "the sysop's password\r\n");
    keywords_.set_name("C:\\ZEVUZOVE", board_ + "/ZEVUZOVE.DB");
    keywords_.CREATE();
    settings_.upload_dir = "C:\\UPLOAD";
    settings_.check_pattern = "C:\\LISTS\\DIR*";
    settings_.export_name = "C:\\LISTS\\NEWFILES.TXT";
    settings_.smart_switch = 'Y';
    Ini("FILTER=OFF\r\nREADME=YES\r\n");
    const char* tmp = getenv("TMPDIR");
    if (tmp != nullptr) saved_tmpdir_ = tmp;
    had_tmpdir_ = tmp != nullptr;
    setenv("TMPDIR", sandbox_.Path("TMP").c_str(), 1);
  }
  ~HostileBoard() {
    keywords_.CLOSE();
    if (had_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  void Ini(std::string_view text) { sandbox_.Write("BOARD/TIDYLIST.INI", text); }
  std::string Upload(std::string_view name) const {
    return board_ + "/UPLOAD/" + std::string(name);
  }
  void WriteUpload(std::string_view name, std::string_view content) const {
    sandbox_.Write("BOARD/UPLOAD/" + std::string(name), content);
  }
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
  CommandInterpreter& real_shell() { return shell_; }

  /// Runs one batch through `shell` (the real interpreter by default) and
  /// checks what every run must keep: it ends back in the start directory,
  /// nothing outside the board changed and the scratch directory is gone.
  RunSummary Run(CommandInterpreter* shell = nullptr) {
    const auto outside = Snapshot(sandbox_.path(), board_);
    const std::string start = dos_.CurrentPath();
    BatchServices services{
        {errors_, dos_, config_, shell != nullptr ? *shell : shell_, stop_, keywords_, clock_},
        nullptr,
        out_};
    RunSummary summary = PCB_IMPORT(services, settings_);
    EXPECT_EQ(dos_.CurrentPath(), start);
    EXPECT_EQ(Snapshot(sandbox_.path(), board_), outside) << "something outside the board changed";
    EXPECT_TRUE(fs::is_empty(sandbox_.Path("TMP"))) << "scratch files left behind";
    return summary;
  }

  /// Entries of a listing under LISTS\ by name: first line and continuations.
  std::map<std::string, std::vector<std::string>> Entries(std::string_view listing) const {
    std::map<std::string, std::vector<std::string>> entries;
    std::string current;
    for (const std::string& line : Lines(sandbox_.Read("BOARD/LISTS/" + std::string(listing)))) {
      EXPECT_LE(line.size(), 80u) << line;
      const std::string name(TrimRight(line.substr(0, std::min<std::size_t>(12, line.size()))));
      if (!name.empty()) {
        EXPECT_EQ(entries.count(name), 0u) << name << " listed twice";
        current = name;
      }
      EXPECT_FALSE(current.empty()) << "continuation line without an entry: " << line;
      if (!current.empty()) entries[current].push_back(line);
    }
    return entries;
  }

  /// Checks that every name of `uploads` is in the upload directory or in
  /// AREA\, and listed exactly once in NEWFILES.TXT or AREA.DIR.
  void ExpectEveryUploadKept(const std::vector<std::string>& uploads) const {
    const auto exported = Entries("NEWFILES.TXT");
    const auto moved = Entries("AREA.DIR");
    for (const std::string& name : uploads) {
      SCOPED_TRACE(name);
      const bool here = fs::exists(board_ + "/UPLOAD/" + name);
      const bool there = fs::exists(board_ + "/AREA/" + name);
      EXPECT_TRUE(here != there) << "in upload: " << here << ", in area: " << there;
      EXPECT_EQ(exported.count(name) + moved.count(name), 1u);
      EXPECT_EQ(moved.count(name), there ? 1u : 0u);
    }
  }

  testing::TempDir sandbox_;
  std::string board_;
  ErrorState errors_;
  DosFs dos_;
  Config config_;
  SystemCommandInterpreter shell_;
  testing::RecordingStopBox stop_;
  KeywordTable keywords_;
  FakeClock clock_{{1994, 1, 5}};
  std::ostringstream out_;
  BatchSettings settings_;
  std::string saved_tmpdir_;
  bool had_tmpdir_ = false;
};

bool HaveArchivers() {
  return testing::HaveProgram("zip") && testing::HaveProgram("unzip") &&
         testing::HaveProgram("arj");
}

// Every character DOS allows in a name and a shell would act on. Half of
// them are moved by a key word, so the copy and the delete see them too.
TEST(HostileUploadsTest, ShellCharactersInNamesAreJustNames) {
  if (!HaveArchivers()) GTEST_SKIP() << "zip, unzip or arj missing";
  HostileBoard board;
  board.Rule("MOVEME", "C:\\AREA\\", "C:\\LISTS\\AREA.DIR");
  const std::vector<std::string> names = {
      "A&B.ZIP", "$HOME.ZIP", "IT'S.ZIP", "(X).ZIP", "HI!.ZIP", "#1.ZIP",    "100%.ZIP",
      "{A}.ZIP", "`ID`.ZIP",  "A@B.ZIP",  "A^B.ZIP", "A~1.ZIP", "$(RM).ZIP", "'&`$.ARJ"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const auto format = name.ends_with(".ARJ") ? testing::Format::kArj : testing::Format::kZip;
    const std::string text = std::string(i % 2 == 0 ? "MOVEME " : "Stays ") + "upload " + name;
    ASSERT_TRUE(testing::MakeArchive(format, board.Upload(name), {{"FILE_ID.DIZ", text, ""}}))
        << name;
  }
  const RunSummary summary = board.Run();
  EXPECT_TRUE(summary.ran);
  EXPECT_TRUE(board.stop_.messages().empty());
  board.ExpectEveryUploadKept(names);
  const auto exported = board.Entries("NEWFILES.TXT");
  const auto moved = board.Entries("AREA.DIR");
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const auto& entries = i % 2 == 0 ? moved : exported;
    const auto entry = entries.find(names[i]);
    ASSERT_NE(entry, entries.end());
    EXPECT_NE(entry->second.front().find("upload " + names[i]), std::string::npos);
  }
  EXPECT_EQ(summary.moved, 7);
  EXPECT_EQ(summary.listed, 7);

  // A second run has nothing more to do.
  const std::string listing = board.sandbox_.Read("BOARD/LISTS/NEWFILES.TXT");
  const RunSummary again = board.Run();
  EXPECT_EQ(again.listed + again.moved + again.not_found, 0);
  EXPECT_EQ(board.sandbox_.Read("BOARD/LISTS/NEWFILES.TXT"), listing);
}

// Archives built to reach outside the board, to exhaust the disk or the
// memory, and garbage under archive names, all in one run.
TEST(HostileUploadsTest, HostileArchivesAreReadSafelyOrNotAtAll) {
  if (!HaveArchivers() || !testing::HaveProgram("lhasa")) GTEST_SKIP() << "archivers missing";
  HostileBoard board;
  board.Ini("FILTER=OFF\r\nREADME=YES\r\nMSG=C:\\AD.TXT\r\n");
  board.sandbox_.Write("BOARD/AD.TXT", "Call our board!\r\n");
  const std::string secret = board.sandbox_.Path("OUTSIDE/SECRET.TXT");

  ASSERT_TRUE(testing::MakeArchive(testing::Format::kZip, board.Upload("LINK.ZIP"),
                                   {{"FILE_ID.DIZ", "", secret}, {"READ.ME", "", secret}}));
  board.WriteUpload("DOTDOT.ZIP", RawZip({{"../../ESCAPE1.TXT", "escaped\r\n"},
                                          {"../FILE_ID.DIZ", "Escaped description\r\n"},
                                          {"/tmp/../ESCAPE2.TXT", "escaped\r\n"},
                                          {"FILE_ID.DIZ", "Dot dot archive\r\n"}}));
  board.WriteUpload("BOMB.ZIP", RawZip({{"FILE_ID.DIZ", "", ZipMethod::kDeflateZeros}}));
  std::string megabyte;
  megabyte.reserve(1 << 20);
  while (megabyte.size() < (1u << 20)) megabyte += "word ";
  ASSERT_TRUE(testing::MakeArchive(testing::Format::kZip, board.Upload("LONGLINE.ZIP"),
                                   {{"FILE_ID.DIZ", megabyte, ""}}));
  std::mt19937 random(7);
  std::vector<std::string> garbage_names = {"GARBAGE.ZIP", "GARBAGE.ARJ", "GARBAGE.LZH", "PK.ZIP"};
  std::map<std::string, std::string> garbage;
  for (const std::string& name : garbage_names) {
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    if (name == "PK.ZIP") bytes.replace(0, 4, "PK\x03\x04");  // a ZIP header, then noise
    garbage[name] = bytes;
    board.WriteUpload(name, bytes);
  }

  const RunSummary summary = board.Run();
  EXPECT_TRUE(summary.ran);
  std::vector<std::string> all = {"LINK.ZIP", "DOTDOT.ZIP", "BOMB.ZIP", "LONGLINE.ZIP"};
  all.insert(all.end(), garbage_names.begin(), garbage_names.end());
  board.ExpectEveryUploadKept(all);
  const auto entries = board.Entries("NEWFILES.TXT");
  SCOPED_TRACE(board.sandbox_.Read("BOARD/LISTS/NEWFILES.TXT"));

  // The secret was not read through the links, and no member left the scratch directory.
  for (const auto& [name, lines] : entries) {
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("password"), std::string::npos) << name;
      EXPECT_EQ(line.find("Escaped"), std::string::npos) << name;
    }
  }
  ASSERT_EQ(entries.count("DOTDOT.ZIP"), 1u);
  EXPECT_NE(entries.at("DOTDOT.ZIP").front().find("Dot dot archive"), std::string::npos);
  for (const char* escaped : {"ESCAPE1.TXT", "ESCAPE2.TXT", "FILE_ID.DIZ"}) {
    EXPECT_FALSE(fs::exists(board.board_ + "/" + escaped)) << escaped;
    EXPECT_FALSE(fs::exists(board.board_ + "/UPLOAD/" + escaped)) << escaped;
  }
  // The bomb's description was refused for its size; the upload stays as it was.
  ASSERT_EQ(entries.count("BOMB.ZIP"), 1u);
  EXPECT_NE(entries.at("BOMB.ZIP").front().find("** Description Not Found **"), std::string::npos);
  // One megabyte line: cut, not a megabyte of entry.
  ASSERT_EQ(entries.count("LONGLINE.ZIP"), 1u);
  EXPECT_NE(entries.at("LONGLINE.ZIP").front().find("word word"), std::string::npos);
  EXPECT_LE(entries.at("LONGLINE.ZIP").size(), 3u);
  // Garbage is listed as undescribed and never rewritten by the message-file step.
  for (const auto& [name, bytes] : garbage) {
    SCOPED_TRACE(name);
    ASSERT_EQ(entries.count(name), 1u);
    EXPECT_NE(entries.at(name).front().find("** Description Not Found **"), std::string::npos);
    EXPECT_EQ(board.sandbox_.Read("BOARD/UPLOAD/" + name), bytes);
  }
}

// A shell that deletes some uploads at its first command: they vanish after
// the scan, before their turn.
class VanishingShell : public CommandInterpreter {
 public:
  VanishingShell(CommandInterpreter& real, std::vector<std::string> doomed)
      : real_(real), doomed_(std::move(doomed)) {}
  void Run(std::string_view line) override {
    for (const std::string& path : doomed_) fs::remove(path);
    doomed_.clear();
    real_.Run(line);
  }

 private:
  CommandInterpreter& real_;
  std::vector<std::string> doomed_;
};

TEST(HostileUploadsTest, UploadsThatVanishMidRunGetNoEntry) {
  if (!HaveArchivers()) GTEST_SKIP() << "archivers missing";
  HostileBoard board;
  board.Rule("MOVEME", "C:\\AREA\\", "C:\\LISTS\\AREA.DIR");
  board.sandbox_.Write("BOARD/LISTS/DIR1",
                       "ZGONE.TXT     10  01-01-94  From the check listing\r\n");
  ASSERT_TRUE(testing::MakeArchive(testing::Format::kZip, board.Upload("AFIRST.ZIP"),
                                   {{"FILE_ID.DIZ", "First stays", ""}}));
  ASSERT_TRUE(testing::MakeArchive(testing::Format::kZip, board.Upload("MGONE.ZIP"),
                                   {{"FILE_ID.DIZ", "MOVEME gone before its turn", ""}}));
  board.WriteUpload("ZGONE.TXT", "plain text");
  board.WriteUpload("ZNOTHING.TXT", "plain text");
  board.WriteUpload("ZVANISH.TXT", "plain text");
  VanishingShell shell(board.real_shell(), {board.Upload("MGONE.ZIP"), board.Upload("ZGONE.TXT"),
                                            board.Upload("ZVANISH.TXT")});
  const RunSummary summary = board.Run(&shell);
  EXPECT_TRUE(summary.ran);
  const auto exported = board.Entries("NEWFILES.TXT");
  SCOPED_TRACE(board.sandbox_.Read("BOARD/LISTS/NEWFILES.TXT"));
  EXPECT_EQ(exported.count("AFIRST.ZIP"), 1u);
  EXPECT_EQ(exported.count("ZNOTHING.TXT"), 1u);
  for (const char* gone : {"MGONE.ZIP", "ZGONE.TXT", "ZVANISH.TXT"}) {
    EXPECT_EQ(exported.count(gone), 0u) << gone;
    EXPECT_FALSE(fs::exists(board.board_ + "/AREA/" + gone)) << gone;
  }
  EXPECT_TRUE(board.Entries("AREA.DIR").empty());
}

// A read-only upload (as a caller's client or a DOS attribute may leave
// it) is moved like any other and then read-only in its file area.
TEST(HostileUploadsTest, ReadOnlyUploadIsMovedOnceAndNotLost) {
  if (!HaveArchivers()) GTEST_SKIP() << "archivers missing";
  HostileBoard board;
  board.Rule("MOVEME", "C:\\AREA\\", "C:\\LISTS\\AREA.DIR");
  ASSERT_TRUE(testing::MakeArchive(testing::Format::kZip, board.Upload("LOCKED.ZIP"),
                                   {{"FILE_ID.DIZ", "MOVEME locked upload", ""}}));
  ASSERT_TRUE(testing::MakeArchive(testing::Format::kZip, board.Upload("STAYRO.ZIP"),
                                   {{"FILE_ID.DIZ", "Stays here", ""}}));
  chmod(board.Upload("LOCKED.ZIP").c_str(), 0444);
  chmod(board.Upload("STAYRO.ZIP").c_str(), 0444);
  const RunSummary summary = board.Run();
  EXPECT_TRUE(summary.ran);
  board.ExpectEveryUploadKept({"LOCKED.ZIP", "STAYRO.ZIP"});
  // A second run neither moves nor lists anything again.
  const RunSummary again = board.Run();
  EXPECT_EQ(again.listed + again.moved + again.not_found, 0);
  board.ExpectEveryUploadKept({"LOCKED.ZIP", "STAYRO.ZIP"});
}

// The export listing's disk fills up during the run: the entries that did
// not fit are not there at all (no half entry), every upload stays, and the
// next run, with room again, lists exactly those.
TEST(HostileUploadsTest, FullDiskForTheExportListingLosesNothing) {
  HostileBoard board;
  board.Ini("FILTER=OFF\r\nNODIZ=YES\r\n");
  std::string listing;
  // Long enough that the key-word database and its side files, which the
  // same limit governs, stay well below it.
  for (int i = 0; i < 5000; ++i)
    listing += "OLD" + std::to_string(i) + ".ZIP  1  01-01-94  old\r\n";
  board.sandbox_.Write("BOARD/LISTS/NEWFILES.TXT", listing);
  const std::string more(31, ' ');
  board.sandbox_.Write("BOARD/LISTS/DIR1",
                       "BIG.ZIP              1  01-01-94  A description of many lines, which\r\n" +
                           more + "| go on and on, line after line, to\r\n" + more +
                           "| make this entry long enough\r\n" + more +
                           "| that it will not fit the disk\r\n");
  const std::vector<std::string> names = {"AAA.ZIP", "BIG.ZIP", "CCC.ZIP"};
  for (const std::string& name : names) board.WriteUpload(name, "data");
  RunSummary summary;
  {
    // Room for about one more line than the listing holds.
    testing::FileSizeLimit limit(listing.size() + 70);
    summary = board.Run();
  }
  EXPECT_TRUE(summary.ran);
  const std::string after = board.sandbox_.Read("BOARD/LISTS/NEWFILES.TXT");
  ASSERT_EQ(after.compare(0, listing.size(), listing), 0) << "the listing was rewritten";
  EXPECT_TRUE(after.ends_with("\r\n"));
  EXPECT_FALSE(board.stop_.messages().empty()) << "the failure was not reported";
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(board.Upload(name))) << name;

  board.stop_.Clear();
  const RunSummary again = board.Run();
  EXPECT_TRUE(again.ran);
  board.ExpectEveryUploadKept(names);
  const auto entries = board.Entries("NEWFILES.TXT");
  ASSERT_EQ(entries.count("BIG.ZIP"), 1u);
  EXPECT_EQ(entries.at("BIG.ZIP").size(), 3u);  // the whole description, re-flowed
}

}  // namespace
}  // namespace tidylist
