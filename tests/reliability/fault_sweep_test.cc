// The fault sweep: a whole batch run (Smart on, key-word moves, message
// files added to archives, FILE_NFO.DIZ, ISO renames, a README upload) on a
// host that fails one of its write calls, once for every write call of the
// run, with ENOSPC, then EIO, then a short write after which the disk is
// full. After each faulted run:
//   - every listing holds every entry it had before, ends in a whole line,
//     and holds only entries an unfaulted run writes;
//   - every upload is on the board, whole, under a DOS name;
//   - the run ended with status 1, and its log names the host's failure;
// then a clean run finishes the job: the board is as one unfaulted run
// leaves it, every upload in one place and listed once.
//
// Each test prints its number of fault points and of problems, as
// interrupt_test.sh does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/services.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/archive_reader.h"
#include "keywords/keyword_table.h"
#include "tests/support/exec/raw_zip.h"
#include "tests/support/host/fault_host.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Fault;
using testing::FaultHost;
using testing::TempDir;

// The directories of the board whose files are uploads, moved or not.
const char* const kPlaces[] = {"UPLOAD", "AREA"};
// The listings of the board.
const char* const kListings[] = {"LISTS/NEWFILES.TXT", "LISTS/AREA.DIR"};

// A listing's first line and continuation line, CR LF included.
std::string First(std::string_view name, std::string_view text) {
  return Fit(name, 12) + "       10  01-01-94  " + std::string(text) + "\r\n";
}
std::string Cont(std::string_view text) {
  return std::string(31, ' ') + "| " + std::string(text) + "\r\n";
}

std::string Diz(const std::string& id, const std::string& text) {
  return text + " - ID:" + id + ";\r\nA second line of " + id + "\r\n";
}

// Lays out the board every run of the sweep starts from.
void MakeBoard(const TempDir& t) {
  t.Write("TIDYLIST.INI",
          "D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEWFILES.TXT\r\nS=Y\r\n"
          "README=YES\r\nDIZ=Y\r\nMSG=C:\\BBS.TXT\r\nISO=9\r\nSPEC=Found on the test board\r\n");
  t.Write("BBS.TXT", "Downloaded from the test board\r\n");
  t.Write("LISTS/NEWFILES.TXT",
          First("OLD1.ZIP", "An old entry") + Cont("with its second line") + "\x1a");
  t.Write("LISTS/AREA.DIR", First("OLD2.ZIP", "An old entry of the area"));
  t.Write("LISTS/DIR1", First("CHK1.ZIP", "Described by the check listing ID:CHK1;") +
                            Cont("its continuation line") +
                            First("CHK2.BIN", "A plain file of the check listing ID:CHK2;"));
  t.MakeDir("AREA");
  t.MakeDir("UPLOAD");
  testing::WriteRawZip(t.Path("AREA/MOV2.ZIP"), {{"FILE_ID.DIZ", "The area's older MOV2", {}}});
  using testing::WriteRawZip;
  WriteRawZip(t.Path("UPLOAD/MOV1.ZIP"), {{"FILE_ID.DIZ", Diz("MOV1", "MOVEME to the area")}});
  WriteRawZip(t.Path("UPLOAD/MOV2.ZIP"), {{"FILE_ID.DIZ", Diz("MOV2", "MOVEME over a file")}});
  WriteRawZip(t.Path("UPLOAD/DIZ1.ZIP"), {{"FILE_ID.DIZ", Diz("DIZ1", "Stays with its own")}});
  WriteRawZip(t.Path("UPLOAD/FUN!.ZIP"), {{"FILE_ID.DIZ", Diz("FUN", "Renamed for ISO")}});
  WriteRawZip(t.Path("UPLOAD/CHK1.ZIP"), {{"PROG.EXE", "a program ID:CHK1;"}});
  WriteRawZip(t.Path("UPLOAD/READ.ZIP"), {{"README.1ST", Diz("READ", "Read me first")}});
  t.Write("UPLOAD/CHK2.BIN", "plain data ID:CHK2;");
  t.Write("UPLOAD/NONE.DAT", "unknown data ID:NONE;");

  ErrorState errors;
  KeywordTable table(errors);
  table.set_name("C:\\ZEVUZOVE", t.Path(KeywordDatabaseName("ZEVUZOVE")));
  table.CREATE();
  table.CLEAR();
  table.record().PRIORITY = 1;
  table.record().WORD_ONE = "MOVEME";
  table.record().DEST_LISTING = "C:\\LISTS\\AREA.DIR";
  table.record().DEST_DIRECTO = "C:\\AREA\\";
  table.ADD();
  EXPECT_EQ(errors.ERRORCODE(), 0);
  table.CLOSE();
}

