// Fault injection for tests: while a FileSizeLimit lives, writes that would
// make a file longer than the limit fail (EFBIG), as on a full disk. Works
// for the super-user too, unlike read-only directories.
#ifndef TIDYLIST_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
#define TIDYLIST_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_

#include <signal.h>
#include <sys/resource.h>

namespace tidylist::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
};

}  // namespace tidylist::testing

#endif  // TIDYLIST_TESTS_SUPPORT_FILE_SIZE_LIMIT_H_
