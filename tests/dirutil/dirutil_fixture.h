// A small board for the directory utility's tests: drive C on a temporary
// directory, files with chosen sizes and times, and a scripted screen that
// can look at what is shown each time a key is awaited.
#ifndef TIDYLIST_TESTS_DIRUTIL_DIRUTIL_FIXTURE_H_
#define TIDYLIST_TESTS_DIRUTIL_DIRUTIL_FIXTURE_H_

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "dirutil/sel_file.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "screen/screen.h"
#include "screen/stop_box.h"
#include "tests/support/exec/recording_shell.h"
#include "tests/support/screen/screen_support.h"
#include "tests/support/temp_dir.h"

namespace tidylist::testing {

/// Writes `size` bytes to `relative` and gives it the local time stated.
inline void MakeFile(const TempDir& dir, const std::string& relative, std::size_t size, int year,
                     int month, int day, int hour, int minute) {
  dir.Write(relative, std::string(size, 'x'));
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  std::filesystem::last_write_time(
      dir.Path(relative),
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

/// Gives a directory a fixed time, so that rows showing it stay the same.
inline void SetDirTime(const TempDir& dir, const std::string& relative) {
  std::tm local{};
  local.tm_year = 95;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 14;
  local.tm_min = 30;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  std::filesystem::last_write_time(
      relative.empty() ? dir.path() : dir.Path(relative),
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

/// A scripted terminal that calls `on_read` each time the program waits for
/// a key, while the screen shows what the operator would see.
class WatchedTerminal : public ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  int ReadKey(int timeout_hundredths) override {
    if (timeout_hundredths < 0 && on_read) on_read();
    return ScriptedTerminal::ReadKey(timeout_hundredths);
  }
  std::function<void()> on_read;
};

/// Drive C on a temporary directory, started in `start` (a host path below
/// it, "" for the root), with the screen, shell and stop box the utility
/// needs.
class UtilityRig {
 public:
  explicit UtilityRig(const TempDir& board, const std::string& start = "")
      : dos(errors, DriveMap{{'C', board.path()}},
            start.empty() ? board.path() : board.Path(start)),
        stop_box(std::cerr),
        services{errors, dos, screen, shell, stop_box} {}

  /// Every screen shown while a key was awaited, as text.
  void WatchScreens() {
    terminal.on_read = [this] { screens.push_back(ScreenText(screen)); };
  }

  FakeClock clock;
  WatchedTerminal terminal{clock};
  Screen screen{terminal, clock};
  ErrorState errors;
  DosFs dos;
  RecordingShell shell;
  HeadlessStopBox stop_box;
  DirUtilServices services;
  std::vector<std::string> screens;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_DIRUTIL_DIRUTIL_FIXTURE_H_
