// Extraction in-process and by the host archivers: the same files either
// way, the host archiver only where the reader cannot decode, and what a
// host archiver that failed wrote never taken for a member.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "exec/command_interpreter.h"
#include "exec/command_interpreter_child.h"
#include "tests/support/exec/archive_support.h"
#include "tests/support/exec/raw_arj.h"
#include "tests/support/exec/raw_zip.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist {
namespace {

namespace fs = std::filesystem;
using testing::Format;
using testing::HaveProgram;
using testing::MakeArchive;
using testing::RawZipMember;
using testing::TempDir;
using testing::WriteRawZip;
using testing::ZipMethod;

using Files = std::map<std::string, std::string>;

// Every file of a host directory with its content. unzip turns names in
// the MS-DOS code page into other characters, where the reader keeps the
// stored bytes; those names are left out.
Files FilesIn(const std::string& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 128;
    if (ascii) files[name] = testing::ReadHostFile(e.path().string());
  }
  return files;
}

// Names, sizes and CRCs, for a failure message.
std::string Describe(const Files& files) {
  std::string out = "{";
  for (const auto& [name, content] : files) {
    out += " " + name + ":" + std::to_string(content.size()) + ":" +
           std::to_string(testing::ZipCrc(content));
  }
  return out + " }";
}

// Stand-in programs put in front of PATH while the object lives.
class StandIns {
 public:
  explicit StandIns(const TempDir& dir) : bin_(dir.Path("bin")) {
    fs::create_directories(bin_);
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
  }
  ~StandIns() { setenv("PATH", old_path_.c_str(), 1); }
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  void Add(const std::string& name, const std::string& script) const {
    const std::string path = bin_ + "/" + name;
    std::ofstream(path, std::ios::binary) << script;
    fs::permissions(path, fs::perms::owner_all);
  }
  // The real program of that name, as PATH found it before.
  std::string Real(const std::string& name) const {
    std::string dirs = old_path_;
    std::size_t start = 0;
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return name;
  }

 private:
  std::string bin_;
  std::string old_path_;
};

// C:\ is a temporary directory, C:\UP the current one, C:\IN and C:\EX
// the targets of the two ways.
class ExtractionTest : public ::testing::Test {
 protected:
  ExtractionTest() : dos_(errors_, DriveMap{{'C', dir_.path()}}, dir_.path()) {
    dir_.MakeDir("UP");
    dir_.MakeDir("IN");
    dir_.MakeDir("EX");
    dos_.ChangePath("C:\\UP");
  }

  CommandOutcome Run(const std::string& line, bool in_process = true, int timeout = 120) {
    CommandOptions options;
    options.in_process = in_process;
    options.timeout_seconds = timeout;
    SystemCommandInterpreter shell(dos_, options);
    return shell.RunAndReport(line);
  }

  // Extracts `names` of C:\UP\`archive` both ways, into C:\IN and C:\EX,
  // and returns the files extracted in-process after checking that the
  // host archivers gave the same.
  Files BothWays(const std::string& command, const std::string& archive, const std::string& names) {
    for (const char* out : {"IN", "EX"}) {
      fs::remove_all(dir_.Path(out));
      dir_.MakeDir(out);
    }
    const std::string source = command + " C:\\UP\\" + archive;
    Run(source + " C:\\IN\\ " + names, true);
    Run(source + " C:\\EX\\ " + names, false);
    Files in_process = FilesIn(dir_.Path("IN"));
    const Files external = FilesIn(dir_.Path("EX"));
    EXPECT_TRUE(in_process == external)
        << command << " " << archive << " " << names << ": " << Describe(in_process)
        << " in-process, " << Describe(external) << " by the host archivers";
    return in_process;
  }

  TempDir dir_;
  ErrorState errors_;
  DosFs dos_;
};

