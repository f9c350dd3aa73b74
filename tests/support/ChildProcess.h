#pragma once
// Programs a test starts (a virtual X server, the editor, xdotool, the
// render tool), tied to the test process's life: they end with it however
// it ends (its last test done, a crash, an Xlib fatal error, kill -9 or a
// ctest timeout), so none of them outlives it holding ctest's output pipe.
//
// Each program starts as the leader of a process group of its own (what it
// starts in turn joins that group), is killed by the kernel when the
// thread that started it is the test's main thread and the process ends
// (PR_SET_PDEATHSIG), and is known to a guardian: a small process the
// first start forks, which waits on a pipe only the test process holds
// and, once that closes, kills the process group of every program still
// running. The guardian follows each program through a pid file
// descriptor, so a program that ended (reaped or not) is forgotten and its
// process id, once reused, is never signalled.
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Where a started program's standard streams go: a path to open, or ""
// for the test's own stream (standard input is /dev/null unless given).
struct CHILD_IO {
  std::string in = "/dev/null";
  std::string out;
  std::string err;
  // A descriptor of the test the program keeps (all others made by the
  // test are closed in it when it starts); -1 for none.
  int keepFd = -1;
};

// Starts argv (argv[0] a path; no shell unless argv asks for one) in the
// background; 0 when it could not be started. The program starts with no
// signal ignored or blocked, whatever the test process inherited, so the
// signals a test sends it act as they do on a program started from a
// terminal.
pid_t SpawnChild(const std::vector<std::string>& argv, const CHILD_IO& io = CHILD_IO());

// Forks the test process itself (a call run apart under a watchdog): as
// fork(), and the child is tied to the test as a started program is, with
// the signals a test sends set to their default action and none blocked.
pid_t ForkChild();

// The exit status of a started program (-1 when it did not end normally,
// or is not the test's), waiting for it; usage (optional) receives its
// resource use (peak memory).
int WaitChild(pid_t pid, struct rusage* usage = nullptr);

// As WaitChild, but a program still running after the given seconds (a
// hang) is killed with its process group and counts as failed (-1).
int WaitChild(pid_t pid, double seconds);

// Kills a started program's process group (it and what it started) and
// waits for the program.
void KillChild(pid_t pid);

// A command line run by /bin/sh (in its own process group, tied to the
// test): its exit status as a shell gives it (128 + the signal's number for
// one a signal ended). With a watchdog (seconds, 0: none), a command still
// running after that long is killed with everything it started and gives
// 137 (ended by SIGKILL), so a hang fails the test instead of stopping the
// suite. -1 when it could not be started.
int RunShellCommand(const std::string& command, double watchdogSeconds = 0);
