#include "run/run_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidylist {
namespace {

// Keeps the reports; each flush and each other output is one event, the
// names of the reports received since the last flush before it.
class KeptReports : public UploadReportSink {
 public:
  void UploadDone(const UploadReport& report) override {
    reports.push_back(report);
    unflushed.push_back(report.name);
  }
  void Flush() override { Event("flush"); }
  void Event(const std::string& what) {
    std::string event = what + ":";
    for (const std::string& name : unflushed) event += " " + name;
    events.push_back(event);
    unflushed.clear();
  }
  std::vector<UploadReport> reports;
  std::vector<std::string> unflushed;
  std::vector<std::string> events;
};

TEST(RunLogTest, GathersTheFactsOfAnUploadUntilItIsDone) {
  KeptReports kept;
  RunLog log;
  log.set_sink(&kept);
  // Names arrive as the queues hold them, padded to 12.
  log.Described("HELLO!.ZIP  ", DescriptionSource::kCheckListing, "C:\\LISTS\\DIR1");
  log.Renamed("HELLO!.ZIP  ", "HELLO_.ZIP  ");
  log.Moved("HELLO_.ZIP", "C:\\AREA\\AREA.TXT", "C:\\AREA\\HELLO_.ZIP", "game           ",
            " arcade        ");
  EXPECT_TRUE(kept.reports.empty()) << "nothing is told before the upload is done";
  log.Done("HELLO_.ZIP  ");

  ASSERT_EQ(kept.reports.size(), 1u);
  const UploadReport& r = kept.reports[0];
  EXPECT_EQ(r.name, "HELLO!.ZIP");  // the name it was found under
  EXPECT_EQ(r.renamed, "HELLO_.ZIP");
  EXPECT_EQ(r.source, DescriptionSource::kCheckListing);
  EXPECT_EQ(r.source_name, "C:\\LISTS\\DIR1");
  EXPECT_EQ(r.outcome, UploadOutcome::kMoved);
  EXPECT_EQ(r.listing, "C:\\AREA\\AREA.TXT");
  EXPECT_EQ(r.moved_to, "C:\\AREA\\HELLO_.ZIP");
  EXPECT_EQ(r.word_one, "game");
  EXPECT_EQ(r.word_two, " arcade");  // a leading blank is part of a key word

  // Done forgets the upload: the same name starts afresh.
  log.Done("HELLO_.ZIP");
  ASSERT_EQ(kept.reports.size(), 2u);
  EXPECT_EQ(kept.reports[1].name, "HELLO_.ZIP");
  EXPECT_EQ(kept.reports[1].outcome, UploadOutcome::kUnlisted);
  EXPECT_EQ(kept.reports[1].source, DescriptionSource::kNone);
}

// Interactive processing describes every waiting upload before it writes
// the first: the facts stay with their own upload.
TEST(RunLogTest, KeepsUploadsUnderWayApart) {
  KeptReports kept;
  RunLog log;
  log.set_sink(&kept);
  log.Described("ONE.ZIP", DescriptionSource::kFileId);
  log.Described("TWO.ZIP", DescriptionSource::kReadme, "README.1ST");
  log.Listed("TWO.ZIP", "C:\\NEW.TXT");
  log.Gone("ONE.ZIP");
  log.Done("TWO.ZIP");
  log.Done("ONE.ZIP");
  ASSERT_EQ(kept.reports.size(), 2u);
  EXPECT_EQ(kept.reports[0].name, "TWO.ZIP");
  EXPECT_EQ(kept.reports[0].outcome, UploadOutcome::kListed);
  EXPECT_EQ(kept.reports[0].source_name, "README.1ST");
  EXPECT_EQ(kept.reports[1].name, "ONE.ZIP");
  EXPECT_EQ(kept.reports[1].outcome, UploadOutcome::kGone);
  EXPECT_EQ(kept.reports[1].source, DescriptionSource::kFileId);
}

// A FILE_ID.DIZ that opened but gave no line sends the upload on; when it
// ends as not found, nothing described it.
TEST(RunLogTest, NotFoundForgetsADescriptionThatGaveNoLine) {
  KeptReports kept;
  RunLog log;
  log.set_sink(&kept);
  log.Described("EMPTY.ZIP", DescriptionSource::kFileId);
  log.NotFound("EMPTY.ZIP", "C:\\NEW.TXT");
  log.Done("EMPTY.ZIP");
  ASSERT_EQ(kept.reports.size(), 1u);
  EXPECT_EQ(kept.reports[0].outcome, UploadOutcome::kNotFound);
  EXPECT_EQ(kept.reports[0].source, DescriptionSource::kNone);
  EXPECT_EQ(kept.reports[0].listing, "C:\\NEW.TXT");
}

// A batch's reports go out together, with one flush; output that waited
// among them comes after the reports before it have been flushed.
TEST(RunLogTest, ReportsReleasedTogetherAreFlushedOnce) {
  KeptReports kept;
  RunLog log;
  log.set_sink(&kept);
  log.Done("FIRST.ZIP");
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) log.Hold(name);
  log.Done("A.ZIP");
  log.Done("B.ZIP");
  log.Say([&kept] { kept.Event("said"); });
  log.Done("C.ZIP");
  log.Done("D.ZIP");
  EXPECT_EQ(kept.events, std::vector<std::string>{"flush: FIRST.ZIP"});
  log.Release(std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"});
  EXPECT_EQ(kept.events, (std::vector<std::string>{"flush: FIRST.ZIP", "flush: A.ZIP B.ZIP",
                                                   "said:", "flush: C.ZIP D.ZIP"}));
  EXPECT_EQ(kept.reports.size(), 5u);
}

TEST(RunLogTest, WithoutASinkNothingIsKept) {
  RunLog log;
  EXPECT_FALSE(log.active());
  log.Described("ONE.ZIP", DescriptionSource::kFileId);
  log.Listed("ONE.ZIP", "C:\\NEW.TXT");
  // A sink set later hears only of what is reported from then on.
  KeptReports kept;
  log.set_sink(&kept);
  log.Done("ONE.ZIP");
  ASSERT_EQ(kept.reports.size(), 1u);
  EXPECT_EQ(kept.reports[0].outcome, UploadOutcome::kUnlisted);
}

}  // namespace
}  // namespace tidylist