struct Outcome {
  int status = -1;
  std::string log;  // standard output and error
};

// One batch run of the program on the board in `dir`, its drives on `host`.
Outcome RunBatch(const std::string& dir, HostFs& host) {
  std::ostringstream out;
  std::ostringstream err;
  Outcome outcome;
  {
    StartUp start;
    start.drives = DriveMap{{'C', dir}};
    start.host_start_dir = dir;
    start.host = &host;
    Program program(std::move(start), out, err);
    Services services;
    program.hooks() = MakeProgramHooks(services);
    if (program.hooks().start) program.hooks().start(program);
    outcome.status = static_cast<int>(TIDYLIST(program));
    if (program.hooks().finish) program.hooks().finish(program);
  }
  outcome.log = out.str() + err.str();
  return outcome;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The entries of a listing, one string each ("name...|line|line"), in order;
// nothing after a Ctrl-Z.
std::vector<std::string> Entries(const std::string& bytes) {
  std::vector<std::string> entries;
  for (std::string line : testing::Lines(bytes.substr(0, bytes.find('\x1a')))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!IsBlank(std::string_view(line).substr(0, std::min<std::size_t>(12, line.size())))) {
      entries.push_back(line);
    } else if (!entries.empty()) {
      entries.back() += "|" + line;
    }
  }
  return entries;
}

// An entry as the sweep compares it: the SIZE_DATE field blank, and the
// characters the ISO renaming replaces made "_".
std::string Comparable(std::string entry) {
  for (std::size_t i = 0; i < entry.size() && i < 12; ++i) {
    const auto c = static_cast<unsigned char>(entry[i]);
    if (c >= 33 && c <= 44) entry[i] = '_';
  }
  for (std::size_t i = 12; i < entry.size() && i < 31; ++i) entry[i] = ' ';
  return entry;
}

// True when `part` is `whole` with entries left out (the old ones kept, in order).
bool KeepsInOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& entry : whole) {
    if (at < part.size() && part[at] == entry) ++at;
  }
  return at == part.size();
}

// The upload a file is, by the ID: marker in its data or in a member.
std::string IdOf(const std::string& path) {
  const std::string bytes = testing::ReadHostFile(path);
  auto marker = [](const std::string& data) -> std::string {
    const std::size_t at = data.find("ID:");
    if (at == std::string::npos) return "";
    const std::size_t end = data.find(';', at);
    return end == std::string::npos ? "" : data.substr(at + 3, end - at - 3);
  };
  if (!bytes.starts_with("PK")) return marker(bytes);
  ArchiveReader reader(ArchiveFormat::kZip, path);
  ArchiveEntry entry;
  std::string data;
  while (reader.Next(entry) == ArchiveReader::Step::kEntry) {
    if (reader.Read(0, data) == ArchiveReader::Data::kRead) {
      if (std::string id = marker(data); !id.empty() && entry.name != "FILE_NFO.DIZ") return id;
    }
  }
  return "";
}

// Where each upload is: id -> "PLACE/NAME" of every file that holds it
// under a DOS name.
std::map<std::string, std::vector<std::string>> Places(const std::string& board) {
  std::map<std::string, std::vector<std::string>> places;
  for (const char* place : kPlaces) {
    for (const auto& e : fs::directory_iterator(fs::path(board) / place)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || !IsDosName(name) || name == "TIDYLIST.$$$") continue;
      const std::string id = IdOf(e.path().string());
      if (!id.empty()) places[id].push_back(std::string(place) + "/" + name);
    }
  }
  return places;
}