// Every ZIP and LZH upload of the corpus, and archives made here with every
// method the reader does not decode, give the same members both ways: the
// first-pass name, the README names and all members.
TEST_F(ExtractionTest, BothWaysGiveTheSameFiles) {
  TIDYLIST_CORPUS_OR_SKIP(corpus);
  std::vector<std::string> archives;
  for (const auto& e : fs::recursive_directory_iterator(corpus + "/walnut")) {
    const std::string name = Upper(e.path().filename().string());
    if (!name.ends_with(".ZIP") && !name.ends_with(".LZH")) continue;
    fs::copy_file(e.path(), dir_.Path("UP/" + name));
    archives.push_back(name);
  }
  WriteRawZip(dir_.Path("UP/OLDWAYS.ZIP"),
              {{"FILE_ID.DIZ", "Imploded description\r\n", ZipMethod::kImploded},
               {"READ.ME", "Shrunk read-me\r\n", ZipMethod::kShrunk},
               {"OLDWAYS.DOC", "Stored document\r\n", ZipMethod::kStored}});
  archives.push_back("OLDWAYS.ZIP");
  if (HaveProgram("zip")) {
    ASSERT_TRUE(MakeArchive(Format::kZip, dir_.Path("UP/DEFLATED.ZIP"),
                            {{"file_id.diz", std::string(300, 'd') + "\r\n", ""},
                             {"README", "read me\r\n", ""},
                             {"SUB/READ.ME", "not at the top\r\n", ""}}));
    archives.push_back("DEFLATED.ZIP");
  }
  if (HaveProgram("jlha")) {
    ASSERT_TRUE(MakeArchive(
        Format::kLzh, dir_.Path("UP/MADE.LZH"),
        {{"FILE_ID.DIZ", "LZH description\r\n", ""}, {"read.me", "lzh read-me\r\n", ""}}));
    archives.push_back("MADE.LZH");
  }
  int found = 0;
  for (const std::string& name : archives) {
    const std::string command = name.ends_with(".ZIP") ? "PKUNZIP" : "LHA E";
    const std::string doc = name.substr(0, name.find('.')) + ".DOC";
    for (const std::string& names :
         {std::string("FILE_ID.DIZ"), doc + " READ.ME README. README.1ST", std::string("*.*")}) {
      found += static_cast<int>(BothWays(command, name, names).size());
    }
  }
  // Among them the shrunk FILE_ID.DIZ of ZN3MSGS.ZIP, the imploded
  // documents of C128LOAD.ZIP and CPM3SCB.ZIP, the lh1 READ.ME of
  // DSKDRV16.LZH and the members of DA22.LZH, which only jlha reads.
  EXPECT_GT(found, 100);
  EXPECT_FALSE(BothWays("PKUNZIP", "ZN3MSGS.ZIP", "FILE_ID.DIZ").empty());
  EXPECT_EQ(BothWays("LHA E", "DA22.LZH", "DA22.DOC").size(), 1u);
  EXPECT_EQ(BothWays("PKUNZIP", "OLDWAYS.ZIP", "FILE_ID.DIZ")["FILE_ID.DIZ"],
            "Imploded description\r\n");
}

// The host archiver runs only when the reader reports that it cannot read
// what is wanted; a member that is not there is decided in-process even
// when the others use methods the reader does not decode.
TEST_F(ExtractionTest, HostArchiverOnlyWhereTheReaderCannot) {
  if (!HaveProgram("unzip")) GTEST_SKIP();
  StandIns stand_ins(dir_);
  const std::string log = dir_.Path("unzip.log");
  stand_ins.Add("unzip", "#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec '" +
                             stand_ins.Real("unzip") + "' \"$@\"\n");
  struct Case {
    const char* what;
    std::vector<RawZipMember> members;
    bool found;
    bool spawned;
  } cases[] = {
      {"stored description",
       {{"OTHER.COM", "x", ZipMethod::kImploded}, {"FILE_ID.DIZ", "desc\r\n"}},
       true,
       false},
      {"no description among imploded members",
       {{"A.COM", "x", ZipMethod::kImploded}, {"B.DOC", "y", ZipMethod::kShrunk}},
       false,
       false},
      {"imploded description", {{"FILE_ID.DIZ", "desc\r\n", ZipMethod::kImploded}}, true, true},
      {"description in a sub-directory only", {{"X/FILE_ID.DIZ", "desc\r\n"}}, false, false},
  };
  for (const Case& c : cases) {
    fs::remove(log);
    fs::remove(dir_.Path("UP/FILE_ID.DIZ"));
    WriteRawZip(dir_.Path("UP/FOO.ZIP"), c.members);
    Run("PKUNZIP FOO.ZIP FILE_ID.DIZ /O > NUL");
    EXPECT_EQ(dir_.Exists("UP/FILE_ID.DIZ"), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(dir_.Read("UP/FILE_ID.DIZ"), "desc\r\n") << c.what;
    }
    EXPECT_EQ(fs::exists(log), c.spawned) << c.what;
  }
}

