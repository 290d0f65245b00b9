// The machine's host file system and the helpers every write path uses.
#include "host/host_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/posix_host.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

// Checks the POSIX host on real files, then the helpers that write, make unique names, remove
// trees and take paths apart. The host tests compare exact errno values and what is left on disk.
// WriteAll runs against ShortFile instead, a file in memory that stores as little per call as a
// test wants, which a real disk will not do on request. Names sorts what it lists, because a
// directory has no fixed order.
std::vector<std::string> Names(HostFs& fs, const std::string& dir) {
  std::vector<HostDirEntry> entries;
  EXPECT_TRUE(fs.List(dir, &entries).ok());
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const HostDirEntry& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PosixHostTest, CallsReportTheErrnoOfTheirFailure) {
  TempDir t;
  PosixHost fs;
  t.Write("FILE", "data");
  std::unique_ptr<HostFile> file;
  HostStat st;
  // The calls run while this table is filled, in the order written, and the loop below only
  // compares the stored results. FILE has to survive each of them, since later rows use it again.
  struct Case {
    const char* what;
    HostStatus status;
    int error;
  } const cases[] = {
      {"open a missing file", fs.Open(t.Path("MISSING"), OpenFlags::kRead, 0, &file), ENOENT},
      {"make what exists",
       fs.Open(t.Path("FILE"), OpenFlags::kWrite | OpenFlags::kCreate | OpenFlags::kExclusive, 0644,
               &file),
       EEXIST},
      {"rename without replacing", fs.RenameNoReplace(t.Path("FILE"), t.Path("FILE")), EEXIST},
      {"stat below a file", fs.Stat(t.Path("FILE/X"), &st), ENOTDIR},
      {"remove a file as a directory", fs.RemoveDir(t.Path("FILE")), ENOTDIR},
      {"unlink a missing file", fs.Unlink(t.Path("MISSING")), ENOENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.error(), c.error) << c.what;
    EXPECT_FALSE(c.status.reason().empty()) << c.what;
  }
  EXPECT_TRUE(HostStatus().reason().empty());
}

TEST(PosixHostTest, NamesInsideAnOpenDirectoryAreReachedThroughIt) {
  TempDir t;
  PosixHost fs;
  t.Write("D/FILE", "data");
  std::unique_ptr<HostDirectory> dir;
  ASSERT_TRUE(fs.OpenDirectory(t.Path("D"), &dir).ok());
  const std::string name = "FILE";
  const std::string other = "OTHER";
  HostStat st;
  // The name is looked up in the directory already open, and full() still gives the whole path;
  // size 4 is the length of "data".
  ASSERT_TRUE(fs.Stat(HostPath(*dir, name), &st).ok());
  EXPECT_EQ(st.size, 4);
  EXPECT_EQ(HostPath(*dir, name).full(), t.Path("D/FILE"));
  ASSERT_TRUE(fs.Rename(HostPath(*dir, name), HostPath(*dir, other)).ok());
  EXPECT_EQ(t.Read("D/OTHER"), "data");
  ASSERT_TRUE(fs.Unlink(HostPath(*dir, other)).ok());
  EXPECT_TRUE(Names(fs, t.Path("D")).empty()) << ". and .. are never listed";
}

TEST(PosixHostTest, UniqueNamesAreNewAndPrivate) {
  TempDir t;
  PosixHost fs;
  std::string a, b, d;
  std::unique_ptr<HostFile> fa, fb;
  ASSERT_TRUE(MakeUniqueFile(fs, t.path(), ".x-", 0600, &a, &fa).ok());
  ASSERT_TRUE(MakeUniqueFile(fs, t.path(), ".x-", 0600, &b, &fb).ok());
  EXPECT_NE(a, b);
  // Three characters of prefix and six added ones make nine.
  EXPECT_EQ(host::Leaf(a).size(), 9u);
  ASSERT_TRUE(MakeUniqueDirectory(fs, t.path(), "dir-", &d).ok());
  HostStat st;
  ASSERT_TRUE(fs.Stat(d, &st).ok());
  EXPECT_TRUE(st.is_dir());
  // mode holds the permission bits without the file type, so it can be compared with 0700
  // directly: access for the owner alone.
  EXPECT_EQ(st.mode, 0700u);
}

