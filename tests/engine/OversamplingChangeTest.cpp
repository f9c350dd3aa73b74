// An oversampling change whose tables, filter memory and mono voices were
// built on the setting thread (and only swapped in by the block that
// applies it) sounds exactly as one built inside that block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/AccessLock.h"
#include "engine/GlobalSynth.h"
#include "engine/MemoryPool.h"
#include "engine/ParamIds.h"
#include "engine/Voice.h"
#include "engine/VoiceManager.h"
#include "SettingsEngine.h"
#include "support/WaitUntil.h"

namespace {
namespace oversampling_change_test {

namespace {

using ENGINE = SETTINGS_ENGINE;

TEST(OversamplingChange, StagedChangeSoundsAsOneBuiltInTheBlock) {
  ENGINE staged(true), built(false);
  std::vector<float> out[2];
  ENGINE* engines[2] = {&staged, &built};
  // 8x, 2x, 4x, 2x again (the tables of a rate played before), then a
  // setting moved and moved back before any block.
  const float settings[] = {1.0f, 2.0f, 0.0f, 2.0f};
  int note = 40;
  for (ENGINE* e : engines) e->Blocks(1, out[e == &built]);
  for (float setting : settings) {
    for (ENGINE* e : engines) {
      for (int k = 0; k < 4; ++k) e->vm.StartVoice(note + 3 * k, 0.8f, false);
      e->Blocks(3, out[e == &built]);
      e->synth.SetParam(PARAM_OVERSAMPLING, setting);
      e->Blocks(2, out[e == &built]);  // the change ends the voices
      for (int k = 0; k < 4; ++k) e->vm.StartVoice(note + 1 + 3 * k, 0.6f, false);
      e->Blocks(4, out[e == &built]);
    }
    note += 5;
  }
  for (ENGINE* e : engines) {
    e->synth.SetParam(PARAM_OVERSAMPLING, 1.0f);
    e->synth.SetParam(PARAM_OVERSAMPLING, 2.0f);
    for (int k = 0; k < 4; ++k) e->vm.StartVoice(60 + k, 0.8f, false);
    e->Blocks(4, out[e == &built]);
  }
  EXPECT_EQ(staged.synth.GetOversampling(), 2u);
  EXPECT_EQ(built.synth.GetOversampling(), 2u);
  ExpectSameSound(out[0], out[1], 0.0f);
}

// The block that applies a staged change swaps in the filter memory built
// for the new factor: its blocks are as large as the new rate needs, the
// mono voices hold theirs, and the pool holds what the voice settings need.
TEST(OversamplingChange, StagedFilterMemoryFitsTheNewFactor) {
  ENGINE e(true);
  std::vector<float> out;
  e.Blocks(1, out);
  CMemoryPool* pool = e.synth.GetFilterMemoryPool();
  const unsigned int fourTimes = pool->GetBlockSize();
  const size_t total = pool->GetTotalCount();
  e.synth.SetParam(PARAM_OVERSAMPLING, 1.0f);  // 8x
  EXPECT_EQ(pool->GetBlockSize(), fourTimes);   // not live before the block
  e.Blocks(1, out);
  EXPECT_EQ(e.synth.GetOversampling(), 8u);
  EXPECT_GT(pool->GetBlockSize(), fourTimes * 3 / 2);
  EXPECT_EQ(pool->GetTotalCount(), total);
  EXPECT_EQ(pool->GetUsedCount(), 24u);  // the modulator and bus voices
  EXPECT_EQ(e.vm.GetModulatorVoice()->GetOscFXState(0)->blockSize, pool->GetBlockSize());
  EXPECT_EQ(e.vm.GetBusVoice()->GetBusState(1)->blockSize, pool->GetBlockSize());
}

}  // namespace

namespace {

size_t StagedBlocks(CVoiceManager& vm) {
  CAutoLock lock(vm.GetParamHandler()->GetLock());
  return vm.GetStagedBlockCount();
}

// Sounding sub-voices whose filter of oscillator osc finds its blocks
// cleared whole (as a comb needs them).
unsigned int CombReadySubVoices(CVoiceManager& vm, unsigned int osc) {
  CAutoLock lock(vm.GetParamHandler()->GetLock());
  unsigned int n = 0;
  for (unsigned int v = 0; v < vm.GetVoiceCount(); ++v)
    for (unsigned int u = 0; u < vm.GetVoiceAt(v)->GetUnisonCount(); ++u)
      n += vm.GetVoiceAt(v)->GetVoice(u)->GetOscFXState(osc)->filterCleared == 2;
  return n;
}

}  // namespace

// The block that swaps in a new factor's memory comes after the change call
// returned (here the changing thread renders itself): the memory the swap
// replaced is freed soon after, by the instrument's own thread, not kept
// until the next change.
TEST(OversamplingChange, TheMemoryASwapReplacesIsFreedSoonAfterTheSwap) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  synth.SetParam(PARAM_OSC_ON, 1.0f);
  float left[256] = {}, right[256] = {};
  vm.Generate(left, right, 256);
  ASSERT_EQ(StagedBlocks(vm), 0u);

  vm.SetFloatParam(PARAM_OVERSAMPLING, 1.0f);  // 8x: built now, swapped in by the next block
  EXPECT_GT(StagedBlocks(vm), 0u);
  vm.Generate(left, right, 256);
  ASSERT_EQ(synth.GetOversampling(), 8u);
  // However long the instrument's thread waits for a core: memory kept
  // until the next change never goes (the test's timeout says so).
  WaitUntil([&]() { return StagedBlocks(vm) == 0; });
  // The engine plays on at the new factor.
  vm.StartVoice(60, 0.8f, false);
  float peak = 0.0f;
  for (int block = 0; block < 4; ++block) {
    vm.Generate(left, right, 256);
    for (float v : left) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(peak, 1e-3f);
}

// An oversampling change taken back (through the command interface) before
// any block applied it leaves nothing staged, and later settings build for
// the live memory again (a comb under the chord starts in the sounding
// voices' own blocks): the chord plays on through it all, as it does in an
// engine that had no such change, bit for bit.
TEST(OversamplingChange, AChangeTakenBackBeforeAnyBlockLeavesTheSoundingVoicesAlone) {
  ENGINE moved, still;
  std::vector<float> out[2];
  for (ENGINE* e : {&moved, &still}) {
    std::vector<float>& o = out[e == &still];
    e->Blocks(1, o);  // the first block applies the set-up (and resets the voices)
    for (int k = 0; k < 3; ++k) e->vm.StartVoice(45 + 4 * k, 0.8f, false);
    e->Blocks(3, o);
    if (e == &moved) {
      e->vm.SetFloatParam(PARAM_OVERSAMPLING, 1.0f);  // 8x
      e->vm.SetFloatParam(PARAM_OVERSAMPLING, 0.0f);  // and back to 4x
      EXPECT_EQ(StagedBlocks(e->vm), 0u);
    }
    e->Blocks(3, o);
    e->vm.SetFloatParam(PARAM_MAX_VOICES, 12.0f);
    e->vm.SetFloatParam(PARAM_OSC_FILTER_MODE + 0, 22.0f);
    EXPECT_EQ(StagedBlocks(e->vm), 0u);
    e->Blocks(3, o);
    EXPECT_EQ(CombReadySubVoices(e->vm, 0), 9u);  // three notes, unison 3
    EXPECT_EQ(e->synth.GetOversampling(), 4u);
    EXPECT_EQ(e->vm.GetVoiceCount(), 3u);
  }
  ExpectSameSound(out[0], out[1], 1e-3f);
}

}  // namespace oversampling_change_test
}  // namespace
