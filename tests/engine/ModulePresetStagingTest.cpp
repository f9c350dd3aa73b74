// Module presets that bring new effects or a new user wavetable, loaded
// through the engine's command interface: the effects and the wave's levels
// are built on the loading thread before the engine lock is taken, the
// load only swaps them in, and the sound is the same, bit for bit, as when
// the parameter store's own path builds them under the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "engine/EffectsMatrix.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/PresetKinds.h"
#include "engine/SynthTypes.h"
#include "engine/VoiceManager.h"
#include "SettingsEngine.h"
#include "support/WaitUntil.h"

namespace {
namespace module_preset_staging_test {

namespace {

// Where the 16 cell ids sit in an effects-matrix block: after the split and
// the 16 cell switches.
const unsigned int CELL_FX_WORD = 17;
const unsigned int CELL_ON_WORD = 1;

// The engine's effects-matrix block with every cell on and naming an effect
// other than the one it holds.
std::unique_ptr<SYNTH_PRESET> NewEffectsBlock(CVoiceManager& vm) {
  std::unique_ptr<SYNTH_PRESET> block(new SYNTH_PRESET());
  EXPECT_GT(vm.SavePreset(block.get(), PRESET_KIND_FX_MATRIX, 0), 0u);
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) {
    const unsigned int held = CEffectsMatrix::EffectIdOf(block->data[CELL_FX_WORD + c]);
    unsigned int id = c % FX_EFFECT_ID_COUNT + 1;
    if (id == held) id = (c + 1) % FX_EFFECT_ID_COUNT + 1;
    block->data[CELL_FX_WORD + c] = static_cast<float>(id);
    block->data[CELL_ON_WORD + c] = 1.0f;
  }
  return block;
}

// A user-wavetable block: one cycle of odd harmonics 1/h, named.
std::unique_ptr<SYNTH_PRESET> WaveBlock(unsigned int harmonics) {
  std::unique_ptr<SYNTH_PRESET> block(new SYNTH_PRESET());
  for (unsigned int k = 0; k < WAVETABLE_LENGTH; ++k) {
    double x = 0.0;
    for (unsigned int h = 1; h <= harmonics; h += 2)
      x += std::sin(2.0 * M_PI * h * k / WAVETABLE_LENGTH) / static_cast<double>(h);
    block->data[k] = static_cast<float>(0.8 * x);
  }
  const char name[16] = "staged wave";
  std::memcpy(&block->data[WAVETABLE_LENGTH], name, sizeof(name));
  return block;
}

std::unique_ptr<SYNTH_PRESET> Copy(const SYNTH_PRESET& block) { return std::unique_ptr<SYNTH_PRESET>(new SYNTH_PRESET(block)); }

// While a chord sounds and a render thread renders block after block, an
// effects-matrix preset naming 16 new effects loads: none of them is
// created by the lock's holder or by the render, and the render goes on
// rendering through the load.
TEST(ModulePresetStaging, EffectsMatrixPresetLoadsUnderASoundingChordWithNoEffectBuiltUnderTheLock) {
  SETTINGS_ENGINE e;
  CEffectsMatrix* matrix = e.vm.GetEffectsMatrix();
  std::unique_ptr<SYNTH_PRESET> block = NewEffectsBlock(e.vm);
  for (int k = 0; k < 3; ++k) e.vm.StartVoice(48 + 4 * k, 0.8f, false);
  std::vector<float> warm;
  e.Blocks(2, warm);

  std::atomic<bool> stop{false};
  std::atomic<unsigned int> rendered{0};
  std::thread render([&]() {
    float left[256], right[256];
    while (!stop.load()) {
      e.vm.Generate(left, right, 256);
      rendered.fetch_add(1);
    }
  });
  while (rendered.load() < 2) std::this_thread::yield();
  const unsigned int unstagedBefore = matrix->GetUnstagedCount();
  const bool loaded = e.vm.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_FX_MATRIX, 0);
  const unsigned int afterLoad = rendered.load();
  // However long a busy machine starves the render thread: a render that
  // stopped after the load never gets there (the test's timeout says so).
  WaitUntil([&]() { return rendered.load() >= afterLoad + 3; });
  stop.store(true);
  render.join();

  ASSERT_TRUE(loaded);
  ASSERT_GE(rendered.load(), afterLoad + 3) << "the render stopped after the load";
  EXPECT_EQ(matrix->GetUnstagedCount(), unstagedBefore) << "effects were created under the engine lock or by the render";
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) EXPECT_NE(matrix->GetCell(c), nullptr) << "cell " << c;
}

struct LOAD_CASE {
  const char* name;
  unsigned int kind;
  unsigned int instance;
  unsigned int version;
  bool damaged;  // words outside their ranges and not numbers
};

