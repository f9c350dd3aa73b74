// Cost of the oscillator effects, the bus shaper and the lo-fi at 4x
// oversampling: ns per oscillator-rate sample of one voice (for the bus
// stages, per stereo frame of one voice), with each stage engaged; and of
// an oscillator's whole slot chain at 2x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsp/Brilliance.h"
#include "dsp/BusShaper.h"
#include "dsp/Chip.h"
#include "dsp/LoFi.h"
#include "dsp/OscAmountEffects.h"
#include "dsp/OscEffects.h"
#include "dsp/Ringer.h"
#include "dsp/Scissor.h"
#include "dsp/SubOsc.h"
#include "tests/osc/OscFixture.h"

namespace {

const unsigned int HOST_BLOCK = 256;
const unsigned int OS = 4;
const char* const NAMES[] = {"buzz", "sciss", "sub", "brill", "feed", "erose", "chip"};

std::unique_ptr<IOscEffect> MakeEffect(unsigned int type, IGlobalSynth* synth) {
  switch (type) {
    case OSC_FX_BUZZ: return std::make_unique<CBuzz>(synth);
    case OSC_FX_SCISSOR: return std::make_unique<CScissor>(synth);
    case OSC_FX_SUB: return std::make_unique<CSubOsc>(synth);
    case OSC_FX_BRILLIANCE: return std::make_unique<CBrilliance>(synth);
    case OSC_FX_FEEDBACK: return std::make_unique<CFmFeedback>(synth);
    case OSC_FX_RINGER: return std::make_unique<CRinger>(synth);
    default: return std::make_unique<CChip>(synth);
  }
}

void PerSample(benchmark::State& state, unsigned int n) {
  state.counters["ns/sample"] =
      benchmark::Counter(static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_OscEffect(benchmark::State& state) {
  const unsigned int type = static_cast<unsigned int>(state.range(0));
  state.SetLabel(NAMES[type]);
  COscFixture f(OS, HOST_BLOCK);
  f.Set(PARAM_OSC_FX_TYPE, static_cast<float>(type));
  f.Set(PARAM_OSC_FX_AMOUNT, 0.6f);
  const unsigned int n = f.OscBlock();
  std::vector<float> pitch(HOST_BLOCK, 261.6f / f.OscRate());
  f.synth.SetPitchModulation(0, pitch.data());
  auto voice = f.NewVoice(60);
  auto e = MakeEffect(type, &f.synth);
  e->SetInstance(0, 0);
  e->SetSampleRate(f.OscRate());
  e->SetBlockSize(n);
  e->Reset(voice.get());
  std::vector<float> in(n), x(n);
  for (unsigned int i = 0; i < n; ++i) in[i] = 0.5f * std::sin(0.01f * i);
  for (auto _ : state) {
    // The same input every block (the stage works in place).
    std::copy(in.begin(), in.end(), x.begin());
    e->UpdateParams(HOST_BLOCK);
    e->Process(voice.get(), x.data(), n);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  PerSample(state, n);
}

// One oscillator's effect chain as the heavy bench sound sets it: the
// factory slot types (chip, scissor, sub, brilliance) with one slot at work
// (the first argument: 0 chip, 1 scissor, 2 sub, 3 none), the others
// resting but moving their phases. The second argument sets the pitch:
// 0 changes it every 16 control steps from 220 Hz, as a vibrato or a glide
// moves it, so the resting phases take stretches; 1 and 2 hold it at 220 Hz
// and 1320 Hz for the block, as the heavy sound's chords do.
void BM_OscSlots(benchmark::State& state) {
  const unsigned int engaged = static_cast<unsigned int>(state.range(0));
  const unsigned int pitchMode = static_cast<unsigned int>(state.range(1));
  const char* const labels[] = {"chip at work", "sciss at work", "sub at work", "all resting"};
  const char* const pitches[] = {", moving pitch", ", 220 Hz", ", 1320 Hz"};
  state.SetLabel(std::string(labels[engaged]) + pitches[pitchMode]);
  COscFixture f(2, HOST_BLOCK);
  const unsigned int types[OSC_FX_SLOTS] = {OSC_FX_CHIP, OSC_FX_SCISSOR, OSC_FX_SUB, OSC_FX_BRILLIANCE};
  for (unsigned int s = 0; s < OSC_FX_SLOTS; ++s) {
    f.Set(PARAM_OSC_FX_TYPE + 4 * s, static_cast<float>(types[s]));
    f.Set(PARAM_OSC_FX_AMOUNT + 4 * s, s == engaged ? 0.3f : 0.0f);
  }
  const unsigned int n = f.OscBlock();
  std::vector<float> pitch(HOST_BLOCK);
  for (unsigned int j = 0; j < HOST_BLOCK; ++j) {
    const float hz = pitchMode == 0 ? 220.0f + static_cast<float>(j / 16) : pitchMode == 1 ? 220.0f : 1320.0f;
    pitch[j] = hz / f.OscRate();
  }
  f.synth.SetPitchModulation(0, pitch.data());
  auto voice = f.NewVoice(57);
  COscEffects chain(&f.synth);
  chain.SetInstance(0);
  chain.SetSampleRate(f.OscRate());
  chain.SetBlockSize(n);
  chain.RebuildOscFX();
  chain.Reset(voice.get());
  std::vector<float> in(n), x(n);
  for (unsigned int i = 0; i < n; ++i) in[i] = 0.5f * std::sin(0.01f * i);
  for (auto _ : state) {
    std::copy(in.begin(), in.end(), x.begin());
    chain.UpdateParams(HOST_BLOCK);
    chain.ProcessSlots(voice.get(), x.data(), n);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  PerSample(state, n);
}

template <class STAGE>
void RunBusStage(benchmark::State& state, COscFixture& f, STAGE& stage) {
  const unsigned int n = f.OscBlock();
  auto voice = f.NewVoice(60);
  stage.SetInstance(0);
  stage.SetSampleRate(f.OscRate());
  stage.Reset(voice.get());
  std::vector<float> in(n), l(n), r(n);
  for (unsigned int i = 0; i < n; ++i) in[i] = 0.5f * std::sin(0.01f * i);
  for (auto _ : state) {
    std::copy(in.begin(), in.end(), l.begin());
    std::copy(in.begin(), in.end(), r.begin());
    stage.UpdateParams(HOST_BLOCK);
    stage.Process(voice.get(), l.data(), r.data(), n);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  PerSample(state, n);
}

void BM_BusShaper(benchmark::State& state) {
  const bool treble = state.range(0) != 0;
  state.SetLabel(treble ? "treble on" : "treble off");
  COscFixture f(OS, HOST_BLOCK);
  f.Set(PARAM_BUS_DS_DRIVE, 0.7f);
  f.Set(PARAM_BUS_DS_COLOR, 0.4f);
  f.Set(PARAM_BUS_DS_TREBLE, treble ? 0.6f : 0.0f);
  CBusShaper shaper(&f.synth);
  RunBusStage(state, f, shaper);
}

void BM_LoFi(benchmark::State& state) {
  const bool noise = state.range(0) != 0;
  state.SetLabel(noise ? "rate, bit, noise, stereo" : "rate and bit");
  COscFixture f(OS, HOST_BLOCK);
  f.Set(PARAM_BUS_LF_RATE, 0.4f);
  f.Set(PARAM_BUS_LF_KEYSCALE, 0.5f);
  f.Set(PARAM_BUS_LF_BIT, 0.5f);
  f.Set(PARAM_BUS_LF_NOISE, noise ? 0.4f : 0.0f);
  f.Set(PARAM_BUS_LF_STEREO, noise ? 0.5f : 0.0f);
  CLoFi lofi(&f.synth);
  RunBusStage(state, f, lofi);
}

}  // namespace

BENCHMARK(BM_OscEffect)->DenseRange(0, 6);
BENCHMARK(BM_OscSlots)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}});
BENCHMARK(BM_BusShaper)->Arg(0)->Arg(1);
BENCHMARK(BM_LoFi)->Arg(0)->Arg(1);
