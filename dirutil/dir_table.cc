/*
 * Turns a search of the current directory into a sorted table, and turns its entries into list
 * rows and full paths. ReadDirectory builds the pattern, collects the matches and sorts them; the
 * row and path functions then work on single entries and keep no state. They rely on the form
 * ReadDirectory gives a name: a directory carries a leading "\", a file is split into name and
 * extension. A current path of three characters counts as a root. ParseCopyCommand stands apart
 * and works on typed text alone.
 */
#include "dirutil/dir_table.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "text/text.h"

namespace tidylist {

namespace {

// Digits of `value` with a comma between each group of three.
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

// Overwrites in place and clips at the end of the row, so the row keeps its length and later
// columns stay aligned.
void Put(std::string& row, std::size_t at, std::string_view text) {
  if (at >= row.size()) return;
  text = text.substr(0, row.size() - at);
  row.replace(at, text.size(), text);
}

}  // namespace

std::string DirPattern(std::string_view current_path) {
  std::string pattern(TrimRight(current_path));
  pattern += pattern.size() == 3 ? "*.*" : "\\*.*";
  return pattern;
}

DirReading ReadDirectory(DosFs& dos) {
  DirReading reading;
  const std::string current = dos.CurrentPath();
  reading.root = current.size() == 3;
  reading.pattern = DirPattern(current);

  DirEntry found{};
  dos.SETDIR(reading.pattern, found);
  for (;;) {
    dos.NEXTDIR(found);
    // Any error ends the loop before `found` is used; entries read up to then are kept.
    if (!dos.errors().ok()) break;
    const std::string_view name = found.Name();
    if (name == ".") continue;
    DirTableEntry entry;
    entry.attribute = found.attribute;
    entry.time = found.time;
    entry.date = found.date;
    entry.size = found.size;
    if ((found.attribute & kAttrDirectory) != 0) {
      ++reading.directories;
      entry.kind = name == ".." ? EntryKind::kParent : EntryKind::kSubdir;
      entry.name = "\\" + std::string(name);
    } else {
      entry.kind = EntryKind::kFile;
      const std::size_t point = name.find('.');
      entry.name = std::string(name.substr(0, point));
      if (point != std::string_view::npos) entry.ext = name.substr(point + 1);
    }
    // The sum is 64 bits wide because a few 32-bit sizes can exceed 4 GB together.
    reading.total_bytes += entry.size;
    reading.entries.push_back(std::move(entry));
  }
  // Running out of matches is the normal end of the search.
  const int code = dos.errors().ERRORCODE();
  if (code == err::kNoMoreFiles || code == err::kFileNotFound) dos.errors().Clear();
  SortDirTable(reading.entries);
  return reading;
}

void SortDirTable(std::vector<DirTableEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DirTableEntry& a, const DirTableEntry& b) {
                     // Relies on the declaration order of EntryKind. Directories have a blank
                     // extension, so among themselves they sort by name.
                     if (a.kind != b.kind) return a.kind < b.kind;
                     const int by_ext = CompareText(a.ext.view(), b.ext.view());
                     if (by_ext != 0) return by_ext < 0;
                     return CompareText(a.name, b.name) < 0;
                   });
}

std::string FormatCount(std::uint64_t value, std::size_t width) {
  std::string text = Grouped(value);
  if (text.size() > width) text = std::to_string(value);
  return RightAligned(text, width);
}

// In 9 columns 4294967295 has too many digits, so it becomes 4194304 kilobytes; "4,194,304K" is
// still one too wide, which leaves " 4194304K".
std::string FormatSize(std::uint64_t value, std::size_t width) {
  std::string text = FormatCount(value, width);
  if (text.size() <= width) return text;
  const std::uint64_t kilobytes = (value + 1023) / 1024;
  text = Grouped(kilobytes) + "K";
  if (text.size() > width) text = std::to_string(kilobytes) + "K";
  return RightAligned(text, width);
}