TEST(PosixHostTest, RemoveTreeRemovesLinksNotWhatTheyLeadTo) {
  TempDir t;
  PosixHost fs;
  t.Write("KEEP/FILE", "kept");
  t.Write("TREE/SUB/FILE", "gone");
  // The link sits inside the tree but leads out of it; a removal that followed it would delete
  // KEEP/FILE.
  ASSERT_EQ(symlink(t.Path("KEEP").c_str(), t.Path("TREE/LINK").c_str()), 0);
  ASSERT_TRUE(RemoveTree(fs, t.Path("TREE")).ok());
  EXPECT_FALSE(t.Exists("TREE"));
  EXPECT_EQ(t.Read("KEEP/FILE"), "kept");
}

// A file whose writes store at most a few bytes, or nothing at all.
class ShortFile : public HostFile {
 public:
  // most is the limit for one Write call, not for the file; with 0 each write succeeds and stores
  // nothing.
  explicit ShortFile(std::size_t most) : most_(most) {}
  HostStatus ReadAt(std::int64_t, char*, std::size_t, std::size_t* got) override {
    *got = 0;
    return HostStatus();
  }
  HostStatus Read(char*, std::size_t, std::size_t* got) override {
    *got = 0;
    return HostStatus();
  }
  // A partial write is reported as success with a smaller count, as POSIX write() does, so a
  // caller has to look at written and not only at the status.
  HostStatus Write(const char* data, std::size_t size, std::size_t* written) override {
    *written = std::min(size, most_);
    stored.append(data, *written);
    return HostStatus();
  }
  // The offset is ignored and the data goes to the end.
  HostStatus WriteAt(std::int64_t, const char* data, std::size_t size,
                     std::size_t* written) override {
    return Write(data, size, written);
  }
  HostStatus Position(std::int64_t* offset) override {
    *offset = static_cast<std::int64_t>(stored.size());
    return HostStatus();
  }
  // This and the calls below succeed without effect: stored keeps its bytes, and Stat leaves the
  // caller's HostStat as it was.
  HostStatus Truncate(std::int64_t) override { return HostStatus(); }
  HostStatus Sync() override { return HostStatus(); }
  HostStatus Stat(HostStat*) override { return HostStatus(); }
  HostStatus SetMode(std::uint32_t) override { return HostStatus(); }
  HostStatus SetTimes(std::int64_t, std::int64_t) override { return HostStatus(); }
  HostStatus Lock(HostLock, bool) override { return HostStatus(); }
  HostStatus Unlock() override { return HostStatus(); }
  HostStatus Close() override { return HostStatus(); }
  std::string stored;

 private:
  std::size_t most_;
};

TEST(WriteAllTest, ShortWritesAreContinuedAndAWriteOfNothingIsADiskFull) {
  ShortFile three(3);
  // The 14 bytes take five calls, four of 3 bytes and one of 2; each has to go on where the last
  // one stopped, or stored would differ.
  ASSERT_TRUE(WriteAll(three, "a whole line\r\n").ok());
  EXPECT_EQ(three.stored, "a whole line\r\n");
  ShortFile none(0);
  // A write that succeeds with 0 bytes makes no progress, so trying again could loop for ever;
  // WriteAll reports ENOSPC instead.
  EXPECT_EQ(WriteAll(none, "x").error(), ENOSPC);
  // With nothing to store, no progress is needed, and even this file gives success.
  EXPECT_TRUE(WriteAll(none, "").ok());
}

TEST(HostPathHelpersTest, JoinParentLeafAndUnder) {
  EXPECT_EQ(host::Join("/a", "b"), "/a/b");
  EXPECT_EQ(host::Join("/a/", "b"), "/a/b");
  EXPECT_EQ(host::Parent("/a/b"), "/a");
  EXPECT_EQ(host::Parent("/a"), "/");
  // A bare name has the current directory as its parent, not an empty string.
  EXPECT_EQ(host::Parent("a"), ".");
  EXPECT_EQ(host::Leaf("/a/b"), "b");
  EXPECT_TRUE(host::IsUnder("/a/b", "/a"));
  EXPECT_TRUE(host::IsUnder("/a", "/a"));
  // "/ab" starts with the text "/a" but is no path below it; the match has to end at a slash or at
  // the end of the path.
  EXPECT_FALSE(host::IsUnder("/ab", "/a"));
  EXPECT_TRUE(host::IsUnder("/x", "/"));
}

}  // namespace
}  // namespace tidylist
