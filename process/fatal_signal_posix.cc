#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "process/fatal_signal.h"

namespace tidylist {
namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kMaxTreeDepth = 8;

struct Slot {
  SignalCleanup cleanup = nullptr;
  void* arg = nullptr;
  unsigned long order = 0;  // when it was registered
  volatile sig_atomic_t active = 0;
};

// Process-wide by nature, like the signal dispositions themselves.
std::array<Slot, 16> g_slots;
unsigned long g_next_order = 0;
bool g_installed = false;

void OnFatalSignal(int sig) {
  // Newest first: what was set up last is put right first.
  for (;;) {
    Slot* newest = nullptr;
    for (Slot& slot : g_slots) {
      if (slot.active != 0 && (newest == nullptr || slot.order > newest->order)) newest = &slot;
    }
    if (newest == nullptr) break;
    newest->active = 0;
    if (newest->cleanup != nullptr) newest->cleanup(newest->arg);
  }
  // The signal is blocked while its handler runs: raised again with the
  // default action, it ends the program as soon as the handler returns.
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install() {
  if (g_installed) return;
  g_installed = true;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (const int sig : kFatalSignals) sigaddset(&action.sa_mask, sig);
  for (const int sig : kFatalSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    (void)sigaction(sig, &action, nullptr);
  }
}

// The layout of one record that getdents64 fills in.
struct DirentHeader {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
};

// Removes the entry `name` of directory `dir_fd`, and below it when it is a
// directory.
void RemoveEntry(int dir_fd, const char* name, int depth) {
  if (unlinkat(dir_fd, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  if (depth >= kMaxTreeDepth) return;
  const int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      DirentHeader header;
      std::memcpy(&header, buffer + at, sizeof header);
      const char* entry = buffer + at + offsetof(DirentHeader, type) + 1;
      if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) {
        RemoveEntry(fd, entry, depth + 1);
      }
      at += header.reclen;
    }
  }
  close(fd);
  (void)unlinkat(dir_fd, name, AT_REMOVEDIR);
}

}  // namespace

int AddSignalCleanup(SignalCleanup cleanup, void* arg) {
  Install();
  for (std::size_t i = 0; i < g_slots.size(); ++i) {
    Slot& slot = g_slots[i];
    if (slot.active != 0) continue;
    slot.cleanup = cleanup;
    slot.arg = arg;
    slot.order = ++g_next_order;
    slot.active = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void RemoveSignalCleanup(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= g_slots.size()) return;
  g_slots[static_cast<std::size_t>(id)].active = 0;
}

void RemoveTreeFromSignal(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  RemoveEntry(AT_FDCWD, path, 0);
}

}  // namespace tidylist
