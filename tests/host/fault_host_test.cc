// The fault-injecting host the reliability tests run on: it counts the
// calls that change the disk and fails the one it is told to, as the disk
// would.
#include "tests/support/host/fault_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_dir.h"

namespace tidylist::testing {
namespace {

// Puts FaultHost in front of the real host, arms a failure, and checks the error the caller gets,
// the bytes that reached the file and the list of recorded calls. Create opens its file through
// the same host, so that open is itself a recorded write call. The order of arming and creating
// therefore matters wherever calls are counted.
std::unique_ptr<HostFile> Create(HostFs& fs, const std::string& path) {
  std::unique_ptr<HostFile> file;
  EXPECT_TRUE(fs.Open(path, OpenFlags::kWrite | OpenFlags::kCreate, 0644, &file).ok());
  return file;
}

TEST(FaultHostTest, CountsTheWriteCallsAndFailsTheOneAskedFor) {
  TempDir t;
  FaultHost host(DefaultHost());
  std::unique_ptr<HostFile> file = Create(host, t.Path("A"));
  // Counting starts here and not at the open above: "one" is call 1 and passes, "two" is call 2
  // and fails.
  host.FailWriteCall(2, Fault::Error(EIO));
  EXPECT_TRUE(WriteAll(*file, "one").ok());
  EXPECT_EQ(WriteAll(*file, "two").error(), EIO);
  EXPECT_TRUE(WriteAll(*file, "three").ok()) << "a failure is one call's";
  file.reset();
  EXPECT_EQ(t.Read("A"), "onethree");
  // The open and three writes make four; the failed write is recorded too, at index 2.
  ASSERT_EQ(host.writes().size(), 4u);
  EXPECT_EQ(host.writes()[0].call, HostCall::kOpenForWriting);
  EXPECT_EQ(host.writes()[2].call, HostCall::kWrite);
  ASSERT_TRUE(host.failed());
  EXPECT_EQ(host.failed()->path, t.Path("A"));

  host.FailNext(HostCall::kRename, ENOSPC);
  EXPECT_EQ(host.Rename(t.Path("A"), t.Path("B")).error(), ENOSPC);
  // Succeeds only if the refused rename left A in place and the fault was used up by that one
  // call.
  EXPECT_TRUE(host.Rename(t.Path("A"), t.Path("B")).ok());
  host.FailNext(HostCall::kSync, EIO);
  EXPECT_EQ(SyncPath(host, t.Path("B")).error(), EIO);
}

TEST(FaultHostTest, AShortWriteFillsTheDiskForTheFile) {
  TempDir t;
  FaultHost host(DefaultHost());
  std::unique_ptr<HostFile> file = Create(host, t.Path("A"));
  // Three of the six bytes are stored and the rest meets ENOSPC. Were the short write a mere
  // partial success, WriteAll would carry on and store all six.
  host.FailWriteCall(1, Fault::Short());
  std::size_t written = 0;
  EXPECT_EQ(WriteAll(*file, "abcdef", &written).error(), ENOSPC);
  EXPECT_EQ(written, 3u);
  file.reset();
  EXPECT_EQ(t.Read("A"), "abc");
}

TEST(FaultHostTest, TheDiskFillsAtTheByteGiven) {
  TempDir t;
  FaultHost host(DefaultHost());
  // The limit is shared by all files of the host: 3 bytes go to A, 2 of the 5 for B still fit, and
  // then even one more byte for A is refused.
  host.FillDiskAfter(5);
  std::unique_ptr<HostFile> a = Create(host, t.Path("A"));
  std::unique_ptr<HostFile> b = Create(host, t.Path("B"));
  EXPECT_TRUE(WriteAll(*a, "abc").ok());
  std::size_t written = 0;
  EXPECT_EQ(WriteAll(*b, "defgh", &written).error(), ENOSPC);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(WriteAll(*a, "x").error(), ENOSPC);
  EXPECT_EQ(host.stored(), 5u);
}

TEST(FaultHostTest, ALockFailsWhenAskedAndIsNoWrite) {
  TempDir t;
  FaultHost host(DefaultHost());
  std::unique_ptr<HostFile> file = Create(host, t.Path("A"));
  // Taken after Create, whose open is already in the list, so any difference at the end could come
  // only from the two lock calls.
  const std::size_t writes = host.writes().size();
  host.FailNext(HostCall::kLock, EIO);
  EXPECT_EQ(file->Lock(HostLock::kExclusive, false).error(), EIO);
  EXPECT_TRUE(file->Lock(HostLock::kExclusive, false).ok());
  EXPECT_EQ(host.writes().size(), writes);
}

}  // namespace
}  // namespace tidylist::testing
