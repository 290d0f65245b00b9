#include "terminal/full_screen_escape.h"

#include <gtest/gtest.h>

namespace tidylist {
namespace {

// Without a full-screen terminal (as under the test runner) the command is
// just run, once, and nothing waits for a key.
TEST(FullScreenEscapeTest, WithoutATerminalTheCommandJustRuns) {
  int runs = 0;
  RunOutsideFullScreen([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tidylist
