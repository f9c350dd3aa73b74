// Whole-sound changes build their samples, voice objects, filter memory and
// band-limited tables on their own threads before the engine lock, and the
// render thread swaps the new filter memory in at a block start: restores,
// preset loads, sample loads and saves run at once while a chord plays.
// Under ThreadSanitizer (MORLAVINE_TSAN=ON) every access must be ordered;
// elsewhere the outcome is checked.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/AccessLock.h"
#include "engine/GlobalSynth.h"
#include "engine/ICommandHandler.h"
#include "engine/MemoryPool.h"
#include "engine/ParamIds.h"
#include "engine/SynthTypes.h"
#include "engine/VoiceManager.h"
#include "host/vst/VstSynth.h"
#include "tests/conformance/HostHarness.h"

namespace {
namespace sound_change_tsan_test {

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

namespace {

// What the engine holds for its sound after the blocks that apply it: the
// factor in use, the filter memory's block size, and memory left beside it.
struct HELD_MEMORY {
  unsigned int factor = 0;
  unsigned int blockBytes = 0;
  size_t staged = 0;
};

HELD_MEMORY Held(CHostHarness& host) {
  for (int block = 0; block < 4; ++block) host.Render(BLOCK);
  CVoiceManager* engine = host.Vst()->GetVoiceManager();
  engine->ApplyPostedSettings();
  for (int block = 0; block < 4; ++block) host.Render(BLOCK);
  CAutoLock lock(engine->GetParamHandler()->GetLock());
  HELD_MEMORY held;
  held.factor = host.Vst()->GetGlobalSynth()->GetOversampling();
  held.blockBytes = host.Vst()->GetGlobalSynth()->GetFilterMemoryPool()->GetBlockSize();
  held.staged = engine->GetStagedBlockCount();
  return held;
}

}  // namespace

// A setting that rebuilds memory from the editor's thread, the same setting
// from a mapped controller on the render thread, and a whole-sound change,
// all at once while a chord plays: they end as one sound, whole. The sound
// is the loaded one, with or without the setting, and the engine holds the
// memory that sound needs, as a unit given that sound alone does.
TEST(SoundChangeTsan, SettingsAndAWholeSoundChangeAtOnceEndAsOneSound) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, BLOCK), noErr);
  ICommandHandler* commands = host.Commands();
  ASSERT_TRUE(host.Vst()->GetMidiMap()->AssignMidiCC(20, PARAM_OVERSAMPLING));
  std::unique_ptr<SYNTH_PRESET> loaded(new SYNTH_PRESET);
  Sound(commands, 1);  // 4x, combs, unison 2
  host.Render(BLOCK);
  ASSERT_GT(commands->SavePreset(loaded.get(), 0, 0), 0u);
  Sound(commands, 0);  // 2x
  host.Render(BLOCK);

  for (int round = 0; round < 6; ++round) {
    std::atomic<bool> stop{false};
    std::thread render([&] {
      for (int blocks = 0; blocks < 8 || !stop.load(); ++blocks) {
        if (blocks % 8 == 0)
          for (UInt8 note : {48, 55, 60}) host.NoteOn(0, note, 100, 0);
        if (blocks == 2 + round) host.Midi(0xB0, 20, round % 2 ? 0 : 127);  // 4x or 8x
        host.Render(BLOCK);
      }
    });
    std::thread setting([&] { commands->SetFloatParam(PARAM_OVERSAMPLING, round % 2 ? 2.0f : 1.0f); });
    std::unique_ptr<SYNTH_PRESET> image(new SYNTH_PRESET(*loaded));
    EXPECT_TRUE(commands->LoadPreset(image.get(), PRESET_VERSION_V3, 0, 0));
    setting.join();
    stop = true;
    render.join();
    const HELD_MEMORY held = Held(host);

    std::unique_ptr<SYNTH_PRESET> saved(new SYNTH_PRESET);
    ASSERT_GT(commands->SavePreset(saved.get(), 0, 0), 0u);
    const float oversampling = (*saved)[PARAM_OVERSAMPLING];
    SYNTH_PRESET expected(*loaded);
    expected.data[PARAM_OVERSAMPLING] = oversampling;
    EXPECT_EQ(std::memcmp(saved.get(), &expected, sizeof(expected)), 0) << "round " << round;

    // A unit given that sound alone.
    CHostHarness alone;
    ASSERT_EQ(alone.Start(44100.0, BLOCK), noErr);
    std::unique_ptr<SYNTH_PRESET> copy(new SYNTH_PRESET(*saved));
    ASSERT_TRUE(alone.Commands()->LoadPreset(copy.get(), PRESET_VERSION_V3, 0, 0));
    const HELD_MEMORY reference = Held(alone);
    EXPECT_EQ(held.factor, reference.factor) << "round " << round << ", oversampling setting " << oversampling;
    EXPECT_EQ(held.blockBytes, reference.blockBytes) << "round " << round;
    EXPECT_EQ(held.staged, 0u) << "round " << round;
    // Back to the other sound for the next round.
    Sound(commands, 0);
    host.Render(BLOCK);
  }
}

}  // namespace sound_change_tsan_test
}  // namespace
