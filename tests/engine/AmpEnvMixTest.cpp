// The sub-voice tail in one pass (CAmpEnv::MixVoice) against the stages it
// folds together, run one after another as separate passes: the bus output
// gains, the amp envelope and the store or add into the bus mixes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ModulationFixture.h"
#include "dsp/BusOutput.h"
#include "engine/AmpEnv.h"
#include "engine/Buffers.h"

namespace {
namespace amp_env_mix_test {

namespace {

const unsigned int kHostBlock = 256;

// What a bus input holds for the block.
enum INPUT_KIND { INPUT_SOUND, INPUT_PLUS_ZERO, INPUT_MINUS_ZERO, INPUT_ZERO_THEN_SOUND, INPUT_SOUND_THEN_ZEROS };
// What the amp envelope and voice switch buffers hold.
enum GAIN_KIND {
  GAIN_RAMP,
  GAIN_HELD,
  GAIN_ZERO,
  GAIN_SIGNED_ZEROS,
  GAIN_HELD_THEN_STEP,
  GAIN_NOT_FINITE,
  GAIN_LEGATO_RELEASE
};

struct MIX_CASE {
  const char* name;
  // Oversampling factor; Check multiplies hostFrames by it to get the frame count.
  unsigned int oversampling;
  unsigned int hostFrames;
  // When true, the bus output gains are applied: as a separate Process pass in the reference, and
  // through the outputs array in MixVoice. When false, neither path applies bus gains.
  bool perVoiceBuses;
  float level[2];  // bus level; g = 4 level^2 (0.5 gives 1)
  float pan[2];
  // When set, SetOutputs starts each level at 0.1 and then sets the target, so the gains ramp
  // across the block.
  bool moving;  // the level ramps through the block
  INPUT_KIND input[2];
  GAIN_KIND gain;
};

class AmpEnvMixTest : public ModulationFixture {
 protected:
  AmpEnvMixTest() : amp(&synth), out0(&synth), out1(&synth) {
    params.SetBlockSize(kHostBlock);
    matrix.SetBlockSize(kHostBlock);
    out0.SetInstance(0);
    out1.SetInstance(1);
    SetPlain(PARAM_ENV_ON + 3, 1.0f);
  }

  // Sound with varied signs and sizes, and a few exact zeros of both signs.
  static void Fill(float* x, unsigned int n, INPUT_KIND kind, uint32_t seed) {
    // Both channels of a bus use the same kind but different seeds (11/23 or 31/47, plus the bus
    // index), so the channels differ.
    for (unsigned int i = 0; i < n; ++i) {
      // 32-bit linear congruential step; unsigned overflow wraps the result modulo 2^32.
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits divided by 2^24 give [0, 1), which is shifted and scaled to [-1.5, 1.5).
      const float v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 3.0f;
      switch (kind) {
        case INPUT_PLUS_ZERO: x[i] = 0.0f; break;
        case INPUT_MINUS_ZERO: x[i] = -0.0f; break;
        // Zeros until the last three samples: with 2048 frames, only samples 2045 to 2047 sound.
        case INPUT_ZERO_THEN_SOUND: x[i] = i + 3 < n ? 0.0f : v; break;
        // Sound, then x times a zero gain: zeros of both signs.
        case INPUT_SOUND_THEN_ZEROS: x[i] = i < 300 ? v : v * 0.0f; break;
        // +0 at i = 5, 42, 79 and so on, and -0 at i = 7, 48, 89 and so on. Where both rules
        // match, +0 wins because it is tested first.
        default: x[i] = (i % 37 == 5) ? 0.0f : (i % 41 == 7 ? -0.0f : v); break;
      }
    }
  }