// Of several top-level members of one name, in any letter case, the first
// stored is the one extracted, whichever way reads it.
TEST_F(ExtractionTest, FirstStoredOfANameIsUsed) {
  for (const ZipMethod method : {ZipMethod::kStored, ZipMethod::kImploded}) {
    std::vector<RawZipMember> members = {{"FILE_ID.DIZ", "first\r\n", method}};
    for (int i = 0; i < 20; ++i) {
      members.push_back({i % 2 == 0 ? "FILE_ID.DIZ" : "file_id.diz", "later\r\n", method});
    }
    WriteRawZip(dir_.Path("UP/DUP.ZIP"), members);
    EXPECT_EQ(BothWays("PKUNZIP", "DUP.ZIP", "FILE_ID.DIZ")["FILE_ID.DIZ"], "first\r\n")
        << static_cast<int>(method);
  }
}

// A 1.7 MB ZIP of 12,000 members named FILE_ID.DIZ, each 16 MiB of zeros:
// the search ends at the first member (too large: not extracted), in-process
// and by unzip alike, long before the time limit.
TEST_F(ExtractionTest, ManyMembersOfTheNameCostTheFirst) {
  if (!HaveProgram("unzip")) GTEST_SKIP();
  std::vector<RawZipMember> bomb(12000, RawZipMember{"FILE_ID.DIZ", "", ZipMethod::kBzip2Zeros});
  WriteRawZip(dir_.Path("UP/BOMB.ZIP"), bomb);
  bomb.front() = {"FILE_ID.DIZ", "the real one\r\n", ZipMethod::kImploded};
  WriteRawZip(dir_.Path("UP/FIRST.ZIP"), bomb);
  for (const bool in_process : {true, false}) {
    const auto start = std::chrono::steady_clock::now();
    Run("PKUNZIP BOMB.ZIP FILE_ID.DIZ /O > NUL", in_process, 30);
    EXPECT_FALSE(dir_.Exists("UP/FILE_ID.DIZ")) << in_process;
    Run("PKUNZIP FIRST.ZIP FILE_ID.DIZ /O > NUL", in_process, 30);
    EXPECT_EQ(dir_.Read("UP/FILE_ID.DIZ"), "the real one\r\n") << in_process;
    fs::remove(dir_.Path("UP/FILE_ID.DIZ"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << in_process;
  }
}

// What unzip wrote is kept only when its exit status says it finished; a
// full disk is reported. The stand-in writes a partial FILE_ID.DIZ and ends
// as told (the member is imploded, so the reader hands it to unzip).
TEST_F(ExtractionTest, UnzipIsJudgedByItsExitStatus) {
  StandIns stand_ins(dir_);
  stand_ins.Add("unzip",
                "#!/bin/sh\n"
                "[ \"$1\" = -Z1 ] && { echo FILE_ID.DIZ; exit 0; }\n"
                "prev=; for a; do [ \"$prev\" = -d ] && dir=$a; prev=$a; done\n"
                "printf partial > \"$dir/file_id.diz\"\n"
                "[ \"$END\" = hang ] && exec sleep 30\n"
                "exit $END\n");
  WriteRawZip(dir_.Path("UP/FOO.ZIP"), {{"FILE_ID.DIZ", "whole\r\n", ZipMethod::kImploded}});
  struct Case {
    const char* end;
    bool kept;
    bool disk_full;
  } cases[] = {{"0", true, false},   {"11", true, false}, {"2", false, false},
               {"82", false, false}, {"50", false, true}, {"hang", false, false}};
  for (const Case& c : cases) {
    fs::remove(dir_.Path("UP/FILE_ID.DIZ"));
    setenv("END", c.end, 1);
    const CommandOutcome outcome = Run("PKUNZIP FOO.ZIP FILE_ID.DIZ /O > NUL", true, 2);
    EXPECT_EQ(dir_.Exists("UP/FILE_ID.DIZ"), c.kept) << c.end;
    EXPECT_EQ(outcome.write_error.empty(), !c.disk_full) << c.end;
    // No work directory is left behind.
    EXPECT_EQ(FilesIn(dir_.Path("UP")).size(), c.kept ? 2u : 1u) << c.end;
  }
  unsetenv("END");
}

// A member the reader cannot write out (here: the file-size limit, as on a
// full disk) is reported, and nothing of it is left.
TEST_F(ExtractionTest, WriteFailureIsReported) {
  WriteRawZip(dir_.Path("UP/FOO.ZIP"), {{"FILE_ID.DIZ", std::string(500, 'x') + "\r\n"}});
  CommandOutcome outcome;
  {
    const testing::FileSizeLimit limit(100);
    outcome = Run("PKUNZIP FOO.ZIP FILE_ID.DIZ /O > NUL");
  }
  EXPECT_FALSE(outcome.write_error.empty());
  EXPECT_EQ(FilesIn(dir_.Path("UP")).size(), 1u);
}

// Members the caller asks to keep come back in memory when the reader
// decodes them, and are written as files when a host archiver extracts
// them; the other members of the same command are written as always.
TEST_F(ExtractionTest, KeptMembersComeBackInMemoryWhenReadInProcess) {
  struct Case {
    const char* what;
    ZipMethod method;
    bool in_memory;
  } cases[] = {
      {"stored: read in-process", ZipMethod::kStored, true},
      {"imploded: the host archiver's", ZipMethod::kImploded, false},
  };
  for (const Case& c : cases) {
    if (!c.in_memory && !HaveProgram("unzip")) continue;
    fs::remove_all(dir_.Path("UP"));
    dir_.MakeDir("UP");
    WriteRawZip(dir_.Path("UP/FOO.ZIP"), {{"file_id.diz", "desc\r\n", c.method},
                                          {"READ.ME", "read me\r\n", ZipMethod::kStored}});
    SystemCommandInterpreter shell(dos_, CommandOptions{});
    const CommandOutcome outcome =
        shell.RunAndKeep("PKUNZIP FOO.ZIP FILE_ID.DIZ READ.ME /O > NUL", {"file_id.diz"});
    const Files files = FilesIn(dir_.Path("UP"));
    if (c.in_memory) {
      EXPECT_EQ(outcome.kept, (Files{{"FILE_ID.DIZ", "desc\r\n"}})) << c.what;
      EXPECT_FALSE(files.contains("FILE_ID.DIZ")) << c.what;
    } else {
      EXPECT_TRUE(outcome.kept.empty()) << c.what;
      EXPECT_EQ(files.at("FILE_ID.DIZ"), "desc\r\n") << c.what;
    }
    EXPECT_EQ(files.at("READ.ME"), "read me\r\n") << c.what;
  }
}

// The caller learns when a command wrote no file at all, so that it need
// not empty the directory after it: only when every member asked for was
// read in-process and kept, or none was there.
TEST_F(ExtractionTest, ACommandThatWroteNoFileSaysSo) {
  struct Case {
    const char* what;
    const char* line;
    ZipMethod method;
    bool wrote_nothing;
  } cases[] = {
      {"kept in memory", "PKUNZIP FOO.ZIP FILE_ID.DIZ /O > NUL", ZipMethod::kStored, true},
      {"no such member", "PKUNZIP FOO.ZIP DESC.SDI /O > NUL", ZipMethod::kStored, true},
      {"another member written", "PKUNZIP FOO.ZIP FILE_ID.DIZ READ.ME /O > NUL", ZipMethod::kStored,
       false},
      {"the host archiver's", "PKUNZIP FOO.ZIP FILE_ID.DIZ /O > NUL", ZipMethod::kImploded, false},
  };
  for (const Case& c : cases) {
    if (c.method == ZipMethod::kImploded && !HaveProgram("unzip")) continue;
    fs::remove_all(dir_.Path("UP"));
    dir_.MakeDir("UP");
    WriteRawZip(dir_.Path("UP/FOO.ZIP"), {{"FILE_ID.DIZ", "desc\r\n", c.method},
                                          {"READ.ME", "read me\r\n", ZipMethod::kStored}});
    SystemCommandInterpreter shell(dos_, CommandOptions{});
    EXPECT_EQ(shell.RunAndKeep(c.line, {"FILE_ID.DIZ"}).wrote_nothing, c.wrote_nothing) << c.what;
    EXPECT_EQ(FilesIn(dir_.Path("UP")).size() == 1, c.wrote_nothing) << c.what;
  }
}

// A damaged member (its CRC does not match) is extracted neither way.
TEST_F(ExtractionTest, DamagedMemberIsNotExtracted) {
  if (!HaveProgram("unzip")) GTEST_SKIP();
  for (const ZipMethod method : {ZipMethod::kStored, ZipMethod::kImploded}) {
    RawZipMember member{"FILE_ID.DIZ", "damaged\r\n", method};
    member.crc_off = 1;
    WriteRawZip(dir_.Path("UP/BAD.ZIP"), {member});
    EXPECT_TRUE(BothWays("PKUNZIP", "BAD.ZIP", "FILE_ID.DIZ").empty()) << static_cast<int>(method);
  }
}

// ARJ archives made by arj with every method, with several members of the
// names wanted (in either case, first or later), empty, incompressible and
// repetitive members: the first-pass name, the README names and all
// members come out the same in-process and by arj.
TEST_F(ExtractionTest, ArjBothWaysGiveTheSameFiles) {
  if (!HaveProgram("arj")) GTEST_SKIP() << "no arj";
  std::string noise;
  unsigned seed = 7;
  while (noise.size() < 70000) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>(seed >> 16);
  }
  std::string repeated;
  while (repeated.size() < 90000) repeated += "FILE_ID.DIZ describes the upload. ";
  const std::vector<std::vector<testing::Member>> sets = {
      {{"FILE_ID.DIZ", "First description\r\n", ""},
       {"file_id.diz", "a second one\r\n", ""},
       {"READ.ME", repeated, ""},
       {"PROG.EXE", noise, ""}},
      {{"file_id.diz", "lower case first\r\n", ""},
       {"FILE_ID.DIZ", "upper case later\r\n", ""},
       {"README.1ST", "", ""},
       {"MADE.DOC", "the document\r\n", ""}},
      {{"EMPTY.DAT", "", ""}, {"README", "no extension\r\n", ""}, {"DATA.BIN", repeated, ""}},
  };
  int files = 0;
  for (int method = 0; method <= 4; ++method) {
    for (std::size_t set = 0; set < sets.size(); ++set) {
      const std::string name = "M" + std::to_string(method) + "S" + std::to_string(set) + ".ARJ";
      ASSERT_TRUE(MakeArchive(Format::kArj, dir_.Path("UP/" + name), sets[set],
                              {"-m" + std::to_string(method)}));
      for (const std::string& names :
           {std::string("FILE_ID.DIZ"), std::string("MADE.DOC READ.ME README. README.1ST"),
            std::string("*.*")}) {
        files += static_cast<int>(BothWays("ARJ E", name, names + " /Y").size());
      }
    }
    EXPECT_EQ(
        BothWays("ARJ E", "M" + std::to_string(method) + "S0.ARJ", "FILE_ID.DIZ")["FILE_ID.DIZ"],
        "First description\r\n");
    EXPECT_EQ(
        BothWays("ARJ E", "M" + std::to_string(method) + "S1.ARJ", "FILE_ID.DIZ")["FILE_ID.DIZ"],
        "lower case first\r\n");
  }
  EXPECT_EQ(files, 5 * (1 + 1 + 3 + 1 + 2 + 3 + 0 + 1 + 3));
}

// An ARJ upload runs no arj, whether it holds the member wanted or not;
// arj runs only where the reader reports that it cannot read what is
// wanted (and then is given it). The stand-in logs each run and carries
// it out with the real arj.
TEST_F(ExtractionTest, ArjRunsOnlyWhereTheReaderCannot) {
  if (!HaveProgram("arj")) GTEST_SKIP() << "no arj";
  StandIns stand_ins(dir_);
  const std::string log = dir_.Path("arj.log");
  stand_ins.Add("arj", "#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec '" + stand_ins.Real("arj") +
                           "' \"$@\"\n");
  using testing::RawArjArchive;
  using testing::RawArjMember;
  auto raw = [](RawArjMember wanted) {
    return RawArjArchive{{RawArjMember{"PROG.EXE", "MZ program"}, std::move(wanted)}};
  };
  RawArjMember later_method{"FILE_ID.DIZ", "desc\r\n"};
  later_method.packed = "packed otherwise";
  later_method.method = 7;
  RawArjMember garbled{"FILE_ID.DIZ", "desc\r\n"};
  garbled.flags = 0x01;
  RawArjMember damaged_header{"FILE_ID.DIZ", "desc\r\n"};
  damaged_header.header_crc_off = true;
  RawArjMember damaged_data{"FILE_ID.DIZ", "desc\r\n"};
  damaged_data.crc_off = 1;
  RawArjMember other_member = later_method;
  other_member.name = "PROG.EXE";
  const RawArjArchive other_method{{RawArjMember{"README.TXT", "x"}, other_member}};
  RawArjArchive volume = raw(RawArjMember{"FILE_ID.DIZ", "desc\r\n"});
  volume.main_flags = 0x04;
  struct Case {
    const char* what;
    std::vector<std::string> switches;  ///< arj makes the archive; else `archive`
    std::vector<testing::Member> members;
    RawArjArchive archive;
    bool found;
    bool spawned;
  } cases[] = {
      {"stored description",
       {"-m0"},
       {{"PROG.EXE", "MZ", ""}, {"FILE_ID.DIZ", "desc\r\n", ""}},
       {},
       true,
       false},
      {"packed description", {"-m1"}, {{"FILE_ID.DIZ", "desc\r\n", ""}}, {}, true, false},
      {"fastest description", {"-m4"}, {{"FILE_ID.DIZ", "desc\r\n", ""}}, {}, true, false},
      {"no description",
       {"-m2"},
       {{"PROG.EXE", "MZ", ""}, {"README.TXT", "x", ""}},
       {},
       false,
       false},
      {"description in a directory only",
       {"-m3"},
       {{"SUB/FILE_ID.DIZ", "desc\r\n", ""}},
       {},
       false,
       false},
      {"no description, another member of a later method", {}, {}, other_method, false, false},
      {"description of a later method", {}, {}, raw(later_method), false, true},
      {"garbled description", {}, {}, raw(garbled), false, true},
      {"damaged header", {}, {}, raw(damaged_header), false, true},
      {"damaged description", {}, {}, raw(damaged_data), false, true},
      {"multi-volume archive", {}, {}, volume, true, true},
  };
  for (const Case& c : cases) {
    fs::remove(log);
    fs::remove(dir_.Path("UP/FILE_ID.DIZ"));
    fs::remove(dir_.Path("UP/FOO.ARJ"));
    if (!c.switches.empty()) {
      ASSERT_TRUE(MakeArchive(Format::kArj, dir_.Path("UP/FOO.ARJ"), c.members, c.switches))
          << c.what;
      fs::remove(log);  // making it ran arj
    } else {
      testing::WriteRawArj(dir_.Path("UP/FOO.ARJ"), c.archive);
    }
    Run("ARJ E FOO.ARJ      FILE_ID.DIZ /Y > NUL");
    EXPECT_EQ(fs::exists(log), c.spawned) << c.what;
    if (c.found && !c.spawned) {
      EXPECT_EQ(dir_.Read("UP/FILE_ID.DIZ"), "desc\r\n") << c.what;
    }
    if (!c.found) {
      EXPECT_FALSE(dir_.Exists("UP/FILE_ID.DIZ")) << c.what;
    }
  }
}

// Of a member at the top of the archive and one of the same name in a
// directory, the one at the top is taken, in whichever order they are
// stored (arj itself, asked for the name, writes both and keeps the later).
TEST_F(ExtractionTest, ArjTakesTheMemberAtTheTop) {
  if (!HaveProgram("arj")) GTEST_SKIP() << "no arj";
  for (const bool top_first : {true, false}) {
    std::vector<testing::Member> members = {{"SUB/FILE_ID.DIZ", "in a directory\r\n", ""}};
    members.insert(top_first ? members.begin() : members.end(),
                   {"FILE_ID.DIZ", "at the top\r\n", ""});
    fs::remove(dir_.Path("UP/TOP.ARJ"));
    ASSERT_TRUE(MakeArchive(Format::kArj, dir_.Path("UP/TOP.ARJ"), members, {"-m1"}));
    fs::remove(dir_.Path("UP/FILE_ID.DIZ"));
    Run("ARJ E TOP.ARJ      FILE_ID.DIZ /Y > NUL");
    EXPECT_EQ(dir_.Read("UP/FILE_ID.DIZ"), "at the top\r\n") << top_first;
  }
}

}  // namespace
}  // namespace tidylist
