// The voice pool and the oversampling staging are changed by the thread
// that sets the voice limit, the unison count and the oversampling (under
// the engine lock), while the render thread starts notes (under the same
// lock, as the host applies MIDI events) and renders blocks. Meant to run
// under ThreadSanitizer (MORLAVINE_TSAN=ON).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/AccessLock.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"

namespace {
namespace voice_pool_tsan_test {

namespace {

TEST(VoicePoolTsan, SettingsThatSizeThePoolAndStageOversamplingWhileNotesStart) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(64);
  synth.SetParam(PARAM_OVERSAMPLING, 2.0f);
  synth.SetParam(PARAM_OSC_ON + 0, 1.0f);
  std::vector<float> left(64), right(64);
  vm.Generate(left.data(), right.data(), 0);

  std::atomic<bool> done{false};
  std::thread settings([&] {
    const float oversampling[] = {1.0f, 2.0f, 0.0f};
    for (unsigned int i = 0; !done.load(); ++i) {
      synth.SetParam(PARAM_UNISON_COUNT, static_cast<float>(1 + i % 8));
      synth.SetParam(PARAM_MAX_VOICES, static_cast<float>(2 + i % 12));
      if (i % 4 == 0) synth.SetParam(PARAM_OVERSAMPLING, oversampling[(i / 4) % 3]);
      std::this_thread::yield();
    }
  });
  for (int block = 0; block < 200; ++block) {
    {
      CAutoLock lock(vm.GetParamHandler()->GetLock());
      vm.StartVoice(48 + block % 24, 0.8f, false);
      if (block % 3 == 0) vm.StopVoice(48 + (block + 12) % 24);
    }
    vm.Generate(left.data(), right.data(), 64);
  }
  done = true;
  settings.join();
  vm.Reset();
  EXPECT_TRUE(vm.isEmpty());
  EXPECT_EQ(vm.GetVoicePool()->GetFreeCount(), vm.GetVoicePool()->GetTotalCount());
}

}  // namespace

}  // namespace voice_pool_tsan_test
}  // namespace