  // Fills n host-rate entries, not oversampled frames, of the matrix's amp envelope and voice
  // switch buffers, then sets the voice state to suit the kind.
  void FillGain(GAIN_KIND kind, unsigned int n, CVoice* v) {
    float* env = matrix.GetAmpEnv();
    float* sw = matrix.GetVoiceSwitch();
    for (unsigned int j = 0; j < n; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(n);
      switch (kind) {
        case GAIN_HELD: env[j] = 0.7f; sw[j] = 1.0f; break;
        case GAIN_ZERO: env[j] = 0.0f; sw[j] = 1.0f; break;
        // +0 and -0 gains in one block: one held value or two.
        case GAIN_SIGNED_ZEROS: env[j] = j == n - 1 ? -0.0f : 0.0f; sw[j] = 1.0f; break;
        case GAIN_HELD_THEN_STEP: env[j] = j == n - 1 ? 0.71f : 0.7f; sw[j] = 1.0f; break;
        // With n = 256 there is a NaN at index 85 and infinity at index 128; the rest ramps with
        // t.
        case GAIN_NOT_FINITE: env[j] = j == n / 2 ? INFINITY : (j == n / 3 ? NAN : t); sw[j] = 1.0f; break;
        // Ramp: the envelope rises as 1.3 t² while the switch falls from 1 towards 0.1. At t = 0.5
        // the envelope is 0.325 and the switch is 0.55.
        default: env[j] = 1.3f * t * t; sw[j] = 1.0f - 0.9f * t; break;
      }
    }
    // Only the legato kind changes the voice mode and puts the switch into release at level 0.6.
    // All other kinds use mode 0 with the switch on.
    const bool legato = kind == GAIN_LEGATO_RELEASE;
    SetPlain(PARAM_VOICE_MODE, legato ? 2.0f : 0.0f);
    SetPlain(PARAM_ARP_ON, 0.0f);
    v->GetVoiceSwitchState()->state = legato ? VOICE_SWITCH_RELEASE : VOICE_SWITCH_ON;
    v->SetVoiceSwitchReleaseLevel(0.6f);
  }

  void SetOutputs(const MIX_CASE& c) {
    for (unsigned int b = 0; b < 2; ++b) {
      // A moving case starts at 0.1 so that setting the target on the next line creates a ramp.
      SetModulatable(PARAM_BUS_LEVEL + b, c.moving ? 0.1f : c.level[b]);
      SetModulatable(PARAM_BUS_PAN + b, c.pan[b]);
      // A new value with its ramp ahead: the gains move through the block.
      if (c.moving) params.SetParam(PARAM_BUS_LEVEL + b, c.level[b]);
    }
  }

  // One sub-voice into the mixes both ways; the mixes already hold an
  // earlier sub-voice unless store is set.
  void Check(const MIX_CASE& c, bool store) {
    synth.SetOversampling(c.oversampling);
    // The mix works at the oversampled rate: for example, 100 host frames at 8x give 800 frames
    // per channel.
    const unsigned int frames = c.hostFrames * c.oversampling;
    SetOutputs(c);
    out0.UpdateParams(c.hostFrames);
    out1.UpdateParams(c.hostFrames);
    // A moving case whose gains did not actually ramp would only repeat a constant case, so this
    // checks that the ramp is really in effect.
    if (c.moving) {
      ASSERT_FALSE(out0.IsConstant()) << c.name;
    }
    auto v = StartVoice();
    FillGain(c.gain, c.hostFrames, v.get());

    // The in and mix buffers go through the separate passes. The fusedIn and fused copies go
    // through MixVoice, so each path starts from identical bits.
    CStereoBuffer in[2], fusedIn[2], mix[2], fused[2];
    for (unsigned int b = 0; b < 2; ++b) {
      for (CStereoBuffer* s : {&in[b], &fusedIn[b], &mix[b], &fused[b]}) s->SetSamplesCount(frames);
      Fill(in[b].GetLeftBuffer(), frames, c.input[b], 11u + b);
      Fill(in[b].GetRightBuffer(), frames, c.input[b], 23u + b);
      // An earlier sub-voice's sum: never -0.
      Fill(mix[b].GetLeftBuffer(), frames, INPUT_SOUND, 31u + b);
      Fill(mix[b].GetRightBuffer(), frames, INPUT_SOUND, 47u + b);
      // Adding +0 turns each -0 that Fill placed (at i % 41 == 7) into +0, so the earlier sum
      // never holds -0.
      for (unsigned int i = 0; i < frames; ++i) {
        mix[b].GetLeftBuffer()[i] += 0.0f;
        mix[b].GetRightBuffer()[i] += 0.0f;
      }
      // Each copy spans 2 * frames floats from the left pointer, taking the right channel too,
      // because it follows the left one in memory.
      std::memcpy(fusedIn[b].GetLeftBuffer(), in[b].GetLeftBuffer(), 2 * frames * sizeof(float));
      std::memcpy(fused[b].GetLeftBuffer(), mix[b].GetLeftBuffer(), 2 * frames * sizeof(float));
    }

    // The separate passes.
    if (c.perVoiceBuses) {
      out0.Process(in[0].GetLeftBuffer(), in[0].GetRightBuffer(), frames);
      out1.Process(in[1].GetLeftBuffer(), in[1].GetRightBuffer(), frames);
    }
    for (unsigned int b = 0; b < 2; ++b) {
      // The amp envelope scales in[b] in place, so in[b] is overwritten.
      amp.Process(v.get(), in[b].GetLeftBuffer(), in[b].GetRightBuffer(), frames);
      float* m = mix[b].GetLeftBuffer();  // both channels, one after the other
      const float* x = in[b].GetLeftBuffer();
      // Store writes x + 0, which turns a -0 sample into +0; add sums onto the earlier mix.
      // MixVoice must reproduce both rules exactly.
      for (unsigned int i = 0; i < 2 * frames; ++i) m[i] = store ? x[i] + 0.0f : m[i] + x[i];
    }

    const CBusOutput* outputs[2] = {&out0, &out1};
    amp.MixVoice(v.get(), fusedIn, fused, c.perVoiceBuses ? outputs : nullptr, store, frames);

    for (unsigned int b = 0; b < 2; ++b) {
      const std::string what = std::string(c.name) + (store ? " store" : " add") + " bus " + std::to_string(b);
      // memcmp compares bits, so +0 against -0 counts as a difference, and equal NaNs count as
      // equal. A float comparison would get both of these wrong.
      ASSERT_EQ(0, std::memcmp(mix[b].GetLeftBuffer(), fused[b].GetLeftBuffer(), 2 * frames * sizeof(float)))
          << what << ": first difference at " << FirstDifference(mix[b], fused[b], frames);
      // The inputs are read, not written.
      Fill(in[b].GetLeftBuffer(), frames, c.input[b], 11u + b);
      ASSERT_EQ(0, std::memcmp(in[b].GetLeftBuffer(), fusedIn[b].GetLeftBuffer(), frames * sizeof(float))) << what;
    }
  }

