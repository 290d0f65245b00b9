// Line-oriented plain text files: one fixed-width record holds one line.
// Every operation but IsEof and POINTER returns its status and sets it as
// the error code of the DosFs (the screens' view, ERRORCODE()).
#ifndef TIDYLIST_DOS_TEXT_FILE_H_
#define TIDYLIST_DOS_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error_state.h"

namespace tidylist {

class DosFs;
class HostFile;

class TextFile {
 public:
  /// A closed file whose record is `record_width` blanks.
  TextFile(DosFs& dos, std::size_t record_width);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  /// The DOS name used by the next open (trailing blanks removed then).
  void set_name(std::string_view name) { name_ = std::string(name); }
  const std::string& name() const { return name_; }
  /// The line record; always exactly record_width bytes when read by NEXT.
  std::string& record() { return record_; }
  const std::string& record() const { return record_; }
  std::size_t record_width() const { return width_; }
  bool is_open() const { return file_ != nullptr; }

  /// Opens read-write, or read-only (usable, reports 67) when the file is
  /// marked read-only or cannot be written. Never creates: 2, 3 or 5.
  /// 51 when already open, 13 for a name with a character DOS forbids.
  DosStatus OPEN();
  /// Creates the file or truncates it, then opens it (positioned at its
  /// start). 51 when open, 13 for a bad name, 3 missing directory.
  DosStatus CREATE();
  /// Opens `bytes` as a file that can only be read, as OPEN opens a file of
  /// that content marked read-only (code 67 is not reported): for a text
  /// the program holds in memory, such as an archive member read
  /// in-process. It is no file of any drive. 51 when open.
  DosStatus OpenInMemory(std::string bytes);
  /// Closes the file when open; never fails.
  DosStatus CLOSE();
  /// Opens when needed (an open error is returned, nothing positioned),
  /// positions at the 1-based byte `pos` (below 1: the start) and looks one
  /// byte ahead: nothing or Ctrl-Z sets the end flag and reports 34.
  DosStatus SET(std::int64_t pos = 0);
  /// Reads the next line into the record: LF ends it (consumed), Ctrl-Z
  /// ends it unconsumed, CR returns to column 1, tabs go to the next
  /// multiple of 8; cut at the record width and padded with blanks.
  /// 33 unless open and positioned; 34 (record unchanged) at the end.
  DosStatus NEXT();
  /// The end flag; true for a closed file and right after the last line.
  bool IsEof() const { return file_ == nullptr || eof_; }
  /// Appends the record (without trailing blanks, or its first `length`
  /// bytes when 0 < length <= width) and CR LF at the end, with a single
  /// write. A file whose data closes with a run of Ctrl-Z gets the line
  /// before that run (which stays at the end), so that readers stopping at
  /// the mark see it; a last line without its line end gets one first.
  /// Opens when needed (2 for a missing file, never creates).
  DosStatus ADD(std::size_t length = 0);
  /// Appends several records as ADD() would, all with one single write, so
  /// that an interruption or a full disk never leaves part of them (a
  /// fragment is taken back). POINTER() is then the start of the last line.
  [[nodiscard]] DosStatus ADD_LINES(const std::vector<std::string>& records);
  /// 0-based byte offset at which the first line of the next ADD or
  /// ADD_LINES will start (before a closing Ctrl-Z run, after the line end
  /// a last line lacks); -1 when the file is not open.
  std::int64_t AppendOffset() const;
  /// 1-based byte offset of the start of the line last read, added or
  /// positioned at.
  std::int64_t POINTER() const { return pointer_; }
  /// Takes the lock that every append holds (waiting for another run that
  /// holds it) and keeps it until ReleaseAppendLock or CLOSE, so that
  /// several appends, and what the caller works out between them (such as
  /// AppendOffset), are the file's alone. False when it is not open or the
  /// file system has no locks (the appends then go on unlocked).
  bool HoldAppendLock();
  void ReleaseAppendLock();
  /// Looks again whether the line after the last one read is there (the
  /// file may have grown since the end was seen): the end flag anew.
  void LookAgain();
  /// The device and inode of the open file; false when it is not open.
  bool OpenIdentity(std::uint64_t* device, std::uint64_t* inode) const;
  /// Deletes the named file: 51 when open, else 2 or 5.
  [[nodiscard]] DosStatus REMOVE();
  /// Copies the named file to `new_name` (replacing it), synced before
  /// success: 51 when either is open, 13 the same name.
  [[nodiscard]] DosStatus COPY(std::string_view new_name);
  /// Renames the named file: 51 when either is open, 13 the same name, 5
  /// when `new_name` exists.
  [[nodiscard]] DosStatus RENAME(std::string_view new_name);

 private:
  bool NameOk(std::string_view name);
  bool PrepareCopyOrRename(std::string_view new_name, std::string* from, std::string* to);
  bool Fill(std::int64_t offset);
  int ByteAt(std::int64_t offset);
  void LookAhead();
  void Reset();
  struct AppendPlan;
  AppendPlan PlanAppend() const;
  DosStatus AppendWhole(const std::string& lines, std::size_t last_line_length);

  DosFs& dos_;
  std::size_t width_;
  std::string name_;
  std::string record_;
  std::string open_name_;  // absolute DOS name while open
  std::unique_ptr<HostFile> file_;
  bool positioned_ = false;
  bool eof_ = true;
  std::int64_t pos_ = 0;      // 0-based offset of the next byte to read
  std::int64_t pointer_ = 0;  // 1-based
  std::unique_ptr<char[]> buffer_;
  std::int64_t buffer_start_ = 0;
  std::size_t buffer_len_ = 0;
  // It was opened read-only (code 67): a write to it fails.
  bool read_only_ = false;
  // HoldAppendLock holds the append lock.
  bool lock_held_ = false;
};

/// True when every character of `name` may stand in a file name handed to
/// TextFile: letters, digits, ! # $ % & ' ( ) - . : \ _ { } ` @.
bool IsTextFileName(std::string_view name);

}  // namespace tidylist

#endif  // TIDYLIST_DOS_TEXT_FILE_H_
