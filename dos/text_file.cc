// TextFile over the host file system: buffered reads at offsets, appends
// with one write on a file opened for appending.
#include "dos/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/dos_fs.h"
#include "host/host_fs.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
constexpr char kCtrlZ = 26;
constexpr std::size_t kTabStop = 8;

// A file held in memory, for reading only.
class MemoryFile : public HostFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  HostStatus ReadAt(std::int64_t offset, char* data, std::size_t size, std::size_t* got) override {
    *got = 0;
    if (offset < 0) return HostStatus(EINVAL);
    if (static_cast<std::uint64_t>(offset) < bytes_.size()) {
      *got = std::min(size, bytes_.size() - static_cast<std::size_t>(offset));
      std::memcpy(data, bytes_.data() + offset, *got);
    }
    return HostStatus();
  }
  HostStatus Read(char* data, std::size_t size, std::size_t* got) override {
    const HostStatus s = ReadAt(position_, data, size, got);
    position_ += static_cast<std::int64_t>(*got);
    return s;
  }
  HostStatus Write(const char*, std::size_t, std::size_t* written) override {
    *written = 0;
    return HostStatus(EBADF);
  }
  HostStatus WriteAt(std::int64_t, const char*, std::size_t, std::size_t* written) override {
    *written = 0;
    return HostStatus(EBADF);
  }
  HostStatus Position(std::int64_t* offset) override {
    *offset = position_;
    return HostStatus();
  }
  HostStatus Truncate(std::int64_t) override { return HostStatus(EBADF); }
  HostStatus Sync() override { return HostStatus(); }
  HostStatus Stat(HostStat* stat) override {
    *stat = HostStat();
    stat->type = HostType::kFile;
    stat->size = static_cast<std::int64_t>(bytes_.size());
    stat->mode = 0444;
    return HostStatus();
  }
  HostStatus SetMode(std::uint32_t) override { return HostStatus(EBADF); }
  HostStatus SetTimes(std::int64_t, std::int64_t) override { return HostStatus(EBADF); }
  HostStatus Lock(HostLock, bool) override { return HostStatus(); }
  HostStatus Unlock() override { return HostStatus(); }
  HostStatus Close() override { return HostStatus(); }

 private:
  std::string bytes_;
  std::int64_t position_ = 0;
};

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
  if (file_) {
    file_.reset();
    if (!open_name_.empty()) dos_.NoteClosed(open_name_);
  }
}

void TextFile::Reset() {
  if (!file_) {
    read_only_ = false;
    // The lock went with the file.
    lock_held_ = false;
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

DosStatus TextFile::OPEN() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (file_) return errors.Set(err::kFileAlreadyOpen);
  const std::string name(TrimRight(name_));
  if (!NameOk(name)) return errors.status();
  HostStat st;
  const auto host = dos_.HostPath(name, &st);
  if (!host) return errors.Set(dos_.MissingCode(name));
  HostFs& fs = dos_.host();
  if (st.is_dir()) return errors.Set(err::kAccessDenied);
  // A file nobody may write is opened read-only even where the host would
  // allow writing (as the super-user), as DOS treats its read-only files.
  const bool marked_read_only = st.unwritable();
  int code = 0;
  std::unique_ptr<HostFile> file;
  HostStatus opened(EACCES);
  if (!marked_read_only) {
    opened = fs.Open(*host, OpenFlags::kReadWrite | OpenFlags::kAppend, 0, &file);
  }
  if (!file) {
    const int e = opened.error();
    if (!marked_read_only && e != EACCES && e != EROFS && e != EPERM) return errors.SetHost(e);
    if (const HostStatus s = fs.Open(*host, OpenFlags::kRead, 0, &file); !s.ok()) {
      return errors.SetHost(s.error());
    }
    code = err::kFileOpenedReadOnly;
  }
  file_ = std::move(file);
  read_only_ = code == err::kFileOpenedReadOnly;
  open_name_ = dos_.Absolute(name);
  dos_.NoteOpen(open_name_);
  Reset();
  errors.Set(code);
  return errors.status();
}

DosStatus TextFile::CREATE() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (file_) return errors.Set(err::kFileAlreadyOpen);
  const std::string name(TrimRight(name_));
  if (!NameOk(name)) return errors.status();
  const auto host = dos_.HostPathForCreate(name);
  if (!host) return errors.Set(err::kPathNotFound);
  if (dos_.IsReserved(name)) return errors.Set(err::kAccessDenied);
  std::unique_ptr<HostFile> file;
  if (const HostStatus s = dos_.host().Open(
          *host,
          OpenFlags::kReadWrite | OpenFlags::kAppend | OpenFlags::kCreate | OpenFlags::kTruncate,
          0666, &file);
      !s.ok()) {
    return errors.SetHost(s.error());
  }
  dos_.NoteCreated(*host);
  file_ = std::move(file);
  read_only_ = false;
  open_name_ = dos_.Absolute(name);
  dos_.NoteOpen(open_name_);
  Reset();
  positioned_ = true;
  return errors.status();
}

