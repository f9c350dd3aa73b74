// Whole-sound changes build their samples, voice objects, filter memory and
// band-limited tables on their own threads before the engine lock, and the
// render thread swaps the new filter memory in at a block start: restores,
// preset loads, sample loads and saves run at once while a chord plays.
// Under ThreadSanitizer (MORLAVINE_TSAN=ON) every access must be ordered;
// elsewhere the outcome is checked.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/ICommandHandler.h"
#include "engine/ParamIds.h"
#include "engine/SynthTypes.h"
#include "host/vst/VstSynth.h"
#include "tests/conformance/HostHarness.h"

namespace {

const UInt32 BLOCK = 128;
const unsigned int SAMPLE_MODE = 56;
const unsigned int COMB_MODE = 22;

// Two sounds that differ in everything a change prepares: the voice limit
// and unison count (voice objects, filter memory), the filter modes (the
// pages a first chord writes), the oversampling factor (another pool and
// other tables) and the samples.
void Sound(ICommandHandler* c, unsigned int k) {
  c->SetIntParam(PARAM_MAX_VOICES, k ? 4 : 2);
  c->SetIntParam(PARAM_UNISON_COUNT, k ? 2 : 1);
  c->SetFloatParam(PARAM_OVERSAMPLING, k ? 0.0f : 2.0f);  // 4x, 2x
  c->SetIntParam(PARAM_OSC_FILTER_MODE + 0, k ? COMB_MODE : 3);
  std::vector<float> left(2048 + 512 * k), right(left.size());
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = 0.25f * static_cast<float>((i / (20 + k)) % 2 ? 1 : -1);
    right[i] = -left[i];
  }
  char name[] = "tone";
  c->SetIntParam(PARAM_OSC_MODE + 1, SAMPLE_MODE);
  c->LoadSampleFromMemory(1, left.data(), right.data(), static_cast<unsigned int>(left.size()), 44100.0f, name);
}

}  // namespace

TEST(SoundChangeTsan, RestoresLoadsSamplesAndSavesWhileRendering) {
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
  std::atomic<int> failed{0};
  std::thread render([&] {
    int blocks = 0;
    while (blocks < 40 || !stop.load()) {
      if (blocks % 16 == 0)
        for (UInt8 note : {48, 55, 60}) host.NoteOn(0, note, 100, 0);
      if (host.Render(BLOCK) != noErr) ++dirty;
      SAMPLE_CHECK check;
      check.Add(host.Left(), BLOCK);
      check.Add(host.Right(), BLOCK);
      if (!check.Clean()) ++dirty;
      ++blocks;
    }
  });
  std::thread saves([&] {
    for (int round = 0; round < 6; ++round) {
      OSStatus err = noErr;
      CCFHolder saved = host.SaveState(&err);
      if (err != noErr || !saved) ++failed;
      void* chunk = nullptr;
      if (host.Vst()->getChunk(&chunk) <= 0 || !chunk) ++failed;
    }
  });
  std::thread samples([&] {
    std::vector<float> wave(1024, 0.1f);
    char name[] = "edit";
    for (int round = 0; round < 6; ++round)
      if (!commands->LoadSampleFromMemory(2, wave.data(), wave.data(), 1024, 48000.0f, name)) ++failed;
  });
  std::unique_ptr<SYNTH_PRESET> image(new SYNTH_PRESET);
  for (int round = 0; round < 4; ++round) {
    *image = *presets[round % 2];
    if (!commands->LoadPreset(image.get(), PRESET_VERSION_V3, 0, 0)) ++failed;
    if (host.RestoreState(states[(round + 1) % 2].Get()) != noErr) ++failed;
  }
  saves.join();
  samples.join();
  stop = true;
  render.join();
  EXPECT_EQ(dirty.load(), 0);
  EXPECT_EQ(failed.load(), 0);
}
