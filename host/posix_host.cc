// PosixHost: the system calls themselves.
#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tidylist {
namespace {

// The descriptor that HostPath's name is relative to.
class PosixDirectory : public HostDirectory {
 public:
  // Takes ownership of `fd`, which stays open as long as the object lives; a HostPath made from
  // this directory is usable only until then.
  PosixDirectory(std::string path, int fd) : HostDirectory(std::move(path)), fd_(fd) {}
  ~PosixDirectory() override { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The cast is unchecked: a directory given to PosixHost must have come from its own OpenDirectory.
// Without one, AT_FDCWD makes the *at calls treat the name as an ordinary path, relative to the
// working directory.
int DirFd(const HostPath& path) {
  const auto* dir = static_cast<const PosixDirectory*>(path.dir());
  return dir == nullptr ? AT_FDCWD : dir->fd();
}

// For calls that return 0 on success. errno is read here, so nothing may run between the system
// call and this check.
HostStatus Check(int rc) { return rc == 0 ? HostStatus() : HostStatus::FromErrno(); }

// Repeats a call that a signal interrupted before it took effect, so callers never see EINTR from
// it. The call must return 0 on success and set errno otherwise.
template <typename Call>
HostStatus Retrying(Call call) {
  int rc;
  do {
    rc = call();
  } while (rc != 0 && errno == EINTR);
  return Check(rc);
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

HostType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return HostType::kFile;
  if (S_ISDIR(mode)) return HostType::kDirectory;
  if (S_ISLNK(mode)) return HostType::kLink;
  return HostType::kOther;
}

void Fill(const struct stat& st, HostStat* out) {
  out->type = TypeOf(st.st_mode);
  out->device = static_cast<std::uint64_t>(st.st_dev);
  out->inode = static_cast<std::uint64_t>(st.st_ino);
  out->size = static_cast<std::int64_t>(st.st_size);
  // Keeps permission, set-id and sticky bits; the file type bits have already gone into `type`.
  out->mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  out->owner = static_cast<std::uint32_t>(st.st_uid);
  out->links = static_cast<std::uint64_t>(st.st_nlink);
  out->atime_ns = Nanoseconds(st.st_atim);
  out->mtime_ns = Nanoseconds(st.st_mtim);
  out->ctime_ns = Nanoseconds(st.st_ctim);
}

struct timespec Timespec(std::int64_t ns) {
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  // The kernel wants nanoseconds from 0 to 999,999,999, also before 1970. For -1 ns the division
  // gives 0 s and -1 ns, which becomes -1 s and 999,999,999 ns.
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1'000'000'000;
    --t.tv_sec;
  }
  return t;
}

class PosixFile : public HostFile {
 public:
  // Takes ownership of the descriptor. From then on it is closed by Close or by the destructor,
  // whichever comes first.
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  // pread leaves the file's position alone, so this can be mixed with Read without disturbing it.
  // Fewer bytes than asked for is still success; only 0 marks the end.
  HostStatus ReadAt(std::int64_t offset, char* data, std::size_t size, std::size_t* got) override {
    ssize_t n;
    do {
      n = pread(fd_, data, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    *got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? HostStatus::FromErrno() : HostStatus();
  }

  HostStatus Read(char* data, std::size_t size, std::size_t* got) override {
    ssize_t n;
    do {
      n = read(fd_, data, size);
    } while (n < 0 && errno == EINTR);
    *got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? HostStatus::FromErrno() : HostStatus();
  }

  HostStatus Write(const char* data, std::size_t size, std::size_t* written) override {
    ssize_t n;
    do {
      // May store just part of the data. The count is passed on as it is, and WriteAll sends the
      // rest.
      n = write(fd_, data, size);
    } while (n < 0 && errno == EINTR);
    *written = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n < 0 ? HostStatus::FromErrno() : HostStatus();
  }

  HostStatus WriteAt(std::int64_t offset, const char* data, std::size_t size,
                     std::size_t* written) override {
    *written = 0;
    // Linux writes a file opened for appending at its end whatever the
    // offset says: the flag is taken off for the write.
    const int flags = fcntl(fd_, F_GETFL);
    const bool appending = flags >= 0 && (flags & O_APPEND) != 0;
    // If the flags cannot be read or the append flag cannot be removed, nothing is written,
    // because the bytes could land at the end instead of at `offset`.
    if (flags < 0 || (appending && fcntl(fd_, F_SETFL, flags & ~O_APPEND) != 0)) {
      return HostStatus(ESPIPE);
    }
    ssize_t n;
    do {
      n = pwrite(fd_, data, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    // The status is taken before the flags are restored, since that fcntl call could overwrite
    // errno.
    const HostStatus status = n < 0 ? HostStatus::FromErrno() : HostStatus();
    if (appending) (void)fcntl(fd_, F_SETFL, flags);
    *written = n > 0 ? static_cast<std::size_t>(n) : 0;
    return status;
  }

  HostStatus Position(std::int64_t* offset) override {
    // Moving by zero from the current position only asks where it is. On a pipe this fails with
    // ESPIPE.
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return HostStatus::FromErrno();
    *offset = static_cast<std::int64_t>(at);
    return HostStatus();
  }

  HostStatus Truncate(std::int64_t size) override {
    return Retrying([&] { return ftruncate(fd_, static_cast<off_t>(size)); });
  }
  HostStatus Sync() override { return Check(fsync(fd_)); }
  HostStatus Stat(HostStat* stat) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return HostStatus::FromErrno();
    Fill(st, stat);
    return HostStatus();
  }
  HostStatus SetMode(std::uint32_t mode) override {
    return Check(fchmod(fd_, static_cast<mode_t>(mode)));
  }
  HostStatus SetTimes(std::int64_t atime_ns, std::int64_t mtime_ns) override {
    const struct timespec times[2] = {Timespec(atime_ns), Timespec(mtime_ns)};
    return Check(futimens(fd_, times));
  }
  HostStatus Lock(HostLock lock, bool wait) override {
    const int operation = (lock == HostLock::kShared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    // A signal during a waiting lock starts the wait again. With LOCK_NB a conflict gives
    // EWOULDBLOCK, which is not retried and reaches the caller. flock ties the lock to the open
    // file, so two opens within one process can conflict as well.
    return Retrying([&] { return flock(fd_, operation); });
  }
  HostStatus Unlock() override { return Check(flock(fd_, LOCK_UN)); }
  HostStatus Close() override {
    if (fd_ < 0) return HostStatus();
    const int rc = close(fd_);
    // Forgotten even when close fails, because Linux has released the number by then and another
    // open may already have it. That is also why close is not retried. A second Close, or the
    // destructor, then does nothing.
    fd_ = -1;
    return Check(rc);
  }
  int native_handle() const override { return fd_; }

 private:
  int fd_;
};

int PosixFlags(OpenFlags flags) {
  int out = O_CLOEXEC;
  if (Has(flags, OpenFlags::kReadWrite)) {
    out |= O_RDWR;
  } else if (Has(flags, OpenFlags::kWrite)) {
    out |= O_WRONLY;
  } else {
    // kRead has the value 0 and cannot be tested with Has, so reading is what remains when neither
    // write flag is set.
    out |= O_RDONLY;
  }
  if (Has(flags, OpenFlags::kAppend)) out |= O_APPEND;
  if (Has(flags, OpenFlags::kCreate)) out |= O_CREAT;
  if (Has(flags, OpenFlags::kExclusive)) out |= O_EXCL;
  if (Has(flags, OpenFlags::kTruncate)) out |= O_TRUNC;
  if (Has(flags, OpenFlags::kNoFollow)) out |= O_NOFOLLOW;
  if (Has(flags, OpenFlags::kNonBlock)) out |= O_NONBLOCK;
  if (Has(flags, OpenFlags::kDirectory)) out |= O_DIRECTORY;
  return out;
}

}  // namespace

namespace posix_watch {

// One inotify queue for all the directories the process watches (a
// process may have only a few queues, but many watches on one), read by
// whichever watch asks first and handed out to each directory's watches.
class InotifyQueue;

// The names of one directory, as the queue reports them.
class PosixWatch : public HostWatch {
 public:
  PosixWatch(std::shared_ptr<InotifyQueue> queue, int wd);
  ~PosixWatch() override;
  PosixWatch(const PosixWatch&) = delete;
  PosixWatch& operator=(const PosixWatch&) = delete;

  bool Changes(std::set<std::string>* names) override;

 private:
  friend class InotifyQueue;
  // Shared by the watches made from one queue; the last one to go closes the inotify descriptor.
  std::shared_ptr<InotifyQueue> queue_;
  int wd_;
  // Names gathered since the last Changes call, possibly while another watch was draining. As a
  // set it reports a name once however often it changed.
  std::set<std::string> pending_;
  // Never goes back to false: once events are missed, the watch cannot become complete again.
  bool lost_ = false;
};

class InotifyQueue {
 public:
  explicit InotifyQueue(int fd) : fd_(fd) {}
  ~InotifyQueue() { close(fd_); }
  InotifyQueue(const InotifyQueue&) = delete;
  InotifyQueue& operator=(const InotifyQueue&) = delete;

  int fd() const { return fd_; }
  // inotify gives the same `wd` for a directory that is already watched, so one number can have
  // several watches. The pointers are not owned; each watch removes itself in its destructor.
  void Subscribe(int wd, PosixWatch* watch) { watches_[wd].push_back(watch); }
  void Unsubscribe(int wd, PosixWatch* watch) {
    std::vector<PosixWatch*>& list = watches_[wd];
    list.erase(std::remove(list.begin(), list.end(), watch), list.end());
    // The kernel's watch is dropped only with its last subscriber, as the others on the same `wd`
    // still need its events.
    if (list.empty()) {
      watches_.erase(wd);
      (void)inotify_rm_watch(fd_, wd);
    }
  }

  // Hands every event waiting in the queue to the watches of its directory.
  void Drain() {
    // Aligned because the bytes are read in place as event structs. One read can return many
    // events of different lengths.
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // The descriptor is non-blocking, so EAGAIN means the queue is empty and is the normal way
      // out.
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        LoseAll();
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        // `len` counts the padded name that follows the struct. `at` moves on before any
        // `continue`, so a skipped event cannot be visited twice.
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        // Tested before the lookup because an overflow event belongs to no directory: its `wd` is
        // -1, and any watch may have missed something.
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          LoseAll();
          continue;
        }
        const auto it = watches_.find(event->wd);
        // Events for a `wd` that was just unsubscribed can still be waiting, including the
        // IN_IGNORED that its removal causes.
        if (it == watches_.end()) continue;
        const bool gone =
            (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0;
        for (PosixWatch* watch : it->second) {
          if (gone) {
            watch->lost_ = true;
          } else if (event->len > 0) {
            // The name is padded with NUL bytes, so it is taken up to the first NUL and not by
            // `len`.
            watch->pending_.insert(std::string(event->name));
          }
        }
      }
    }
  }

 private:
  void LoseAll() {
    for (auto& [wd, list] : watches_) {
      for (PosixWatch* watch : list) watch->lost_ = true;
    }
  }

  int fd_;
  std::map<int, std::vector<PosixWatch*>> watches_;
};

PosixWatch::PosixWatch(std::shared_ptr<InotifyQueue> queue, int wd)
    : queue_(std::move(queue)), wd_(wd) {
  // The queue keeps this address until the destructor runs, which is why a watch cannot be copied.
  queue_->Subscribe(wd_, this);
}

PosixWatch::~PosixWatch() { queue_->Unsubscribe(wd_, this); }

bool PosixWatch::Changes(std::set<std::string>* names) {
  // Reading the queue also fills the pending names of other watches, which get them at their own
  // next call. A lost watch no longer reads, but names it had already gathered are still handed
  // over below.
  if (!lost_) queue_->Drain();
  names->insert(pending_.begin(), pending_.end());
  pending_.clear();
  return !lost_;
}

}  // namespace posix_watch

HostFs& DefaultHost() {
  // Built on the first call, and C++ guarantees that happens once even when threads race for it.
  static PosixHost host;
  return host;
}

HostStatus PosixHost::Open(const HostPath& path, OpenFlags flags, std::uint32_t mode,
                           std::unique_ptr<HostFile>* file) {
  int fd;
  do {
    // `mode` matters only when a file is created, and the process umask takes bits away from it:
    // 0666 with umask 022 gives 0644.
    fd = openat(DirFd(path), path.name(), PosixFlags(flags), static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return HostStatus::FromErrno();
  *file = std::make_unique<PosixFile>(fd);
  return HostStatus();
}

HostStatus PosixHost::Watch(const HostDirectory& dir, std::unique_ptr<HostWatch>* watch) {
  using posix_watch::InotifyQueue;
  using posix_watch::PosixWatch;
  // The host does not keep the queue alive itself; the watches do. When the last is gone, lock()
  // gives null and the next Watch opens a new queue.
  std::shared_ptr<InotifyQueue> queue = watch_queue_.lock();
  if (queue == nullptr) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return HostStatus::FromErrno();
    queue = std::make_shared<InotifyQueue>(fd);
    watch_queue_ = queue;
  }
  // What happened before this watch began is no concern of it, but it is
  // of the watches there are: it is handed to them first.
  queue->Drain();
  // The directory that is open, whatever its path names by now.
  const std::string self =
      "/proc/self/fd/" + std::to_string(static_cast<const PosixDirectory&>(dir).fd());
  // The /proc entry is a link to the open directory, so the call follows it on purpose. If it
  // fails on a queue made just above, the local pointer is the last owner and closes it.
  const int wd = inotify_add_watch(queue->fd(), self.c_str(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (wd < 0) return HostStatus::FromErrno();
  *watch = std::make_unique<PosixWatch>(std::move(queue), wd);
  return HostStatus();
}

HostStatus PosixHost::OpenDirectory(const HostPath& path, std::unique_ptr<HostDirectory>* dir) {
  const int fd =
      openat(DirFd(path), path.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return HostStatus::FromErrno();
  *dir = std::make_unique<PosixDirectory>(path.full(), fd);
  return HostStatus();
}

HostStatus PosixHost::Stat(const HostPath& path, HostStat* stat) {
  struct stat st;
  // Flag 0 follows links, so a link whose target is missing fails with ENOENT here, while Lstat
  // describes the link itself.
  if (fstatat(DirFd(path), path.name(), &st, 0) != 0) return HostStatus::FromErrno();
  Fill(st, stat);
  return HostStatus();
}

HostStatus PosixHost::Lstat(const HostPath& path, HostStat* stat) {
  struct stat st;
  if (fstatat(DirFd(path), path.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return HostStatus::FromErrno();
  }
  Fill(st, stat);
  return HostStatus();
}

HostStatus PosixHost::List(const HostPath& dir, std::vector<HostDirEntry>* entries) {
  entries->clear();
  const int fd = openat(DirFd(dir), dir.name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return HostStatus::FromErrno();
  // On success the stream owns `fd` and closedir closes it. On failure it is still ours to close,
  // after errno has been saved.
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const HostStatus failure = HostStatus::FromErrno();
    close(fd);
    return failure;
  }
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    HostType type = HostType::kUnknown;
    // The type comes with the entry, without a stat for each name. Some file systems don't supply
    // it, and those entries stay kUnknown.
    switch (e->d_type) {
      case DT_REG:
        type = HostType::kFile;
        break;
      case DT_DIR:
        type = HostType::kDirectory;
        break;
      case DT_LNK:
        type = HostType::kLink;
        break;
      case DT_UNKNOWN:
        break;
      default:
        type = HostType::kOther;
        break;
    }
    entries->push_back({std::string(name), type});
  }
  closedir(d);
  return HostStatus();
}

HostStatus PosixHost::RealPath(const HostPath& path, std::string* real) {
  char buf[PATH_MAX];
  // realpath has no form relative to a descriptor, so a name inside an open directory is resolved
  // through that directory's path text again.
  const std::string full = path.full();
  if (realpath(full.c_str(), buf) == nullptr) return HostStatus::FromErrno();
  *real = buf;
  return HostStatus();
}

HostStatus PosixHost::Access(const HostPath& path, int how) {
  // `how` is passed unchanged because the kAccess values equal R_OK, W_OK and X_OK. AT_EACCESS
  // checks the effective ids; the default would be the real ones.
  return Check(faccessat(DirFd(path), path.name(), how, AT_EACCESS));
}

HostStatus PosixHost::Rename(const HostPath& from, const HostPath& to) {
  return Check(renameat(DirFd(from), from.name(), DirFd(to), to.name()));
}

HostStatus PosixHost::RenameNoReplace(const HostPath& from, const HostPath& to) {
  // The kernel tests and renames in one step, so no file can appear at `to` between a check and
  // the rename.
  return Check(renameat2(DirFd(from), from.name(), DirFd(to), to.name(), RENAME_NOREPLACE));
}

HostStatus PosixHost::Link(const HostPath& from, const HostPath& to) {
  // With flag 0, a symbolic link under `from` gets a second name itself; its target is not linked.
  return Check(linkat(DirFd(from), from.name(), DirFd(to), to.name(), 0));
}

HostStatus PosixHost::Symlink(const std::string& target, const HostPath& link) {
  // `target` is stored as text and need not exist. A relative one is later resolved from the
  // directory that holds the link.
  return Check(symlinkat(target.c_str(), DirFd(link), link.name()));
}

HostStatus PosixHost::Unlink(const HostPath& path) {
  return Check(unlinkat(DirFd(path), path.name(), 0));
}

HostStatus PosixHost::MakeDir(const HostPath& path, std::uint32_t mode) {
  return Check(mkdirat(DirFd(path), path.name(), static_cast<mode_t>(mode)));
}

HostStatus PosixHost::RemoveDir(const HostPath& path) {
  // The same call as Unlink, but this flag makes it take only directories, and only empty ones;
  // without it directories are refused.
  return Check(unlinkat(DirFd(path), path.name(), AT_REMOVEDIR));
}

HostStatus PosixHost::TouchNow(const HostPath& path) {
  // A null times pointer sets both access and modification time to now. Flag 0 means that a link's
  // target is touched.
  return Check(utimensat(DirFd(path), path.name(), nullptr, 0));
}

}  // namespace tidylist
