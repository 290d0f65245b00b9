// The SHA-256 of a file's bytes, with its size and time from the same open.
#include "dos/content_digest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/host_fs.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

// Each file is read twice, by HashContent and then by StatContent, and both must agree on size and
// time, so either result can stand in for the other's metadata.
TEST(ContentDigestTest, KnownDigests) {
  TempDir dir;
  dir.Write("EMPTY", "");
  dir.Write("ABC", "abc");
  // Larger than one read.
  dir.Write("BIG", std::string(300000, 'a'));
  const struct {
    const char* name;
    std::uint64_t size;
    const char* hex;
  } cases[] = {
      {"EMPTY", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"ABC", 3, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"BIG", 300000, nullptr},
  };
  for (const auto& c : cases) {
    FileContent content;
    ASSERT_TRUE(HashContent(DefaultHost(), dir.Path(c.name), &content)) << c.name;
    EXPECT_EQ(content.size, c.size) << c.name;
    EXPECT_EQ(content.sha256.size(), kDigestBytes) << c.name;
    // BIG carries a null hex: its size and digest length are checked, but no expected digest is
    // compared.
    if (c.hex != nullptr) {
      EXPECT_EQ(DigestHex(content.sha256), c.hex) << c.name;
    }
    // A fresh record is used, so the empty digest expected below shows that StatContent fills in
    // size and time alone, and is not left over from hashing.
    FileContent stat;
    ASSERT_TRUE(StatContent(DefaultHost(), dir.Path(c.name), &stat));
    EXPECT_EQ(stat.size, content.size);
    EXPECT_EQ(stat.mtime_ns, content.mtime_ns);
    EXPECT_TRUE(stat.sha256.empty());
  }
}

TEST(ContentDigestTest, NoFileNoLinkNoDirectory) {
  TempDir dir;
  dir.Write("REAL", "x");
  // The link points to a regular file that exists, so its refusal below comes from being a link
  // and not from a missing target.
  ASSERT_EQ(symlink(dir.Path("REAL").c_str(), dir.Path("LINK").c_str()), 0);
  dir.MakeDir("SUB");
  FileContent content;
  int failure = 0;
  // The failure argument may be left out, as the later calls do.
  EXPECT_FALSE(HashContent(DefaultHost(), dir.Path("NONE"), &content, &failure));
  EXPECT_EQ(failure, ENOENT);
  EXPECT_FALSE(HashContent(DefaultHost(), dir.Path("LINK"), &content));
  EXPECT_FALSE(HashContent(DefaultHost(), dir.Path("SUB"), &content));
  EXPECT_FALSE(StatContent(DefaultHost(), dir.Path("LINK"), &content));
  EXPECT_FALSE(StatContent(DefaultHost(), dir.Path("SUB"), &content));
}

}  // namespace
}  // namespace tidylist