std::string FormatListRow(const DirTableEntry& entry) {
  std::string row(kListRowWidth, ' ');
  // Offsets are the list row's columns less 2 (the row starts in window
  // column 2): name 3, extension 14, size 19, date 30, time 40, letters 49.
  if (entry.kind == EntryKind::kFile) {
    Put(row, 1, Fit(entry.name, 9));
    Put(row, 12, entry.ext.view());
    Put(row, 17, FormatSize(entry.size, 9));
  } else {
    // A directory has no extension column of its own, so its whole name
    // (up to "\" and 12 characters) runs on into it.
    Put(row, 1, Fit(entry.name, 14));
    Put(row, 17, entry.kind == EntryKind::kParent ? kParentType : kSubdirType);
  }

  // Month/day/year with the year in two digits: 1994 is "94", 2026 "26".
  const int day = entry.date & 0x1F;
  const int month = (entry.date >> 5) & 0x0F;
  // The packed year counts from 1980: 46 gives 126, and the remainder 26 is shown.
  const int year = (((entry.date >> 9) & 0x7F) + 80) % 100;
  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", month, day, year);
  Put(row, 28, date);

  // 12-hour clock: midnight is 12am, noon 12pm.
  const int hour = (entry.time >> 11) & 0x1F;
  const int minute = (entry.time >> 5) & 0x3F;
  // Hours 0 and 12 both leave remainder 0 and must read 12; hour 13 reads 1.
  const int shown_hour = hour % 12 == 0 ? 12 : hour % 12;
  char time[16];
  std::snprintf(time, sizeof time, "%2d:%02d%s", shown_hour, minute, hour >= 12 ? "pm" : "am");
  Put(row, 38, time);

  // Letters are packed to the left, so a file that is only hidden shows its H in the first of the
  // three columns.
  std::string letters;
  if ((entry.attribute & kAttrSystem) != 0) letters += 'S';
  if ((entry.attribute & kAttrReadOnly) != 0) letters += 'R';
  if ((entry.attribute & kAttrHidden) != 0) letters += 'H';
  Put(row, kAttrOffset, letters);
  return row;
}

std::string FilePath(std::string_view current_path, const DirTableEntry& entry) {
  std::string path(TrimRight(current_path));
  if (path.size() != 3) path += '\\';
  path += entry.name;
  path += '.';
  path += entry.ext.trimmed();
  return path;
}

std::string DirectoryPath(std::string_view current_path, const DirTableEntry& entry) {
  std::string path(TrimRight(current_path));
  std::string_view name = entry.name;
  // The name brings its own "\" as separator; a root already ends in one, so it is dropped there.
  if (path.size() == 3 && !name.empty() && name.front() == '\\') name.remove_prefix(1);
  path += name;
  return path;
}

std::optional<CopyCommand> ParseCopyCommand(std::string_view command) {
  // With trailing blanks gone, a blank after the source proves that a target follows, so
  // `copy.target` is never empty when back() reads it below.
  command = TrimRight(command);
  if (command.size() < 5 || Upper(command.substr(0, 5)) != "COPY ") return std::nullopt;
  if (command.find('*') != std::string_view::npos) return std::nullopt;
  std::string_view rest = TrimLeft(command.substr(5));
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;  // no target
  CopyCommand copy;
  copy.source = std::string(rest.substr(0, blank));
  copy.target = std::string(TrimLeft(rest.substr(blank)));
  if (copy.target.find('.') == std::string::npos) {
    // A target without a point is a directory: the file keeps its name.
    // "D:" alone is the current directory of drive D.
    if (copy.target.back() != '\\' && copy.target.back() != ':') copy.target += '\\';
    // Only the part after the last "\" or ":" is the file name: "A:GAME.ZIP" copied to "D:" gives
    // "D:GAME.ZIP".
    const std::size_t cut = copy.source.find_last_of("\\:");
    copy.target += cut == std::string::npos ? copy.source : copy.source.substr(cut + 1);
  }
  return copy;
}

}  // namespace tidylist
