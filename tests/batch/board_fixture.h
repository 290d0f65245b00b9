// A small board on the host for batch-run tests: drive C: is a temporary
// directory holding TIDYLIST.INI, ZEVUZOVE, UPLOAD\ and LISTS\; the run is
// driven through recording fakes and a fixed clock.
#ifndef TIDYLIST_TESTS_BATCH_BOARD_FIXTURE_H_
#define TIDYLIST_TESTS_BATCH_BOARD_FIXTURE_H_

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/pcb_import.h"
#include "config/config.h"
#include "dos/clock.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "keywords/keyword_table.h"
#include "run/run_context.h"
#include "tests/support/exec/recording_shell.h"
#include "tests/support/run/run_fakes.h"
#include "tests/support/temp_dir.h"

namespace tidylist::testing {

class FixedClock : public Clock {
 public:
  explicit FixedClock(CalendarDate today) : today_(today) {}
  CalendarDate Today() const override { return today_; }
  std::int64_t Hundredths() const override { return 12 * 360000; }
  void set_today(CalendarDate today) { today_ = today; }

 private:
  CalendarDate today_;
};

struct Board {
  TempDir tmp;
  ErrorState errors;
  DosFs dos{errors, DriveMap{{'C', tmp.path()}}, tmp.path()};
  Config config{dos, "C:\\TIDYLIST.INI"};
  RecordingShell shell;
  RecordingStopBox stop;
  KeywordTable keywords{errors};
  FixedClock clock{{1994, 1, 5}};  // run date 01-06-94
  std::ostringstream out;
  BatchSettings settings;
  bool verbose = false;           ///< the headless log shows every status message
  std::size_t batch_uploads = 0;  ///< uploads written and moved at a time (0: the program's)

  Board() {
    tmp.MakeDir("UPLOAD");
    tmp.MakeDir("LISTS");
    keywords.set_name("C:\\ZEVUZOVE", tmp.Path("ZEVUZOVE.DB"));
    keywords.CREATE();
    settings.upload_dir = "C:\\UPLOAD";
    settings.check_pattern = "C:\\LISTS\\DIR*";
    settings.export_name = "C:\\LISTS\\NEWFILES.TXT";
    Ini("NODIZ=YES\r\nFILTER=OFF\r\n");
  }

  /// Copies one host file (such as a corpus listing) to `relative`, writable.
  void CopyFile(const std::string& host_source, std::string_view relative) const {
    const std::filesystem::path target = tmp.Path(relative);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(host_source, target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }

  /// Replaces TIDYLIST.INI.
  void Ini(std::string_view text) { tmp.Write("TIDYLIST.INI", text); }

  /// Writes an upload of `size` bytes.
  void Upload(std::string_view name, std::size_t size = 100) {
    tmp.Write("UPLOAD/" + std::string(name), std::string(size, 'x'));
  }

  RunSummary Run() {
    BatchServices services{
        {errors, dos, config, shell, stop, keywords, clock}, nullptr, out, verbose};
    services.batch_uploads = batch_uploads;
    return PCB_IMPORT(services, settings);
  }

  /// The lines of a listing under LISTS\.
  std::vector<std::string> Listing(std::string_view name) const {
    return Lines(tmp.Read("LISTS/" + std::string(name)));
  }
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_BATCH_BOARD_FIXTURE_H_
