#include "app/program.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

TEST(ModeForTailTest, DispatchRules) {
  struct Case {
    const char* tail;
    RunMode mode;
  } cases[] = {
      {"", RunMode::kBatch},
      {"   ", RunMode::kBatch},
      {" /NONE", RunMode::kBatch},
      {"/NONE", RunMode::kBatch},
      {" /NONE more words", RunMode::kBatch},
      {" X/NONEY", RunMode::kBatch},
      {" /none", RunMode::kMenu},
      {" /None", RunMode::kMenu},
      {" X", RunMode::kMenu},
      {"  X", RunMode::kMenu},
      {" --help extra", RunMode::kMenu},
  };
  for (const auto& c : cases) EXPECT_EQ(ModeForTail(c.tail), c.mode) << '"' << c.tail << '"';
}

// Options are taken apart before anything runs; every other word is a word
// of the DOS command tail.
TEST(ParseArgumentsTest, OptionsAndTail) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> tail;
    bool help, version, verbose, dry_run, json;
    std::string load_file;
    std::string error;
  } cases[] = {
      {{}, {}, false, false, false, false, false, "", ""},
      {{"/NONE", "MENU"}, {"/NONE", "MENU"}, false, false, false, false, false, "", ""},
      {{"-h"}, {}, true, false, false, false, false, "", ""},
      {{"--verbose", "--help"}, {}, true, false, true, false, false, "", ""},
      {{"/NONE", "--version"}, {"/NONE"}, false, true, false, false, false, "", ""},
      {{"--dry-run", "/NONE", "--verbose", "--log=json"},
       {"/NONE"},
       false,
       false,
       true,
       true,
       true,
       "",
       ""},
      {{"--log=json", "--log=text"}, {}, false, false, false, false, false, "", ""},
      {{"--load-keywords", "-KEYS.TXT"}, {}, false, false, false, false, false, "-KEYS.TXT", ""},
      {{"--", "-X", "/NONE"}, {"-X", "/NONE"}, false, false, false, false, false, "", ""},
      {{"--dryrun", "/NONE"},
       {},
       false,
       false,
       false,
       false,
       false,
       "",
       "tidylist: unknown option --dryrun (see --help)"},
      {{"/NONE", "-n"},
       {"/NONE"},
       false,
       false,
       false,
       false,
       false,
       "",
       "tidylist: unknown option -n (see --help)"},
      {{"-"}, {}, false, false, false, false, false, "", "tidylist: unknown option - (see --help)"},
      {{"--bogus", "--help"},
       {},
       false,
       false,
       false,
       false,
       false,
       "",
       "tidylist: unknown option --bogus (see --help)"},
      {{"--log=xml"},
       {},
       false,
       false,
       false,
       false,
       false,
       "",
       "tidylist: unknown log format xml: --log=json or --log=text (see --help)"},
      {{"--load-keywords"},
       {},
       false,
       false,
       false,
       false,
       false,
       "",
       "Usage: tidylist --load-keywords FILE"},
      {{"--load-keywords", "A.TXT", "MENU"},
       {"MENU"},
       false,
       false,
       false,
       false,
       false,
       "A.TXT",
       "Usage: tidylist --load-keywords FILE"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const Arguments a = ParseArguments(c.args);
    EXPECT_EQ(a.error, c.error);
    EXPECT_EQ(a.tail, c.tail);
    EXPECT_EQ(a.help, c.help);
    EXPECT_EQ(a.version, c.version);
    EXPECT_EQ(a.verbose, c.verbose);
    EXPECT_EQ(a.dry_run, c.dry_run);
    EXPECT_EQ(a.log_format == LogFormat::kJson, c.json);
    EXPECT_EQ(a.load_file, c.load_file);
  }
}

