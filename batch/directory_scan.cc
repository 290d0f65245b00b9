/*
 * Turns DOS directory searches into a run's two work lists, a sorted vector of listing paths and a
 * filled UploadQueue, and reserves the program's own files. Both scans share one DosFs protocol:
 * SETDIR starts a search, NEXTDIR fills the same DirEntry again on each pass, and a nonzero
 * ERRORCODE ends the loop and is cleared afterwards. ScanUploads has no test for reserved files,
 * so ReserveProgramFiles has to come before it.
 */
#include "batch/directory_scan.h"

#include <algorithm>

#include "batch/batch_options.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "keywords/keyword_table.h"
#include "run/run_lock.h"
#include "text/text.h"

namespace tidylist {

// Unpacks by mask and shift: 0x206F gives day 15, month 3 and year 1980 + 16, so "03-15-96". The
// century is dropped, and 2000 becomes "00".
ListingDate DosDateText(std::uint16_t date) {
  const int day = date & 0x1F;
  const int month = (date >> 5) & 0x0F;
  const int year = (1980 + (date >> 9)) % 100;
  // Every part is below 100: two digits apiece, as "%02d" writes them.
  const auto two_digits = [](char* at, int n) {
    at[0] = static_cast<char>('0' + n / 10);
    at[1] = static_cast<char>('0' + n % 10);
  };
  char text[8];
  two_digits(text, month);
  text[2] = '-';
  two_digits(text + 3, day);
  text[5] = '-';
  two_digits(text + 6, year);
  return ListingDate(std::string_view(text, sizeof text));
}

bool IsUploadName(std::string_view name) {
  const std::string_view n = TrimRight(name);
  // Too short for either ending; the return also keeps size() - 3 below from wrapping around.
  if (n.size() < 3) return true;
  const std::string_view last = n.substr(n.size() - 3);
  return last != "$$$" && last != "RUN";
}

std::vector<std::string> ScanCheckListings(DosFs& dos, std::string_view pattern) {
  std::vector<std::string> paths;
  const std::string directory = PatternDirectory(pattern);
  DirEntry entry{};
  dos.SETDIR(TrimRight(pattern), entry);
  for (;;) {
    dos.NEXTDIR(entry);
    if (dos.errors().ERRORCODE() != 0) break;
    if (entry.attribute & kAttrDirectory) continue;
    paths.push_back(directory + std::string(entry.Name()));
  }
  // The code that ended the loop is still set and would look like a failure to the next check.
  dos.errors().Clear();
  std::sort(paths.begin(), paths.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return paths;
}

void ScanUploads(DosFs& dos, std::string_view upload_path, UploadQueue& queue,
                 std::vector<std::string>* twins) {
  DirEntry entry{};
  dos.SETDIR(std::string(upload_path) + "*.*", entry);
  if (twins != nullptr) {
    for (const std::string& name : dos.SearchTwins()) {
      if (IsUploadName(name)) twins->push_back(name);
    }
  }
  for (;;) {
    dos.NEXTDIR(entry);
    if (dos.errors().ERRORCODE() != 0) break;
    if (entry.attribute & kAttrDirectory) continue;
    Upload upload;
    upload.name = Upper(entry.Name());
    if (!IsUploadName(upload.name.view())) continue;
    upload.size = entry.size;
    upload.date = DosDateText(entry.date);
    queue.Add(upload);
  }
  dos.errors().Clear();
}

namespace {

// "C:\BBS\TIDYLIST.INI" -> "C:\BBS\TIDYLIST.BAK", as the configuration
// screen names its backup.
std::string BackupName(std::string_view ini) {
  const std::size_t slash = ini.rfind('\\');
  const std::size_t dot = ini.rfind('.');
  // A dot counts only after the last backslash: "C:\BBS.V2\TIDYLIST" becomes
  // "C:\BBS.V2\TIDYLIST.BAK".
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(ini.substr(0, has_extension ? dot : ini.size())) + ".BAK";
}

}  // namespace

void ReserveProgramFiles(RunContext& ctx) {
  DosFs& dos = ctx.dos;
  const std::string& ini = ctx.config.file_name();
  dos.ReserveFile(ini);
  dos.ReserveFile(BackupName(ini));
  dos.ReserveFile(KeywordDatabaseName(ctx.keywords.NAME()));
  std::string lock = dos.CurrentPath();
  // A root such as "C:\" already ends in a backslash. back() needs a path that is not empty.
  if (lock.back() != '\\') lock += '\\';
  lock.append(kRunLockName);
  dos.ReserveFile(lock);
}

}  // namespace tidylist
