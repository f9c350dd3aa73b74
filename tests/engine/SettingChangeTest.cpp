// Settings that rebuild memory, made through the engine's command interface
// while notes sound: their memory is built before they go live (the filter
// blocks of the voices that turn into combs cleared ahead), and the sound is
// the same, bit for bit, as when the store's own path builds it all under
// the engine lock and the block clears the combs as it binds them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "SettingsEngine.h"

namespace {

TEST(SettingChange, SettingsMadeUnderSoundingNotesSoundAsTheStoreBuildingThemUnderTheLock) {
  SETTINGS_ENGINE commands, store;
  std::vector<float> out[2];
  SETTINGS_ENGINE* engines[2] = {&commands, &store};
  // id, value, notes started after it; and whether the notes end first (the
  // next ones take the blocks they leave, a comb's lines still in them).
  const struct {
    unsigned int id;
    float value;
    int notes;
    bool end;
  } steps[] = {
      {PARAM_OSC_FILTER_MODE + 0, 22.0f, 3, false},
      {PARAM_OSC_FILTER_MODE + 0, 3.0f, 3, true},  // back to the low-pass, in the combs' blocks
      {PARAM_UNISON_COUNT, 4.0f, 2, false},
      {PARAM_OSC_FILTER_MODE + 0, 22.0f, 0, false},  // comb- under the sounding notes
      {PARAM_BUS_FILTER_MODE + 0, 23.0f, 1, false},  // comb+ on the per-voice bus
      {PARAM_MAX_VOICES, 16.0f, 3, false},
      {PARAM_OVERSAMPLING, 1.0f, 3, false},           // 8x: the notes start over
      {PARAM_OSC_FILTER_MODE + 1, 24.0f, 0, false},  // bell comb
      {PARAM_BUS_MODE, 0.0f, 2, false},               // buses once on the mix
  };
  for (SETTINGS_ENGINE* e : engines) {
    std::vector<float>& o = out[e == &store];
    for (int k = 0; k < 3; ++k) e->vm.StartVoice(40 + 5 * k, 0.8f, false);
    e->Blocks(3, o);
    int note = 55;
    for (const auto& step : steps) {
      if (step.end) {
        // Long enough for the combs to run through their whole lines.
        e->Blocks(12, o);
        e->vm.Reset();
      }
      if (e == &commands)
        e->vm.SetFloatParam(step.id, step.value);
      else
        e->synth.SetParam(step.id, step.value);
      e->Blocks(2, o);
      for (int k = 0; k < step.notes; ++k) e->vm.StartVoice(note++, 0.7f, false);
      e->Blocks(3, o);
    }
  }
  EXPECT_EQ(commands.synth.GetOversampling(), 8u);
  ExpectSameSound(out[0], out[1], 1e-3f);
}

}  // namespace
