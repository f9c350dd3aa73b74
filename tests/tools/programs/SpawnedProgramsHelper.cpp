// The test process of SpawnedPrograms.EndWithTheTestHoweverItEnds (a
// program of its own, not a test): starts a program from its main thread,
// and from a thread that has ended a shell that starts one more in the
// background, writes their process ids to a file, then ends the way its
// first argument names (kill: SIGKILL, exit: exit(1), as Xlib's default
// error handler does, abort: abort()).
//
// Usage: spawned_programs_helper kill|exit|abort PID_FILE MARKER
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/ChildProcess.h"

namespace {

size_t LineCount(const std::string& path) {
  size_t count = 0;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) ++count;
  return count;
}

int Fail(const char* what) {
  std::fprintf(stderr, "spawned_programs_helper: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: spawned_programs_helper kill|exit|abort PID_FILE MARKER");
  const std::string how = argv[1];
  const std::string pidFile = argv[2];
  const std::string marker = argv[3];
  if (how != "kill" && how != "exit" && how != "abort") return Fail("unknown ending");
  const pid_t direct = SpawnChild({"/bin/sleep", marker});
  if (direct <= 0) return Fail("could not start sleep");
  pid_t shell = 0;
  std::thread([&shell, &pidFile, &marker] {
    shell = SpawnChild({"/bin/sh", "-c", "/bin/sleep " + marker + " & echo $! >>\"$1\"; wait; : " + marker, "sh", pidFile});
  }).join();
  if (shell <= 0) return Fail("could not start the shell");
  {
    std::ofstream out(pidFile, std::ios::app);
    out << direct << "\n" << shell << "\n";
  }
  // The shell's program has started once its number is written.
  for (int i = 0; i < 2000 && LineCount(pidFile) < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (LineCount(pidFile) != 3) return Fail("the shell's program did not start");
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (how == "kill") raise(SIGKILL);
  if (how == "exit") std::exit(1);
  std::abort();
}
