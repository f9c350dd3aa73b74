// An effects-matrix module preset builds its effects on the loading thread
// before the engine lock, while the set-up path (a sample-rate change that
// takes the oversampling factor a loaded sound asks for, as the plug-in's
// setSampleRate does) changes the factor under the lock. Distortions size
// themselves for the factor: under ThreadSanitizer (MORLAVINE_TSAN=ON) the
// loader may read only what the lock's holder hands it through the matrix.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/EffectsMatrix.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/PresetKinds.h"
#include "engine/SynthTypes.h"
#include "engine/VoiceManager.h"

namespace {
namespace effect_staging_tsan_test {

namespace {

// Where the 16 cell ids sit in an effects-matrix block: after the split and
// the 16 cell switches.
const unsigned int CELL_FX_WORD = 17;
const unsigned int CELL_ON_WORD = 1;
// Low rate, small blocks and few voices: every set-up call rebuilds the
// voices' memory and tables.
const float RATE = 4000.0f;
const unsigned int BLOCK = 32;

// An effects-matrix block with a distortion (effect id 15 or 16) in every cell.
std::unique_ptr<SYNTH_PRESET> DistortionBlock(CVoiceManager& vm, unsigned int effectId) {
  std::unique_ptr<SYNTH_PRESET> block(new SYNTH_PRESET());
  EXPECT_GT(vm.SavePreset(block.get(), PRESET_KIND_FX_MATRIX, 0), 0u);
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) {
    block->data[CELL_FX_WORD + c] = static_cast<float>(effectId);
    block->data[CELL_ON_WORD + c] = 1.0f;
  }
  return block;
}

TEST(EffectStagingTsan, DistortionsStagedWhileTheSetUpPathChangesTheOversampling) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  synth.SetParam(PARAM_MAX_VOICES, 2.0f);
  vm.SetSampleRate(RATE);
  vm.SetBlockSize(BLOCK);
  std::unique_ptr<SYNTH_PRESET> blocks[2] = {DistortionBlock(vm, 15), DistortionBlock(vm, 16)};
  CEffectsMatrix* matrix = vm.GetEffectsMatrix();

  const int LOADS = 4;
  std::atomic<int> loaded{0};
  std::atomic<int> failed{0};
  std::thread loader([&] {
    // Each load names the other distortion in every cell: all 16 are staged.
    for (int k = 0; k < LOADS; ++k) {
      std::unique_ptr<SYNTH_PRESET> block(new SYNTH_PRESET(*blocks[k & 1]));
      if (!vm.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_FX_MATRIX, 0)) failed.fetch_add(1);
      loaded.fetch_add(1);
    }
  });
  // 8x and 2x in turn, each taken by a sample-rate change under the engine
  // lock: the sound's setting, then the set-up calls in the plug-in's order.
  // One load between two changes: the loader stages while the next change
  // runs, with no hold of the lock between them.
  for (int k = 0; k < LOADS; ++k) {
    {
      CAutoLock lock(vm.GetParamHandler()->GetLock());
      synth.SetParam(PARAM_OVERSAMPLING, (k & 1) ? 2.0f : 1.0f);
      vm.Reset();
      const bool factorChanged = vm.TakeOversamplingSetting();
      synth.SetSampleRate(RATE);
      vm.SetSampleRate(RATE);
      if (factorChanged) vm.SetBlockSize(vm.GetBlockSize());
    }
    while (loaded.load() <= k) std::this_thread::yield();
  }
  loader.join();
  EXPECT_EQ(failed.load(), 0);

  // The last load's effects go live with the next block, at the factor in use.
  float left[BLOCK] = {}, right[BLOCK] = {};
  vm.Generate(left, right, BLOCK);
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) EXPECT_NE(matrix->GetCell(c), nullptr) << "cell " << c;
}

}  // namespace

}  // namespace effect_staging_tsan_test
}  // namespace
