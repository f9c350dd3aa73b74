// The programs a test starts end with the test, however it ends: a test
// process (the helper program spawned_programs_helper, which starts them
// as tests do) starts a program from its main thread, and from a thread
// that has ended a shell that starts one more in the background, then ends
// by SIGKILL, by exit() (what Xlib's default error handler does) or by
// abort(); none of the three programs outlives it. And the signals a test
// sends end what it started, whatever signals the test process was started
// with ignored or blocked.
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolsTestUtil.h"
#include "support/ChildProcess.h"

namespace {
namespace spawned_programs_test {

namespace {

// The programs' command line, to know them by in /proc (a process id
// alone may be reused).
const char* const MARKER = "299.5";

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// True while pid runs a program whose command line holds marker.
bool IsRunning(const std::string& pid, const char* marker) {
  std::ifstream in("/proc/" + pid + "/cmdline");
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find(marker) != std::string::npos;
}

// True while pid is a running `sleep MARKER` or the shell that started one.
bool IsOurProgramRunning(const std::string& pid) { return IsRunning(pid, MARKER); }

}  // namespace

TEST(SpawnedPrograms, EndWithTheTestHoweverItEnds) {
  CScratchDir dir;
  struct ENDING {
    const char* how;
    int status;  // the helper's exit status (-1: ended by a signal)
  } endings[] = {{"kill", -1}, {"exit", 1}, {"abort", -1}};
  for (const ENDING& ending : endings) {
    const char* how = ending.how;
    SCOPED_TRACE(how);
    const std::string pidFile = dir.File(std::string(how) + ".pids");
    CHILD_IO io;
    io.out = dir.File(std::string(how) + ".out");
    io.err = io.out;
    const pid_t helper = SpawnChild({MORLAVINE_SPAWN_HELPER_EXE, how, pidFile, MARKER}, io);
    ASSERT_GT(helper, 0);
    EXPECT_EQ(WaitChild(helper, 60.0), ending.status) << ReadAll(io.out);
    const std::vector<std::string> pids = Lines(pidFile);
    ASSERT_EQ(pids.size(), 3u) << ReadAll(io.out);
    // Killed at once; a loaded machine may take a moment to get there.
    std::vector<std::string> running = pids;
    for (int i = 0; i < 1000 && !running.empty(); ++i) {
      std::vector<std::string> still;
      for (const std::string& pid : running)
        if (IsOurProgramRunning(pid)) still.push_back(pid);
      running.swap(still);
      if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const std::string& pid : running) {
      ADD_FAILURE() << "process " << pid << " outlived the test";
      kill(std::atoi(pid.c_str()), SIGKILL);
    }
  }
}

// A suite run as a background job of a script starts with SIGINT and
// SIGQUIT ignored (and may have signals blocked): an ignored signal stays
// ignored in a forked child and across exec, so a test that signals what
// it started would wait for an end that never comes. Started programs and
// forked children begin with the signals the tests send at their default
// action, unblocked.
TEST(SpawnedPrograms, EndBySignalsTheTestProcessIgnores) {
  const int signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1};
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved[sizeof(signals) / sizeof(signals[0])];
  sigset_t blocked, savedMask;
  sigemptyset(&blocked);
  for (size_t i = 0; i < sizeof(signals) / sizeof(signals[0]); ++i) {
    sigaction(signals[i], &ignore, &saved[i]);
    if (signals[i] != SIGINT) sigaddset(&blocked, signals[i]);
  }
  pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    // A program started by the test, signalled by the test.
    const pid_t program = SpawnChild({"/bin/sleep", "30.5"});
    ASSERT_GT(program, 0);
    // Signalled once it runs the program (its start is behind it).
    for (int i = 0; i < 1000 && !IsRunning(std::to_string(program), "30.5"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(program, sig);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !(ended = waitpid(program, &status, WNOHANG) == program); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    } else {
      ADD_FAILURE() << "the program outlived the signal";
      KillChild(program);
    }
    // A forked child of the test process, signalling itself.
    const pid_t child = ForkChild();
    ASSERT_GE(child, 0);
    if (child == 0) {
      raise(sig);
      _exit(4);
    }
    EXPECT_EQ(WaitChild(child, 10.0), -1) << "the forked child outlived the signal";
  }
  pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
  for (size_t i = 0; i < sizeof(signals) / sizeof(signals[0]); ++i) sigaction(signals[i], &saved[i], nullptr);
}

}  // namespace spawned_programs_test
}  // namespace
