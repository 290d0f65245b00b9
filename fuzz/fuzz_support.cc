/*
 * Makes one temporary directory on first use and fills it with the files a fuzz input needs. Any
 * failure aborts the process, so a target never runs on a missing or partly written file.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tidylist::fuzz {

const std::string& BoardDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tidylist-fuzz-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so pattern must be writable and
    // afterwards holds the result.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return pattern;
  }();
  return dir;
}

void WriteBoardFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const std::string path = BoardDir() + "/" + std::string(name);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  std::size_t done = 0;
  // write may take fewer bytes than asked, hence the loop. With size 0 it is skipped, so data may
  // be null.
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace tidylist::fuzz
