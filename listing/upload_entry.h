// An upload and the fields of its entry, as they pass from one step of a
// run to the next and into a DIR listing: its name, size and date, and the
// description lines of its entry.
#ifndef TIDYLIST_LISTING_UPLOAD_ENTRY_H_
#define TIDYLIST_LISTING_UPLOAD_ENTRY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/fixed_text.h"

namespace tidylist {

/// Widths of an upload's fields.
inline constexpr std::size_t kNameWidth = 12;
inline constexpr std::size_t kDateWidth = 8;
inline constexpr std::size_t kDescWidth = 46;
/// Most description lines an entry takes from a FILE_ID.DIZ or a listing.
inline constexpr std::size_t kMaxDescLines = 251;

using FileName = FixedText<kNameWidth>;
using ListingDate = FixedText<kDateWidth>;  ///< MM-DD-YY
using DescLine = FixedText<kDescWidth>;
using DescLines = std::vector<DescLine>;  ///< `DESC_LINES`

/// One upload as the queues hold it (`UPLOAD_QUEUE`, `NODIZ_QUEUE`).
struct Upload {
  FileName name;  ///< upper case, blank-padded
  std::uint32_t size = 0;
  ListingDate date;  ///< the file's own date, MM-DD-YY
  /// The SHA-256 of its content once the duplicate check read it (32
  /// bytes), so that the file is read once in a run; empty otherwise.
  std::string sha256;
  /// The run had an archiver add to the file (message files, FILE_NFO.DIZ):
  /// its entry carries the size the file has when the entry is written, not
  /// the size the directory scan saw.
  bool changed = false;
};

/// The upload being handled, with the `SIZE_DATE` field of its prepared
/// first line. The entry's first line is `upload.name` (12), `size_date`
/// (19), a blank mark, a blank gap and description line 1.
struct CurrentFile {
  Upload upload;
  FixedText<19> size_date;
  /// A step failed on a write of the run's own (a full disk, a failing
  /// disk) while it handled the upload, and said so: no entry is written
  /// for it, and it waits for the next run, which finds it new.
  bool held = false;
};

/// `SIZE_DATE` of a listing line: the size right-aligned in 9 columns (nine
/// "*" from 1,000,000,000 bytes on), two blanks, the date MM-DD-YY.
FixedText<19> SizeDateField(std::uint32_t size, const ListingDate& date);

}  // namespace tidylist

#endif  // TIDYLIST_LISTING_UPLOAD_ENTRY_H_