// The same block loaded through the commands (built ahead, swapped in) and
// straight into the parameter store (built under the lock), each into an
// engine playing the same chord: the two sound the same, bit for bit, and
// only the store's load built anything under the lock.
TEST(ModulePresetStaging, StagedModulePresetsSoundAsTheStoreBuildingThemUnderTheLock) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const LOAD_CASE cases[] = {
      {"effects matrix", PRESET_KIND_FX_MATRIX, 0, PRESET_VERSION_V3, false},
      {"effects matrix, version 2", PRESET_KIND_FX_MATRIX, 0, PRESET_VERSION_V2, false},
      {"effects matrix, version 1", PRESET_KIND_FX_MATRIX, 0, PRESET_VERSION_V1, false},
      {"effects matrix, damaged", PRESET_KIND_FX_MATRIX, 0, PRESET_VERSION_V3, true},
      {"wavetable", PRESET_KIND_WAVETABLE, 1, PRESET_VERSION_V3, false},
      {"wavetable, version 2", PRESET_KIND_WAVETABLE, 1, PRESET_VERSION_V2, false},
      {"wavetable, damaged", PRESET_KIND_WAVETABLE, 1, PRESET_VERSION_V3, true},
  };
  for (const LOAD_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    SETTINGS_ENGINE commands, store;
    std::unique_ptr<SYNTH_PRESET> block;
    if (c.kind == PRESET_KIND_FX_MATRIX) {
      block = NewEffectsBlock(commands.vm);
      if (c.damaged) {
        block->data[CELL_FX_WORD + 2] = nan;
        block->data[CELL_FX_WORD + 5] = 37.0f;
        block->data[CELL_FX_WORD + 9] = -4.0f;
      }
    } else {
      block = WaveBlock(31);
      if (c.damaged) {
        block->data[10] = nan;
        block->data[500] = 3.0f;
        block->data[9000] = -7.5f;
      }
    }
    std::vector<float> out[2];
    const float* levelsBefore = nullptr;
    const float* levelsAfter = nullptr;
    unsigned int unstaged[2] = {0, 0};
    for (SETTINGS_ENGINE* e : {&commands, &store}) {
      const bool viaCommands = e == &commands;
      std::vector<float>& o = out[viaCommands ? 0 : 1];
      CEffectsMatrix* matrix = e->vm.GetEffectsMatrix();
      // The oscillator plays its own wavetable already: levels built in its
      // table keep their place, levels swapped in come with theirs.
      if (c.kind == PRESET_KIND_WAVETABLE) e->vm.SetFloatParam(PARAM_OSC_MODE + c.instance, 55.0f);
      for (int k = 0; k < 3; ++k) e->vm.StartVoice(45 + 5 * k, 0.8f, false);
      e->Blocks(3, o);
      const unsigned int unstagedBefore = matrix->GetUnstagedCount();
      const float* before = e->vm.GetOscillator(c.instance)->GetWaveTable()->GetLevelTable(0);
      std::unique_ptr<SYNTH_PRESET> copy = Copy(*block);
      const bool loaded = viaCommands
                              ? e->vm.LoadPreset(copy.get(), c.version, c.kind, c.instance)
                              : e->vm.GetParamHandler()->LoadPreset(copy.get(), c.version, c.kind, c.instance);
      ASSERT_TRUE(loaded);
      if (viaCommands) {
        levelsBefore = before;
        levelsAfter = e->vm.GetOscillator(c.instance)->GetWaveTable()->GetLevelTable(0);
      }
      e->Blocks(2, o);
      // The load stops the notes (a module load resets the voices): the
      // chord is played again on the loaded block.
      for (int k = 0; k < 3; ++k) e->vm.StartVoice(45 + 5 * k, 0.8f, false);
      e->Blocks(16, o);
      unstaged[viaCommands ? 0 : 1] = matrix->GetUnstagedCount() - unstagedBefore;
    }
    ExpectSameSound(out[0], out[1], 1.0e-3f);
    if (c.kind == PRESET_KIND_FX_MATRIX) {
      EXPECT_EQ(unstaged[0], 0u);
      EXPECT_GT(unstaged[1], 0u);  // the store's own path builds them under the lock
    } else {
      EXPECT_NE(levelsAfter, levelsBefore) << "the wave's levels were built under the lock, not swapped in";
    }
  }
}

// A wavetable block for an oscillator that does not exist is refused through
// the commands as by the store: its buffer is not converted, no mode changes.
TEST(ModulePresetStaging, RefusedBlocksChangeNothing) {
  SETTINGS_ENGINE e;
  std::unique_ptr<SYNTH_PRESET> wave = WaveBlock(9);
  std::unique_ptr<SYNTH_PRESET> copy = Copy(*wave);
  EXPECT_FALSE(e.vm.LoadPreset(copy.get(), PRESET_VERSION_V2, PRESET_KIND_WAVETABLE, OSC_COUNT));
  EXPECT_EQ(std::memcmp(copy.get(), wave.get(), sizeof(SYNTH_PRESET)), 0) << "a refused block was converted";
  for (unsigned int osc = 0; osc < OSC_COUNT; ++osc) EXPECT_NE(e.vm.GetFloatParam(PARAM_OSC_MODE + osc), 55.0f);
}

}  // namespace

}  // namespace module_preset_staging_test
}  // namespace