DosStatus TextFile::OpenInMemory(std::string bytes) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (file_) return errors.Set(err::kFileAlreadyOpen);
  file_ = std::make_unique<MemoryFile>(std::move(bytes));
  read_only_ = true;
  open_name_.clear();
  Reset();
  return errors.status();
}

DosStatus TextFile::CLOSE() {
  dos_.errors().Clear();
  if (!file_) return dos_.errors().status();
  file_.reset();
  if (!open_name_.empty()) dos_.NoteClosed(open_name_);
  open_name_.clear();
  Reset();
  return dos_.errors().status();
}

bool TextFile::Fill(std::int64_t offset) {
  // Not cleared first: only the bytes read are ever looked at, and most
  // listings fill a small part of it.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  std::size_t got = 0;
  if (!file_->ReadAt(offset, buffer_.get(), kBufferSize, &got).ok()) got = 0;
  buffer_start_ = offset;
  buffer_len_ = got;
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

DosStatus TextFile::SET(std::int64_t pos) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (!file_) {
    OPEN();
    if (!errors.ok()) return errors.status();
  }
  pos_ = pos < 1 ? 0 : pos - 1;
  pointer_ = pos_ + 1;
  positioned_ = true;
  LookAhead();
  if (eof_) errors.Set(err::kEndOfFile);
  return errors.status();
}

DosStatus TextFile::NEXT() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (!file_ || !positioned_) return errors.Set(err::kRecordNotAvailable);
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
    const char* p = buffer_.get() + (pos_ - buffer_start_);
    const char* end = buffer_.get() + buffer_len_;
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
    pos_ = buffer_start_ + (p - buffer_.get());
    if (done) break;
  }
  // Columns a CR left behind stay as they were written; the line is as long
  // as the farthest column reached, and the rest of the record is blank.
  pointer_ = start + 1;
  LookAhead();
  return errors.status();
}

DosStatus TextFile::ADD(std::size_t length) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (!file_) {
    OPEN();
    if (!file_) return errors.status();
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
  return errors.status();
}

