// The board of the batch runs' tests: the run board
// (tests/support/run/board.h) with LISTS\ beside UPLOAD\, the batch
// settings that point at them, and a whole run over it.
#ifndef TIDYLIST_TESTS_BATCH_BOARD_FIXTURE_H_
#define TIDYLIST_TESTS_BATCH_BOARD_FIXTURE_H_

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/pcb_import.h"
#include "listing/dir_listing.h"
#include "tests/support/run/board.h"

namespace tidylist::testing {

/// A first line of a hand-kept listing: `name`, a size of 999, 12-31-93
/// and `text`, ended by CR LF.
inline std::string ListingEntry(std::string_view name, std::string_view text) {
  std::string line(name);
  line.resize(kFileNameWidth, ' ');
  return line + "      999  12-31-93  " + std::string(text) + "\r\n";
}

/// The settings name C:\UPLOAD, the check listings C:\LISTS\DIR* and the
/// export listing C:\LISTS\NEWFILES.TXT; TIDYLIST.INI turns NODIZ on and
/// FILTER off. Command lines are recorded in `recording` and run nowhere.
struct Board : RunBoard {
  std::ostringstream out;
  BatchSettings settings;
  bool verbose = false;           ///< the headless log shows every status message
  std::size_t batch_uploads = 0;  ///< uploads written and moved at a time (0: the program's)

  Board() {
    tmp.MakeDir("LISTS");
    settings.upload_dir = "C:\\UPLOAD";
    settings.check_pattern = "C:\\LISTS\\DIR*";
    settings.export_name = "C:\\LISTS\\NEWFILES.TXT";
    Ini("NODIZ=YES\r\nFILTER=OFF\r\n");
  }

  /// Writes an upload of `size` bytes.
  void Upload(std::string_view name, std::size_t size = 100) {
    tmp.Write("UPLOAD/" + std::string(name), std::string(size, 'x'));
  }

  /// One batch run over the board, without a screen, its log in `out`.
  RunSummary Run() {
    BatchServices batch{services(), nullptr, out, verbose};
    batch.batch_uploads = batch_uploads;
    return PCB_IMPORT(batch, settings);
  }

  /// The lines of a listing under LISTS\.
  std::vector<std::string> Listing(std::string_view name) const {
    return Lines(tmp.Read("LISTS/" + std::string(name)));
  }
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_BATCH_BOARD_FIXTURE_H_
