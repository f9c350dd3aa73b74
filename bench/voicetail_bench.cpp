// Cost of one sub-voice's tail after the oscillators and buses: the bus
// output gains, the amp envelope and the add into the bus mixes, as three
// separate passes over the bus buffers and as CAmpEnv::MixVoice's one pass,
// at 2x, 4x and 8x oversampling; ns per host sample.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/BusOutput.h"
#include "engine/AmpEnv.h"
#include "engine/Buffers.h"
#include "engine/GlobalSynth.h"
#include "engine/ModulationMatrix.h"
#include "engine/ParamHandler.h"
#include "engine/ParamIds.h"
#include "engine/Vectorize.h"
#include "engine/Voice.h"

namespace {

const unsigned int BLOCK = 256;

// One sub-voice's tail pieces wired to a single synth: two bus outputs for buses 0 and 1, and an
// input and a mix stereo buffer per bus, sized for one host block at the chosen oversampling.
struct TAIL_RIG {
  CGlobalSynth synth;
  CParamHandler params;
  CModulationMatrix matrix;
  CAmpEnv amp;
  CBusOutput out0, out1;
  CVoice voice;
  CStereoBuffer in[2], mix[2];
  unsigned int frames;

  explicit TAIL_RIG(unsigned int factor)
      : params(&synth), matrix(&synth), amp(&synth), out0(&synth), out1(&synth), voice(&synth, 60, 1.0f, 44100.0f, 0) {
    // The handler and the matrix are registered with the synth before any parameter or rate is set
    // on them.
    synth.SetParamHandler(&params);
    synth.SetIModulation(&matrix);
    synth.SetSampleRate(44100.0f);
    synth.SetOversampling(factor);
    params.SetSampleRate(44100.0f);
    params.SetBlockSize(BLOCK);
    matrix.SetSampleRate(44100.0f);
    matrix.SetBlockSize(BLOCK);
    out0.SetInstance(0);
    out1.SetInstance(1);
    params.SetParam(PARAM_BUS_LEVEL, 0.45f);
    params.SetParam(PARAM_BUS_PAN + 1, 0.3f);
    // Both bus parameters step through 64 block updates before the outputs read them, so any ramp
    // toward the set values has room to finish.
    for (unsigned int k = 0; k < 64; ++k) {
      params.UpdateParam(PARAM_BUS_LEVEL, BLOCK);
      params.UpdateParam(PARAM_BUS_PAN + 1, BLOCK);
    }
    out0.UpdateParams(BLOCK);
    out1.UpdateParams(BLOCK);
    // Oversampled frames per host block: 256 at 4x gives 1024.
    frames = BLOCK * factor;
    float* env = matrix.GetAmpEnv();
    float* sw = matrix.GetVoiceSwitch();
    // The envelope and voice switch are filled for the 256 host samples only, not for frames. The
    // envelope rises from 0.5 to 0.755 and the switch stays 1.
    for (unsigned int j = 0; j < BLOCK; ++j) {
      env[j] = 0.5f + 0.001f * static_cast<float>(j);
      sw[j] = 1.0f;
    }
    // The mixes are cleared only here, so the timed passes keep adding into them across
    // iterations.
    for (unsigned int b = 0; b < 2; ++b) {
      in[b].SetSamplesCount(frames);
      mix[b].SetSamplesCount(frames);
      mix[b].Clear(frames);
    }
  }

  // Writes 2 × frames floats from the left buffer's start, treating left and right as one
  // contiguous run; this is 2048 floats at 4x. The values repeat every 97 samples, from -0.4 to
  // 0.56.
  void FillInputs() {
    for (unsigned int b = 0; b < 2; ++b)
      for (unsigned int i = 0; i < 2 * frames; ++i)
        in[b].GetLeftBuffer()[i] = static_cast<float>(i % 97) * 0.01f - 0.4f;
  }
};

// The add into the mix as the voice loop had it (distinct buffers).
MORLAVINE_VECTORIZE void AddInto(float* __restrict m, const float* __restrict x, unsigned int n) {
  // __restrict lets the compiler treat m and x as not overlapping; the caller passes distinct
  // buffers.
  for (unsigned int i = 0; i < n; ++i) m[i] += x[i];
}

void Report(benchmark::State& state, unsigned int factor) {
  // kIsRate with kInvert gives seconds per (iterations × 256), which is per host sample, not per
  // oversampled frame.
  state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * BLOCK,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["factor"] = factor;
}

// Three passes per bus: both bus outputs first, then the amp envelope on each bus's input, then
// the whole stereo buffer (2 × n floats) added into that bus's mix.
void BM_SeparatePasses(benchmark::State& state) {
  const unsigned int factor = static_cast<unsigned int>(state.range(0));
  TAIL_RIG rig(factor);
  const unsigned int n = rig.frames;
  for (auto _ : state) {
    state.PauseTiming();
    // Refilled outside the timing so each iteration's passes start from the same inputs.
    rig.FillInputs();
    state.ResumeTiming();
    rig.out0.Process(rig.in[0].GetLeftBuffer(), rig.in[0].GetRightBuffer(), n);
    rig.out1.Process(rig.in[1].GetLeftBuffer(), rig.in[1].GetRightBuffer(), n);
    for (unsigned int b = 0; b < 2; ++b) {
      rig.amp.Process(&rig.voice, rig.in[b].GetLeftBuffer(), rig.in[b].GetRightBuffer(), n);
      AddInto(rig.mix[b].GetLeftBuffer(), rig.in[b].GetLeftBuffer(), 2 * n);
    }
    benchmark::ClobberMemory();
  }
  Report(state, factor);
}

void BM_OnePass(benchmark::State& state) {
  const unsigned int factor = static_cast<unsigned int>(state.range(0));
  TAIL_RIG rig(factor);
  // Ordered as bus 0 then bus 1, matching in and mix.
  const CBusOutput* outputs[2] = {&rig.out0, &rig.out1};
  for (auto _ : state) {
    state.PauseTiming();
    rig.FillInputs();
    state.ResumeTiming();
    rig.amp.MixVoice(&rig.voice, rig.in, rig.mix, outputs, false, rig.frames);
    benchmark::ClobberMemory();
  }
  Report(state, factor);
}

}  // namespace

// Both ways run at 2x, 4x and 8x, so each factor can be compared pass for pass.
BENCHMARK(BM_SeparatePasses)->Arg(2)->Arg(4)->Arg(8)->ArgNames({"os"});
BENCHMARK(BM_OnePass)->Arg(2)->Arg(4)->Arg(8)->ArgNames({"os"});
