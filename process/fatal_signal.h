// What happens when the program is ended by a signal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGABRT): the cleanups registered here run, newest
// first, then the signal takes its default effect, so the exit status still
// tells the signal. Each part of the program registers what it must put
// right: the terminal its normal mode, the command interpreter the archiver
// it runs, a run its scratch directory.
//
// A cleanup runs inside the signal handler: it may use async-signal-safe
// calls only (write, kill, unlink, rmdir, open, close, tcsetattr ...), and
// must not allocate, lock or throw.
#ifndef TIDYLIST_PROCESS_FATAL_SIGNAL_H_
#define TIDYLIST_PROCESS_FATAL_SIGNAL_H_

namespace tidylist {

using SignalCleanup = void (*)(void* arg);

/// Registers `cleanup` to be called with `arg` when a fatal signal ends
/// the program; installs the handler on first use. Returns an id for
/// RemoveSignalCleanup, or -1 when all places are taken (16).
int AddSignalCleanup(SignalCleanup cleanup, void* arg);

/// Unregisters a cleanup; harmless for -1 or an id already removed.
void RemoveSignalCleanup(int id);

/// Removes the host directory `path` and everything below it (links
/// removed, never followed) with async-signal-safe calls only; at most 8
/// levels deep. For cleanups.
void RemoveTreeFromSignal(const char* path);

}  // namespace tidylist

#endif  // TIDYLIST_PROCESS_FATAL_SIGNAL_H_
