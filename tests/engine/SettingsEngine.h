#pragma once
// An engine set up for the tests of settings that rebuild memory: two
// filtered oscillators, unison 3, an 8-voice limit, buses per voice, 4x
// oversampling, 256-frame blocks at 44.1 kHz; and its output recorded
// block by block; and the comparison of two such recordings.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"

struct SETTINGS_ENGINE {
  // staged false: without a preparer, every change is built by the block
  // that applies it.
  explicit SETTINGS_ENGINE(bool staged = true) : vm(&synth) {
    if (!staged) vm.GetParamHandler()->SetEnginePreparer(nullptr);
    synth.GetRandom().Seed(1);
    synth.SetParam(PARAM_UNISON_COUNT, 3.0f);
    synth.SetParam(PARAM_MAX_VOICES, 8.0f);
    synth.SetParam(PARAM_BUS_MODE, 1.0f);
    for (unsigned int k = 0; k < 2; ++k) {
      synth.SetParam(PARAM_OSC_ON + k, 1.0f);
      synth.SetParam(PARAM_OSC_FILTER_MODE + k, 3.0f + k);
    }
    synth.SetParam(PARAM_OVERSAMPLING, 0.0f);  // 4x, the factor the services start with
    vm.SetSampleRate(44100.0f);
    vm.SetBlockSize(256);
  }
  // Renders count blocks, appending each block's left then right channel.
  void Blocks(unsigned int count, std::vector<float>& out) {
    for (unsigned int b = 0; b < count; ++b) {
      float left[256] = {}, right[256] = {};
      vm.Generate(left, right, 256);
      out.insert(out.end(), left, left + 256);
      out.insert(out.end(), right, right + 256);
    }
  }
  CGlobalSynth synth;
  CVoiceManager vm;
};

// Two engines' recordings hold the same bits, and the first is not silent.
inline void ExpectSameSound(const std::vector<float>& a, const std::vector<float>& b, float minPeak) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
      ADD_FAILURE() << "first difference at block " << i / 512 << ", sample " << i % 512;
      break;
    }
  float peak = 0.0f;
  for (float v : a) peak = v > peak ? v : peak;
  EXPECT_GT(peak, minPeak);
}
