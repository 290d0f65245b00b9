// Everything a test of this program usually needs, in one include:
// temporary boards (TempDir, CorpusDir), a recording command interpreter
// (RecordingShell), the in-memory screen with scripted keys (ScreenRig),
// the run's message area and stop box fakes (RecordingMessages,
// RecordingStopBox), real archives (archive_support.h) and a real terminal
// under tmux (TmuxSession).
#ifndef TIDYLIST_TESTS_SUPPORT_TEST_SUPPORT_H_
#define TIDYLIST_TESTS_SUPPORT_TEST_SUPPORT_H_

#include "tests/support/archive_support.h"
#include "tests/support/recording_shell.h"
#include "tests/support/run_fakes.h"
#include "tests/support/screen_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

#endif  // TIDYLIST_TESTS_SUPPORT_TEST_SUPPORT_H_