// A board on drive C: with the program started in BBS\ (or the root).
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() { t_.MakeDir("BBS/UPLOAD"); }

  std::unique_ptr<Program> Make(std::vector<std::string> args, const char* start = "BBS",
                                bool terminal = false) {
    StartUp s{DriveMap{{'C', t_.path()}}, t_.Path(start), std::move(args), terminal};
    auto p = std::make_unique<Program>(std::move(s), out_, err_);
    p->hooks().pcb_import = [this](Program& program, const BatchSettings& settings) {
      seen_.push_back(settings);
      // A run may leave another directory current.
      program.dos().ChangePath("C:\\BBS\\UPLOAD");
      return summary_;
    };
    p->hooks().interactive = [this](Program&) { ++menus_; };
    p->hooks().open_files = [this](Program&) {
      ++opened_;
      return opens_;
    };
    return p;
  }
  void Ini(const std::string& text, const char* where = "BBS/TIDYLIST.INI") {
    t_.Write(where, text);
  }

  TempDir t_;
  std::ostringstream out_, err_;
  std::vector<BatchSettings> seen_;
  RunSummary summary_;  // what each batch run reports
  int menus_ = 0;
  int opened_ = 0;
  bool opens_ = true;  // what the open_files hook answers
};

TEST_F(ProgramTest, FileNamesInTheStartDirectory) {
  auto bbs = Make({});
  EXPECT_EQ(bbs->start_dir(), "C:\\BBS");
  EXPECT_EQ(bbs->config_name(), "C:\\BBS\\TIDYLIST.INI");
  EXPECT_EQ(bbs->keyword_name(), "C:\\BBS\\ZEVUZOVE");
  EXPECT_EQ(bbs->config().file_name(), "C:\\BBS\\TIDYLIST.INI");
  auto root = Make({}, "");
  EXPECT_EQ(root->start_dir(), "C:\\");
  EXPECT_EQ(root->config_name(), "C:\\TIDYLIST.INI");
  EXPECT_EQ(root->keyword_name(), "C:\\ZEVUZOVE");
}

TEST_F(ProgramTest, NamesMustFitTheirWidths) {
  // "C:" and 6 x "\DIRECTRY" are 56 characters: "\ZEVUZOVE" would make 65 of 64.
  const std::string deep = "DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY";
  t_.MakeDir(deep);
  auto too_deep = Make({}, deep.c_str());
  EXPECT_FALSE(too_deep->names_fit());
  // "C:", 5 x "\DIRECTRY" and "\DIR" are 51: with "\ZEVUZOVE" 60.
  const std::string fits = "DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIR";
  t_.MakeDir(fits);
  auto ok = Make({}, fits.c_str());
  EXPECT_TRUE(ok->names_fit());
  EXPECT_EQ(ok->keyword_name().trimmed(),
            "C:\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIRECTRY\\DIR\\ZEVUZOVE");
  EXPECT_TRUE(Make({})->names_fit());
  EXPECT_TRUE(Make({}, "")->names_fit());
}

TEST_F(ProgramTest, BatchSettingsFromTheConfiguration) {
  Ini("DIZ=yes\r\nMSG=c:\\bbs\\ad.txt\r\nSPEC=made here\r\nD=C:\\BBS\\UPLOAD\r\n"
      "I=C:\\PCB\\DIR*\r\nE=C:\\PCB\\DIR1\r\nS=on\r\nR=once\r\n");
  auto p = Make({});
  EXPECT_EQ(TIDYLIST(*p), ExitStatus::kNormal);
  ASSERT_EQ(seen_.size(), 1u);
  const BatchSettings& s = seen_[0];
  EXPECT_EQ(s.diz_switch, 'Y');
  EXPECT_EQ(s.message_files, "C:\\BBS\\AD.TXT");
  EXPECT_EQ(s.spec_line, "MADE HERE");
  EXPECT_EQ(s.upload_dir, "C:\\BBS\\UPLOAD");
  EXPECT_EQ(s.check_pattern, "C:\\PCB\\DIR*");
  EXPECT_EQ(s.export_name, "C:\\PCB\\DIR1");
  EXPECT_EQ(s.smart_switch, 'Y');
  EXPECT_EQ(s.recheck, 1);
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(p->dos().CurrentPath(), "C:\\BBS");  // the start directory again
}

