#include "dirutil/shell_escape.h"

#include <gtest/gtest.h>

namespace tidylist {
namespace {

// Without a full-screen terminal (as under the test runner) the command is
// just run, once, and nothing waits for a key.
TEST(FullScreenShellEscapeTest, WithoutATerminalTheCommandJustRuns) {
  FullScreenShellEscape escape;
  int runs = 0;
  escape.RunOutside([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tidylist
