/*
 * Looks up a sample of codes with ErrorText and compares the message of each, with 74 and 500
 * sharing one fallback text; a mismatch prints the code it belongs to.
 */
#include "dos/error_state.h"

#include <gtest/gtest.h>

namespace tidylist {
namespace {

TEST(ErrorTextTest, Table) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, ""},
               {2, "FILE NOT FOUND"},
               {16, "CAN'T DELETE CURRENT DIRECTORY"},
               {40, "CREATES DUPLICATE KEY"},
               {67, "FILE OPENED READ-ONLY"},
               {73, "MEMO FILE NOT FOUND"},
               {74, "UNKNOWN ERROR"},
               {500, "UNKNOWN ERROR"}};
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << "code " << c.code;
}

}  // namespace
}  // namespace tidylist