// A run that reported a failure (a scratch file that could not be written,
// say) must not look like a good night to cron.
TEST_F(ProgramTest, ARunWithFailuresEndsWithStatus1) {
  Ini("I=C:\\PCB\\DIR*\r\nE=C:\\PCB\\DIR1\r\n");
  summary_.ran = true;
  EXPECT_EQ(TIDYLIST(*Make({})), ExitStatus::kNormal);
  summary_.failures = 1;
  auto p = Make({});
  EXPECT_EQ(TIDYLIST(*p), ExitStatus::kStopped);
  EXPECT_EQ(p->last_run().failures, 1);
}

// A key-word table that cannot be opened (and no operator to answer the
// stop box) ends the program with status 1 before anything runs.
TEST_F(ProgramTest, ATableThatCannotBeOpenedEndsTheProgramWithStatus1) {
  Ini("I=C:\\PCB\\DIR*\r\nE=C:\\PCB\\DIR1\r\n");
  opens_ = false;
  auto p = Make({});
  EXPECT_EQ(TIDYLIST(*p), ExitStatus::kStopped);
  EXPECT_EQ(opened_, 1);
  EXPECT_TRUE(seen_.empty()) << "no batch ran";
  EXPECT_EQ(p->dos().CurrentPath(), "C:\\BBS");
}

TEST_F(ProgramTest, SwitchValues) {
  struct Case {
    const char* s_value;
    char smart;
    const char* r_value;
    int recheck;
  } cases[] = {
      {"Y", 'Y', "Y", 1},     {"YES", 'Y', "YES", 1}, {"ON", 'Y', "ON", 1}, {"on", 'Y', "ONCE", 1},
      {"OFF", 'N', "OFF", 0}, {"O", 'N', "O", 0},     {"OX", 'N', "N", 0},  {" Y", 'N', " Y", 0},
      {"", 'N', "", 0},       {"X", 'N', "YX", 1},
  };
  for (const auto& c : cases) {
    Ini(std::string("I=X\r\nE=Y\r\nS=") + c.s_value + "\r\nR=" + c.r_value + "\r\n");
    auto p = Make({});
    BATCH(*p);
    EXPECT_EQ(p->settings().smart_switch, c.smart) << "S=" << c.s_value;
    EXPECT_EQ(p->settings().recheck, c.recheck) << "R=" << c.r_value;
  }
  auto p = Make({});
  Ini("I=X\r\nE=Y\r\n");
  BATCH(*p);  // S and R absent
  EXPECT_EQ(p->settings().smart_switch, 'N');
  EXPECT_EQ(p->settings().recheck, 0);
  EXPECT_EQ(p->settings().diz_switch, ' ');
}

