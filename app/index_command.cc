/*
 * Turns a list of directory names into rows of the content index. DirectoryOf maps each name to a
 * full DOS path or complains, IndexDirectory reads that directory, and one line of counts goes to
 * the output. The index is opened once before the loop and flushed once after it; a bad path only
 * turns the result to false, and the later ones are still read.
 */
#include "app/index_command.h"

#include <optional>
#include <ostream>

#include "dos/dos_fs.h"
#include "run/duplicates.h"
#include "store/content_index.h"
#include "text/text.h"

namespace tidylist {
namespace {

// The full DOS path of a directory named by a DOS or a host path; nullopt
// after a complaint.
std::optional<std::string> DirectoryOf(DosFs& dos, const std::string& path, std::ostream& err) {
  std::string dos_path = path;
  if (path.find('/') != std::string::npos) {
    std::string host = path;
    // A relative host path is completed from the current host directory: with /srv/bbs current,
    // files/up becomes /srv/bbs/files/up.
    if (!host.starts_with("/")) host = dos.CurrentHostDir() + "/" + host;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    const std::optional<std::string> mapped = dos.DosPathOf(host);
    if (!mapped) {
      err << "tidylist: " << path << " lies on no mapped drive (see TIDYLIST_DRIVE_A ...)\n";
      return std::nullopt;
    }
    dos_path = *mapped;
  }
  DosFileInfo info;
  if (!dos.Stat(dos_path, &info) || !info.is_dir) {
    // The message below reports the failure, so the DOS error state is emptied before the next
    // path.
    dos.errors().Clear();
    err << "tidylist: " << path << " is not a directory\n";
    return std::nullopt;
  }
  return dos.Absolute(dos_path);
}

std::string Counts(const IndexCounts& c) {
  return GroupedNumber(c.files) + " files, " + GroupedNumber(c.hashed) + " read";
}

}  // namespace

bool IndexFileAreas(DosFs& dos, const std::string& host_database,
                    const std::vector<std::string>& paths, std::ostream& out, std::ostream& err,
                    bool progress) {
  ContentIndex index(host_database, false);
  if (!index.Open()) {
    err << "tidylist: cannot open the content index: " << index.error() << "\n";
    return false;
  }
  bool ok = true;
  for (const std::string& path : paths) {
    const std::optional<std::string> dir = DirectoryOf(dos, path, err);
    if (!dir) {
      ok = false;
      continue;
    }
    IndexProgress show;
    if (progress) {
      show = [&](const IndexCounts& c) {
        // The carriage return and the erase-to-end sequence let a short line replace a longer one.
        err << "\r" << *dir << ": " << Counts(c) << "\x1b[K" << std::flush;
      };
    }
    const IndexCounts counts = IndexDirectory(dos, index, *dir, show);
    if (progress) err << "\r\x1b[K" << std::flush;
    out << *dir << ": " << Counts(counts) << ", " << GroupedNumber(counts.dropped) << " dropped";
    if (counts.failed > 0) out << ", " << GroupedNumber(counts.failed) << " unreadable";
    out << "\n";
    ok = ok && counts.failed == 0;
  }
  if (!index.Flush()) {
    err << "tidylist: cannot write the content index: " << index.error() << "\n";
    ok = false;
  }
  return ok;
}

}  // namespace tidylist
