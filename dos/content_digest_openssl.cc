// SHA-256 of host files through OpenSSL's libcrypto.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "dos/content_digest.h"

namespace tidylist {
namespace {

std::int64_t MtimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct DigestContext {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

bool StatContent(const std::string& host_path, FileContent* content) {
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  content->size = static_cast<std::uint64_t>(st.st_size);
  content->mtime_ns = MtimeNs(st);
  return true;
}

bool HashContent(const std::string& host_path, FileContent* content, int* failure) {
  int error = 0;
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  }
  const std::unique_ptr<EVP_MD_CTX, DigestContext> ctx(EVP_MD_CTX_new());
  if (error == 0 && (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)) {
    error = ENOMEM;
  }
  constexpr std::size_t kReadBytes = std::size_t{128} << 10;
  std::array<unsigned char, kReadBytes> buffer;
  while (error == 0) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
    } else if (n == 0) {
      break;
    } else if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) {
      error = ENOMEM;
    }
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  if (error == 0 && EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) error = ENOMEM;
  if (fd >= 0) close(fd);
  if (error != 0) {
    if (failure != nullptr) *failure = error;
    return false;
  }
  content->size = static_cast<std::uint64_t>(st.st_size);
  content->mtime_ns = MtimeNs(st);
  content->sha256.assign(reinterpret_cast<const char*>(digest.data()), length);
  return true;
}

std::string DigestHex(const std::string& sha256) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(sha256.size() * 2);
  for (const char c : sha256) {
    const auto u = static_cast<unsigned char>(c);
    hex += kHex[u >> 4];
    hex += kHex[u & 15];
  }
  return hex;
}

}  // namespace tidylist
