// Settings that rebuild memory, made through the engine's command interface
// while notes sound: their memory is built before they go live (the filter
// blocks of the voices that turn into combs mapped in ahead), and the sound
// is the same, bit for bit, as when the store's own path builds it all
// under the engine lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "dsp/FilterBank.h"
#include "engine/AccessLock.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/Voice.h"
#include "engine/VoiceManager.h"
#include "SettingsEngine.h"
#include "support/Resident.h"

namespace {
namespace setting_change_test {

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

// A bus filter (buses per voice, both carrying sound) turned into a comb
// under sounding notes from a thread that does not render: before the value
// goes live, the blocks of that bus of every sounding sub-voice are mapped
// in whole (the comb runs through them) and nothing of them is written;
// the block that binds the comb starts its lines' first lap. The other bus
// keeps its state.
TEST(SettingChange, ABusFilterTurnedIntoACombUnderSoundingNotesFindsItsBlocksMappedInAhead) {
  const struct {
    unsigned int bus;
    float mode;
  } cases[] = {{0, 22.0f}, {1, 23.0f}, {1, 24.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bus " << c.bus << ", mode " << c.mode);
    SETTINGS_ENGINE e;
    e.synth.SetParam(PARAM_OSC_BUS + 0, 0.5f);  // half of oscillator 1 into bus 2
    for (unsigned int b = 0; b < 2; ++b) e.synth.SetParam(PARAM_BUS_FILTER_MODE + b, 3.0f);
    std::vector<float> out;
    e.Blocks(1, out);  // the first block applies the set-up (and resets the voices)
    for (int k = 0; k < 3; ++k) e.vm.StartVoice(40 + 5 * k, 0.8f, false);
    e.Blocks(3, out);
    const unsigned int other = 1 - c.bus;
    auto subVoices = [&e](const std::function<void(CVoice*)>& f) {
      for (unsigned int v = 0; v < e.vm.GetVoiceCount(); ++v)
        for (unsigned int u = 0; u < e.vm.GetVoiceAt(v)->GetUnisonCount(); ++u) f(e.vm.GetVoiceAt(v)->GetVoice(u));
    };
    // Both buses' blocks, sub-voice after sub-voice: the other's state
    // words and the whole of this one's.
    auto snapshot = [&](std::vector<float>& kept, std::vector<float>& whole, std::vector<unsigned int>& cleared) {
      subVoices([&](CVoice* sub) {
        const BUS_STATE* o = sub->GetBusState(other);
        cleared.push_back(o->filterCleared);
        for (void* block : o->memory)
          kept.insert(kept.end(), static_cast<float*>(block), static_cast<float*>(block) + FilterBank::RESET_WORDS);
        const BUS_STATE* s = sub->GetBusState(c.bus);
        for (void* block : s->memory)
          whole.insert(whole.end(), static_cast<float*>(block), static_cast<float*>(block) + s->blockSize / 4);
      });
    };
    std::vector<float> keptBefore, wholeBefore;
    std::vector<unsigned int> clearedBefore;
    snapshot(keptBefore, wholeBefore, clearedBefore);
    ASSERT_EQ(clearedBefore.size(), 9u);  // three notes, unison 3

    std::thread([&]() { e.vm.SetFloatParam(PARAM_BUS_FILTER_MODE + c.bus, c.mode); }).join();

    {
      CAutoLock lock(e.vm.GetParamHandler()->GetLock());
      EXPECT_EQ(e.vm.GetFloatParam(PARAM_BUS_FILTER_MODE + c.bus), c.mode);  // made, for the next block
      unsigned int mapped = 0;
      subVoices([&](CVoice* sub) {
        const BUS_STATE* s = sub->GetBusState(c.bus);
        for (void* block : s->memory) mapped += AllResident(block, s->blockSize);
      });
      EXPECT_EQ(mapped, 18u);
      std::vector<float> keptNow, wholeNow;
      std::vector<unsigned int> clearedNow;
      snapshot(keptNow, wholeNow, clearedNow);
      EXPECT_EQ(clearedNow, clearedBefore);
      EXPECT_TRUE(keptNow == keptBefore);
      EXPECT_TRUE(wholeNow == wholeBefore);  // nothing written ahead
      EXPECT_NE(std::count(keptNow.begin(), keptNow.end(), 0.0f), static_cast<long>(keptNow.size()));  // the other bus carries sound
    }
    // The next block binds the comb: its lines start their first lap.
    e.Blocks(1, out);
    CAutoLock lock(e.vm.GetParamHandler()->GetLock());
    unsigned int started = 0;
    subVoices([&](CVoice* sub) {
      const BUS_STATE* s = sub->GetBusState(c.bus);
      started += s->filterCleared == (c.mode == 24.0f ? 3u : 2u) && s->combLap[0] == 0;
    });
    EXPECT_EQ(started, 9u);
  }
}

}  // namespace

}  // namespace setting_change_test
}  // namespace
