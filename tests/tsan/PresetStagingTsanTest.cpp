// Preset loads and state restores build their effects and wavetable levels
// on their own threads before the engine lock, while the render thread plays
// and a third thread changes single effect cells: under ThreadSanitizer
// (MORLAVINE_TSAN=ON) every access must be ordered; elsewhere the outcome
// is checked.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/EffectsMatrix.h"
#include "engine/ICommandHandler.h"
#include "engine/ParamIds.h"
#include "engine/SynthTypes.h"
#include "engine/VoiceManager.h"
#include "host/vst/VstSynth.h"
#include "tests/conformance/HostHarness.h"

namespace {
namespace preset_staging_tsan_test {

namespace {

const UInt32 BLOCK = 256;

// A full matrix (every effect id somewhere) and a user wavetable on
// oscillator 2, both differing with k.
void Sound(ICommandHandler* c, unsigned int k) {
  for (unsigned int cell = 0; cell < 16; ++cell) {
    c->SetIntParam(PARAM_FXMTX_CELL_FX + cell, 1 + (cell + 7 * k) % 20);
    c->SetIntParam(PARAM_FXMTX_CELL_ON + cell, 1);
  }
  std::vector<float> wave(WAVETABLE_LENGTH);
  for (unsigned int i = 0; i < WAVETABLE_LENGTH; ++i)
    wave[i] = static_cast<float>(std::sin(2.0 * M_PI * (k + 1) * i / WAVETABLE_LENGTH));
  char name[16] = "Staged";
  c->SetOscWaveTable(wave.data(), name, 1);
}

}  // namespace

TEST(PresetStagingTsan, LoadsRestoresAndCellChangesWhileRendering) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, BLOCK), noErr);
  ICommandHandler* commands = host.Commands();
  ASSERT_NE(commands, nullptr);
  std::vector<std::unique_ptr<SYNTH_PRESET>> presets;
  std::vector<CCFHolder> states;
  for (unsigned int k = 0; k < 2; ++k) {
    Sound(commands, k);
    host.Render(BLOCK);
    presets.emplace_back(new SYNTH_PRESET);
    ASSERT_GT(commands->SavePreset(presets.back().get(), 0, 0), 0u);
    states.push_back(host.SaveState());
    ASSERT_TRUE(states.back());
  }

  std::atomic<bool> stop{false};
  std::atomic<int> dirty{0};
  std::thread render([&] {
    int blocks = 0;
    while (blocks < 60 || !stop.load()) {
      if (blocks % 20 == 0)
        for (UInt8 note : {48, 55, 60}) host.NoteOn(0, note, 100, 0);
      if (host.Render(BLOCK) != noErr) ++dirty;
      SAMPLE_CHECK check;
      check.Add(host.Left(), BLOCK);
      check.Add(host.Right(), BLOCK);
      if (!check.Clean()) ++dirty;
      ++blocks;
    }
  });
  std::thread cells([&] {
    for (int round = 0; round < 40; ++round) {
      commands->SetIntParam(PARAM_FXMTX_CELL_FX + static_cast<unsigned int>(round % 16), 1 + (round * 3) % 20);
      std::this_thread::yield();
    }
  });
  std::unique_ptr<SYNTH_PRESET> image(new SYNTH_PRESET);
  for (int round = 0; round < 8; ++round) {
    *image = *presets[round % 2];
    EXPECT_TRUE(commands->LoadPreset(image.get(), PRESET_VERSION_V3, 0, 0));
    EXPECT_EQ(host.RestoreState(states[(round + 1) % 2].Get()), noErr);
  }
  cells.join();
  stop = true;
  render.join();
  EXPECT_EQ(dirty.load(), 0);
}

}  // namespace preset_staging_tsan_test
}  // namespace
