// SHA-256 of host files through OpenSSL's libcrypto, read through the host
// file system.
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <memory>

#include "dos/content_digest.h"
#include "host/host_fs.h"

namespace tidylist {
namespace {

// Lets a unique_ptr own the OpenSSL context, so HashContent frees it on failure returns as well.
struct DigestContext {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

// Leaves `content->sha256` as it was, and on false writes nothing to `content`.
bool StatContent(HostFs& host, const std::string& host_path, FileContent* content) {
  HostStat st;
  if (!host.Lstat(host_path, &st).ok() || !st.is_file()) return false;
  content->size = static_cast<std::uint64_t>(st.size);
  content->mtime_ns = st.mtime_ns;
  return true;
}

// `status` carries the first failure past the remaining steps to the single exit below; `content`
// is filled only once the digest is final, so a failed call leaves it unchanged.
bool HashContent(HostFs& host, const std::string& host_path, FileContent* content, int* failure) {
  std::unique_ptr<HostFile> file;
  HostStat st;
  // Opening a FIFO for reading can wait for a writer; kNonBlock lets the call get as far as the
  // type check below.
  HostStatus status = host.Open(
      host_path, OpenFlags::kRead | OpenFlags::kNoFollow | OpenFlags::kNonBlock, 0, &file);
  if (status.ok()) status = file->Stat(&st);
  if (status.ok() && !st.is_file()) status = HostStatus(EINVAL);
  const std::unique_ptr<EVP_MD_CTX, DigestContext> ctx(EVP_MD_CTX_new());
  if (status.ok() && (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)) {
    status = HostStatus(ENOMEM);
  }
  constexpr std::size_t kReadBytes = std::size_t{128} << 10;
  std::array<char, kReadBytes> buffer;
  while (status.ok()) {
    std::size_t got = 0;
    status = file->Read(buffer.data(), buffer.size(), &got);
    // A read of zero bytes is the end of the file: `status` stays ok and the digest is finished
    // below.
    if (!status.ok() || got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), got) != 1) status = HostStatus(ENOMEM);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int length = 0;
  if (status.ok() && EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
    status = HostStatus(ENOMEM);
  }
  if (!status.ok()) {
    if (failure != nullptr) *failure = status.error();
    return false;
  }
  content->size = static_cast<std::uint64_t>(st.size);
  content->mtime_ns = st.mtime_ns;
  content->sha256.assign(reinterpret_cast<const char*>(digest.data()), length);
  return true;
}

std::string DigestHex(const std::string& sha256) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(sha256.size() * 2);
  for (const char c : sha256) {
    // Where char is signed, a byte from 0x80 up would give a negative index; as unsigned, 0xAF
    // gives 10 and 15, hence "af".
    const auto u = static_cast<unsigned char>(c);
    hex += kHex[u >> 4];
    hex += kHex[u & 15];
  }
  return hex;
}

}  // namespace tidylist
