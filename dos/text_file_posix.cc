// TextFile on a POSIX host: buffered reads with pread, appends with one
// write(2) on an O_APPEND descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/dos_fs.h"
#include "dos/host_path_posix.h"
#include "dos/text_file.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
constexpr char kCtrlZ = 26;
constexpr std::size_t kTabStop = 8;

}  // namespace

bool IsTextFileName(std::string_view name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) continue;
    if (c != 0 && std::strchr("!#$%&'()-.:\\_{}`@", c) != nullptr) continue;
    return false;
  }
  return true;
}

TextFile::TextFile(DosFs& dos, std::size_t record_width)
    : dos_(dos), width_(record_width), record_(record_width, ' ') {}

TextFile::~TextFile() {
  if (fd_ >= 0) {
    close(fd_);
    dos_.NoteClosed(open_name_);
  }
}

void TextFile::Reset() {
  if (fd_ < 0) {
    withheld_ = false;
    read_only_ = false;
  }
  positioned_ = false;
  eof_ = true;
  pos_ = 0;
  pointer_ = 0;
  buffer_start_ = 0;
  buffer_len_ = 0;
}

bool TextFile::NameOk(std::string_view name) {
  if (name.empty() || !IsTextFileName(name)) {
    dos_.errors().Set(err::kInvalidData);
    return false;
  }
  return true;
}

void TextFile::OPEN() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (fd_ >= 0) return errors.Set(err::kFileAlreadyOpen);
  const std::string name(TrimRight(name_));
  if (!NameOk(name)) return;
  const auto host = dos_.HostPath(name);
  if (!host) return errors.Set(dos_.MissingCode(name));
  struct stat st;
  if (stat(host->c_str(), &st) != 0) return errors.SetHost(errno);
  if (S_ISDIR(st.st_mode)) return errors.Set(err::kAccessDenied);
  // A file nobody may write is opened read-only even where the host would
  // allow writing (as the super-user), as DOS treats its read-only files.
  const bool marked_read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  int code = 0;
  int fd = -1;
  const bool withheld = dos_.Withholds(*host);
  if (withheld) {
    // A dry run opens for reading only, with the code that opening for
    // writing as well would have given.
    fd = open(host->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errors.SetHost(errno);
    if (marked_read_only || faccessat(AT_FDCWD, host->c_str(), W_OK, AT_EACCESS) != 0) {
      if (!marked_read_only && errno != EACCES && errno != EROFS && errno != EPERM) {
        const int e = errno;
        close(fd);
        return errors.SetHost(e);
      }
      code = err::kFileOpenedReadOnly;
    }
  } else {
    if (!marked_read_only) {
      fd = host::Open(dos_.write_guard(), *host, O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) {
      if (!marked_read_only && errno != EACCES && errno != EROFS && errno != EPERM) {
        return errors.SetHost(errno);
      }
      fd = open(host->c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return errors.SetHost(errno);
      code = err::kFileOpenedReadOnly;
    }
  }
  fd_ = fd;
  withheld_ = withheld;
  read_only_ = code == err::kFileOpenedReadOnly;
  open_name_ = dos_.Absolute(name);
  dos_.NoteOpen(open_name_);
  Reset();
  errors.Set(code);
}

void TextFile::CREATE() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (fd_ >= 0) return errors.Set(err::kFileAlreadyOpen);
  const std::string name(TrimRight(name_));
  if (!NameOk(name)) return;
  const auto host = dos_.HostPathForCreate(name);
  if (!host) return errors.Set(err::kPathNotFound);
  if (dos_.IsReserved(name)) return errors.Set(err::kAccessDenied);
  const bool withheld = dos_.Withholds(*host);
  int fd = -1;
  if (withheld) {
    // A dry run: the name stands for an empty file from now on, which
    // exists nowhere.
    if (const int code = dos_.WithheldCreate(name, *host); code != 0) return errors.Set(code);
    fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errors.SetHost(errno);
  } else {
    fd = host::Open(dos_.write_guard(), *host, O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC,
                    0666);
    if (fd < 0) return errors.SetHost(errno);
    dos_.NoteCreated(*host);
  }
  fd_ = fd;
  withheld_ = withheld;
  read_only_ = false;
  open_name_ = dos_.Absolute(name);
  dos_.NoteOpen(open_name_);
  Reset();
  positioned_ = true;
}

void TextFile::CLOSE() {
  dos_.errors().Clear();
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  dos_.NoteClosed(open_name_);
  open_name_.clear();
  Reset();
}

bool TextFile::Fill(std::int64_t offset) {
  if (buffer_.size() != kBufferSize) buffer_.resize(kBufferSize);
  ssize_t n;
  do {
    n = pread(fd_, buffer_.data(), buffer_.size(), offset);
  } while (n < 0 && errno == EINTR);
  buffer_start_ = offset;
  buffer_len_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  return buffer_len_ > 0;
}

// The byte at `offset`, or -1 at the physical end.
int TextFile::ByteAt(std::int64_t offset) {
  if (offset < buffer_start_ || offset >= buffer_start_ + static_cast<std::int64_t>(buffer_len_)) {
    if (!Fill(offset)) return -1;
  }
  return static_cast<unsigned char>(buffer_[static_cast<std::size_t>(offset - buffer_start_)]);
}

void TextFile::LookAhead() {
  const int c = ByteAt(pos_);
  eof_ = c < 0 || c == kCtrlZ;
}

void TextFile::SET(std::int64_t pos) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (fd_ < 0) {
    OPEN();
    if (!errors.ok()) return;
  }
  pos_ = pos < 1 ? 0 : pos - 1;
  pointer_ = pos_ + 1;
  positioned_ = true;
  LookAhead();
  if (eof_) errors.Set(err::kEndOfFile);
}

