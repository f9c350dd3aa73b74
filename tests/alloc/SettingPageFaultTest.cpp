// A bus filter setting made under a sounding chord by a thread that does not
// render, with the buses running once on the mix: the blocks the bus voice
// holds for that bus, which a comb writes whole, are mapped in before the
// value goes live, so the render thread that plays on faults in no more
// than a few pages. The blocks are large (96 kHz, 8x oversampling: about
// 116 pages each) so that a comb's two blocks mapped in by the render
// thread stand far above that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "support/ThreadFaults.h"

namespace {
namespace setting_page_fault_test {

namespace {

const unsigned int BLOCK = 256;
// Pages the render thread may map in over the blocks after the setting.
const long MAX_RENDER_FAULTS = 24;

TEST(SettingPageFaults, ASharedBusTurnedIntoACombUnderAChordMapsNothingInOnTheRenderThread) {
  // The bus and its comb mode (comb-, comb+, bell comb).
  const struct {
    unsigned int bus;
    float mode;
  } cases[] = {{0, 22.0f}, {1, 23.0f}, {1, 24.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bus " << c.bus << ", mode " << c.mode);
    CGlobalSynth synth;
    CVoiceManager vm(&synth);
    synth.SetParam(PARAM_BUS_MODE, 0.0f);
    synth.SetParam(PARAM_UNISON_COUNT, 2.0f);
    synth.SetParam(PARAM_MAX_VOICES, 8.0f);
    synth.SetParam(PARAM_OSC_BUS + 0, 0.5f);  // half of oscillator 1 into bus 2
    for (unsigned int k = 0; k < 2; ++k) {
      synth.SetParam(PARAM_OSC_ON + k, 1.0f);
      synth.SetParam(PARAM_OSC_FILTER_MODE + k, 3.0f);  // low-pass everywhere
      synth.SetParam(PARAM_BUS_FILTER_MODE + k, 3.0f);
    }
    synth.SetParam(PARAM_OVERSAMPLING, 1.0f);  // 8x
    ASSERT_TRUE(vm.TakeOversamplingSetting());
    synth.SetSampleRate(96000.0f);
    vm.SetSampleRate(96000.0f);
    vm.SetBlockSize(BLOCK);
    std::vector<float> left(BLOCK), right(BLOCK);
    vm.Generate(left.data(), right.data(), BLOCK);  // applies the set-up (and resets the voices)
    for (int k = 0; k < 3; ++k) vm.StartVoice(48 + 7 * k, 0.8f, false);
    for (int b = 0; b < 8; ++b) vm.Generate(left.data(), right.data(), BLOCK);

    std::thread([&]() { vm.SetFloatParam(PARAM_BUS_FILTER_MODE + c.bus, c.mode); }).join();

    long faults = 0;
    double level = 0.0;
    for (int b = 0; b < 8; ++b) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      const long before = ThreadMinorFaults();
      vm.Generate(left.data(), right.data(), BLOCK);
      faults += ThreadMinorFaults() - before;
      for (float v : left) level += std::fabs(v);
    }
    EXPECT_EQ(synth.GetParam(PARAM_BUS_FILTER_MODE + c.bus), c.mode);
    EXPECT_EQ(vm.GetVoiceCount(), 3u);
    EXPECT_GT(level, 1e-3);
    EXPECT_LE(faults, MAX_RENDER_FAULTS);
  }
}

}  // namespace

}  // namespace setting_page_fault_test
}  // namespace
