#include "platform/TemporaryFiles.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Outputs written at once by one process: a few per tool run, and the
// snapshots and presets an editor saves.
const int SLOTS = 32;
const size_t PATH_BYTES = 4096;

enum SLOT_STATE : int { FREE = 0, FILLING = 1, LIVE = 2 };

struct SLOT {
  std::atomic<int> state{FREE};
  char path[PATH_BYTES];
};

SLOT g_slots[SLOTS];

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

// The signals that end a process by default and that a user or system sends
// to stop a program.
const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

}  // namespace

namespace Platform {
namespace TemporaryFiles {

int Add(const char* path) {
  if (!path) return -1;
  const size_t length = std::strlen(path);
  if (length == 0 || length >= PATH_BYTES) return -1;
  for (int i = 0; i < SLOTS; ++i) {
    int expected = FREE;
    if (!g_slots[i].state.compare_exchange_strong(expected, FILLING)) continue;
    std::memcpy(g_slots[i].path, path, length + 1);
    g_slots[i].state.store(LIVE);
    return i;
  }
  return -1;
}

void Remove(int slot) {
  if (slot < 0 || slot >= SLOTS) return;
  g_slots[slot].state.store(FREE);
}

void RemoveAll() {
  for (SLOT& slot : g_slots) {
    int expected = LIVE;
    // Claimed first, so that a second signal does not unlink it again.
    if (slot.state.compare_exchange_strong(expected, FILLING)) {
      unlink(slot.path);
      slot.state.store(FREE);
    }
  }
}

int Count() {
  int n = 0;
  for (const SLOT& slot : g_slots) n += slot.state.load() == LIVE;
  return n;
}

void RemoveAndReraise(int signal) {
  const int saved = errno;
  RemoveAll();
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  errno = saved;
}

void RemoveOnSignal(int signal) {
  struct sigaction action;
  // A signal the program was started with ignored (a job started in the
  // background by a shell) stays ignored.
  if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

CSignalsHeld::CSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : ENDING_SIGNALS) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, &m_saved);
}

CSignalsHeld::~CSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_saved, nullptr); }

}  // namespace TemporaryFiles
}  // namespace Platform