void TextFile::NEXT() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (fd_ < 0 || !positioned_) return errors.Set(err::kRecordNotAvailable);
  int c = ByteAt(pos_);
  if (c < 0 || c == kCtrlZ) {
    eof_ = true;
    return errors.Set(err::kEndOfFile);
  }
  const std::int64_t start = pos_;
  // The record is filled in place: no allocation per line once it has its
  // width.
  record_.assign(width_, ' ');
  char* const line = record_.data();
  std::size_t col = 0;
  for (;;) {
    if (pos_ < buffer_start_ || pos_ >= buffer_start_ + static_cast<std::int64_t>(buffer_len_)) {
      if (!Fill(pos_)) break;
    }
    const char* p = buffer_.data() + (pos_ - buffer_start_);
    const char* end = buffer_.data() + buffer_len_;
    bool done = false;
    while (p < end) {
      // Runs of printable bytes, most of every line, are copied whole.
      const char* run = p;
      while (p < end && static_cast<unsigned char>(*p) >= 32) ++p;
      if (p > run) {
        const std::size_t n = static_cast<std::size_t>(p - run);
        if (col < width_) std::memcpy(line + col, run, std::min(n, width_ - col));
        col += n;
        if (p == end) break;
      }
      const char ch = *p;
      if (ch == '\n') {
        ++p;
        done = true;
        break;
      }
      if (ch == kCtrlZ) {
        done = true;
        break;
      }
      ++p;
      if (ch == '\r') {
        col = 0;
      } else if (ch == '\t') {
        const std::size_t next = (col / kTabStop + 1) * kTabStop;
        for (; col < next; ++col) {
          if (col < width_) line[col] = ' ';
        }
      } else {
        if (col < width_) line[col] = ch;
        ++col;
      }
    }
    pos_ = buffer_start_ + (p - buffer_.data());
    if (done) break;
  }
  // Columns a CR left behind stay as they were written; the line is as long
  // as the farthest column reached, and the rest of the record is blank.
  pointer_ = start + 1;
  LookAhead();
}

void TextFile::ADD(std::size_t length) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (fd_ < 0) {
    OPEN();
    if (fd_ < 0) return;
    errors.Clear();
  }
  std::string_view text(record_);
  if (text.size() > width_) text = text.substr(0, width_);
  if (length == 0 || length > width_) {
    text = TrimRight(text);
  } else {
    text = text.substr(0, std::min(length, text.size()));
  }
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  if (line.size() < length && length <= width_) line.resize(length, ' ');
  line += "\r\n";
  AppendWhole(line, line.size());
}

void TextFile::ADD_LINES(const std::vector<std::string>& records) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (records.empty()) return;
  if (fd_ < 0) {
    OPEN();
    if (fd_ < 0) return;
    errors.Clear();
  }
  std::string lines;
  std::size_t last_length = 0;
  for (const std::string& record : records) {
    std::string_view text(record);
    if (text.size() > width_) text = text.substr(0, width_);
    text = TrimRight(text);
    lines.append(text);
    lines += "\r\n";
    last_length = text.size() + 2;
  }
  AppendWhole(lines, last_length);
}

