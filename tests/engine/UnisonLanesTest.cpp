// The lock-step unison renderer (sub-voices stage by stage, their filter
// passes side by side) against the one-sub-voice-at-a-time path: the same
// instrument, the same notes, the same bits, for every unison count, shared
// and per-voice buses, the filter modes, held and moving cutoffs, the
// oversampling factors and slices shorter than the block size.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "EngineFixture.h"
#include "bench/BenchSounds.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/Params.h"
#include "engine/Voice.h"
#include "engine/VoiceManager.h"

namespace {
namespace unison_lanes_test {

namespace {

const unsigned int BLOCK = 128;

typedef std::function<void(CVoiceManager&)> SETUP;

// Renders a short phrase (a chord with one note stopped and one started on
// the way, host blocks that split into shorter slices) with the heavy bench
// sound changed by setup; lockStep picks the unison renderer.
// started (when given) runs after the chord starts.
std::vector<float> Render(const SETUP& setup, bool lockStep, const SETUP& started) {
  TestDataDir dataDir;
  CGlobalSynth synth;
  synth.GetRandom().Seed(1);
  CVoiceManager vm(&synth);
  vm.SetLockStepUnison(lockStep);
  // A voice limit of 4 holds the phrase's notes (three, and one more while
  // a released one fades) without a steal, and sizes the filter memory,
  // which a comb maps in whole, for them rather than for 64 voices.
  BenchSounds::ApplyHeavySound(&vm, 4);
  // The effects matrix is downstream of the voices: off, to keep the test short.
  for (unsigned int k = 0; k < 4; ++k) vm.SetIntParam(PARAM_FXMTX_CELL_ON + k, 0);
  setup(vm);
  // The sound is set before the rate: the engine sizes and maps in its
  // memory once, for the finished sound, instead of once per setting.
  synth.SetSampleRate(44100.0f);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(BLOCK);
  std::vector<float> out;
  std::vector<float> left(BLOCK * 2), right(BLOCK * 2);
  vm.Generate(left.data(), right.data(), 0);
  const int chord[3] = {48, 55, 64};
  for (unsigned int k = 0; k < 3; ++k) vm.StartVoice(chord[k], 0.4f + 0.2f * static_cast<float>(k), false);
  if (started) started(vm);
  // 200 frames: a full slice and a shorter one.
  const unsigned int lengths[4] = {BLOCK, 200, 77, BLOCK};
  for (unsigned int b = 0; b < 24; ++b) {
    if (b == 8) vm.StopVoice(55);
    if (b == 12) vm.StartVoice(71, 0.9f, false);
    const unsigned int n = lengths[b % 4];
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    vm.Generate(left.data(), right.data(), n);
    out.insert(out.end(), left.begin(), left.begin() + n);
    out.insert(out.end(), right.begin(), right.begin() + n);
  }
  return out;
}

// Same bits, compared as bytes (NaN and -0 included), and not silence.
void ExpectSameBits(const SETUP& setup, const char* what, const SETUP& started = nullptr) {
  const std::vector<float> plain = Render(setup, false, started);
  const std::vector<float> lanes = Render(setup, true, started);
  ASSERT_EQ(plain.size(), lanes.size()) << what;
  float peak = 0.0f;
  for (float v : plain) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 1e-4f) << what;
  size_t first = plain.size();
  for (size_t i = 0; i < plain.size() && first == plain.size(); ++i)
    if (std::memcmp(&plain[i], &lanes[i], sizeof(float)) != 0) first = i;
  EXPECT_EQ(first, plain.size()) << what << ": first differing sample " << first;
}

SETUP Unison(unsigned int count, bool perVoiceBuses, unsigned int oversampling = 2) {
  return [=](CVoiceManager& vm) {
    vm.SetIntParam(PARAM_UNISON_COUNT, count);
    vm.SetFloatParam(PARAM_BUS_MODE, perVoiceBuses ? 1.0f : 0.0f);
    vm.SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(oversampling));
  };
}

// Routes a source to a parameter in a modulation slot.
void Route(CVoiceManager& vm, unsigned int slot, unsigned int source, unsigned int param, float depth) {
  vm.SetIntParam(PARAM_MOD_SOURCE + slot, source);
  vm.SetIntParam(PARAM_MOD_TARGET + slot, static_cast<unsigned int>(Params::ParamIdToModTarget(param)));
  vm.SetFloatParam(PARAM_MOD_DEPTH + slot, depth);
}

TEST(UnisonLanes, EveryUnisonCountWithSharedAndPerVoiceBusesGivesThePlainBits) {
  for (unsigned int count = 1; count <= MAX_UNISON; ++count)
    for (bool perVoice : {false, true}) {
      const std::string what = "unison " + std::to_string(count) + (perVoice ? " per-voice" : " shared");
      ExpectSameBits(Unison(count, perVoice), what.c_str());
    }
}

TEST(UnisonLanes, EveryFilterModeInTheOscillatorsAndBusesGivesThePlainBits) {
  // Each mode 0..25 in an oscillator filter and a bus filter (25: beyond
  // the bank, passes), four at a time: once with the bus stages in order 0
  // and most cutoffs held, once in order 1 with a fast envelope on every
  // cutoff, so that every pass ticks and, once the envelope rests, its
  // unchanged ticks run as one stretch.
  for (unsigned int first = 0; first <= 25; first += 4)
    for (bool moving : {false, true}) {
      SETUP setup = [=](CVoiceManager& vm) {
        Unison(5, true)(vm);
        for (unsigned int k = 0; k < 4; ++k) vm.SetIntParam(PARAM_OSC_FILTER_MODE + k, (first + k) % 26);
        vm.SetIntParam(PARAM_BUS_FILTER_MODE + 0, (first + 1) % 26);
        vm.SetIntParam(PARAM_BUS_FILTER_MODE + 1, (first + 3) % 26);
        vm.SetFloatParam(PARAM_BUS_CUTOFF + 1, 0.6f);
        vm.SetFloatParam(PARAM_BUS_ORDER + 0, moving ? 1.0f : 0.0f);
        vm.SetFloatParam(PARAM_BUS_ORDER + 1, moving ? 1.0f : 0.0f);
        if (!moving) return;
        vm.SetFloatParam(PARAM_ENV_ATTACK + 1, 0.0f);
        vm.SetFloatParam(PARAM_ENV_DECAY + 1, 0.05f);
        vm.SetFloatParam(PARAM_ENV_SUSTAIN + 1, 0.5f);
        vm.SetIntParam(PARAM_ENV_ON + 1, 1);
        for (unsigned int k = 0; k < 4; ++k) Route(vm, 2 + k, MOD_SOURCE_ENV1 + 1, PARAM_OSC_CUTOFF + k, 0.7f);
        Route(vm, 6, MOD_SOURCE_ENV1 + 1, PARAM_BUS_CUTOFF + 0, 0.3f);
        Route(vm, 7, MOD_SOURCE_ENV1 + 1, PARAM_BUS_RES + 1, 0.8f);
      };
      const std::string what = "modes from " + std::to_string(first) + (moving ? " moving" : " held");
      ExpectSameBits(setup, what.c_str());
    }
}

TEST(UnisonLanes, MovingCutoffsGlideOversamplingAndSpecialOscillatorsGiveThePlainBits) {
  struct CASE {
    const char* what;
    SETUP setup;
  };
  const CASE cases[] = {
      {"LFO and envelope on both bus cutoffs, the send, 4x",
       [](CVoiceManager& vm) {
         Unison(6, true, 4)(vm);
         vm.SetIntParam(PARAM_LFO_ON + 1, 1);
         Route(vm, 2, MOD_SOURCE_LFO1 + 1, PARAM_BUS_CUTOFF + 0, 0.9f);
         Route(vm, 3, MOD_SOURCE_ENV1, PARAM_BUS_CUTOFF + 1, 0.2f);
         Route(vm, 4, MOD_SOURCE_AMP_ENV, PARAM_OSC_RES + 2, 0.7f);
         vm.SetFloatParam(PARAM_BUS_SEND, 0.5f);
       }},
      {"LFO and envelope on the shared buses, which read the last sub-voice's",
       [](CVoiceManager& vm) {
         Unison(1, false)(vm);
         vm.SetIntParam(PARAM_LFO_ON + 1, 1);
         Route(vm, 2, MOD_SOURCE_LFO1 + 1, PARAM_BUS_CUTOFF + 0, 0.9f);
         Route(vm, 3, MOD_SOURCE_ENV1, PARAM_BUS_CUTOFF + 1, 1.0f);
       }},
      {"filter glide and the vibrato LFO, 8x",
       [](CVoiceManager& vm) {
         Unison(8, true, 8)(vm);
         vm.SetFloatParam(PARAM_FILTER_GLIDE, 1.0f);
         vm.SetFloatParam(PARAM_MASTER_GLIDE, 0.4f);
         vm.SetIntParam(PARAM_LFO_ON + 3, 1);
         Route(vm, 2, MOD_SOURCE_VIBRATO, PARAM_OSC_CUTOFF + 3, 0.3f);
       }},
      {"oscillators off and one without a filter",
       [](CVoiceManager& vm) {
         Unison(4, true)(vm);
         vm.SetIntParam(PARAM_OSC_ON + 1, 0);
         vm.SetIntParam(PARAM_OSC_ON + 2, 0);
         vm.SetIntParam(PARAM_OSC_FILTER_MODE + 0, 0);
         vm.SetFloatParam(PARAM_BUS_ON + 1, 0.0f);
       }},
      {"noise and the click, declick on",
       [](CVoiceManager& vm) {
         Unison(3, false)(vm);
         vm.SetIntParam(PARAM_OSC_MODE + 1, 44);
         vm.SetIntParam(PARAM_OSC_MODE + 2, 54);
         vm.SetFloatParam(PARAM_DECLICK, 1.0f);
       }},
      {"a sample oscillator (rendered one at a time)",
       [](CVoiceManager& vm) {
         Unison(4, true)(vm);
         vm.SetIntParam(PARAM_OSC_MODE + 3, 56);
       }},
  };
  for (const CASE& c : cases) ExpectSameBits(c.setup, c.what);
}

TEST(UnisonLanes, SubVoicesWithTheirOwnModulationGiveThePlainBits) {
  // The sub-voices of a note generate the same modulation unless their
  // states part: here each sub-voice's LFOs start at a phase of its own,
  // and one note's envelopes are a stage ahead in some sub-voices.
  SETUP setup = [](CVoiceManager& vm) {
    Unison(7, true)(vm);
    vm.SetIntParam(PARAM_LFO_ON + 1, 1);
    Route(vm, 2, MOD_SOURCE_LFO1 + 1, PARAM_BUS_CUTOFF + 1, 0.6f);
    Route(vm, 3, MOD_SOURCE_LFO1, PARAM_OSC_LEVEL + 2, 0.6f);
    Route(vm, 4, MOD_SOURCE_ENV1, PARAM_OSC_PAN + 1, 0.9f);
  };
  SETUP parted = [](CVoiceManager& vm) {
    for (unsigned int v = 0; v < vm.GetVoiceCount(); ++v) {
      CVoice* voice = vm.GetVoiceAt(v);
      for (unsigned int i = 1; i < voice->GetUnisonCount(); ++i) {
        voice->GetVoice(i)->GetLfoState(0)->phase = 0.11f * static_cast<float>(i);
        voice->GetVoice(i)->GetLfoState(1)->phase = 0.07f * static_cast<float>(i + v);
        if (v == 1 && (i & 1)) voice->GetVoice(i)->GetEnvState(0)->stage = ENV_STAGE_DECAY;
      }
    }
  };
  ExpectSameBits(setup, "sub-voices apart", parted);
}

TEST(UnisonLanes, LanesRepeatingTheirNotesFirstGenerationGiveThePlainBits) {
  // A lane whose generators start where its note's first lane started takes
  // that lane's modulation without generating: around a sub-voice apart in
  // the middle of a note (the buffers then hold another lane's), with
  // random LFOs whose shared values a later note's start reads, and with
  // an MSEG (never repeated).
  struct CASE {
    const char* what;
    SETUP setup;
    SETUP started;
  };
  const CASE cases[] = {
      {"one sub-voice apart",
       [](CVoiceManager& vm) {
         Unison(8, true)(vm);
         vm.SetIntParam(PARAM_LFO_ON + 0, 1);
         vm.SetIntParam(PARAM_LFO_TRIGGER + 0, LFO_TRIGGER_POLY);
         Route(vm, 2, MOD_SOURCE_LFO1, PARAM_OSC_LEVEL + 1, 0.7f);
         Route(vm, 3, MOD_SOURCE_LFO1, PARAM_OSC_CUTOFF + OSC_RENDER_ORDER[0], 0.8f);
       },
       [](CVoiceManager& vm) {
         for (unsigned int v = 0; v < vm.GetVoiceCount(); ++v) {
           CVoice* voice = vm.GetVoiceAt(v);
           voice->GetVoice(2 + v % 3)->GetLfoState(0)->phase = 0.3f;
         }
       }},
      {"random LFOs, free and per voice",
       [](CVoiceManager& vm) {
         Unison(5, true)(vm);
         for (unsigned int k = 0; k < 2; ++k) {
           vm.SetIntParam(PARAM_LFO_ON + k, 1);
           vm.SetIntParam(PARAM_LFO_SHAPE + k, 8 + k);
           vm.SetFloatParam(PARAM_LFO_RATE + k, 1.0f);
         }
         vm.SetIntParam(PARAM_LFO_TRIGGER + 0, LFO_TRIGGER_FREE);
         vm.SetIntParam(PARAM_LFO_TRIGGER + 1, LFO_TRIGGER_POLY);
         Route(vm, 2, MOD_SOURCE_LFO1, PARAM_BUS_CUTOFF + 0, 0.8f);
         Route(vm, 3, MOD_SOURCE_LFO1 + 1, PARAM_OSC_PAN + 2, 0.9f);
       },
       [](CVoiceManager& vm) {
         CVoice* voice = vm.GetVoiceAt(1);
         voice->GetVoice(3)->GetLfoState(1)->phase = 0.999f;
       }},
      {"an MSEG",
       [](CVoiceManager& vm) {
         Unison(4, true)(vm);
         vm.SetIntParam(PARAM_MSEG_ON + 0, 1);
         Route(vm, 2, MOD_SOURCE_MSEG1, PARAM_OSC_CUTOFF + 2, 0.6f);
       },
       nullptr},
      // A generator modulated by one that runs after it (the LFOs before
      // the envelopes, the amplitude envelope last) reads what the
      // previous sub-voice's generation left in that source's buffer: for
      // a note's second lane, its first lane's values, for the first lane
      // those of the note before.
      {"an LFO's amount from an envelope",
       [](CVoiceManager& vm) {
         Unison(4, true)(vm);
         vm.SetIntParam(PARAM_ENV_ON + 1, 1);
         vm.SetFloatParam(PARAM_ENV_VELSCALE + 1, 1.0f);
         vm.SetIntParam(PARAM_LFO_ON + 0, 1);
         vm.SetIntParam(PARAM_LFO_TRIGGER + 0, LFO_TRIGGER_POLY);
         vm.SetFloatParam(PARAM_LFO_AMOUNT + 0, 0.2f);
         Route(vm, 2, MOD_SOURCE_ENV1 + 1, PARAM_LFO_AMOUNT + 0, 0.9f);
         Route(vm, 3, MOD_SOURCE_LFO1, PARAM_OSC_CUTOFF + OSC_RENDER_ORDER[0], 0.8f);
         Route(vm, 4, MOD_SOURCE_LFO1, PARAM_OSC_LEVEL + 2, 0.7f);
       },
       nullptr},
      {"an envelope's attack from a later envelope",
       [](CVoiceManager& vm) {
         Unison(3, true)(vm);
         vm.SetIntParam(PARAM_ENV_ON + 0, 1);
         vm.SetIntParam(PARAM_ENV_ON + 1, 1);
         vm.SetFloatParam(PARAM_ENV_VELSCALE + 1, 1.0f);
         vm.SetFloatParam(PARAM_ENV_ATTACK + 0, 0.3f);
         Route(vm, 2, MOD_SOURCE_ENV1 + 1, PARAM_ENV_ATTACK + 0, 0.9f);
         Route(vm, 3, MOD_SOURCE_ENV1, PARAM_OSC_CUTOFF + OSC_RENDER_ORDER[0], 0.8f);
         Route(vm, 4, MOD_SOURCE_ENV1, PARAM_BUS_CUTOFF + 0, 0.7f);
       },
       nullptr},
  };
  for (const CASE& c : cases) ExpectSameBits(c.setup, c.what, c.started);
}

TEST(UnisonLanes, FrequencyModulationFromOnAndOffPartnersGivesThePlainBits) {
  // Oscillators 1 and 3 read their partners' raw waves (oscillators 2 and
  // 4) as FM sources: from a partner that is on, that is off, and that is
  // off but still renders for the modulation.
  for (unsigned int partnerOn : {0u, 1u}) {
    SETUP setup = [=](CVoiceManager& vm) {
      Unison(3, true)(vm);
      vm.SetFloatParam(PARAM_OSC_FM + 0, 0.6f);
      vm.SetFloatParam(PARAM_OSC_FM + 2, 0.4f);
      vm.SetIntParam(PARAM_OSC_ON + 1, partnerOn);
      vm.SetIntParam(PARAM_OSC_ON + 3, 1 - partnerOn);
    };
    ExpectSameBits(setup, partnerOn ? "oscillator 2 on" : "oscillator 2 off");
  }
}

TEST(UnisonLanes, NotesFadingThroughTheVoiceSwitchGiveThePlainBits) {
  // Notes of one group in different voice-switch states: a voice limit of
  // two steals the oldest notes of the chord (and again when a note comes
  // in later), and a muted note fades out beside sounding ones.
  for (unsigned int count : {1u, 2u, 3u}) {
    SETUP setup = [=](CVoiceManager& vm) {
      Unison(count, true)(vm);
      vm.SetIntParam(PARAM_MAX_VOICES, 2);
    };
    SETUP muted = [](CVoiceManager& vm) { vm.MuteVoice(64); };
    const std::string what = "unison " + std::to_string(count);
    ExpectSameBits(setup, (what + " stolen").c_str());
    ExpectSameBits(Unison(count, false), (what + " muted").c_str(), muted);
  }
}

}  // namespace

}  // namespace unison_lanes_test
}  // namespace
