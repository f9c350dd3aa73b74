#pragma once
// A virtual X server for window tests: starts Xvfb on a free display
// (Xvfb picks it and reports it through -displayfd), points DISPLAY at it
// while the object lives and stops it afterwards. Available() is false when
// Xvfb is not installed or does not start; tests then skip.
//
// The server runs without resets (-noreset). By default an X server resets
// when its last client leaves, and a test opens and closes its windows,
// dialogs and clipboard owners one after another: a reset would catch a
// new connection made while it runs (refused, or its selection ownership
// and atoms dropped under it), the more often the busier the machine.
//
// Also runs xdotool in the background (Spawn) for synthetic input while a
// modal loop of the code under test waits for it. The server and every
// program started here end with the test process, however it ends
// (support/ChildProcess.h).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

class CXvfbServer {
 public:
  CXvfbServer() {
    const char* old = getenv("DISPLAY");
    m_hadOld = old != nullptr;
    if (old) m_old = old;
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    CHILD_IO io;
    io.out = "/dev/null";
    io.err = "/dev/null";
    io.keepFd = fds[1];
    m_pid = SpawnChild({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                        "tcp", "-noreset"},
                       io);
    close(fds[1]);
    // The display's number, then a newline; a loaded machine may take a
    // while to start the server.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_pid > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      Stop();
      return;
    }
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
  }
  ~CXvfbServer() {
    Stop();
    if (m_hadOld)
      setenv("DISPLAY", m_old.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  CXvfbServer(const CXvfbServer&) = delete;
  CXvfbServer& operator=(const CXvfbServer&) = delete;

  bool Available() const { return !m_display.empty(); }
  const std::string& DisplayName() const { return m_display; }

  // The program's path on PATH, or "".
  static std::string FindProgram(const char* name) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
      size_t end = dirs.find(':', at);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(at, end - at) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      at = end + 1;
    }
    return "";
  }

  // Starts a program in the background; Wait collects it.
  static pid_t Spawn(const std::vector<std::string>& args) { return SpawnChild(args); }
  // The exit status of a spawned program (-1 when it did not end normally).
  static int Wait(pid_t pid) { return WaitChild(pid); }
  // As Wait, but a program still running after the given seconds (say one
  // waiting for a window that never came) is killed and counts as failed.
  static int Wait(pid_t pid, int seconds) { return WaitChild(pid, static_cast<double>(seconds)); }

 private:
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      WaitChild(m_pid, 20.0);
      m_pid = 0;
    }
    m_display.clear();
  }

  pid_t m_pid = 0;
  std::string m_display;
  std::string m_old;
  bool m_hadOld = false;
};
