// The SHA-256 of a file's content, by which the program knows two files of
// the board to be the same file under different names.
#ifndef TIDYLIST_DOS_CONTENT_DIGEST_H_
#define TIDYLIST_DOS_CONTENT_DIGEST_H_

#include <cstdint>
#include <string>

namespace tidylist {

class HostFs;

/// Length of a digest in bytes.
inline constexpr std::size_t kDigestBytes = 32;

/// A host file as the content index keeps it: its size, modification time
/// and (when hashed) the SHA-256 of its bytes.
struct FileContent {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::string sha256;  ///< kDigestBytes raw bytes; empty: not hashed
};

/// Size and modification time of the regular file `host_path` of `host`
/// (never followed through a link); false when it is none.
bool StatContent(HostFs& host, const std::string& host_path, FileContent* content);

/// Reads the regular file `host_path` of `host` whole (never through a
/// link) and fills `content`, its size and time from the same open file.
/// False, with the errno in `*failure`, when it cannot be read.
bool HashContent(HostFs& host, const std::string& host_path, FileContent* content,
                 int* failure = nullptr);

/// The digest as 64 lower-case hexadecimal digits.
std::string DigestHex(const std::string& sha256);

}  // namespace tidylist

#endif  // TIDYLIST_DOS_CONTENT_DIGEST_H_
