/*
 * Builds, lists and unpacks archives by running the host's command-line tools as child processes.
 * Writing goes through a staging directory next to the archive, where members become real files
 * that the archiver picks up by relative name. Reading first parses the tool's listing into stored
 * names, then unpacks the one that matches and reads it back from disk. Each format has its own
 * command line and listing layout, so a new one needs a case in each switch.
 */
#include "tests/support/exec/archive_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exec/command_interpreter_child.h"
#include "tests/support/temp_dir.h"
#include "text/text.h"

namespace tidylist::testing {
namespace fs = std::filesystem;

namespace {

// Gives back only the captured output; the child's exit status is dropped, so a failed tool shows
// up just as missing or odd text.
std::string Run(std::vector<std::string> argv, const std::string& cwd = "") {
  std::string out;
  ChildSpec spec;
  spec.argv = std::move(argv);
  spec.cwd = cwd;
  spec.capture = &out;
  spec.timeout_seconds = 120;
  RunChild(spec);
  return out;
}

int Status(std::vector<std::string> argv, const std::string& cwd) {
  ChildSpec spec;
  spec.argv = std::move(argv);
  spec.cwd = cwd;
  spec.timeout_seconds = 120;
  return RunChild(spec);
}

// A file that can't be opened yields "", the same as an empty one.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

bool HaveProgram(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/" + std::string(program);
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

const char* MakerOf(Format format) {
  switch (format) {
    case Format::kZip:
      return "zip";
    case Format::kArj:
      return "arj";
    case Format::kLzh:
      return "jlha";
    case Format::kArc:
      return "arc";
  }
  return "";
}

// `host_path` must be absolute, because the archiver runs with the stage as its working directory.
bool MakeArchive(Format format, const std::string& host_path, const std::vector<Member>& members,
                 const std::vector<std::string>& switches) {
  const fs::path stage =
      fs::path(host_path).parent_path() / (".stage-" + fs::path(host_path).filename().string());
  // Leftovers would be overwritten or, for a link, make create_symlink throw.
  fs::remove_all(stage);
  fs::create_directories(stage);
  std::vector<std::string> names;
  for (const Member& m : members) {
    const fs::path file = stage / m.name;
    fs::create_directories(file.parent_path());
    if (!m.link_to.empty()) {
      fs::create_symlink(m.link_to, file);
    } else {
      // The temporary stream closes at the end of the statement, so the content is on disk before
      // the archiver starts.
      std::ofstream(file, std::ios::binary) << m.content;
    }
    names.push_back(m.name);
  }
  std::vector<std::string> argv;
  switch (format) {
    case Format::kZip:
      argv = {"zip", "-q", "--symlinks", host_path};
      break;
    case Format::kArj:
      argv = {"arj", "a", "-y", host_path};
      break;
    case Format::kLzh:
      argv = {"jlha", "aq", host_path};
      break;
    case Format::kArc:
      argv = {"arc", "a", host_path};
      break;
  }
  // The archive path is last in each command so far, so switches land before it and names after:
  // zip -q --symlinks, switches, archive, members.
  argv.insert(argv.end() - 1, switches.begin(), switches.end());
  argv.insert(argv.end(), names.begin(), names.end());
  const int status = Status(argv, stage.string());
  fs::remove_all(stage);
  std::error_code ec;
  fs::remove(fs::path(host_path).replace_extension(".bak"), ec);
  return status == 0 && fs::exists(host_path);
}

std::vector<std::string> ArchiveNames(Format format, const std::string& host_path) {
  std::vector<std::string> names;
  switch (format) {
    case Format::kZip:
      return Lines(Run({"unzip", "-Z1", host_path}));
    case Format::kArj:
      for (const std::string& line : Lines(Run({"arj", "v", host_path}))) {
        // Entry lines look like "001) A.TXT": the ") " sits at index 3, so the name starts at 5.
        const std::size_t close = line.find(") ");
        if (close == 3 && isdigit(static_cast<unsigned char>(line[0]))) {
          names.push_back(line.substr(5));
        }
      }
      return names;
    case Format::kLzh: {
      bool inside = false;
      std::size_t column = 0;
      for (const std::string& line : Lines(Run({"lhasa", "l", host_path}))) {
        if (line.starts_with("----------")) {
          if (inside) break;
          inside = true;
          // Names start after the ruler's last space, for example at column 11 if that space is at
          // 10. The second ruler ends the list, which keeps the totals out.
          column = line.rfind(' ') + 1;
          continue;
        }
        if (inside && line.size() > column) names.push_back(line.substr(column));
      }
      return names;
    }
    case Format::kArc: {
      std::vector<std::string> lines = Lines(Run({"lsar", host_path}));
      if (!lines.empty()) lines.erase(lines.begin());
      return lines;
    }
  }
  return names;
}

std::string ArchiveMember(Format format, const std::string& host_path, std::string_view member) {
  const fs::path out = fs::path(host_path).parent_path() / ".unpack";
  fs::remove_all(out);
  fs::create_directories(out);
  std::string stored;
  for (const std::string& name : ArchiveNames(format, host_path)) {
    // Keeps the archive's own spelling, needed for extraction and for the path read afterwards; of
    // several matches the last wins.
    if (Upper(name) == Upper(member)) stored = name;
  }
  if (stored.empty()) return "";
  switch (format) {
    case Format::kZip:
      Status({"unzip", "-qq", host_path, stored, "-d", out.string()}, "");
      break;
    case Format::kArj:
      Status({"arj", "e", "-y", host_path, out.string() + "/", stored}, "");
      break;
    case Format::kLzh:
      Status({"lhasa", "xw=" + out.string(), host_path, stored}, "");
      break;
    case Format::kArc:
      Status({"unar", "-q", "-f", "-D", "-o", out.string(), host_path, stored}, "");
      break;
  }
  std::string content = ReadWhole(out / stored);
  fs::remove_all(out);
  return content;
}

}  // namespace tidylist::testing
