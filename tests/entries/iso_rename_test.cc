/*
 * Checks that upload names are made to fit ISO9660 by putting underscores for certain characters.
 * IsoRename applies the new name to the file on disk, the CurrentFile and the nodiz record name
 * together, or to none of them when the rename is refused. The last two tests go through
 * WriteEntry and check that the listing shows the name the file really has.
 */
#include "entries/iso_rename.h"

#include <gtest/gtest.h>

#include <string>

#include "entries/entry_writer.h"
#include "tests/entries/board_fixture.h"

namespace tidylist {
namespace {

using testing::BoardTest;

struct IsoCase {
  const char* name;
  const char* expected;
};

// Code 33 is ! and 44 is the comma, so the fourth case covers the whole range, while the hyphen,
// code 45, stays. In A(1)&B.ARJ the adjacent ) and & become two underscores, not one.
TEST(IsoNameTest, ReplacesCodes33To44) {
  const IsoCase cases[] = {
      {"HELLO!.ZIP", "HELLO_.ZIP"},     {"A(1)&B.ARJ", "A_1__B.ARJ"},
      {"ABCD!FGH.ZIP", "ABCD_FGH.ZIP"}, {"!\"#$%&'()*+,", "____________"},
      {"MY-FILE.ZIP", "MY-FILE.ZIP"},   {"A~B.ZIP", "A~B.ZIP"},
      {"A-B_C@D.{}", "A-B_C@D.{}"},
  };
  for (const IsoCase& c : cases) {
    EXPECT_EQ(IsoName(FileName(c.name)).view(), FileName(c.expected).view()) << c.name;
    // A name is compliant exactly when the replacement leaves it unchanged. The string_view makes
    // this compare text, not pointers.
    EXPECT_EQ(IsIsoCompliant(c.name), std::string_view(c.name) == c.expected) << c.name;
  }
}

class IsoRenameTest : public BoardTest {};

TEST_F(IsoRenameTest, RenamesOnDiskAndShowsIt) {
  CurrentFile file = Upload("HELLO!.ZIP", "bytes");
  // The record name equals the upload's name here, so it has to follow the rename.
  ctx_.nodiz_record_name = "HELLO!.ZIP";
  IsoRename(ctx_, file);
  EXPECT_EQ(file.upload.name, "HELLO_.ZIP");
  EXPECT_EQ(ctx_.nodiz_record_name, "HELLO_.ZIP");
  EXPECT_EQ(dir_.Read("UPLOAD/HELLO_.ZIP"), "bytes");
  EXPECT_FALSE(dir_.Exists("UPLOAD/HELLO!.ZIP"));
  EXPECT_EQ(messages_.lines(),
            std::vector<std::string>{"Renamed HELLO!.ZIP to HELLO_.ZIP (ISO9660 Compliance)"});
  EXPECT_TRUE(stop_.messages().empty());
}

TEST_F(IsoRenameTest, CompliantNameIsLeftAlone) {
  CurrentFile file = Upload("MY-FILE.ZIP");
  IsoRename(ctx_, file);
  EXPECT_EQ(file.upload.name, "MY-FILE.ZIP");
  EXPECT_TRUE(dir_.Exists("UPLOAD/MY-FILE.ZIP"));
  EXPECT_TRUE(messages_.calls().empty());
}

TEST_F(IsoRenameTest, RefusedRenameWarnsAndKeepsTheOldName) {
  CurrentFile file = Upload("HELLO!.ZIP", "upload");
  // The new name is already taken, so the rename is refused and neither file's bytes may change.
  dir_.Write("UPLOAD/HELLO_.ZIP", "already here");
  ctx_.nodiz_record_name = "HELLO!.ZIP";
  IsoRename(ctx_, file);
  EXPECT_EQ(file.upload.name, "HELLO!.ZIP");
  EXPECT_EQ(ctx_.nodiz_record_name, "HELLO!.ZIP");
  EXPECT_EQ(dir_.Read("UPLOAD/HELLO!.ZIP"), "upload");
  EXPECT_EQ(dir_.Read("UPLOAD/HELLO_.ZIP"), "already here");
  // Stops the test before messages()[0] is read from an empty list.
  ASSERT_EQ(stop_.messages().size(), 1u);
  EXPECT_NE(stop_.messages()[0].find(
                "Warning: HELLO!.ZIP will not be ISO9660 Compliant. Error: ACCESS DENIED"),
            std::string::npos)
      << stop_.messages()[0];
  EXPECT_FALSE(messages_.ShowedPart("Renamed"));
}

// The entry is written after the refused rename and must name the file that still exists.
TEST_F(IsoRenameTest, RefusedRenameEntryKeepsTheOldName) {
  ctx_.options.iso = true;
  ctx_.options.smart = false;
  CurrentFile file = Upload("HELLO!.ZIP");
  dir_.Write("UPLOAD/HELLO_.ZIP", "other");
  DescLines lines{DescLine("A tool")};
  WriteEntry(ctx_, file, lines);
  EXPECT_EQ(dir_.Read("EXPORT.DIR"),
            testing::First("HELLO!.ZIP", testing::kSizeDate, "A tool") + "\r\n");
}

TEST_F(IsoRenameTest, IsoOffWritesTheNameUnchanged) {
  ctx_.options.smart = false;
  CurrentFile file = Upload("HELLO!.ZIP");
  DescLines lines{DescLine("A tool")};
  WriteEntry(ctx_, file, lines);
  EXPECT_TRUE(dir_.Exists("UPLOAD/HELLO!.ZIP"));
  EXPECT_EQ(dir_.Read("EXPORT.DIR"),
            testing::First("HELLO!.ZIP", testing::kSizeDate, "A tool") + "\r\n");
}

}  // namespace
}  // namespace tidylist
