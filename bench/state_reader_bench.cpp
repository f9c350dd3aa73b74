// Saved-state files read by the tools' state reader: the crafted files it
// refuses (time to refuse, and the peak memory of a process that does only
// that) and a real state with a large sample item (time and peak to read it
// whole). "peak_MB" is the peak resident set of a fresh process that reads
// the file once, above that of one that reads nothing.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/tools/CraftedStates.h"
#include "tools/render/AuPresetFile.h"

namespace {

std::string ScratchPath(const char* name) {
  return "/tmp/morlavine_bench_" + std::to_string(long(getpid())) + "_" + name;
}

const char READ_STATE_VARIABLE[] = "MORLAVINE_BENCH_READ_STATE";

// Peak resident set (KB) of this process, as the kernel keeps it.
long OwnPeakKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof(line), status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

// In a child started by ChildPeakKb, before main: read the file named in the
// environment (or nothing, for the baseline), print the peak and end.
const bool CHILD_READ_DONE = [] {
  const char* path = std::getenv(READ_STATE_VARIABLE);
  if (!path) return false;
  if (*path) {
    PLIST_VALUE state;
    std::string error;
    CAuPresetFile::Read(path, state, error);
  }
  std::printf("%ld\n", OwnPeakKb());
  std::fflush(stdout);
  _exit(0);
}();

// Peak resident set (KB) of a fresh process of this program that reads
// `path` (or nothing). The process tells it itself: the kernel's figure for
// a child also holds the peak of the process that started it.
long ChildPeakKb(const std::string& path) {
  const std::string variable = std::string(READ_STATE_VARIABLE) + "=" + path;
  char* argv[] = {const_cast<char*>("state_reader_bench"), nullptr};
  char* envp[] = {const_cast<char*>(variable.c_str()), nullptr};
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  long kb = -1;
  if (spawned) {
    char text[64] = {0};
    const ssize_t n = read(pipeFds[0], text, sizeof(text) - 1);
    if (n > 0) kb = std::atol(text);
    waitpid(pid, nullptr, 0);
  }
  close(pipeFds[0]);
  return kb;
}

void Measure(benchmark::State& state, CraftedStates::SHAPE shape, uint64_t count, bool accepted) {
  const std::string path = ScratchPath("state.aupreset");
  if (!CraftedStates::Write(path, shape, count)) {
    state.SkipWithError("cannot write the test file");
    return;
  }
  for (auto _ : state) {
    PLIST_VALUE read;
    std::string error;
    const bool ok = CAuPresetFile::Read(path.c_str(), read, error);
    if (ok != accepted) {
      state.SkipWithError(ok ? "a crafted state was taken" : error.c_str());
      break;
    }
    benchmark::DoNotOptimize(read);
  }
  const long base = ChildPeakKb(std::string());
  const long peak = ChildPeakKb(path);
  struct stat info;
  const double fileMb = ::stat(path.c_str(), &info) == 0 ? info.st_size / 1048576.0 : 0.0;
  state.counters["file_MB"] = fileMb;
  state.counters["peak_MB"] = (peak - base) / 1024.0;
  ::unlink(path.c_str());
}

void BM_RefuseTrues2M(benchmark::State& state) { Measure(state, CraftedStates::kTrues, 2000000, false); }
void BM_RefuseTrues7M(benchmark::State& state) { Measure(state, CraftedStates::kTrues, 7000000, false); }
void BM_RefuseDistinctKeys600k(benchmark::State& state) {
  Measure(state, CraftedStates::kDistinctKeys, 600000, false);
}
void BM_RefuseZeros2GB(benchmark::State& state) { Measure(state, CraftedStates::kZeros, 2000000000ULL, false); }
void BM_RefuseNoise50MB(benchmark::State& state) { Measure(state, CraftedStates::kNoise, 50000000, false); }
void BM_RefuseDataThenJunk36MB(benchmark::State& state) {
  Measure(state, CraftedStates::kDataThenJunk, 27000000, false);
}
// A state holding a sample of about ten minutes of stereo at 44.1 kHz.
void BM_ReadLargeState200MB(benchmark::State& state) {
  Measure(state, CraftedStates::kLargeState, 150000000, true);
}

}  // namespace

BENCHMARK(BM_RefuseTrues2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseTrues7M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseDistinctKeys600k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseZeros2GB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseNoise50MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseDataThenJunk36MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeState200MB)->Unit(benchmark::kMillisecond)->Iterations(3);
