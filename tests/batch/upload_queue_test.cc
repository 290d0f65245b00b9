/*
 * Checks the two waiting lists of uploads: one sorted by name from which listed names are removed,
 * and one that is searched for the upload a check-listing entry describes. Both are filled through
 * Add in mixed order and must give their items back by name. Taking an item also removes it, so
 * the order of the calls within a test matters and each table case needs a fresh queue.
 */
#include "batch/upload_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidylist {
namespace {

Upload Make(const char* name, std::uint32_t size = 1) {
  Upload upload;
  upload.name = name;
  upload.size = size;
  upload.date = "01-01-94";
  return upload;
}

// Trims the padding of the name fields so that a whole queue can be compared with plain strings.
std::vector<std::string> Names(const std::vector<Upload>& uploads) {
  std::vector<std::string> names;
  names.reserve(uploads.size());
  for (const Upload& u : uploads) names.emplace_back(u.name.trimmed());
  return names;
}

// Names sort as whole strings, extension included, so ABC.ARJ comes before ABC.ZIP. After one
// removal and one TakeFirst, ABC.ZIP and ZED.ZIP remain of the four.
TEST(UploadQueueTest, KeepsNameOrderAndRemovesListedNames) {
  UploadQueue queue;
  for (const char* n : {"ZED.ZIP", "ABC.ZIP", "MID.LZH", "ABC.ARJ"}) queue.Add(Make(n));
  EXPECT_EQ(Names(queue.Items()),
            (std::vector<std::string>{"ABC.ARJ", "ABC.ZIP", "MID.LZH", "ZED.ZIP"}));
  EXPECT_TRUE(queue.RemoveName("MID.LZH"));
  EXPECT_FALSE(queue.RemoveName("MID.LZH"));
  EXPECT_FALSE(queue.RemoveName("mid.lzh"));  // the export listing's spelling counts
  EXPECT_EQ(queue.TakeFirst().name, "ABC.ARJ");
  EXPECT_EQ(queue.size(), 2u);
}

// Without skip_ext the whole name must agree: neither another extension nor the bare FOO finds
// FOO.ZIP. A failed search leaves the queue as it was.
TEST(NodizQueueTest, ExactMatchWithoutSkipExt) {
  NodizQueue queue(/*skip_ext=*/false);
  for (const char* n : {"FOO.ARJ", "FOO.ZIP", "README.ZIP"}) queue.Add(Make(n));
  EXPECT_FALSE(queue.TakeMatch("FOO.LZH"));
  EXPECT_FALSE(queue.TakeMatch("FOO"));
  auto match = queue.TakeMatch("FOO.ZIP");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->name, "FOO.ZIP");
  EXPECT_FALSE(queue.TakeMatch("FOO.ZIP"));  // gone after its first match
  EXPECT_EQ(Names(queue.Items()), (std::vector<std::string>{"FOO.ARJ", "README.ZIP"}));
}

struct SkipCase {
  const char* listing_name;
  const char* matched;  // "" for no match
};

// The cases fit a key that runs through the dot and is cut at eight characters. FOO.ZIP gives
// "FOO.", which the bare FOO lacks, so that finds nothing. ABCDEFGH.ZIP gives "ABCDEFGH", the dot
// being cut off, so it matches the upload without extension.
TEST(NodizQueueTest, SkipExtMatchesFirstUploadInNameOrderWithTheSameKey) {
  const SkipCase cases[] = {
      {"FOO.ZIP", "FOO.ARJ"},         {"FOO.EXE", "FOO.ARJ"}, {"ABCDEFGH.ZIP", "ABCDEFGH"},
      {"ABCDEFGH.ARC", "ABCDEFGH"},   {"README", ""},         {"FOO", ""},
      {"ABCDEFG.LZH", "ABCDEFG.ZIP"}, {"ABCDEFG", ""},
  };
  for (const SkipCase& c : cases) {
    NodizQueue queue(/*skip_ext=*/true);
    for (const char* n :
         {"FOO.LZH", "FOO.ARJ", "ABCDEFGH.LZH", "ABCDEFGH", "README.ZIP", "ABCDEFG.ZIP"}) {
      queue.Add(Make(n));
    }
    auto match = queue.TakeMatch(c.listing_name);
    if (*c.matched == '\0') {
      EXPECT_FALSE(match) << c.listing_name;
    } else {
      ASSERT_TRUE(match) << c.listing_name;
      EXPECT_EQ(match->name, c.matched) << c.listing_name;
    }
  }
}

// The sizes tell the siblings apart, and the one added last is taken first because its name sorts
// first. A listing with several FOO entries thus describes one sibling after the other, and
// BAR.ZIP is untouched.
TEST(NodizQueueTest, SkipExtSiblingsShareOneEntryInTurn) {
  NodizQueue queue(/*skip_ext=*/true);
  queue.Add(Make("FOO.LZH", 2));
  queue.Add(Make("FOO.ARJ", 1));
  queue.Add(Make("BAR.ZIP", 3));
  EXPECT_EQ(queue.TakeMatch("FOO.ZIP")->name, "FOO.ARJ");
  EXPECT_EQ(queue.TakeMatch("FOO.ZIP")->name, "FOO.LZH");
  EXPECT_FALSE(queue.TakeMatch("FOO.ZIP"));
  EXPECT_EQ(queue.TakeFirst().name, "BAR.ZIP");
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace tidylist
