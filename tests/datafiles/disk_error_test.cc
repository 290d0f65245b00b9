/*
 * Checks how DISKERROR turns the code held in an ErrorState into one box: nothing and 0 while no
 * code is set, otherwise cause, number and text, with the code both returned and kept. A recording
 * box stands in for the operator.
 */
#include "datafiles/disk_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidylist {
namespace {

// Records what the boxes showed; answers as with Enter.
class RecordingStopBox : public StopBox {
 public:
  void Show(std::string_view message) override { shown.emplace_back(message); }
  bool interactive() const override { return true; }
  std::vector<std::string> shown;
};

TEST(DiskErrorTest, NoErrorShowsNothingAndReturnsZero) {
  ErrorState errors;
  RecordingStopBox stop;
  EXPECT_EQ(DISKERROR(errors, stop, "Renaming UPLOAD.ZIP"), 0);
  EXPECT_TRUE(stop.shown.empty());
}

TEST(DiskErrorTest, ErrorShowsCauseCodeAndTextAndReturnsTheCode) {
  ErrorState errors;
  errors.Set(err::kAccessDenied);
  RecordingStopBox stop;
  EXPECT_EQ(DISKERROR(errors, stop, "Renaming A!B.ZIP"), 5);
  ASSERT_EQ(stop.shown.size(), 1u);
  EXPECT_EQ(stop.shown[0], "Cause: Renaming A!B.ZIP\n\rError: 5 - ACCESS DENIED\n\r");
  EXPECT_EQ(errors.ERRORCODE(), 5) << "the report leaves the code for the caller";
}

TEST(DiskErrorTest, MessageIsCutTo180Characters) {
  // The label takes 7 of the 180 places, so 173 are left for a cause of 300 characters; the front
  // of the message must survive the cut.
  const std::string message = DiskErrorMessage(2, std::string(300, 'x'));
  EXPECT_EQ(message.size(), 180u);
  EXPECT_EQ(message.substr(0, 7), "Cause: ");
}

}  // namespace
}  // namespace tidylist
