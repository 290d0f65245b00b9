#include "listing/dir_listing.h"

#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "text/text.h"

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

std::vector<std::string> EntryRecords(const CurrentFile& file, const DescLines& lines,
                                      bool left_justify) {
  std::vector<std::string> records;
  records.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = left_justify ? TrimLeft(lines[i].view()) : lines[i].view();
    records.push_back(i == 0 ? FirstLine(file, text) : ContinuationLine(text));
  }
  return records;
}

bool AppendEntry(ErrorState& errors, TextFile& listing, const CurrentFile& file,
                 const DescLines& lines, bool left_justify) {
  if (lines.empty()) return true;
  // The whole entry goes out in one write: a run interrupted or a disk
  // filled while it is written leaves the entry complete or not there.
  // The status is the listing's, and so the error state's too.
  const DosStatus added = listing.ADD_LINES(EntryRecords(file, lines, left_justify));
  return added.ok() && errors.ok();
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

// An entry line as the writers make it: a DOS name, a size right-aligned in
// 9 columns (or nine stars), two blanks, an MM-DD-YY date and a blank mark.
bool IsWrittenEntryLine(std::string_view line) {
  if (line.size() <= kDescriptionOffset) return false;
  const std::string_view name = line.substr(kFileNameOffset, kFileNameWidth);
  if (name[0] == ' ' || !IsDosName(TrimRight(name))) return false;
  const std::string_view size_date = line.substr(kSizeDateOffset, kSizeDateWidth);
  const std::string_view size = TrimLeft(size_date.substr(0, 9));
  if (size.empty()) return false;
  for (char c : size) {
    if (!(c >= '0' && c <= '9') && c != '*') return false;
  }
  if (size_date.substr(9, 2) != "  ") return false;
  const std::string_view date = size_date.substr(11, 8);
  for (std::size_t i = 0; i < 8; ++i) {
    const bool digit = date[i] >= '0' && date[i] <= '9';
    if (i == 2 || i == 5 ? date[i] != '-' : !digit) return false;
  }
  return line[kContMarkOffset] == ' ';
}

}  // namespace

bool IsExportEntryLine(std::string_view line, bool recheck) {
  if (recheck && Column(line, kDescriptionOffset, 2) == "**") return false;
  const std::string_view name = Column(line, kFileNameOffset, kFileNameWidth);
  if (IsBlank(name)) return false;
  // A line as the writers make it always names a listed file. The rules
  // below pass over header lines (no point in the name) and macro lines
  // ("%", or a first character above "_"), yet DOS allows uploads named
  // JOKES, "{NEW}.ZIP" or "~1.ZIP": without this they would be listed
  // again by every run.
  if (IsWrittenEntryLine(line)) return true;
  if (name.find('.') == std::string_view::npos) return false;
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
