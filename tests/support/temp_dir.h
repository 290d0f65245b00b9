// Temporary directories for tests: a board laid out on the host, removed
// when the test ends.
#ifndef TIDYLIST_TESTS_SUPPORT_TEMP_DIR_H_
#define TIDYLIST_TESTS_SUPPORT_TEMP_DIR_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tidylist::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// Host path of the directory (no trailing slash).
  const std::string& path() const { return path_; }
  /// Host path of `relative` inside the directory.
  std::string Path(std::string_view relative) const;
  /// Writes `content` to `relative`, creating parent directories.
  void Write(std::string_view relative, std::string_view content) const;
  /// Reads `relative` whole; empty when missing.
  std::string Read(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void MakeDir(std::string_view relative) const;
  /// Copies a file or directory tree from the host into the directory.
  void CopyIn(const std::string& host_source, std::string_view relative) const;

 private:
  std::string path_;
};

/// Host path of the real-world corpus (TIDYLIST_CORPUS, else the build
/// tree's unpacking of tests/data/corpus.tar.xz), or empty when it is not there.
std::string CorpusDir();

/// True under continuous integration (CI=true), where a test must not pass
/// by skipping what it was written to check.
bool RunningInCi();

/// Reads the host file `path` whole; empty when missing.
std::string ReadHostFile(const std::string& path);

/// Splits `text` into lines at CR LF (or LF); a last line without an end is
/// kept.
std::vector<std::string> Lines(const std::string& text);

/// The first line of a run's log: "tidylist: started " and the run's local
/// date and time.
inline constexpr std::string_view kRunStartLine = "tidylist: started ";

/// Lines(log) without the run's start lines (kRunStartLine and the time,
/// which differ from run to run), to compare logs of different runs.
std::vector<std::string> RunLogLines(const std::string& log);

/// Everything below the host directory `dir`, to tell whether anything was
/// written there: each entry's path relative to `dir` (hidden names
/// included) -> its type, mode, size, modification time and contents (a
/// link's target; a directory's time moves when an entry is made or
/// removed in it, even for a moment). Links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& dir);

/// What differs between two snapshots, one line per entry ("+ path" new,
/// "- path" gone, "* path" changed); empty when they are equal.
std::string SnapshotChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after);

}  // namespace tidylist::testing

/// Declares `var` as the corpus directory, or ends the test without it:
/// skipped on a machine that lacks the corpus, failed under CI.
#define TIDYLIST_CORPUS_OR_SKIP(var)                                                   \
  const std::string var = ::tidylist::testing::CorpusDir();                            \
  if (var.empty()) {                                                                   \
    if (::tidylist::testing::RunningInCi()) {                                          \
      FAIL() << "the corpus is missing (tests/data/corpus.tar.xz or TIDYLIST_CORPUS)"; \
    }                                                                                  \
    GTEST_SKIP() << "no corpus";                                                       \
  }

#endif  // TIDYLIST_TESTS_SUPPORT_TEMP_DIR_H_
