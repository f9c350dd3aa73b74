// Counts heap allocations while the effects, the trance gate and the
// exciter process. The global operator new is replaced for this
// whole executable (the shared counter of tests/support); it counts only
// while armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/Buffers.h"
#include "engine/EffectsMatrix.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamHandler.h"
#include "engine/ParamIds.h"
#include "fx/Exciter.h"
#include "fx/IEffectModule.h"
#include "fx/TranceGate.h"
#include "support/AllocationCounter.h"
#include "support/AllocationCounter.inc"
#include "tests/fx/FxSynthDouble.h"

namespace {
namespace effect_process_allocation_test {


TEST(EffectProcessAllocation, ProcessAndBlockUpdatesAllocateNothing) {
  CGlobalSynth synth;
  CParamHandler params(&synth);
  synth.SetParamHandler(&params);
  params.SetBlockSize(256);
  // Everything on, mid settings, reverse and LFOs running.
  for (unsigned int id = PARAM_FX_REVERB; id < PARAM_FX_GRAINSHIFTER + 12; ++id) params.SetParam(id, 0.6f);
  params.SetParam(PARAM_TG_ON, 1.0f);
  params.SetParam(PARAM_TG_RATE, 1.0f);
  params.SetParam(PARAM_TG_MIX, 1.0f);
  params.SetParam(PARAM_TG_STEPS, 16.0f);
  params.SetParam(PARAM_TG_SYNC, 6.0f);
  params.SetParam(PARAM_EXCITER, 1.0f);
  params.Update();

  std::vector<std::unique_ptr<IEffectModule>> fx;
  for (const FX_TYPE& type : FX_TYPES)
    for (unsigned int inst = 0; inst < 2; ++inst) fx.emplace_back(type.create(&synth, inst));
  for (auto& f : fx) {
    f->SetOversampling(synth.GetOversampling());
    f->SetSampleRate(44100.0f);
    f->SetBlockSize(256);
    f->Reset();
  }
  CTranceGate gate(&synth);
  gate.SetSampleRate(44100.0f);
  gate.FirstKeyPress();
  CExciter exciter(&synth);
  exciter.SetSampleRate(44100.0f);
  CStereoBuffer mixes[2];
  mixes[0].SetSamplesCount(256);
  mixes[1].SetSamplesCount(256);
  std::vector<float> left(256, 0.1f), right(256, -0.1f);

  CAllocationScope armed;
  for (int block = 0; block < 200; ++block) {
    params.Update();
    gate.UpdateParams(256);
    gate.Generate(mixes, 256);
    exciter.Process(mixes[0].GetLeftBuffer(), mixes[0].GetRightBuffer(), 256);
    for (auto& f : fx) {
      if (block == 100) f->OnKeyPress();
      f->UpdateParams(256);
      f->Process(left.data(), right.data(), 256);
    }
  }
  const unsigned long counted = armed.Count();
  EXPECT_EQ(counted, 0u);
}

namespace {
class COversamplingSynth : public CFxSynthDouble {
 public:
  unsigned int GetOversampling() override { return 8; }
  unsigned int GetOversamplingShift() override { return 3; }
};
}  // namespace

// Every effect type, both instances (the distortion at 8x), with blocks of
// the block size, a longer call, an empty one and the life-cycle calls of
// the render thread in between.
TEST(EffectProcessAllocation, ToneEffectsAllocateNothing) {
  COversamplingSynth synth;
  for (unsigned int id = PARAM_FX_REVERB; id <= PARAM_FX_GRAINSHIFTER + 11; ++id) synth.Set(id, 0.6f);
  synth.Set(PARAM_TREMOLO_SYNC, 3.0f);
  synth.Set(PARAM_DIST_CURVE, 2.0f);
  std::vector<std::unique_ptr<IEffectModule>> effects;
  for (const FX_TYPE& type : FX_TYPES)
    for (unsigned int inst = 0; inst < 2; ++inst) effects.emplace_back(type.create(&synth, inst));
  for (auto& fx : effects) {
    fx->SetOversampling(synth.GetOversampling());
    fx->SetSampleRate(48000.0f);
    fx->SetBlockSize(256);
    fx->Reset();
  }
  std::vector<float> left(1024, 0.25f), right(1024, -0.25f);

  CAllocationScope armed;
  for (int block = 0; block < 8; ++block)
    for (auto& fx : effects) {
      fx->UpdateParams(256);
      fx->Process(left.data(), right.data(), 256);
    }
  for (auto& fx : effects) {
    fx->OnKeyPress();
    fx->ResetFreePhase();
    fx->Reset();
    fx->UpdateParams(1000);  // longer than the block size
    fx->Process(left.data(), right.data(), 1000);
    fx->UpdateParams(0);
    fx->Process(left.data(), right.data(), 0);
  }
  const unsigned long counted = armed.Count();
  EXPECT_EQ(counted, 0u);
}

}  // namespace effect_process_allocation_test
}  // namespace
