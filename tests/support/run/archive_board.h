// The board of the archive steps' tests: the run board with C:\UPLOAD
// current, the export listing C:\EXPORT.DIR open and the scratch directory
// the run's.
#ifndef TIDYLIST_TESTS_SUPPORT_RUN_ARCHIVE_BOARD_H_
#define TIDYLIST_TESTS_SUPPORT_RUN_ARCHIVE_BOARD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/run/board.h"

namespace tidylist::testing {

struct ArchiveBoard : RunBoard {
  ArchiveBoard() {
    OpenExport();
    ctx.scratch_dir = scratch.path();
    ctx.options.run_date = "01-06-94";
    ctx.options.filter = false;
    dos.ChangePath("C:\\UPLOAD");
  }

  /// Host path of an upload.
  std::string Upload(std::string_view name) const { return UploadPath(name); }
  /// The current file for an upload of that name.
  static CurrentFile File(std::string_view name, std::uint32_t size = 100) {
    return RunBoard::File(name, size);
  }
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_RUN_ARCHIVE_BOARD_H_
