// Cost of one host block through the voice manager with 0, 8 and 32 held
// voices at 2x, 4x and 8x oversampling, reported per host sample, so that
// each stage that lands shows its cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchSounds.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"

namespace {

const unsigned int BLOCK = 256;

// Parameter 1581: 2 selects 2x, 0 selects 4x, 1 selects 8x.
float OversamplingSelector(int factor) { return factor == 2 ? 2.0f : (factor == 4 ? 0.0f : 1.0f); }

// Times one block of vm per iteration and reports the time per host sample.
void TimeBlocks(benchmark::State& state, CVoiceManager& vm, std::vector<float>& left, std::vector<float>& right) {
  for (auto _ : state) {
    vm.Generate(left.data(), right.data(), BLOCK);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * BLOCK, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Generate(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const int factor = static_cast<int>(state.range(1));
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  synth.SetSampleRate(44100.0f);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(BLOCK);
  synth.SetParam(PARAM_OVERSAMPLING, OversamplingSelector(factor));
  synth.SetParam(PARAM_MAX_VOICES, 64.0f);
  std::vector<float> left(BLOCK, 0.0f), right(BLOCK, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  for (int k = 0; k < voices; ++k) vm.StartVoice(36 + k, 0.8f, false);
  vm.Generate(left.data(), right.data(), BLOCK);

  TimeBlocks(state, vm, left, right);
  state.counters["voices"] = static_cast<double>(vm.GetVoiceCount());
  state.counters["factor"] = static_cast<double>(synth.GetOversampling());
}

// Unison 8 on 16 held notes of the heavy sound with per-voice buses (its
// effects matrix off): the sub-voices in lock-step (lockstep 1), their
// filter passes side by side, or one at a time (0).
void BM_Unison8(benchmark::State& state) {
  const bool lockStep = state.range(0) != 0;
  CGlobalSynth synth;
  synth.GetRandom().Seed(1);
  CVoiceManager vm(&synth);
  vm.SetLockStepUnison(lockStep);
  synth.SetSampleRate(44100.0f);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(BLOCK);
  BenchSounds::ApplyHeavySound(&vm);
  for (unsigned int k = 0; k < 4; ++k) vm.SetIntParam(PARAM_FXMTX_CELL_ON + k, 0);
  vm.SetIntParam(PARAM_UNISON_COUNT, 8);
  vm.SetFloatParam(PARAM_BUS_MODE, 1.0f);
  vm.SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(2));
  std::vector<float> left(BLOCK, 0.0f), right(BLOCK, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  for (int k = 0; k < 16; ++k) vm.StartVoice(36 + 3 * k, 0.8f, false);
  vm.Generate(left.data(), right.data(), BLOCK);

  TimeBlocks(state, vm, left, right);
  state.counters["voices"] = static_cast<double>(vm.GetVoiceCount());
}

}  // namespace

BENCHMARK(BM_Unison8)->Arg(0)->Arg(1)->ArgName("lockstep")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate)->ArgsProduct({{0, 8, 32}, {2, 4, 8}})->ArgNames({"voices", "os"});
