// Costs of the voice pool and of an oversampling change: starting a chord of
// 16 notes with unison 8 (the voice objects come from the pool), the block
// that applies an oversampling change with what it needs built when the
// setting changed ("staged") or inside the block ("built"), and the setting
// change itself, which now does the building, on the setting thread.
#include <benchmark/benchmark.h>

#include <vector>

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

}  // namespace

// Fixed iteration counts: the untimed part of each iteration (a block with
// a chord, a rebuild) is far longer than the timed one.
BENCHMARK(BM_StartChordUnison8)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockAfterOversamplingChange)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("staged")
    ->Iterations(60)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetOversampling)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("staged")
    ->Iterations(60)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