  // Returns the first float index, across both channels, whose bits differ, or 2 * frames when
  // none do.
  static unsigned int FirstDifference(CStereoBuffer& a, CStereoBuffer& b, unsigned int frames) {
    for (unsigned int i = 0; i < 2 * frames; ++i)
      if (std::memcmp(a.GetLeftBuffer() + i, b.GetLeftBuffer() + i, sizeof(float)) != 0) return i;
    return 2 * frames;
  }

  CAmpEnv amp;
  CBusOutput out0;
  CBusOutput out1;
};

TEST_F(AmpEnvMixTest, OnePassGivesTheSeparatePassesBits) {
  const INPUT_KIND S = INPUT_SOUND, Z = INPUT_PLUS_ZERO, M = INPUT_MINUS_ZERO, T = INPUT_ZERO_THEN_SOUND,
                   Q = INPUT_SOUND_THEN_ZEROS;
  const MIX_CASE cases[] = {
      {"shared buses, ramp gain", 2, 256, false, {0.5f, 0.5f}, {0.5f, 0.5f}, false, {S, S}, GAIN_RAMP},
      {"shared buses, 4x, silent bus 2", 4, 200, false, {0.5f, 0.5f}, {0.5f, 0.5f}, false, {S, Z}, GAIN_RAMP},
      {"unity gains", 2, 256, true, {0.5f, 0.5f}, {0.0f, 1.0f}, false, {S, S}, GAIN_HELD},
      {"zero level", 2, 256, true, {0.0f, 0.0f}, {0.5f, 0.5f}, false, {S, S}, GAIN_RAMP},
      {"other gains, 8x over two chunks", 8, 100, true, {0.37f, 0.81f}, {0.3f, 0.9f}, false, {S, S}, GAIN_RAMP},
      {"odd host length, 4x", 4, 129, true, {0.6f, 0.2f}, {0.7f, 0.1f}, false, {S, S}, GAIN_HELD},
      {"level ramping", 2, 256, true, {0.9f, 0.3f}, {0.4f, 0.6f}, true, {S, S}, GAIN_RAMP},
      {"level ramping, silent", 8, 64, true, {0.9f, 0.3f}, {0.4f, 0.6f}, true, {Z, Z}, GAIN_RAMP},
      {"silent buses", 2, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {Z, Z}, GAIN_RAMP},
      {"minus zero inputs", 4, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {M, M}, GAIN_RAMP},
      {"minus zero, shared", 2, 256, false, {0.5f, 0.5f}, {0.5f, 0.5f}, false, {M, Z}, GAIN_HELD},
      {"sound at the very end", 8, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {T, T}, GAIN_RAMP},
      {"sound, then signed zeros", 4, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {Q, Q}, GAIN_RAMP},
      {"sound, then signed zeros, shared", 8, 100, false, {0.5f, 0.5f}, {0.5f, 0.5f}, false, {Q, S}, GAIN_HELD},
      {"envelope closed", 2, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {S, Z}, GAIN_ZERO},
      {"signed zero gains", 4, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {S, M}, GAIN_SIGNED_ZEROS},
      {"signed zero gains, shared", 2, 256, false, {0.5f, 0.5f}, {0.5f, 0.5f}, false, {S, S}, GAIN_SIGNED_ZEROS},
      {"held gain, last step moves", 8, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {S, S}, GAIN_HELD_THEN_STEP},
      {"held gain, level ramping", 2, 256, true, {0.9f, 0.3f}, {0.4f, 0.6f}, true, {S, S}, GAIN_HELD},
      {"gain not finite, sound", 2, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {S, S}, GAIN_NOT_FINITE},
      {"gain not finite, silent", 4, 256, true, {0.5f, 0.7f}, {0.5f, 0.2f}, false, {Z, M}, GAIN_NOT_FINITE},
      {"gain not finite, shared", 2, 256, false, {0.5f, 0.5f}, {0.5f, 0.5f}, false, {Z, S}, GAIN_NOT_FINITE},
      {"legato release", 2, 256, true, {0.45f, 0.7f}, {0.5f, 0.2f}, false, {S, Z}, GAIN_LEGATO_RELEASE},
      {"legato release, 8x", 8, 33, false, {0.5f, 0.5f}, {0.5f, 0.5f}, false, {S, S}, GAIN_LEGATO_RELEASE},
  };
  // Each case runs twice, storing and then adding. Each Check sets the outputs again and starts a
  // fresh voice.
  for (const MIX_CASE& c : cases) {
    Check(c, true);
    Check(c, false);
  }
}

TEST_F(AmpEnvMixTest, OutputGainsReachTheMix) {
  // Measured rather than compared: a bus at level 0.5 (gain 1) panned hard
  // right, the voice's gain 0.5, added to a mix of ones.
  synth.SetOversampling(2);
  // Bus 0 has level 0.5, which gives gain 1, and pan 1.0, so all of it goes right. Bus 1 has level
  // 0, which gives gain 0.
  const MIX_CASE c = {"", 2, 8, true, {0.5f, 0.0f}, {1.0f, 0.5f}, false, {INPUT_SOUND, INPUT_SOUND}, GAIN_HELD};
  SetOutputs(c);
  out0.UpdateParams(8);
  out1.UpdateParams(8);
  auto v = StartVoice();
  FillGain(GAIN_HELD, 8, v.get());
  // This overwrites FillGain's held 0.7 with 0.5 so the expected sum is easy to read: 1 + 2 × 1 ×
  // 0.5 = 2.
  for (unsigned int j = 0; j < 8; ++j) matrix.GetAmpEnv()[j] = 0.5f;
  CStereoBuffer in[2], mix[2];
  for (unsigned int b = 0; b < 2; ++b) {
    in[b].SetSamplesCount(16);
    mix[b].SetSamplesCount(16);
    // The 32 floats written from the left pointer cover both 16-frame channels.
    for (unsigned int i = 0; i < 32; ++i) {
      in[b].GetLeftBuffer()[i] = 2.0f;
      mix[b].GetLeftBuffer()[i] = 1.0f;
    }
  }
  const CBusOutput* outputs[2] = {&out0, &out1};
  // The 8 host frames at 2x oversampling make 16 frames. Store is false, so the result is added
  // onto the ones.
  amp.MixVoice(v.get(), in, mix, outputs, false, 16);
  for (unsigned int i = 0; i < 16; ++i) {
    EXPECT_EQ(mix[0].GetLeftBuffer()[i], 1.0f);   // pan right: no left
    EXPECT_EQ(mix[0].GetRightBuffer()[i], 2.0f);  // 1 + 2 x 1 x 0.5
    EXPECT_EQ(mix[1].GetLeftBuffer()[i], 1.0f);   // level 0
    EXPECT_EQ(mix[1].GetRightBuffer()[i], 1.0f);
  }
}

}  // namespace

}  // namespace amp_env_mix_test
}  // namespace
