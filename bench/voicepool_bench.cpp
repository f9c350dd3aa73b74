// Costs of the voice pool and of an oversampling change: starting a chord of
// 16 notes with unison 8 (the voice objects come from the pool), the block
// that applies an oversampling change with what it needs built when the
// setting changed ("staged") or inside the block ("built"), and the setting
// change itself, which now does the building, on the setting thread.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/BenchSounds.h"
#include "bench/ThreadUsage.h"

#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"

namespace {

const unsigned int BLOCK = 256;

struct RIG {
  explicit RIG(bool staged) : vm(&synth) {
    if (!staged) vm.GetParamHandler()->SetEnginePreparer(nullptr);
    synth.SetParam(PARAM_UNISON_COUNT, 8.0f);
    synth.SetParam(PARAM_MAX_VOICES, 16.0f);
    synth.SetParam(PARAM_BUS_MODE, 1.0f);
    synth.SetParam(PARAM_OSC_ON + 0, 1.0f);
    synth.SetParam(PARAM_OSC_FILTER_MODE + 0, 3.0f);
    synth.SetParam(PARAM_OVERSAMPLING, 0.0f);
    vm.SetSampleRate(44100.0f);
    vm.SetBlockSize(BLOCK);
    Block();
  }
  void Block() { vm.Generate(left.data(), right.data(), BLOCK); }
  CGlobalSynth synth;
  CVoiceManager vm;
  std::vector<float> left = std::vector<float>(BLOCK), right = std::vector<float>(BLOCK);
};

// 16 note starts between two blocks; the chord is ended (and its voices
// returned) outside the timing.
void BM_StartChordUnison8(benchmark::State& state) {
  RIG rig(true);
  for (auto _ : state) {
    for (int note = 40; note < 56; ++note) rig.vm.StartVoice(note, 0.7f, false);
    state.PauseTiming();
    rig.Block();
    rig.vm.Reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_note"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The block that applies an oversampling change (2x and 8x in turn), with a
// chord sounding before it.
void BM_BlockAfterOversamplingChange(benchmark::State& state) {
  RIG rig(state.range(0) != 0);
  bool eight = false;
  for (auto _ : state) {
    state.PauseTiming();
    for (int note = 40; note < 56; ++note) rig.vm.StartVoice(note, 0.7f, false);
    rig.Block();
    eight = !eight;
    rig.synth.SetParam(PARAM_OVERSAMPLING, eight ? 1.0f : 2.0f);
    state.ResumeTiming();
    rig.Block();
  }
}

// The setting change alone (with the staging: the building moved here).
void BM_SetOversampling(benchmark::State& state) {
  RIG rig(state.range(0) != 0);
  bool eight = false;
  for (auto _ : state) {
    eight = !eight;
    rig.synth.SetParam(PARAM_OVERSAMPLING, eight ? 1.0f : 2.0f);
    state.PauseTiming();
    rig.Block();
    state.ResumeTiming();
  }
}

// This thread's processor time (ms) and minor page faults so far.
void ThreadUsage(double& ms, long& faults) {
  ms = ThreadMs();
  faults = ThreadFaults();
}

// The heavy sound (unison 4, 64-voice limit, filters on every oscillator
// and bus) at 4x: the set-up (the sample rate, which sizes and touches the
// filter memory) and the block that starts the first chord of 16 notes,
// then the same chord later: processor time and minor page faults.
void BM_FirstHeavyChordAfterSetUp(benchmark::State& state) {
  std::vector<double> setupMs, firstMs, againMs;
  std::vector<double> setupFaults, firstFaults, againFaults;
  for (auto _ : state) {
    CGlobalSynth synth;
    CVoiceManager vm(&synth);
    BenchSounds::ApplyHeavySound(&vm);
    vm.SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(4));
    std::vector<float> left(BLOCK), right(BLOCK);
    double t0, t1;
    long f0, f1;
    ThreadUsage(t0, f0);
    vm.TakeOversamplingSetting();
    synth.SetSampleRate(44100.0f);
    vm.SetSampleRate(44100.0f);
    vm.SetBlockSize(BLOCK);
    ThreadUsage(t1, f1);
    setupMs.push_back(t1 - t0);
    setupFaults.push_back(static_cast<double>(f1 - f0));
    for (int i = 0; i < 4; ++i) vm.Generate(left.data(), right.data(), BLOCK);
    for (int pass = 0; pass < 2; ++pass) {
      ThreadUsage(t0, f0);
      for (int k = 0; k < 16; ++k) vm.StartVoice(36 + 3 * k, 0.8f, false);
      vm.Generate(left.data(), right.data(), BLOCK);
      ThreadUsage(t1, f1);
      (pass ? againMs : firstMs).push_back(t1 - t0);
      (pass ? againFaults : firstFaults).push_back(static_cast<double>(f1 - f0));
      vm.DeleteAllVoices();
      for (int i = 0; i < 20 && !vm.isEmpty(); ++i) vm.Generate(left.data(), right.data(), BLOCK);
    }
  }
  state.counters["setup_ms"] = Median(setupMs);
  state.counters["setup_faults"] = Median(setupFaults);
  state.counters["first_ms"] = Median(firstMs);
  state.counters["first_faults"] = Median(firstFaults);
  state.counters["again_ms"] = Median(againMs);
  state.counters["again_faults"] = Median(againFaults);
}

}  // namespace

BENCHMARK(BM_FirstHeavyChordAfterSetUp)->Iterations(5)->Unit(benchmark::kMillisecond);
// Fixed iteration counts: the untimed part of each iteration (a block with
// a chord, a rebuild) is far longer than the timed one.
BENCHMARK(BM_StartChordUnison8)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMicrosecond);
// Both ways of changing the oversampling, at once (0) and staged (1).
void StagedAndNot(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->ArgName("staged")->Iterations(60)->Repetitions(3)->ReportAggregatesOnly()->Unit(
      benchmark::kMicrosecond);
}
BENCHMARK(BM_BlockAfterOversamplingChange)->Apply(StagedAndNot);
BENCHMARK(BM_SetOversampling)->Apply(StagedAndNot);
