// The first chord after the live host starts: a new instance is opened and
// set up (as the editor tool does at start), then 16 notes arrive at once
// and 64-frame blocks render. Reported for the block that starts the chord
// and for the same chord played again later (all memory in use by then):
// this thread's processor time and its minor page faults (pages the system
// maps in on first touch, each a wait inside the block).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/au/AUSynthEntry.h"
#include "tools/editor/LiveHost.h"
#include "tools/render/AuHost.h"
#include "tools/render/MorlavineInstrument.h"

namespace {

const double RATE = 44100.0;
const uint32_t BLOCK = 64;
const int VOICES = 16;

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

long ThreadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

struct FIRST_CHORD_RIG {
  HOST_TRANSPORT transport;
  CAuHost host{&transport};
  std::unique_ptr<CLiveHost> live;
  std::vector<float> left = std::vector<float>(BLOCK), right = std::vector<float>(BLOCK);
  int64_t now = 0;

  bool Open() {
    std::string error;
    if (!host.Open(CAUSynthRegister(), error) || !host.Configure(RATE, 4096, error) || !host.Initialize(error))
      return false;
    live.reset(new CLiveHost(host, transport, RATE, 4096));
    for (int i = 0; i < 20; ++i) Block();  // silence: nothing sounds yet
    return true;
  }
  void Block() {
    now += static_cast<int64_t>(BLOCK / RATE * 1e9);
    live->Process(left.data(), right.data(), BLOCK, now);
  }
  void Chord(uint8_t status) {
    for (int k = 0; k < VOICES; ++k) live->PostMidi(0, status, static_cast<uint8_t>(36 + 3 * k), 100, now);
  }
  // The block that takes the chord: its processor time (ms) and page faults.
  void TimedBlock(double& ms, long& faults) {
    const long f0 = ThreadMinorFaults();
    const double t0 = ThreadCpuMs();
    Block();
    ms = ThreadCpuMs() - t0;
    faults = ThreadMinorFaults() - f0;
  }
};

void BM_FirstChordAfterStart(benchmark::State& state) {
  std::vector<double> first, again;
  std::vector<long> firstFaults, againFaults;
  for (auto _ : state) {
    state.PauseTiming();
    FIRST_CHORD_RIG rig;
    if (!rig.Open()) {
      state.SkipWithError("the instrument did not open");
      return;
    }
    state.ResumeTiming();
    double ms = 0.0;
    long faults = 0;
    rig.Chord(0x90);
    rig.TimedBlock(ms, faults);
    first.push_back(ms);
    firstFaults.push_back(faults);
    state.PauseTiming();
    for (int i = 0; i < 100; ++i) rig.Block();
    rig.Chord(0x80);
    for (int i = 0; i < 2000; ++i) rig.Block();  // past every release
    state.ResumeTiming();
    rig.Chord(0x90);
    rig.TimedBlock(ms, faults);
    again.push_back(ms);
    againFaults.push_back(faults);
  }
  auto median = [](auto v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : static_cast<double>(v[v.size() / 2]);
  };
  state.counters["first_ms"] = median(first);
  state.counters["first_faults"] = median(firstFaults);
  state.counters["again_ms"] = median(again);
  state.counters["again_faults"] = median(againFaults);
}
BENCHMARK(BM_FirstChordAfterStart)->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