// Without I or E the run stops, says which key is missing (or that there is
// no TIDYLIST.INI at all), and opens no key-word file, so that nothing is
// made in a directory the program was started in by mistake.
TEST_F(ProgramTest, NoCheckPatternOrExportListingStops) {
  struct Case {
    const char* ini;  // nullptr: no file
    const char* detail;
  } cases[] = {
      {"I=C:\\PCB\\DIR*\r\n", "C:\\BBS\\TIDYLIST.INI sets no E (the export listing)"},
      {"E=C:\\PCB\\DIR1\r\n", "C:\\BBS\\TIDYLIST.INI sets no I (the check listings)"},
      {"I=X\r\nE=   \r\n", "C:\\BBS\\TIDYLIST.INI sets no E (the export listing)"},
      {"", "C:\\BBS\\TIDYLIST.INI sets no I (the check listings) and E (the export listing)"},
      {nullptr, "no TIDYLIST.INI in C:\\BBS (the start directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    std::filesystem::remove(t_.Path("BBS/TIDYLIST.INI"));
    if (c.ini) Ini(c.ini);
    err_.str("");
    opened_ = 0;
    auto p = Make({});
    EXPECT_EQ(TIDYLIST(*p), ExitStatus::kStopped);
    EXPECT_TRUE(p->batch_refused());
    EXPECT_EQ(err_.str(),
              "NO DEFAULT DIRECTORY SPECIFIED!\ntidylist: " + std::string(c.detail) + "\n");
    EXPECT_EQ(opened_, 0);
  }
  EXPECT_TRUE(seen_.empty());
  // The menu opens its files as ever: its Ctrl-B meets the same stop.
  auto menu = Make({"MENU"}, "BBS", /*terminal=*/true);
  EXPECT_EQ(TIDYLIST(*menu), ExitStatus::kNormal);
  EXPECT_EQ(opened_, 1);
}

// What in the file kept I or E away is named before the stop.
TEST_F(ProgramTest, ARefusedRunNamesTheLinesThatKeptItsKeysAway) {
  Ini(" I=C:\\PCB\\DIR*\r\nE=C:\\PCB\\DIR1\r\n");
  auto p = Make({});
  std::vector<std::string> warned;
  p->hooks().warn = [&warned](Program&, std::string_view w) { warned.emplace_back(w); };
  EXPECT_EQ(TIDYLIST(*p), ExitStatus::kStopped);
  EXPECT_EQ(warned,
            std::vector<std::string>{
                "TIDYLIST.INI line 1: the key I is indented, so no setting reads the line"});
}

TEST_F(ProgramTest, TailChoosesTheMode) {
  Ini("I=X\r\nE=Y\r\n");
  auto batch = Make({"/NONE", "more"});
  EXPECT_EQ(TIDYLIST(*batch), ExitStatus::kNormal);
  EXPECT_EQ(seen_.size(), 1u);
  auto menu = Make({"X"}, "BBS", /*terminal=*/true);
  EXPECT_EQ(TIDYLIST(*menu), ExitStatus::kNormal);
  EXPECT_EQ(menus_, 1);
  EXPECT_EQ(seen_.size(), 1u);
  // Without a terminal there is no menu.
  auto headless = Make({"/none"});
  EXPECT_EQ(TIDYLIST(*headless), ExitStatus::kUsage);
  EXPECT_EQ(menus_, 1);
  EXPECT_NE(err_.str().find("terminal"), std::string::npos);
}

TEST_F(ProgramTest, BatchRunsAgainWithFreshSettings) {
  // As from the menu's run key: each run reads the file anew.
  Ini("I=X\r\nE=FIRST\r\n");
  auto p = Make({"X"}, "BBS", true);
  p->hooks().interactive = [this](Program& program) {
    BATCH(program);
    Ini("I=X\r\nE=SECOND\r\n");
    BATCH(program);
    Ini("I=X\r\n");
    BATCH(program);  // refused: back to the menu, not the end
    EXPECT_TRUE(program.batch_refused());
    ++menus_;
  };
  EXPECT_EQ(TIDYLIST(*p), ExitStatus::kNormal);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].export_name, "FIRST");
  EXPECT_EQ(seen_[1].export_name, "SECOND");
  EXPECT_EQ(p->runs(), 2);
  EXPECT_EQ(p->dos().CurrentPath(), "C:\\BBS");
}