DosStatus TextFile::ADD_LINES(const std::vector<std::string>& records) {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (records.empty()) return errors.status();
  if (!file_) {
    OPEN();
    if (!file_) return errors.status();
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
  return errors.status();
}

// How the lines go onto the end of the file: what must come before them so
// that they start a line of their own, and whether a closing Ctrl-Z run is
// taken off first and put back after them.
struct TextFile::AppendPlan {
  std::string prefix;
  std::int64_t cut = -1;  // where a closing run of Ctrl-Z begins; -1: none
  std::size_t end_marks = 0;
};

TextFile::AppendPlan TextFile::PlanAppend() const {
  AppendPlan plan;
  HostStat st;
  if (!file_->Stat(&st).ok() || st.size == 0) return plan;
  // The tail says how the file ends; 512 bytes hold any closing Ctrl-Z run
  // a DOS editor leaves.
  const std::int64_t size = st.size;
  const std::int64_t from = size > 512 ? size - 512 : 0;
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  if (!file_->ReadAt(from, tail.data(), tail.size(), &got).ok() || got != tail.size()) return plan;
  std::size_t data_end = tail.size();
  while (data_end > 0 && tail[data_end - 1] == kCtrlZ) --data_end;
  // A listing whose data ends in Ctrl-Z: the new lines go before it, so that
  // readers (ours and the board's), which stop at the mark, see them. Only
  // a closing run of marks counts; text after a mark stays unread as it was.
  if (data_end < tail.size() && tail.find(kCtrlZ) == data_end) {
    plan.cut = from + static_cast<std::int64_t>(data_end);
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
  if (!file_) return -1;
  HostStat st;
  if (!file_->Stat(&st).ok()) return -1;
  const AppendPlan plan = PlanAppend();
  const std::int64_t at = plan.cut >= 0 ? plan.cut : st.size;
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
  // `held_already`: the caller holds the lock over several appends.
  AppendLock(HostFile& file, bool held_already) : file_(file) {
    held_ = !held_already && file_.Lock(HostLock::kExclusive, true).ok();
  }
  ~AppendLock() {
    if (held_) (void)file_.Unlock();
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  HostFile& file_;
  bool held_ = false;
};

}  // namespace

DosStatus TextFile::AppendWhole(const std::string& lines, std::size_t last_line_length) {
  ErrorState& errors = dos_.errors();
  // A file opened read-only takes no line.
  if (read_only_) return errors.Set(err::kAccessDenied);
  // The tail is read, the lines written and a failure taken back with the
  // listing locked against the program's other runs.
  const AppendLock lock(*file_, lock_held_);
  const AppendPlan plan = PlanAppend();
  HostStat st;
  if (const HostStatus s = file_->Stat(&st); !s.ok()) {
    buffer_len_ = 0;
    return errors.SetHost(s.error());
  }
  const std::int64_t size = st.size;
  const std::string bytes = plan.prefix + lines;
  HostStatus failure;
  std::int64_t end = 0;
  // Takes a failed write back to exactly where the file ended before it, so
  // that the listing never ends in half a line or half an entry; when
  // something was appended after the fragment meanwhile, the fragment stays
  // rather than that.
  auto take_back = [&](std::size_t written) {
    HostStat now;
    if (written > 0 && file_->Stat(&now).ok() &&
        now.size == size + static_cast<std::int64_t>(written)) {
      (void)file_->Truncate(size);
    }
  };
  if (plan.cut >= 0) {
    // A listing whose data ends in a run of Ctrl-Z: the lines are written
    // over the run from where it begins, and the run after them, so that
    // nothing of the file is ever cut off before the new lines are safe.
    const std::string with_marks = bytes + std::string(plan.end_marks, kCtrlZ);
    std::size_t written = 0;
    failure = WriteAllAt(*file_, plan.cut, with_marks, &written);
    const bool positioned = !(failure.error() == ESPIPE && written == 0);
    if (positioned) {
      if (!failure.ok()) {
        // Taken back: the file its old size, and the run of marks as it
        // stood. Where even that cannot be written (a disk that allocates
        // anew for every write), the marks go too: the listing then ends
        // after its last whole line.
        (void)file_->Truncate(size);
        const std::string marks(plan.end_marks, kCtrlZ);
        if (!WriteAllAt(*file_, plan.cut, marks, nullptr).ok()) (void)file_->Truncate(plan.cut);
      }
      end = plan.cut + static_cast<std::int64_t>(bytes.size());
    } else {
      // The file cannot be written at a position: the lines go after the
      // marks, as appends always could.
      failure = WriteAll(*file_, bytes, &written);
      if (!failure.ok()) take_back(written);
      end = size + static_cast<std::int64_t>(bytes.size());
    }
  } else {
    // Written at the end of a file opened for appending: the lines land
    // whole at the end, even when another program appends to the same
    // listing, and a run that is killed leaves all of them or none.
    std::size_t written = 0;
    failure = WriteAll(*file_, bytes, &written);
    if (!failure.ok()) take_back(written);
    end = size + static_cast<std::int64_t>(bytes.size());
  }
  // The appended bytes may lie inside the read buffer's range.
  buffer_len_ = 0;
  if (!failure.ok()) return errors.SetHost(failure.error() == EBADF ? EACCES : failure.error());
  pointer_ = end - static_cast<std::int64_t>(last_line_length) + 1;
  return errors.status();
}

bool TextFile::HoldAppendLock() {
  if (!file_ || read_only_) return false;
  if (!lock_held_) lock_held_ = file_->Lock(HostLock::kExclusive, true).ok();
  return lock_held_;
}

void TextFile::ReleaseAppendLock() {
  if (lock_held_ && file_) (void)file_->Unlock();
  lock_held_ = false;
}

void TextFile::LookAgain() {
  if (!file_ || !positioned_) return;
  // What was read of the end may be stale: the bytes after it are read anew.
  buffer_len_ = 0;
  LookAhead();
}

bool TextFile::OpenIdentity(std::uint64_t* device, std::uint64_t* inode) const {
  HostStat st;
  if (!file_ || !file_->Stat(&st).ok()) return false;
  *device = st.device;
  *inode = st.inode;
  return true;
}

DosStatus TextFile::REMOVE() {
  ErrorState& errors = dos_.errors();
  errors.Clear();
  if (file_) return errors.Set(err::kFileAlreadyOpen);
  const std::string name(TrimRight(name_));
  if (!NameOk(name)) return errors.status();
  if (dos_.IsOpen(dos_.Absolute(name))) return errors.Set(err::kFileAlreadyOpen);
  return dos_.Delete(name);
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
  if (file_ || dos_.IsOpen(*from) || dos_.IsOpen(*to)) {
    errors.Set(err::kFileAlreadyOpen);
    return false;
  }
  if (*from == *to) {
    errors.Set(err::kInvalidData);
    return false;
  }
  return true;
}

DosStatus TextFile::COPY(std::string_view new_name) {
  std::string from, to;
  if (!PrepareCopyOrRename(new_name, &from, &to)) return dos_.errors().status();
  return dos_.Copy(from, to);
}

DosStatus TextFile::RENAME(std::string_view new_name) {
  std::string from, to;
  if (!PrepareCopyOrRename(new_name, &from, &to)) return dos_.errors().status();
  return dos_.Rename(from, to);
}

}  // namespace tidylist
