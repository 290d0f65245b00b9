#include "batch/dir_listing.h"

#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/error_state.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace tidylist {
namespace {

// The columns `offset`..`offset + width` of `line`, blank where the line is
// shorter than that.
std::string_view Column(std::string_view line, std::size_t offset, std::size_t width) {
  if (offset >= line.size()) return {};
  return line.substr(offset, width);
}

bool ColumnBlank(std::string_view line, std::size_t offset, std::size_t width) {
  return IsBlank(Column(line, offset, width));
}

}  // namespace

DIR_LINE DIR_LINE::Parse(std::string_view line) {
  DIR_LINE result;
  result.FILE_NAME = Column(line, kFileNameOffset, kFileNameWidth);
  result.SIZE_DATE = Column(line, kSizeDateOffset, kSizeDateWidth);
  result.CONT_MARK = Column(line, kContMarkOffset, 1);
  result.GAP = Column(line, kGapOffset, 1);
  result.DESCRIPTION = Column(line, kDescriptionOffset, kDescriptionWidth);
  return result;
}

std::string DIR_LINE::Format() const {
  std::string line;
  line.reserve(kDirLineWidth);
  line += FILE_NAME.view();
  line += SIZE_DATE.view();
  line += CONT_MARK.view();
  line += GAP.view();
  line += DESCRIPTION.view();
  return line;
}

std::string FirstLine(const CurrentFile& file, std::string_view description) {
  DIR_LINE line;
  line.FILE_NAME = file.upload.name.view();
  line.SIZE_DATE = file.size_date.view();
  line.DESCRIPTION = description;
  return line.Format();
}

std::string ContinuationLine(std::string_view description) {
  DIR_LINE line;
  line.CONT_MARK = "|";
  line.DESCRIPTION = description;
  return line.Format();
}

bool AppendEntry(ErrorState& errors, TextFile& listing, const CurrentFile& file,
                 const DescLines& lines, bool left_justify) {
  if (lines.empty()) return true;
  // The whole entry goes out in one write: a run interrupted or a disk
  // filled while it is written leaves the entry complete or not there.
  std::vector<std::string> records;
  records.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text =
        left_justify ? TrimLeft(lines[i].view()) : lines[i].view();
    records.push_back(i == 0 ? FirstLine(file, text) : ContinuationLine(text));
  }
  listing.ADD_LINES(records);
  return errors.ERRORCODE() == 0;
}

bool AppendExportEntry(ErrorState& errors, TextFile& listing, const CurrentFile& file,
                       const DescLines& lines) {
  return AppendEntry(errors, listing, file, lines, /*left_justify=*/true);
}

bool AppendDestinationEntry(DosFs& dos, std::string_view dos_path, const CurrentFile& file,
                            const DescLines& lines) {
  TextFile listing(dos, kDirLineWidth);
  listing.set_name(dos_path);
  listing.OPEN();
  if (dos.errors().ERRORCODE() != 0) {
    listing.CLOSE();
    // Create only a listing that is missing; one that exists but cannot be
    // opened for writing must not be truncated.
    DosFileInfo info;
    if (dos.Stat(dos_path, &info)) {
      dos.errors().Set(err::kAccessDenied);
      return false;
    }
    listing.CREATE();
    if (dos.errors().ERRORCODE() != 0) return false;
  }
  const bool written = AppendEntry(dos.errors(), listing, file, lines, /*left_justify=*/false);
  const int code = dos.errors().ERRORCODE();
  listing.CLOSE();
  dos.errors().Set(code);
  return written;
}

namespace {

// True when columns 13-31 hold a size and date as the writers put them
// ("   111919  12-21-26" or nine stars for the size).
bool IsWrittenSizeDate(std::string_view line) {
  const std::string field(Column(line, kSizeDateOffset, kSizeDateWidth));
  if (field.size() != 19) return false;
  const std::string_view size = TrimLeft(std::string_view(field).substr(0, 9));
  if (size.empty()) return false;
  const bool stars = size == "*********";
  for (char c : size) {
    if (!stars && (c < '0' || c > '9')) return false;
  }
  if (field.substr(9, 2) != "  ") return false;
  for (int i : {11, 12, 14, 15, 17, 18}) {
    if (field[i] < '0' || field[i] > '9') return false;
  }
  return field[13] == '-' && field[16] == '-';
}

}  // namespace

bool IsExportEntryLine(std::string_view line, bool recheck) {
  if (recheck && Column(line, kDescriptionOffset, 2) == "**") return false;
  const std::string_view name = Column(line, kFileNameOffset, kFileNameWidth);
  if (IsBlank(name)) return false;
  // A name without a point is a header line, unless the line carries a size
  // and date as an entry does: uploads without extension (JOKES, INSULTS)
  // would otherwise be listed again by every run.
  if (name.find('.') == std::string_view::npos && !IsWrittenSizeDate(line)) return false;
  const auto first = static_cast<unsigned char>(UpperChar(name[0]));
  return first >= 32 && first <= '_' && first != '%';
}

FileName ExportEntryName(std::string_view line) {
  return FileName(Column(line, kFileNameOffset, kFileNameWidth));
}

bool IsFirstLine(std::string_view line) {
  return !ColumnBlank(line, kFileNameOffset, kFileNameWidth);
}

FileName ListingName(std::string_view line) {
  return FileName(Upper(TrimLeft(Column(line, kFileNameOffset, kFileNameWidth))));
}

bool IsContinuationLine(std::string_view line) {
  if (!ColumnBlank(line, kFileNameOffset, kFileNameWidth)) return false;
  if (!ColumnBlank(line, kSizeDateOffset, kSizeDateWidth)) return false;
  return Column(line, kContMarkOffset, 1) == "|" ||
         !ColumnBlank(line, kDescriptionOffset, kDescriptionWidth);
}

DescLine ListingDescription(std::string_view line) {
  return DescLine(TrimLeft(Column(line, kDescriptionOffset, kDescriptionWidth)));
}

}  // namespace tidylist