// The built program, run without a terminal on a temporary board.
class BinaryTest : public ::testing::Test {
 protected:
  int Run(const std::string& dir, const std::string& args, const std::string& env = "") {
    const std::string cmd = "cd '" + dir +
                            "' && env -i PATH=\"$PATH\" ASAN_OPTIONS=detect_leaks=0 " + env +
                            " '" TIDYLIST_BINARY "' " + args + " </dev/null >'" +
                            t_.Path("out.txt") + "' 2>'" + t_.Path("err.txt") + "'";
    const int status = std::system(cmd.c_str());
    out_ = t_.Read("out.txt");
    err_ = t_.Read("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir t_;
  std::string out_, err_;
};

TEST_F(BinaryTest, MissingExportListingStopsWithStatus1) {
  t_.Write("BBS/TIDYLIST.INI", "I=C:\\PCB\\DIR*\r\nD=C:\\BBS\\UPLOAD\r\n");
  const std::string expected =
      "NO DEFAULT DIRECTORY SPECIFIED!\ntidylist: C:\\TIDYLIST.INI sets no E (the export "
      "listing)\n";
  EXPECT_EQ(Run(t_.Path("BBS"), ""), 1);
  EXPECT_EQ(err_, expected);
  EXPECT_EQ(Run(t_.Path("BBS"), "/NONE"), 1);
  EXPECT_EQ(err_, expected);
}

// The file of --load-keywords is a host path, relative to the working
// directory, as every Linux program takes a file argument.
TEST_F(BinaryTest, LoadKeywordsTakesAHostPath) {
  t_.MakeDir("BBS/T");
  t_.MakeDir("BBS/AREA");
  t_.Write("BBS/T/GOOD.TXT", "10|GAME||C:\\AREA\\GAMES.TXT|C:\\AREA\r\n");
  const std::string env = "TIDYLIST_DRIVE_C='" + t_.Path("BBS") + "'";
  struct Case {
    std::string dir;
    std::string file;
  } cases[] = {
      {"BBS/T", "./GOOD.TXT"},
      {"BBS/AREA", "../T/GOOD.TXT"},
      {"BBS", t_.Path("BBS/T/GOOD.TXT")},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(t_.Path(c.dir + "/ZEVUZOVE.DB"));
    EXPECT_EQ(Run(t_.Path(c.dir), "--load-keywords '" + c.file + "'", env), 0) << c.file << err_;
    EXPECT_EQ(err_, "") << c.file;
    EXPECT_NE(out_.find("1 key-word record added"), std::string::npos) << c.file << out_;
  }
  // A file that is not there says so, also in a directory that is not.
  EXPECT_EQ(Run(t_.Path("BBS"), "--load-keywords NOWHERE/GOOD.TXT", env), 1);
  EXPECT_EQ(err_, "tidylist: cannot read NOWHERE/GOOD.TXT: no such file or directory\n");
}

// Started where there is no TIDYLIST.INI (the wrong directory, say): the
// stop says where it looked, and the directory is left as it was.
TEST_F(BinaryTest, NoConfigurationFileSaysWhereAndMakesNothing) {
  t_.MakeDir("BBS/WRONG");
  EXPECT_EQ(Run(t_.Path("BBS/WRONG"), "", "TIDYLIST_DRIVE_C='" + t_.Path("BBS") + "'"), 1);
  EXPECT_EQ(err_,
            "NO DEFAULT DIRECTORY SPECIFIED!\n"
            "tidylist: no TIDYLIST.INI in C:\\WRONG (the start directory)\n");
  EXPECT_TRUE(testing::RunLogLines(out_).empty()) << out_;
  EXPECT_TRUE(std::filesystem::is_empty(t_.Path("BBS/WRONG")));
}

// --verbose only changes the log: the rest of the tail chooses the mode.
TEST_F(BinaryTest, VerboseIsNoWordOfTheCommandTail) {
  t_.Write("BBS/TIDYLIST.INI", "I=C:\\PCB\\DIR*\r\nD=C:\\BBS\\UPLOAD\r\n");
  struct Case {
    const char* args;
    int status;
    const char* err;
  } cases[] = {
      {"--verbose", 1, "NO DEFAULT DIRECTORY SPECIFIED!"},  // a batch run
      {"--verbose /NONE", 1, "NO DEFAULT DIRECTORY SPECIFIED!"},
      {"/NONE --verbose", 1, "NO DEFAULT DIRECTORY SPECIFIED!"},
      {"--verbose MENU", 2, "the menu needs a terminal"},
      {"--load-keywords", 2, "Usage: tidylist --load-keywords FILE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(t_.Path("BBS"), c.args), c.status) << c.args;
    EXPECT_NE(err_.find(c.err), std::string::npos) << c.args << ": " << err_;
  }
}

// --dry-run is no word of the command tail either, and makes a batch run
// only: a tail that would open the menu, or --load-keywords, is refused
// before anything is opened.
TEST_F(BinaryTest, DryRunIsABatchRunOnly) {
  t_.Write("BBS/TIDYLIST.INI", "I=C:\\PCB\\DIR*\r\nD=C:\\BBS\\UPLOAD\r\n");
  t_.Write("BBS/KEYS.TXT", "10|GAME||C:\\GAMES.DIR|C:\\GAMES\\\n");
  struct Case {
    const char* args;
    int status;
    const char* err;
  } cases[] = {
      {"--dry-run", 1, "NO DEFAULT DIRECTORY SPECIFIED!"},  // a batch run
      {"--dry-run /NONE --verbose", 1, "NO DEFAULT DIRECTORY SPECIFIED!"},
      {"--verbose --dry-run", 1, "NO DEFAULT DIRECTORY SPECIFIED!"},
      {"--dry-run MENU", 2, "--dry-run makes a batch run; the command tail \"MENU\" would open"},
      {"--dry-run --load-keywords KEYS.TXT", 2, "--dry-run goes with a batch run only"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(t_.Path("BBS"), c.args), c.status) << c.args;
    EXPECT_NE(err_.find(c.err), std::string::npos) << c.args << ": " << err_;
  }
  EXPECT_FALSE(t_.Exists("BBS/ZEVUZOVE.DB")) << "a dry run makes no key-word table";
}

// --log=json is the log of a batch run: a tail that would open the menu,
// or --load-keywords, is refused before anything is opened.
TEST_F(BinaryTest, JsonLogIsABatchRunOnly) {
  t_.Write("BBS/TIDYLIST.INI", "I=C:\\PCB\\DIR*\r\nD=C:\\BBS\\UPLOAD\r\n");
  t_.Write("BBS/KEYS.TXT", "10|GAME||C:\\GAMES.DIR|C:\\GAMES\\\n");
  EXPECT_EQ(Run(t_.Path("BBS"), "--log=json MENU"), 2);
  EXPECT_NE(err_.find("--log=json is the log of a batch run; the command tail \"MENU\""),
            std::string::npos)
      << err_;
  EXPECT_EQ(Run(t_.Path("BBS"), "--log=json --load-keywords KEYS.TXT"), 2);
  EXPECT_NE(err_.find("--log=json goes with a batch run only"), std::string::npos) << err_;
  EXPECT_FALSE(t_.Exists("BBS/ZEVUZOVE.DB"));
  // A run that stops at once says so as events too.
  EXPECT_EQ(Run(t_.Path("BBS"), "--log=json"), 1);
  EXPECT_NE(out_.find("{\"event\":\"stop\",\"text\":\"NO DEFAULT DIRECTORY SPECIFIED!\","
                      "\"detail\":\"C:\\\\TIDYLIST.INI sets no E (the export listing)\","
                      "\"reason\":null}"),
            std::string::npos)
      << out_;
}

TEST_F(BinaryTest, HelpAndVersion) {
  t_.MakeDir("BBS");
  EXPECT_EQ(Run(t_.Path("BBS"), "--version"), 0);
  EXPECT_EQ(out_, "tidylist 2.0.0\n");
  EXPECT_EQ(Run(t_.Path("BBS"), "--help"), 0);
  const std::string help = out_;
  for (const char* word : {"TIDYLIST_DRIVE_A", "TIDYLIST.INI", "COMSPEC", "Exit status", "/NONE",
                           "--verbose", "--dry-run", "--load-keywords", "--log=json", "-h"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(err_, "");
  // -h is --help, and --help answers beside other options and words too.
  for (const char* args : {"-h", "--verbose --help", "/NONE -h", "MENU --help"}) {
    EXPECT_EQ(Run(t_.Path("BBS"), args), 0) << args;
    EXPECT_EQ(out_, help) << args;
    EXPECT_EQ(err_, "") << args;
  }
  EXPECT_TRUE(std::filesystem::is_empty(t_.Path("BBS"))) << "help made a file";
}

// A mistyped option is refused before anything runs: no batch run, no
// menu, no key-word table made, the upload where it was.
TEST_F(BinaryTest, UnknownOptionsAreRefusedBeforeAnythingRuns) {
  t_.Write("BBS/TIDYLIST.INI", "D=C:\\BBS\\UPLOAD\r\nI=C:\\BBS\\DIR*\r\nE=C:\\BBS\\NEW.DIR\r\n");
  t_.Write("BBS/UPLOAD/HELLO.TXT", "hello");
  struct Case {
    const char* args;
    const char* option;
  } cases[] = {
      {"--dryrun /NONE", "--dryrun"},
      {"--bogus", "--bogus"},
      {"-n", "-n"},
      {"/NONE -x", "-x"},
      {"--verbose --Dry-run", "--Dry-run"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(t_.Path("BBS"), c.args, "TIDYLIST_DRIVE_C='" + t_.path() + "'"), 2) << c.args;
    EXPECT_EQ(err_, "tidylist: unknown option " + std::string(c.option) + " (see --help)\n")
        << c.args;
    EXPECT_EQ(out_, "") << c.args;
  }
  EXPECT_TRUE(t_.Exists("BBS/UPLOAD/HELLO.TXT"));
  EXPECT_FALSE(t_.Exists("BBS/NEW.DIR"));
  EXPECT_FALSE(t_.Exists("BBS/ZEVUZOVE.DB"));
  // The same board runs for real with the option spelt right.
  EXPECT_EQ(Run(t_.Path("BBS"), "--dry-run /NONE", "TIDYLIST_DRIVE_C='" + t_.path() + "'"), 0)
      << err_;
  EXPECT_NE(out_.find("HELLO.TXT"), std::string::npos) << out_;
}

TEST_F(BinaryTest, EnvironmentErrorsExitWith2) {
  t_.MakeDir("BBS");
  t_.MakeDir("OTHER");
  EXPECT_EQ(Run(t_.Path("OTHER"), "", "TIDYLIST_DRIVE_C='" + t_.Path("BBS") + "'"), 2);
  EXPECT_NE(err_.find("no mapped drive"), std::string::npos) << err_;
  EXPECT_EQ(Run(t_.Path("BBS"), "", "TIDYLIST_DRIVE_D='" + t_.Path("NONE") + "'"), 2);
  EXPECT_NE(err_.find("TIDYLIST_DRIVE_D"), std::string::npos) << err_;
  EXPECT_EQ(Run(t_.Path("BBS"), "MENU"), 2);  // the menu needs a terminal
  EXPECT_NE(err_.find("terminal"), std::string::npos) << err_;
  // So deep that ZEVUZOVE's name would be cut: nothing is opened or made.
  const std::string deep = "BBS/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY";
  t_.MakeDir(deep);
  EXPECT_EQ(Run(t_.Path(deep), "", "TIDYLIST_DRIVE_C='" + t_.Path("BBS") + "'"), 2);
  EXPECT_NE(err_.find("too deep"), std::string::npos) << err_;
  EXPECT_TRUE(std::filesystem::is_empty(t_.Path(deep))) << "no key-word table made";
}

}  // namespace
}  // namespace tidylist
