/*
 * Compares the JSON of a run's log with expected text byte for byte, from the smallest part up:
 * strings, then one upload's object, then the lines of a whole log. The sample report from Moved()
 * serves the last two steps. The log test builds its upload line with UploadJson, so a change in
 * that object's form shows up in the upload test alone.
 */
#include "batch/json_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "text/json.h"

namespace tidylist {
namespace {

// Input bytes are CP437 and output is UTF-8, so byte 0x82 becomes é. Control bytes turn into their
// glyphs, except that NUL, CR and LF each become a blank: "X\n\rError" gives two blanks. The
// std::string lengths are spelled out because a plain literal would end at its first NUL.
TEST(JsonStringTest, CodePageBytesAsUtf8AndEscapes) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"NEWTOOL.ZIP", "\"NEWTOOL.ZIP\""},
      {"say \"hi\" C:\\UP", "\"say \\\"hi\\\" C:\\\\UP\""},
      {"\x82T\xC9.ZIP", "\"\u00E9T\u2554.ZIP\""},                    // CP437 é and ╔
      {std::string("A\x01\x1B\x7F", 4), "\"A\u263A\u2190\u2302\""},  // glyphs, no control codes
      {std::string("\0", 1), "\" \""},
      {"Cause: X\n\rError: 5", "\"Cause: X  Error: 5\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
  EXPECT_EQ(JsonStringOrNull(""), "null");
}

// Leaves renamed and detail unset, which is why both are null in the expected object.
UploadReport Moved() {
  UploadReport r;
  r.name = "ZN3MSGS.ZIP";
  r.outcome = UploadOutcome::kMoved;
  r.source = DescriptionSource::kFileId;
  r.listing = "C:\\LISTS\\ZSYSTEM.TXT";
  r.moved_to = "C:\\ZSYSTEM\\ZN3MSGS.ZIP";
  r.word_one = "Z-Node";
  r.word_two = "msgs";
  return r;
}

// The fields of an upload's line, by name; null where the line has "-".
TEST(UploadJsonTest, TheFieldsOfTheLine) {
  EXPECT_EQ(
      UploadJson(Moved()),
      "{\"event\":\"upload\",\"name\":\"ZN3MSGS.ZIP\",\"outcome\":\"moved\","
      "\"listing\":\"C:\\\\LISTS\\\\ZSYSTEM.TXT\",\"moved_to\":\"C:\\\\ZSYSTEM\\\\ZN3MSGS.ZIP\","
      "\"source\":\"FILE_ID.DIZ\",\"source_kind\":\"file_id\",\"renamed\":null,"
      "\"key_words\":[\"Z-Node\",\"msgs\"],\"detail\":null}");
  // With no source set, source and source_kind are both null, while missing key words give an
  // empty array.
  UploadReport not_found;
  not_found.name = "HELLO!.TXT";
  not_found.renamed = "HELLO_.TXT";
  not_found.outcome = UploadOutcome::kNotFound;
  not_found.listing = "C:\\LISTS\\NEW.TXT";
  EXPECT_EQ(UploadJson(not_found),
            "{\"event\":\"upload\",\"name\":\"HELLO!.TXT\",\"outcome\":\"not-found\","
            "\"listing\":\"C:\\\\LISTS\\\\NEW.TXT\",\"moved_to\":null,\"source\":null,"
            "\"source_kind\":null,\"renamed\":\"HELLO_.TXT\",\"key_words\":[],\"detail\":null}");
}

// One object a line, in the order a run sends them; status messages only
// with verbose.
TEST(JsonLogTest, OneObjectALine) {
  for (const bool verbose : {false, true}) {
    std::ostringstream out;
    JsonLog log(out, verbose);
    log.Started("2024-05-06 04:30:01");
    log.SetOptionsLine(" Smart Filter C:\\UPLOAD");
    // The two redisplays and SetOptionsLine together account for one options object in the
    // expected text.
    log.RedisplayFields();
    log.Warn("TIDYLIST.INI line 3: X is no setting; the line is ignored");
    log.ScrollAndShow("Checking for FILE_ID.DIZ within ZN3MSGS.ZIP");
    log.WarnBecause("Error Writing C:\\AREA", "no space left on device");
    log.RedisplayFields();
    log.UploadDone(Moved());
    // The empty detail and reason come out as null.
    log.Stopped("NO FILES FOUND IN C:\\UPLOAD", "", "");
    RunSummary summary;
    summary.listed = 3;
    summary.not_moved = 1;
    summary.missing_directories = {"C:\\GAMES"};
    log.Summary(summary);
    std::string expected =
        "{\"event\":\"start\",\"time\":\"2024-05-06T04:30:01\"}\n"
        "{\"event\":\"options\",\"text\":\"Smart Filter C:\\\\UPLOAD\"}\n"
        "{\"event\":\"warning\",\"text\":\"TIDYLIST.INI line 3: X is no setting; the line is "
        "ignored\",\"reason\":null}\n";
    // The message belongs between the two warnings, so the expected text is built in call order.
    if (verbose) {
      expected +=
          "{\"event\":\"message\",\"text\":\"Checking for FILE_ID.DIZ within ZN3MSGS.ZIP\"}\n";
    }
    expected +=
        "{\"event\":\"warning\",\"text\":\"Error Writing C:\\\\AREA\",\"reason\":\"no space left "
        "on device\"}\n" +
        UploadJson(Moved()) +
        "\n"
        "{\"event\":\"stop\",\"text\":\"NO FILES FOUND IN C:\\\\UPLOAD\",\"detail\":null,"
        "\"reason\":null}\n"
        "{\"event\":\"summary\",\"listed\":3,\"moved\":0,\"not_found\":0,\"not_moved\":1,"
        "\"missing_directories\":[\"C:\\\\GAMES\"],\"damaged\":0,\"duplicates\":0,\"failures\":0,"
        "\"no_uploads\":false,"
        "\"dry_run\":false}\n";
    EXPECT_EQ(out.str(), expected) << verbose;
  }
}

}  // namespace
}  // namespace tidylist