// How the lines go onto the end of the file: what must come before them so
// that they start a line of their own, and whether a closing Ctrl-Z run is
// taken off first and put back after them.
struct TextFile::AppendPlan {
  std::string prefix;
  off_t cut = -1;  // where a closing run of Ctrl-Z begins; -1: none
  std::size_t end_marks = 0;
};

TextFile::AppendPlan TextFile::PlanAppend() const {
  AppendPlan plan;
  struct stat st;
  if (fstat(fd_, &st) != 0 || st.st_size == 0) return plan;
  // The tail says how the file ends; 512 bytes hold any closing Ctrl-Z run
  // a DOS editor leaves.
  const off_t size = st.st_size;
  const off_t from = size > 512 ? size - 512 : 0;
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  const ssize_t got = pread(fd_, tail.data(), tail.size(), from);
  if (got != static_cast<ssize_t>(tail.size())) return plan;
  std::size_t data_end = tail.size();
  while (data_end > 0 && tail[data_end - 1] == kCtrlZ) --data_end;
  // A listing whose data ends in Ctrl-Z: the new lines go before it, so that
  // readers (ours and the board's), which stop at the mark, see them. Only
  // a closing run of marks counts; text after a mark stays unread as it was.
  if (data_end < tail.size() && tail.find(kCtrlZ) == data_end) {
    plan.cut = from + static_cast<off_t>(data_end);
    plan.end_marks = tail.size() - data_end;
  }
  if (plan.cut == 0 || (data_end == 0 && from == 0)) return plan;
  // A last line without its line end would be joined to the first new one.
  const char last = data_end > 0 ? tail[data_end - 1] : '\n';
  if (last == '\r')
    plan.prefix = "\n";
  else if (last != '\n')
    plan.prefix = "\r\n";
  return plan;
}

std::int64_t TextFile::AppendOffset() const {
  if (fd_ < 0) return -1;
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  const AppendPlan plan = PlanAppend();
  const std::int64_t at = plan.cut >= 0 ? plan.cut : st.st_size;
  return at + static_cast<std::int64_t>(plan.prefix.size());
}

