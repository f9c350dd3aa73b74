#pragma once
// What the calling thread has used so far, for benchmarks that time single
// blocks from inside: processor time and minor page faults (pages mapped in
// on first touch). Median is what such a benchmark reports of its runs.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <vector>

// This thread's processor time in ms.
inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// This thread's minor page faults.
inline long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
