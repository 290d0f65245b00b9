// The host side of the integrity test: the archive's size and first bytes,
// and the host archiver's test command run in a private directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "exec/archive_check.h"
#include "exec/command_interpreter_child.h"

namespace tidylist {
namespace {

// A directory of its own inside `parent`, removed with what stands in it.
class PrivateDir {
 public:
  explicit PrivateDir(const std::string& parent) {
    std::string pattern = parent + "/.tidylist-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateDir() {
    if (path_.empty()) return;
    if (!link_.empty()) ::unlink(link_.c_str());
    ::rmdir(path_.c_str());
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  const std::string& path() const { return path_; }
  /// A name for `archive` alone in this directory (a symbolic link); the
  /// archive itself when none can be made. arj takes the archive's name
  /// for a pattern and reads the whole directory it stands in.
  std::string Alone(const std::string& archive) {
    if (path_.empty()) return archive;
    const std::size_t slash = archive.rfind('/');
    std::string link =
        path_ + "/" + (slash == std::string::npos ? archive : archive.substr(slash + 1));
    if (symlink(archive.c_str(), link.c_str()) != 0) return archive;
    link_ = link;
    return link;
  }

 private:
  std::string path_;
  std::string link_;
};

}  // namespace

ArchiveTest CheckArchive(ArchiverTool tool, const std::string& archive, const std::string& work_dir,
                         const CommandOptions& options) {
  const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    return {ArchiveVerdict::kUntested, "cannot open the archive"};
  }
  char head[4] = {};
  const ssize_t got = pread(fd, head, sizeof head, 0);
  close(fd);
  const std::string_view first(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  const auto bytes = static_cast<std::uint64_t>(st.st_size);

  const RunHostTest host = [&]() {
    PrivateDir dir(work_dir);
    ChildSpec spec;
    switch (tool) {
      case ArchiverTool::kZip:
        spec.argv = {"unzip", "-tqq", archive};
        break;
      case ArchiverTool::kArj:
        spec.argv = {"arj", "t", "-y", dir.Alone(archive)};
        break;
      case ArchiverTool::kLha:
        spec.argv = {"lhasa", "t", archive};
        break;
      case ArchiverTool::kPak:
        return HostTestRun{127, ""};
    }
    HostTestRun run;
    spec.cwd = dir.path().empty() ? work_dir : dir.path();
    spec.capture = &run.output;
    spec.capture_errors = true;
    spec.timeout_seconds = options.timeout_seconds;
    spec.own_session = true;
    run.status = RunChild(spec);
    return run;
  };
  return CheckArchiveWith(tool, archive, bytes, first, options, host);
}

}  // namespace tidylist