namespace {

// Holds an advisory lock on an open listing while lines are appended, so
// that two runs appending to one listing (two upload directories sharing an
// export listing, key-word moves into one area) never interleave: each
// reads the tail, writes and takes back a failed write with the file to
// itself. A file system without locks gets the append unlocked.
class AppendLock {
 public:
  explicit AppendLock(int fd) : fd_(fd) {
    int r;
    do {
      r = flock(fd_, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    held_ = r == 0;
  }
  ~AppendLock() {
    if (held_) (void)flock(fd_, LOCK_UN);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

// Writes all of `bytes` with as few write calls as the host allows: a write
// cut short (a signal, the last free block) is continued, so that a failure
// leaves its errno. Returns the bytes written; `*failure` is 0 or the errno.
std::size_t WriteAll(int fd, std::string_view bytes, off_t at, bool positioned, int* failure) {
  std::size_t done = 0;
  *failure = 0;
  while (done < bytes.size()) {
    const ssize_t n = positioned ? pwrite(fd, bytes.data() + done, bytes.size() - done,
                                          at + static_cast<off_t>(done))
                                 : write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *failure = errno;
      break;
    }
    if (n == 0) {
      *failure = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

void TextFile::AppendWhole(const std::string& lines, std::size_t last_line_length) {
  ErrorState& errors = dos_.errors();
  if (withheld_) {
    // A dry run: the lines are counted, not written; what the write would
    // have reported (a file opened read-only takes none) and where the last
    // line would have started are as if it had happened.
    const AppendPlan plan = PlanAppend();
    if (read_only_) return errors.Set(err::kAccessDenied);
    struct stat st;
    const off_t size = fstat(fd_, &st) == 0 ? st.st_size : 0;
    const off_t end = (plan.cut >= 0 ? plan.cut : size) +
                      static_cast<off_t>(plan.prefix.size() + lines.size() + plan.end_marks);
    const off_t marks = plan.cut >= 0 ? static_cast<off_t>(plan.end_marks) : 0;
    pointer_ =
        static_cast<std::int64_t>(end - marks) - static_cast<std::int64_t>(last_line_length) + 1;
    dos_.WithheldAppend(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')));
    buffer_len_ = 0;
    return;
  }
  // A file opened read-only takes no line.
  if (read_only_) return errors.Set(err::kAccessDenied);
  // The tail is read, the lines written and a failure taken back with the
  // listing locked against the program's other runs.
  const AppendLock lock(fd_);
  const AppendPlan plan = PlanAppend();
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    buffer_len_ = 0;
    return errors.SetHost(errno);
  }
  const off_t size = st.st_size;
  const std::string bytes = plan.prefix + lines;
  int failure = 0;
  off_t end = 0;
  if (plan.cut >= 0) {
    // A listing whose data ends in a run of Ctrl-Z: the lines are written
    // over the run from where it begins, and the run after them, so that
    // nothing of the file is ever cut off before the new lines are safe.
    const std::string with_marks = bytes + std::string(plan.end_marks, kCtrlZ);
    const int flags = fcntl(fd_, F_GETFL);
    const bool positioned = flags >= 0 && fcntl(fd_, F_SETFL, flags & ~O_APPEND) == 0;
    std::size_t written = 0;
    if (positioned) {
      written = WriteAll(fd_, with_marks, plan.cut, true, &failure);
      if (failure != 0) {
        // Taken back: the run of marks as it stood, and the file its old size.
        const std::string marks(plan.end_marks, kCtrlZ);
        int ignored = 0;
        (void)WriteAll(fd_, marks, plan.cut, true, &ignored);
        (void)ftruncate(fd_, size);
      }
      (void)fcntl(fd_, F_SETFL, flags);
    } else {
      // The descriptor cannot be positioned: the lines go after the marks,
      // as appends always could.
      written = WriteAll(fd_, bytes, 0, false, &failure);
      if (failure != 0 && written > 0 && fstat(fd_, &st) == 0 &&
          st.st_size == size + static_cast<off_t>(written)) {
        (void)ftruncate(fd_, size);
      }
    }
    end = positioned ? plan.cut + static_cast<off_t>(bytes.size())
                     : size + static_cast<off_t>(bytes.size());
  } else {
    // One write on an O_APPEND descriptor: the lines land whole at the end,
    // even when another program appends to the same listing, and a run that
    // is killed leaves all of them or none.
    const std::size_t written = WriteAll(fd_, bytes, 0, false, &failure);
    // A write that failed midway (a full disk) is taken back to exactly
    // where the file ended before it, so that the listing never ends in
    // half a line or half an entry; when something was appended after the
    // fragment meanwhile, the fragment stays rather than that.
    if (failure != 0 && written > 0 && fstat(fd_, &st) == 0 &&
        st.st_size == size + static_cast<off_t>(written)) {
      (void)ftruncate(fd_, size);
    }
    end = size + static_cast<off_t>(bytes.size());
  }
  // The appended bytes may lie inside the read buffer's range.
  buffer_len_ = 0;
  if (failure != 0) return errors.SetHost(failure == EBADF ? EACCES : failure);
  pointer_ = static_cast<std::int64_t>(end) - static_cast<std::int64_t>(last_line_length) + 1;
}

void TextFile::REMOVE() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (fd_ >= 0) return errors.Set(err::kFileAlreadyOpen);
  const std::string name(TrimRight(name_));
  if (!NameOk(name)) return;
  if (dos_.IsOpen(dos_.Absolute(name))) return errors.Set(err::kFileAlreadyOpen);
  dos_.Delete(name);
}

// COPY and RENAME: both names checked and made absolute, neither file open,
// and not one onto itself. False (the code set) when the operation must not
// go ahead.
bool TextFile::PrepareCopyOrRename(std::string_view new_name, std::string* from, std::string* to) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  const std::string name(TrimRight(name_));
  const std::string target(TrimRight(new_name));
  if (!NameOk(name) || !NameOk(target)) return false;
  *from = dos_.Absolute(name);
  *to = dos_.Absolute(target);
  if (fd_ >= 0 || dos_.IsOpen(*from) || dos_.IsOpen(*to)) {
    errors.Set(err::kFileAlreadyOpen);
    return false;
  }
  if (*from == *to) {
    errors.Set(err::kInvalidData);
    return false;
  }
  return true;
}

void TextFile::COPY(std::string_view new_name) {
  std::string from, to;
  if (PrepareCopyOrRename(new_name, &from, &to)) dos_.Copy(from, to);
}

void TextFile::RENAME(std::string_view new_name) {
  std::string from, to;
  if (PrepareCopyOrRename(new_name, &from, &to)) dos_.Rename(from, to);
}

}  // namespace tidylist
