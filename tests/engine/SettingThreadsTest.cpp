// Which thread builds a setting that rebuilds memory: one made on a thread
// other than the render thread is built there, before the call returns,
// even while a block renders; one made on the render thread is built by the
// instrument's own thread, and disposing the engine stops that build.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "support/WaitUntil.h"

namespace {
namespace setting_threads_test {

namespace {

const unsigned int COMB_MODE = 22;  // "comb-"

// The process's resident memory in bytes.
size_t ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Heap memory handed out, small and large allocations (0 where the
// allocator does not say, as under the address sanitizer, which checks
// for leaks itself).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// An engine whose change to 8x oversampling takes a while to build: combs
// on all four oscillator filters and unison 8, whose first chord's filter
// memory is mapped in ahead (a few hundred MB at 8x).
struct HEAVY_ENGINE {
  HEAVY_ENGINE() : vm(new CVoiceManager(&synth)) {
    synth.SetParam(PARAM_UNISON_COUNT, 8.0f);
    synth.SetParam(PARAM_MAX_VOICES, 16.0f);
    synth.SetParam(PARAM_BUS_MODE, 1.0f);
    for (unsigned int k = 0; k < 4; ++k) {
      synth.SetParam(PARAM_OSC_ON + k, 1.0f);
      synth.SetParam(PARAM_OSC_FILTER_MODE + k, static_cast<float>(COMB_MODE));
    }
    synth.SetParam(PARAM_OVERSAMPLING, 0.0f);  // 4x, the factor the services start with
    vm->SetSampleRate(44100.0f);
    vm->SetBlockSize(256);
  }
  // The setting made on the render thread: handed to the instrument's own
  // thread.
  void SetFromRenderThread(unsigned int id, float value) {
    CVoiceManager::CRenderScope rendering(*vm);
    vm->SetSetting(id, value);
  }
  float Stored(unsigned int id) { return vm->GetParamHandler()->GetParamDeffered(id); }

  CGlobalSynth synth;
  std::unique_ptr<CVoiceManager> vm;
};

TEST(SettingThreads, ASettingMadeWhileAnotherThreadRendersIsBuiltBeforeTheCallReturns) {
  HEAVY_ENGINE e;
  std::atomic<bool> holding{false}, returned{false}, returnedDuringBlock{false};
  // A block in progress on another thread: inside its render scope, holding
  // the engine lock, for a while or until the setting's call returns.
  std::thread render([&]() {
    CVoiceManager::CRenderScope rendering(*e.vm);
    CAutoLock block(e.vm->GetParamHandler()->GetLock());
    holding.store(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!returned.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    returnedDuringBlock.store(returned.load());
  });
  WaitUntil([&]() { return holding.load(); });
  e.vm->SetFloatParam(PARAM_OSC_FILTER_MODE, 3.0f);
  returned.store(true);
  // Built on this thread and in place: the store holds it at once.
  EXPECT_EQ(e.Stored(PARAM_OSC_FILTER_MODE), 3.0f);
  render.join();
  // The call waited for the block (it builds, it does not hand over).
  EXPECT_FALSE(returnedDuringBlock.load());
}

TEST(SettingThreads, DisposingTheEngineStopsABuildInProgressAndFreesWhatItMade) {
  // The memory the same setting maps in when it is built to the end.
  size_t built = 0;
  {
    HEAVY_ENGINE e;
    const size_t resident = ResidentBytes();
    e.SetFromRenderThread(PARAM_OVERSAMPLING, 1.0f);
    WaitUntil([&]() { return e.Stored(PARAM_OVERSAMPLING) == 1.0f; });
    const size_t now = ResidentBytes();
    built = now > resident ? now - resident : 0;
  }
  ASSERT_GT(built, size_t(64u) << 20);
  const size_t heapBefore = HeapInUse();
  size_t grew = 0;
  {
    HEAVY_ENGINE e;
    const size_t resident = ResidentBytes();
    // The most the memory reaches until the engine is disposed of: a
    // disposal that let the build run on would map in all of it first.
    // (Sampled from before the build, so that nothing but the wait below
    // stands between the build being under way and the disposal.)
    std::atomic<bool> disposed{false};
    std::atomic<size_t> peak{resident};
    std::thread sampler([&]() {
      while (!disposed.load()) {
        peak.store(std::max(peak.load(), ResidentBytes()));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    e.SetFromRenderThread(PARAM_OVERSAMPLING, 1.0f);
    // Under way: the pages of its memory are being mapped in.
    WaitUntil([&]() { return ResidentBytes() > resident + (16u << 20); });
    e.vm.reset();
    disposed.store(true);
    sampler.join();
    grew = peak > resident ? peak - resident : 0;
  }
  EXPECT_LT(grew, built / 2) << "a whole build maps in " << (built >> 20) << " MB";
  // Everything freed (the memory the build made is hundreds of MB).
  EXPECT_LT(HeapInUse(), heapBefore + (8u << 20));
}

}  // namespace

}  // namespace setting_threads_test
}  // namespace
