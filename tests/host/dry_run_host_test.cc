// The dry run's host: every change stays in its overlay, every later call
// sees it, nothing reaches the disk outside the directory it may write.
#include "host/dry_run_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/host_fs.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::Snapshot;
using testing::SnapshotChanges;
using testing::TempDir;

// Takes one DryRunHost through a chain of calls over a temporary tree, where each call depends on
// the overlay left by the ones before it. A snapshot of BOARD from the start is compared with one
// taken after the chain, to show that the disk did not change. ReadThrough asks the host under
// test and not the temporary directory, so it sees the overlay; a failed read gives an empty
// string, just as an empty file would. The last part writes below SCRATCH, where the bytes must
// really arrive.
std::string ReadThrough(HostFs& fs, const std::string& path) {
  std::string bytes;
  if (!ReadAll(fs, path, &bytes).ok()) return "";
  return bytes;
}

// Every host call that changes something changes the overlay only; below
// the directory the dry run may write, the calls reach the disk.
TEST(DryRunHostTest, EveryWriteStaysInTheOverlayOutsideItsDirectory) {
  TempDir t;
  t.Write("BOARD/FILE", "board file");
  t.MakeDir("SCRATCH");
  // VIA is a second way to SCRATCH, so the permission has to follow the directory reached and not
  // the spelling of the path.
  ASSERT_EQ(symlink(t.Path("SCRATCH").c_str(), t.Path("VIA").c_str()), 0);
  const auto before = Snapshot(t.Path("BOARD"));
  DryRunHost dry(DefaultHost());
  EXPECT_TRUE(dry.Withholds(t.Path("SCRATCH/X"))) << "before the scratch directory is given";
  dry.AllowWritesBelow(t.Path("SCRATCH"));
  EXPECT_FALSE(dry.Withholds(t.Path("SCRATCH/X")));
  EXPECT_FALSE(dry.Withholds(t.Path("VIA/X"))) << "the same directory by another way";
  // SCRATCHY begins with the same letters but is a sibling; a bare prefix comparison would let its
  // writes through.
  EXPECT_TRUE(dry.Withholds(t.Path("SCRATCHY/X")));

  const std::string file = t.Path("BOARD/FILE");
  const std::string other = t.Path("BOARD/OTHER");
  const std::string third = t.Path("BOARD/THIRD");
  HostStat st;
  std::unique_ptr<HostFile> open;
  ASSERT_TRUE(dry.Open(file, OpenFlags::kWrite | OpenFlags::kAppend, 0, &open).ok());
  // The append reports success although its line is only counted as withheld. Truncate(5) then
  // cuts the ten bytes of "board file" to "board".
  EXPECT_TRUE(WriteAll(*open, "more\n").ok());
  EXPECT_TRUE(open->Truncate(5).ok());
  open.reset();
  EXPECT_EQ(ReadThrough(dry, file), "board") << "a truncation is seen, a write is not kept";
  EXPECT_EQ(dry.withheld_lines(), 1u);
  EXPECT_TRUE(dry.Link(file, other).ok());
  EXPECT_EQ(dry.Link(file, other).error(), EEXIST);
  // FILE and OTHER both exist after the link. Moving OTHER to THIRD keeps FILE, so the next rename
  // has a source and fails only because THIRD is taken.
  EXPECT_TRUE(dry.Rename(other, third).ok());
  EXPECT_EQ(dry.RenameNoReplace(file, third).error(), EEXIST);
  EXPECT_EQ(ReadThrough(dry, third), "board");
  EXPECT_EQ(dry.Stat(other, &st).error(), ENOENT);
  EXPECT_TRUE(dry.TouchNow(file).ok());
  EXPECT_TRUE(dry.Unlink(file).ok());
  EXPECT_EQ(dry.Stat(file, &st).error(), ENOENT);
  EXPECT_EQ(dry.Open(file, OpenFlags::kRead, 0, &open).error(), ENOENT);
  std::string made;
  ASSERT_TRUE(MakeUniqueFile(dry, t.Path("BOARD"), ".tmp-", 0600, &made, &open).ok());
  EXPECT_TRUE(dry.Stat(made, &st).ok());
  EXPECT_EQ(st.size, 0);
  std::vector<HostDirEntry> entries;
  ASSERT_TRUE(dry.List(t.Path("BOARD"), &entries).ok());
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const HostDirEntry& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  // The listing joins disk and overlay: FILE is dropped though still on disk, THIRD and the new
  // file are added. The unique name sorts first because '.' comes before 'T'.
  EXPECT_EQ(names, (std::vector<std::string>{std::string(host::Leaf(made)), "THIRD"}));
  // Directories are not simulated: making or removing one outside the permitted directory is
  // refused as on a read-only disk.
  EXPECT_EQ(dry.MakeDir(t.Path("BOARD/DIR"), 0755).error(), EROFS);
  EXPECT_EQ(dry.RemoveDir(t.Path("BOARD")).error(), EROFS);
  EXPECT_EQ(SnapshotChanges(before, Snapshot(t.Path("BOARD"))), "");
  EXPECT_TRUE(t.Exists("BOARD/FILE")) << "reading is never refused, removing never real";

  ASSERT_TRUE(
      dry.Open(t.Path("SCRATCH/NEW"), OpenFlags::kWrite | OpenFlags::kCreate, 0644, &open).ok());
  EXPECT_TRUE(WriteAll(*open, "real").ok());
  open.reset();
  EXPECT_EQ(t.Read("SCRATCH/NEW"), "real");
  EXPECT_EQ(dry.Rename(t.Path("SCRATCH/NEW"), t.Path("BOARD/NEW")).error(), EXDEV)
      << "nothing passes between the overlay and the disk";
}

}  // namespace
}  // namespace tidylist
