// The host side of the integrity test: the archive's size and first bytes,
// and the host archiver's test command run in a private directory.
#include <string>

#include "exec/archive_check.h"
#include "exec/command_interpreter_child.h"
#include "host/host_fs.h"

namespace tidylist {
namespace {

// A directory of its own inside `parent`, removed with what stands in it.
class PrivateDir {
 public:
  PrivateDir(HostFs& fs, const std::string& parent) : fs_(fs) {
    if (!MakeUniqueDirectory(fs_, parent, ".tidylist-test-", &path_).ok()) path_.clear();
  }
  ~PrivateDir() {
    if (path_.empty()) return;
    if (!link_.empty()) (void)fs_.Unlink(link_);
    (void)fs_.RemoveDir(path_);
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
    if (!fs_.Symlink(archive, link).ok()) return archive;
    link_ = link;
    return link;
  }

 private:
  HostFs& fs_;
  std::string path_;
  std::string link_;
};

}  // namespace

ArchiveTest CheckArchive(HostFs& fs, ArchiverTool tool, const std::string& archive_path,
                         const std::string& work_dir, const CommandOptions& options) {
  std::unique_ptr<HostFile> file;
  HostStat st;
  if (!fs.Open(archive_path, OpenFlags::kRead | OpenFlags::kNoFollow, 0, &file).ok() ||
      !file->Stat(&st).ok() || !st.is_file()) {
    return {ArchiveVerdict::kUntested, "cannot open the archive"};
  }
  char head[4] = {};
  std::size_t got = 0;
  if (!file->ReadAt(0, head, sizeof head, &got).ok()) got = 0;
  file.reset();
  const std::string_view first(head, got);
  const auto bytes = static_cast<std::uint64_t>(st.size);
  // The archivers are children: they read the archive where the disk has it.
  const std::string archive = fs.PathForChild(archive_path);

  const RunHostTest host = [&]() {
    PrivateDir dir(fs, work_dir);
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

ArchiveTest CheckArchive(ArchiverTool tool, const std::string& archive, const std::string& work_dir,
                         const CommandOptions& options) {
  return CheckArchive(DefaultHost(), tool, archive, work_dir, options);
}

}  // namespace tidylist