struct BoardState {
  std::map<std::string, std::vector<std::string>> listings;  // listing -> sorted entries
  std::map<std::string, std::vector<std::string>> places;
};

BoardState StateOf(const std::string& board) {
  BoardState state;
  for (const char* listing : kListings) {
    std::vector<std::string> entries =
        Entries(testing::ReadHostFile((fs::path(board) / listing).string()));
    std::sort(entries.begin(), entries.end());
    state.listings[listing] = entries;
  }
  state.places = Places(board);
  return state;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

class FaultSweep {
 public:
  FaultSweep() {
    board_.MakeDir("TMP");
    // The runs' scratch directories go below the test's own directory.
    if (const char* tmpdir = std::getenv("TMPDIR")) saved_tmpdir_ = tmpdir;
    setenv("TMPDIR", board_.Path("TMP").c_str(), 1);
    MakeBoard(template_);
    for (const char* listing : kListings) {
      before_[listing] = Entries(template_.Read(listing));
    }
    for (const auto& [id, where] : Places(template_.path())) {
      if (where.size() == 1 && where[0].starts_with("UPLOAD/")) uploads_.push_back(id);
    }
    // One run without a fault: the state every faulted run must reach, and
    // the write calls to fail.
    Fresh();
    FaultHost counting(DefaultHost());
    const Outcome reference = RunBatch(Board(), counting);
    EXPECT_EQ(reference.status, 0) << reference.log;
    reference_ = StateOf(Board());
    for (const char* listing : kListings) {
      reference_bytes_[listing] = testing::ReadHostFile((fs::path(Board()) / listing).string());
    }
    for (const auto& [listing, entries] : reference_.listings) {
      for (const std::string& entry : entries) known_.push_back(Comparable(entry));
    }
    calls_ = counting.writes();
    if (std::getenv("FAULT_SWEEP_CALLS") != nullptr) {
      std::cout << reference.log;
      for (const FaultHost::Record& r : calls_) {
        std::cout << testing::HostCallName(r.call) << " " << r.path << "\n";
      }
    }
    EXPECT_EQ(reference_.places.size(), uploads_.size());
    for (const auto& [id, where] : reference_.places) {
      EXPECT_EQ(where.size(), 1u) << id << ": " << Join(where);
    }
    EXPECT_GT(calls_.size(), 50u) << "the run must write through the host";
  }

  ~FaultSweep() {
    if (saved_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  FaultSweep(const FaultSweep&) = delete;
  FaultSweep& operator=(const FaultSweep&) = delete;

  /// Fails every write call of a run in turn, with the fault `fault_for`
  /// gives it (none: the call is passed over); the number of problems found.
  int Sweep(const std::string& what,
            const std::function<std::optional<Fault>(const FaultHost::Record&)>& fault_for) {
    int points = 0;
    int made_good = 0;
    problems_ = 0;
    for (std::size_t n = 1; n <= calls_.size(); ++n) {
      const std::optional<Fault> fault = fault_for(calls_[n - 1]);
      if (!fault) continue;
      ++points;
      Fresh();
      FaultHost host(DefaultHost());
      host.FailWriteCall(n, *fault);
      const Outcome faulted = RunBatch(Board(), host);
      point_ = "point " + std::to_string(n) + " (" + what + " on " +
               (host.failed() ? std::string(testing::HostCallName(host.failed()->call)) + " " +
                                    host.failed()->path
                              : std::string("a call the run did not reach")) +
               ")";
      if (!host.failed()) continue;  // the run took another way before it
      // A failure the run made good (a new name tried after a failed
      // create) leaves the board as an unfaulted run does.
      if (faulted.status == 0 && Recovered()) {
        ++made_good;
        continue;
      }
      CheckFaulted(faulted, fault->kind == Fault::Kind::kShort ? ENOSPC : fault->error);
      const Outcome clean = RunBatch(Board(), DefaultHost());
      CheckFinished(clean);
    }
    std::cout << what << ": " << points << " fault points (" << made_good
              << " made good by the run), " << problems_ << " problems\n";
    return problems_;
  }

  /// A run whose lock of the upload directory fails: it stops before it
  /// touches an upload, naming the failure; the next run does the work.
  int LockFails() {
    problems_ = 0;
    point_ = "the run lock failing";
    Fresh();
    FaultHost host(DefaultHost());
    host.FailNext(testing::HostCall::kLock, EIO);
    const Outcome run = RunBatch(Board(), host);
    if (run.status != 1) Problem("the run ended with status " + std::to_string(run.status));
    if (Lower(run.log).find("cannot lock") == std::string::npos ||
        Lower(run.log).find(HostErrorText(EIO)) == std::string::npos) {
      Problem("the log does not name the failure:\n" + run.log);
    }
    for (const char* listing : kListings) {
      if (testing::ReadHostFile((fs::path(Board()) / listing).string()) !=
          template_.Read(listing)) {
        Problem(std::string(listing) + " was changed");
      }
    }
    if (Places(Board()) != Places(template_.path())) Problem("uploads were touched");
    CheckFinished(RunBatch(Board(), DefaultHost()));
    return problems_;
  }

  /// Lets the disk fill up at `steps` points spread over the bytes one run
  /// writes: every write from there on fails with ENOSPC. The number of
  /// problems found.
  int FillUp(int steps) {
    problems_ = 0;
    std::uint64_t total = 0;
    {
      Fresh();
      FaultHost counting(DefaultHost());
      counting.FillDiskAfter(~std::uint64_t{0} >> 1);
      (void)RunBatch(Board(), counting);
      total = counting.stored();
    }
    for (int i = 0; i < steps; ++i) {
      const std::uint64_t at =
          total * static_cast<std::uint64_t>(i) / static_cast<std::uint64_t>(steps);
      Fresh();
      FaultHost host(DefaultHost());
      host.FillDiskAfter(at);
      const Outcome faulted = RunBatch(Board(), host);
      point_ =
          "the disk full after " + std::to_string(at) + " of " + std::to_string(total) + " bytes";
      CheckFaulted(faulted, ENOSPC);
      CheckFinished(RunBatch(Board(), DefaultHost()));
    }
    std::cout << "disk filling up: " << steps << " fault points, " << problems_ << " problems\n";
    return problems_;
  }

 private:
  std::string Board() const { return board_.Path("BOARD"); }

  void Fresh() {
    fs::remove_all(Board());
    fs::copy(template_.path(), Board(), fs::copy_options::recursive);
  }

  void Problem(const std::string& what) {
    ++problems_;
    ADD_FAILURE() << point_ << ": " << what;
  }

  // True when the board is byte for byte what an unfaulted run leaves.
  bool Recovered() {
    for (const char* listing : kListings) {
      if (testing::ReadHostFile((fs::path(Board()) / listing).string()) !=
          reference_bytes_[listing]) {
        return false;
      }
    }
    return Places(Board()) == reference_.places;
  }

  // The entries a listing holds now that the template's did not.
  std::vector<std::string> NewEntries(const std::string& listing) {
    std::vector<std::string> entries =
        Entries(testing::ReadHostFile((fs::path(Board()) / listing).string()));
    for (const std::string& old : before_[listing]) {
      if (const auto it = std::find(entries.begin(), entries.end(), old); it != entries.end()) {
        entries.erase(it);
      }
    }
    return entries;
  }

  // An entry is whole and rightly described when an unfaulted run writes
  // it too, to whichever listing, whatever the size it gives (a file whose
  // message files could not be added is smaller) and whether or not the
  // ISO renaming was refused.
  void CheckEntry(const std::string& listing, const std::string& entry) {
    if (std::find(known_.begin(), known_.end(), Comparable(entry)) == known_.end()) {
      Problem(listing + " holds an entry that is partial or wrongly described: " + entry);
    }
  }

  void CheckFaulted(const Outcome& run, int error) {
    if (run.status != 1) Problem("the run ended with status " + std::to_string(run.status));
    if (Lower(run.log).find(HostErrorText(error)) == std::string::npos) {
      Problem("the log does not name the failure (" + HostErrorText(error) + "):\n" + run.log);
    }
    for (const char* listing : kListings) {
      const std::string bytes = testing::ReadHostFile((fs::path(Board()) / listing).string());
      if (!KeepsInOrder(before_[listing], Entries(bytes))) {
        Problem(std::string(listing) + " lost entries");
      }
      const std::string data = bytes.substr(0, bytes.find('\x1a'));
      if (!data.empty() && !data.ends_with("\r\n")) {
        Problem(std::string(listing) + " ends in a torn line");
      }
      for (const std::string& entry : NewEntries(listing)) CheckEntry(listing, entry);
    }
    const auto places = Places(Board());
    for (const std::string& id : uploads_) {
      if (!places.contains(id)) Problem("upload " + id + " is nowhere on the board");
    }
  }

  void CheckFinished(const Outcome& run) {
    if (run.status != 0) {
      Problem("the clean run after it ended with status " + std::to_string(run.status) + ":\n" +
              run.log);
    }
    std::map<std::string, int> listed;  // by the entry's name
    for (const char* listing : kListings) {
      for (const std::string& entry : NewEntries(listing)) {
        CheckEntry(listing, entry);
        ++listed[std::string(TrimRight(std::string_view(entry).substr(0, 12)))];
      }
    }
    for (const auto& [id, files] : Places(Board())) {
      if (files.size() != 1) {
        Problem("upload " + id + " is on the board " + std::to_string(files.size()) +
                " times: " + Join(files));
        continue;
      }
      const std::string name = files[0].substr(files[0].find('/') + 1);
      if (listed[name] != 1) {
        Problem("upload " + id + " (" + files[0] + ") is listed " + std::to_string(listed[name]) +
                " times");
      }
    }
  }

  TempDir template_;
  TempDir board_;
  std::map<std::string, std::vector<std::string>> before_;
  std::vector<std::string> uploads_;
  BoardState reference_;
  std::map<std::string, std::string> reference_bytes_;
  std::vector<std::string> known_;
  std::vector<FaultHost::Record> calls_;
  int problems_ = 0;
  std::string point_;
  std::optional<std::string> saved_tmpdir_;
};

TEST(FaultSweepTest, EveryWriteCallFailingWithADiskFull) {
  FaultSweep sweep;
  EXPECT_EQ(sweep.Sweep("ENOSPC", [](const FaultHost::Record&) { return Fault::Error(ENOSPC); }),
            0);
}

TEST(FaultSweepTest, EveryWriteCallFailingWithAnIoError) {
  FaultSweep sweep;
  EXPECT_EQ(sweep.Sweep("EIO", [](const FaultHost::Record&) { return Fault::Error(EIO); }), 0);
}

TEST(FaultSweepTest, ALockThatFailsStopsTheRunBeforeAnyUpload) {
  FaultSweep sweep;
  EXPECT_EQ(sweep.LockFails(), 0);
}

TEST(FaultSweepTest, TheDiskFillingUpAnywhereInTheRun) {
  FaultSweep sweep;
  EXPECT_EQ(sweep.FillUp(24), 0);
}

TEST(FaultSweepTest, EveryWriteCutShortByAFullDisk) {
  FaultSweep sweep;
  EXPECT_EQ(sweep.Sweep("short write",
                        [](const FaultHost::Record& call) -> std::optional<Fault> {
                          if (call.call != testing::HostCall::kWrite) return std::nullopt;
                          return Fault::Short();
                        }),
            0);
}

}  // namespace
}  // namespace tidylist
