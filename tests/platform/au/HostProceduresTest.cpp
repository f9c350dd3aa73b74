// Time callbacks and listeners whose procedures act on each other: no
// combination of the calls the headers allow may hang. Each case runs in a
// child process under a watchdog, so a wait that never ends fails its case
// instead of stopping the suite.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/ChildProcess.h"
#include "support/CrossedProcedures.h"
#include "support/SanitizedBuild.h"

namespace {
namespace host_procedures_test {

namespace {

#ifdef MORLAVINE_SANITIZED_BUILD
constexpr double WATCHDOG_SECONDS = 20.0;
#else
constexpr double WATCHDOG_SECONDS = 5.0;
#endif

// The case's exit status in a child process: 0 when it ended as it should,
// 1 when a call went wrong (told on the standard error), -1 when it did not
// end within the watchdog.
int RunApart(CROSSING c) {
  const pid_t pid = ForkChild();
  if (pid == 0) {
    const std::string failed = RunCrossing(c);
    if (!failed.empty()) fprintf(stderr, "%s: %s\n", CrossingName(c), failed.c_str());
    fflush(stderr);
    _exit(failed.empty() ? 0 : 1);
  }
  return WaitChild(pid, WATCHDOG_SECONDS);
}

TEST(HostProceduresTest, ProceduresActingOnEachOtherAllEnd) {
  for (CROSSING c : AllCrossings()) {
    SCOPED_TRACE(CrossingName(c));
    const int status = RunApart(c);
    EXPECT_EQ(status, 0) << (status < 0 ? "still waiting when the watchdog ended it"
                                        : "a call went wrong");
  }
}

}  // namespace

}  // namespace host_procedures_test
}  // namespace
