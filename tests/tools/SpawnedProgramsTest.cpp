// The programs a test starts end with the test, however it ends: a test
// process (this executable, run again on a helper test) starts a program
// from its main thread, and from a thread that has ended a shell that
// starts one more in the background, then ends by SIGKILL, by exit() (what
// Xlib's default error handler does) or by abort(); none of the three
// programs outlives it.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolsTestUtil.h"
#include "support/ChildProcess.h"

namespace {

const char* const HELPER_VARIABLE = "MORLAVINE_SPAWN_HELPER";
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

// True while pid is a running `sleep MARKER` or the shell that started one.
bool IsOurProgramRunning(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/cmdline");
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find(MARKER) != std::string::npos;
}

}  // namespace

// Run only as the helper process of the test below.
TEST(SpawnedProgramsHelper, StartsProgramsThenEnds) {
  const char* setting = std::getenv(HELPER_VARIABLE);
  if (!setting) GTEST_SKIP() << "run by SpawnedPrograms.EndWithTheTestHoweverItEnds";
  const std::string value = setting;
  const std::string how = value.substr(0, value.find(':'));
  const std::string pidFile = value.substr(value.find(':') + 1);
  const pid_t direct = SpawnChild({"/bin/sleep", MARKER});
  ASSERT_GT(direct, 0);
  pid_t shell = 0;
  std::thread([&shell, &pidFile] {
    shell = SpawnChild({"/bin/sh", "-c", std::string("/bin/sleep ") + MARKER + " & echo $! >>" + Quoted(pidFile) +
                                             "; wait; : " + MARKER});
  }).join();
  ASSERT_GT(shell, 0);
  {
    std::ofstream out(pidFile, std::ios::app);
    out << direct << "\n" << shell << "\n";
  }
  // The shell's program has started once its number is written.
  for (int i = 0; i < 2000 && Lines(pidFile).size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(Lines(pidFile).size(), 3u);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (how == "kill") raise(SIGKILL);
  if (how == "exit") std::exit(1);
  if (how == "abort") std::abort();
  FAIL() << "unknown ending " << how;
}

TEST(SpawnedPrograms, EndWithTheTestHoweverItEnds) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  self[length] = 0;
  CScratchDir dir;
  struct ENDING {
    const char* how;
    int status;  // the helper's exit status (-1: ended by a signal)
  } endings[] = {{"kill", -1}, {"exit", 1}, {"abort", -1}};
  for (const ENDING& ending : endings) {
    const char* how = ending.how;
    SCOPED_TRACE(how);
    const std::string pidFile = dir.File(std::string(how) + ".pids");
    setenv(HELPER_VARIABLE, (std::string(how) + ":" + pidFile).c_str(), 1);
    CHILD_IO io;
    io.out = dir.File(std::string(how) + ".out");
    io.err = io.out;
    const pid_t helper = SpawnChild({self, "--gtest_filter=SpawnedProgramsHelper.StartsProgramsThenEnds"}, io);
    unsetenv(HELPER_VARIABLE);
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
