/*
 * Reads DOS directories into the two lists a run starts from: the uploads, with sizes and without
 * board work files, and the check listings that match a pattern. The scan tests map drive C to a
 * temporary directory and look only at what ScanUploads or ScanCheckListings returns. The helpers
 * for the packed date and for the name filter are checked alone first.
 */
#include "batch/directory_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dos/dos_fs.h"
#include "tests/support/temp_dir.h"

namespace tidylist {
namespace {

using testing::TempDir;

std::vector<std::string> Names(const std::vector<Upload>& uploads) {
  std::vector<std::string> names;
  names.reserve(uploads.size());
  for (const Upload& u : uploads) names.emplace_back(u.name.trimmed());
  return names;
}

TEST(DosDateTextTest, UnpacksThePackedDate) {
  // The year since 1980 sits above bit 9, the month in four bits above bit 5 and the day in the
  // low five: 14, 1 and 6 give 01-06-94. Only two year digits remain, so 127 (2107) reads 07, and
  // a zero or impossible month is passed through as it is.
  EXPECT_EQ(DosDateText((14 << 9) | (1 << 5) | 6), "01-06-94");
  EXPECT_EQ(DosDateText((20 << 9) | (12 << 5) | 31), "12-31-00");
  EXPECT_EQ(DosDateText(0), "00-00-80");
  EXPECT_EQ(DosDateText((127 << 9) | (15 << 5) | 9), "15-09-07");
  EXPECT_EQ(DosDateText((46 << 9) | (9 << 5) | 1), "09-01-26");
}

TEST(IsUploadNameTest, BoardWorkFilesAreNotUploads) {
  // The end of the name decides: RERUN and SETUP.RUN end in RUN, RUNNER.ZIP only begins with it,
  // and UN is too short to match.
  EXPECT_FALSE(IsUploadName("NEWFILES.$$$"));
  EXPECT_FALSE(IsUploadName("SETUP.RUN"));
  EXPECT_FALSE(IsUploadName("RERUN"));
  EXPECT_TRUE(IsUploadName("RUNNER.ZIP"));
  EXPECT_TRUE(IsUploadName("UN"));
  EXPECT_TRUE(IsUploadName("FOO.ZIP"));
}

TEST(ScanUploadsTest, ListsFilesButNotDirectoriesOrWorkFiles) {
  TempDir tmp;
  for (const char* n : {"ZED.ZIP", "abc.lzh", "NEWFILES.$$$", "SETUP.RUN", "RERUN"}) {
    tmp.Write(std::string("UP/") + n, "12345");
  }
  tmp.MakeDir("UP/SUBDIR");
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  UploadQueue queue;
  ScanUploads(dos, "C:\\UP\\", queue);
  const std::vector<Upload> items = queue.Items();
  // The lower-case host name comes back in upper case, and the list is in name order, not in the
  // order of writing.
  EXPECT_EQ(Names(items), (std::vector<std::string>{"ABC.LZH", "ZED.ZIP"}));
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].size, 5u);
  EXPECT_EQ(errors.ERRORCODE(), 0);
}

TEST(ScanUploadsTest, ReadOnlyFilesAreUploads) {
  TempDir tmp;
  tmp.Write("UP/RO.ZIP", "x");
  // Mode 0444 makes the file read-only, which must not hide it from the scan.
  chmod(tmp.Path("UP/RO.ZIP").c_str(), 0444);
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  UploadQueue queue;
  ScanUploads(dos, "C:\\UP\\", queue);
  EXPECT_EQ(Names(queue.Items()), (std::vector<std::string>{"RO.ZIP"}));
}

TEST(ScanUploadsTest, MissingDirectoryGivesNoUploads) {
  TempDir tmp;
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  UploadQueue queue;
  ScanUploads(dos, "C:\\NOWHERE\\", queue);
  EXPECT_TRUE(queue.empty());
}

TEST(ScanCheckListingsTest, FindsMatchingFilesInOrderWithTheirDirectory) {
  TempDir tmp;
  for (const char* n : {"DIR3", "DIR10", "DIR1", "OTHER"}) tmp.Write(std::string("L/") + n, "");
  tmp.MakeDir("L/DIRSUB");
  tmp.Write("UP/DIRHERE", "");
  ErrorState errors;
  DosFs dos(errors, DriveMap{{'C', tmp.path()}}, tmp.path());
  // The order is by text, so DIR10 comes before DIR3; the directory DIRSUB matches the pattern but
  // is left out.
  EXPECT_EQ(ScanCheckListings(dos, "C:\\L\\DIR*"),
            (std::vector<std::string>{"C:\\L\\DIR1", "C:\\L\\DIR10", "C:\\L\\DIR3"}));
  // A pattern without a directory is searched in the current directory.
  dos.ChangePath("C:\\UP");
  EXPECT_EQ(ScanCheckListings(dos, "DIR*"), (std::vector<std::string>{"DIRHERE"}));
  EXPECT_TRUE(ScanCheckListings(dos, "C:\\NOWHERE\\*.*").empty());
}

}  // namespace
}  // namespace tidylist
