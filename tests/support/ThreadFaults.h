#pragma once
// The calling thread's minor page faults so far (pages the system mapped in
// on first touch): read around render calls to see what they mapped in.

#include <sys/resource.h>

inline long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}
