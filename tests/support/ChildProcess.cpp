#include "ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

// What runs between fork and exec (or in the guardian) calls only what is
// safe after a fork in a program with threads: system calls, no memory
// allocation, no locks.

const int GUARDIAN_FD = 3;
const int MAX_WATCHED = 256;

struct WATCHED {
  pid_t pid;
  int pidfd;  // -1 where the system has no pid file descriptors
};

bool HasEnded(int pidfd) {
  if (pidfd < 0) return false;
  pollfd p{pidfd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// Drops the programs that have ended; the count left.
int Prune(WATCHED* watched, int count) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (HasEnded(watched[i].pidfd)) {
      close(watched[i].pidfd);
      continue;
    }
    watched[kept++] = watched[i];
  }
  return kept;
}

[[noreturn]] void GuardianMain(int readFd) {
  prctl(PR_SET_NAME, "test-guardian", 0, 0, 0);
  // Only the test's end ends it (SIGKILL aside): a Ctrl-C or a terminal
  // hang-up that reaches the test's process group reaches it too.
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2}) sigaction(s, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Holds none of the test's descriptors (ctest's output pipe, the write
  // end of its own pipe): the pipe on descriptor 3 alone.
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd)
    if (null >= 0 && null != fd) dup2(null, fd);
  if (readFd != GUARDIAN_FD) {
    dup2(readFd, GUARDIAN_FD);
  } else {
    fcntl(GUARDIAN_FD, F_SETFD, 0);
  }
  if (syscall(SYS_close_range, GUARDIAN_FD + 1, ~0u, 0) != 0)
    for (int fd = GUARDIAN_FD + 1; fd < 4096; ++fd) close(fd);

  WATCHED watched[MAX_WATCHED];
  int count = 0;
  unsigned char buffer[256];
  size_t have = 0;
  for (;;) {
    const ssize_t n = read(GUARDIAN_FD, buffer + have, sizeof(buffer) - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every write end closed: the test process is gone
    have += static_cast<size_t>(n);
    size_t used = 0;
    for (; have - used >= sizeof(int32_t); used += sizeof(int32_t)) {
      int32_t pid;
      std::memcpy(&pid, buffer + used, sizeof(pid));
      if (pid <= 0) continue;
      if (count == MAX_WATCHED) count = Prune(watched, count);
      if (count == MAX_WATCHED) continue;
      const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      if (pidfd < 0 && errno != ENOSYS) continue;  // already gone
      watched[count++] = WATCHED{pid, pidfd};
    }
    std::memmove(buffer, buffer + used, have - used);
    have -= used;
  }
  for (int i = 0; i < count; ++i) {
    if (HasEnded(watched[i].pidfd)) continue;
    kill(-watched[i].pid, SIGKILL);
    if (watched[i].pidfd >= 0)
      syscall(SYS_pidfd_send_signal, watched[i].pidfd, SIGKILL, nullptr, 0);
    else
      kill(watched[i].pid, SIGKILL);
  }
  _exit(0);
}

std::mutex g_guardianMutex;
int g_guardianFd = -1;  // the pipe's write end (close-on-exec), under g_guardianMutex

// The guardian's pipe, the guardian started on first use; -1 when it could
// not be started (the programs are then tied by the parent-death signal
// alone).
int GuardianFd() {
  std::lock_guard<std::mutex> lock(g_guardianMutex);
  if (g_guardianFd >= 0) return g_guardianFd;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[1]);
    GuardianMain(fds[0]);
  }
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    return -1;
  }
  g_guardianFd = fds[1];
  return g_guardianFd;
}

// In a child just forked: its own process group, known to the guardian,
// and (started by the main thread) killed when the test process ends.
void TieToTest(int guardianFd, bool mainThread, pid_t parent) {
  setpgid(0, 0);
  if (guardianFd >= 0) {
    const int32_t self = static_cast<int32_t>(getpid());
    while (write(guardianFd, &self, sizeof(self)) < 0 && errno == EINTR) {
    }
  }
  // The signal follows the death of the thread that forked: only the main
  // thread lives as long as the process.
  if (mainThread) {
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(127);
  }
}

// In a child just forked: the signal dispositions and mask a program has
// when started from a terminal, whatever the test process inherited (a test
// run as a background job of a script starts with SIGINT and SIGQUIT
// ignored, and an ignored signal stays ignored across exec): the signals
// the tests send end the child, and none is ignored or blocked. Handlers
// the test process installed for other signals (a sanitizer's) are kept in
// a forked child and dropped by exec.
void ResetSignals() {
  struct sigaction byDefault;
  std::memset(&byDefault, 0, sizeof(byDefault));
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGCHLD})
    sigaction(s, &byDefault, nullptr);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction now;
    if (s != SIGKILL && s != SIGSTOP && sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
      sigaction(s, &byDefault, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool OnMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

int OpenAt(const std::string& path, int fd, int flags) {
  if (path.empty()) return 0;
  const int opened = open(path.c_str(), flags, 0644);
  if (opened < 0) return -1;
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
  return 0;
}

}  // namespace

pid_t SpawnChild(const std::vector<std::string>& argv, const CHILD_IO& io) {
  if (argv.empty()) return 0;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int guardianFd = GuardianFd();
  const bool mainThread = OnMainThread();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    TieToTest(guardianFd, mainThread, parent);
    ResetSignals();
    if (OpenAt(io.in, STDIN_FILENO, O_RDONLY) != 0 ||
        OpenAt(io.out, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC) != 0 ||
        OpenAt(io.err, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC) != 0)
      _exit(127);
    // The test's other descriptors stay out of the program.
    syscall(SYS_close_range, 3, ~0u, 4 /* CLOSE_RANGE_CLOEXEC */);
    if (io.keepFd >= 0) fcntl(io.keepFd, F_SETFD, 0);
    execve(args[0], args.data(), environ);
    _exit(127);
  }
  return pid;
}

pid_t ForkChild() {
  const int guardianFd = GuardianFd();
  const bool mainThread = OnMainThread();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    TieToTest(guardianFd, mainThread, parent);
    ResetSignals();
  }
  return pid;
}

int WaitChild(pid_t pid, struct rusage* usage) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t done;
  while ((done = wait4(pid, &status, 0, usage)) < 0 && errno == EINTR) {
  }
  if (done != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// The raw wait status of pid, killed with its group when still running
// after seconds; false when it was killed (or is not ours).
bool WaitStatus(pid_t pid, double seconds, int& status) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  KillChild(pid);
  return false;
}

}  // namespace

int WaitChild(pid_t pid, double seconds) {
  int status = 0;
  if (pid <= 0 || !WaitStatus(pid, seconds, status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KillChild(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

int RunShellCommand(const std::string& command, double watchdogSeconds) {
  const pid_t pid = SpawnChild({"/bin/sh", "-c", command});
  if (pid <= 0) return -1;
  int status = 0;
  if (watchdogSeconds > 0) {
    if (!WaitStatus(pid, watchdogSeconds, status)) return 128 + SIGKILL;
  } else {
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done != pid) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
