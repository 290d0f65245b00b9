// Real archives for tests, made with the host's archivers, and a command
// interpreter that a test can switch between recording and running.
#ifndef TIDYLIST_TESTS_SUPPORT_EXEC_ARCHIVE_SUPPORT_H_
#define TIDYLIST_TESTS_SUPPORT_EXEC_ARCHIVE_SUPPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "exec/command_interpreter.h"

namespace tidylist::testing {

/// True when `program` is found in PATH.
bool HaveProgram(std::string_view program);

/// One file to put into a test archive: its stored name and content. A
/// `link_to` makes it a symbolic link to that target instead (zip only).
struct Member {
  std::string name;
  std::string content;
  std::string link_to;
};

enum class Format { kZip, kArj, kLzh, kArc };

/// The program that makes archives of `format` (zip, arj, jlha, arc).
const char* MakerOf(Format format);

/// Makes the archive `host_path` holding `members`, with the real archiver
/// run in a staging directory (given `switches` too, such as arj's "-m4").
/// False when it failed.
bool MakeArchive(Format format, const std::string& host_path, const std::vector<Member>& members,
                 const std::vector<std::string>& switches = {});

/// Stored member names of an archive (read with unzip, arj, lhasa, lsar).
std::vector<std::string> ArchiveNames(Format format, const std::string& host_path);

/// The content of one member, "" when missing (case-insensitive name).
std::string ArchiveMember(Format format, const std::string& host_path, std::string_view member);

/// A command interpreter that passes each line on to another one, so that a
/// test can switch between recording and running.
class ForwardingShell : public CommandInterpreter {
 public:
  explicit ForwardingShell(CommandInterpreter* target) : target_(target) {}
  void Run(std::string_view line) override { target_->Run(line); }
  CommandOutcome RunAndReport(std::string_view line) override {
    return target_->RunAndReport(line);
  }
  CommandOutcome RunAndKeep(std::string_view line, const std::vector<std::string>& keep) override {
    return target_->RunAndKeep(line, keep);
  }
  void set_target(CommandInterpreter* target) { target_ = target; }

 private:
  CommandInterpreter* target_;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_EXEC_ARCHIVE_SUPPORT_H_
