// Ordinary playing on the render thread: chords that keep coming while the
// chords before them sound or fade out, and controller settings in quick
// succession. Whatever the notes take (voice objects, filter memory blocks
// never written before), it was made and mapped in beforehand, on another
// thread: the render thread allocates, frees and maps in nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/ICommandHandler.h"
#include "engine/MemoryPool.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "host/vst/VstTestHost.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/ThreadFaults.h"
#include "support/WaitUntil.h"

namespace {
namespace playing_allocation_test {

namespace {

const VstInt32 BLOCK = 64;
// New memory the render thread may map in over one chord: at most 1 MB
// (a chord on memory not mapped in ahead takes thousands of pages).
const long MAX_RENDER_FAULTS = 256;
const int CHORDS = 10;
const int BLOCKS_PER_CHORD = 6;
const int CHORD[] = {48, 52, 55, 59, 60, 64, 67, 71};

// How the sound comes to the instrument: settings made one by one from
// another thread than the render's, or a whole preset loaded.
enum ARRIVAL { SETTINGS, WHOLE_PRESET };

struct PLAYING {
  const char* name;
  ARRIVAL arrival;
  float rate;
  float oversampling;  // the setting: 0 is 4x, 1 is 8x, 2 is 2x
  unsigned int filterMode;
  unsigned int unison;
  unsigned int maxVoices;
};

class ChordsStealingVoicesTest : public ::testing::TestWithParam<PLAYING> {};

// Chords never released: the voice limit ends the oldest voices, which
// fade out holding their blocks, while later chords take blocks no voice
// has held before. In the last case the filter memory budget, not the
// voice limit, bounds the voices: the oldest end to make room.
TEST_P(ChordsStealingVoicesTest, LaterChordsMapInAndAllocateNothingOnTheRenderThread) {
  const PLAYING p = GetParam();
  CVstTestHost host;
  host.Start(BLOCK, p.rate);
  host.calls.reserve(1u << 16);
  CVoiceManager* engine = host.effect->GetVoiceManager();
  CGlobalSynth* synth = host.effect->GetGlobalSynth();
  auto makeSound = [&p](ICommandHandler* commands) {
    commands->SetFloatParam(PARAM_OVERSAMPLING, p.oversampling);
    commands->SetIntParam(PARAM_UNISON_COUNT, p.unison);
    commands->SetIntParam(PARAM_MAX_VOICES, p.maxVoices);
    for (unsigned int k = 0; k < 4; ++k) {
      commands->SetIntParam(PARAM_OSC_ON + k, 1);
      commands->SetIntParam(PARAM_OSC_FILTER_MODE + k, p.filterMode);
    }
  };
  if (p.arrival == SETTINGS) {
    makeSound(engine);
  } else {
    CVstTestHost source;
    makeSound(source.effect->GetVoiceManager());
    std::vector<char> image(sizeof(SYNTH_PRESET));
    SYNTH_PRESET* preset = reinterpret_cast<SYNTH_PRESET*>(image.data());
    ASSERT_GT(source.effect->GetVoiceManager()->SavePreset(preset, 0, 0), 0u);
    ASSERT_TRUE(engine->LoadPreset(preset, PRESET_VERSION_V3, 0, 0));
  }
  std::vector<float> left(BLOCK), right(BLOCK);
  float* outs[2] = {left.data(), right.data()};
  host.effect->processReplacing(nullptr, outs, BLOCK);  // the settings go live
  const CMemoryPool* pool = synth->GetFilterMemoryPool();
  const size_t blocks = pool->GetTotalCount();

  for (int c = 0; c < CHORDS; ++c) {
    std::vector<std::vector<int>> notes;
    for (int note : CHORD) notes.push_back({0x90, note, 100});
    host.SendMidi(notes);
    const long faultsBefore = ThreadMinorFaults();
    unsigned long allocations = 0, frees = 0;
    double level = 0.0;
    {
      CAllocationScope armed(CAllocationScope::THIS_THREAD);
      for (int b = 0; b < BLOCKS_PER_CHORD; ++b) {
        host.effect->processReplacing(nullptr, outs, BLOCK);
        level += Signals::Rms(left);
      }
      allocations = armed.Count();
      frees = armed.Frees();
    }
    const long faults = ThreadMinorFaults() - faultsBefore;
    SCOPED_TRACE(testing::Message() << p.name << ", chord " << c + 1 << " with " << engine->GetVoiceCount()
                                    << " voices");
    EXPECT_LE(faults, MAX_RENDER_FAULTS);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
    EXPECT_EQ(pool->GetTotalCount(), blocks);  // the pool never grew inside a block
    EXPECT_GT(level, 1e-4);
  }
  EXPECT_GT(engine->GetVoiceCount(), p.maxVoices / 2);  // voices went on sounding and fading
}

INSTANTIATE_TEST_SUITE_P(
    Sounds, ChordsStealingVoicesTest,
    ::testing::Values(PLAYING{"combs at 44.1 kHz 2x, loaded", WHOLE_PRESET, 44100.0f, 2.0f, 22, 4, 16},
                      PLAYING{"low-passes at 44.1 kHz 2x, loaded", WHOLE_PRESET, 44100.0f, 2.0f, 3, 4, 16},
                      PLAYING{"combs at 44.1 kHz 4x, set", SETTINGS, 44100.0f, 0.0f, 22, 4, 16},
                      PLAYING{"low-passes at 192 kHz 8x, memory budget held, loaded", WHOLE_PRESET, 192000.0f,
                              1.0f, 3, 1, 64}),
    [](const ::testing::TestParamInfo<PLAYING>& info) { return std::to_string(info.index); });

}  // namespace

namespace {

// Renders one block and counts what the render thread allocated, freed and
// mapped in for it.
struct BLOCK_COST {
  unsigned long allocations = 0;
  unsigned long frees = 0;
  long faults = 0;
};

BLOCK_COST RenderCounted(CVstTestHost& host, float** outs) {
  BLOCK_COST cost;
  const long before = ThreadMinorFaults();
  {
    CAllocationScope armed(CAllocationScope::THIS_THREAD);
    host.effect->processReplacing(nullptr, outs, BLOCK);
    cost.allocations = armed.Count();
    cost.frees = armed.Frees();
  }
  cost.faults = ThreadMinorFaults() - before;
  return cost;
}

// A mapped controller takes the oversampling to 8x and, while the
// instrument's own thread still builds that, back to 4x: only the latest
// value is put in place, so the sound never leaves 4x, and neither the
// blocks meanwhile nor the chord after map in or allocate anything.
TEST(TwoControllerSettings, ASecondValueWhileTheFirstIsBuiltIsTheOnlyOneMade) {
  CVstTestHost host;
  host.Start(BLOCK, 96000.0f);
  host.calls.reserve(1u << 18);
  CVoiceManager* engine = host.effect->GetVoiceManager();
  CGlobalSynth* synth = host.effect->GetGlobalSynth();
  // The instrument's thread holds its first build at its first step until
  // the second value is sent: the second comes while the first is built
  // however the threads are scheduled.
  const std::thread::id testThread = std::this_thread::get_id();
  std::atomic<bool> building{false}, secondSent{false};
  engine->SetBuildStepHook([&](unsigned int) {
    if (std::this_thread::get_id() == testThread || building.exchange(true)) return;
    WaitUntil([&]() { return secondSent.load(); });
  });
  ASSERT_TRUE(host.effect->GetMidiMap()->AssignMidiCC(20, PARAM_OVERSAMPLING));
  // Combs: the memory for 8x.
  engine->SetFloatParam(PARAM_OVERSAMPLING, 0.0f);
  engine->SetIntParam(PARAM_MAX_VOICES, 8);
  for (unsigned int k = 0; k < 4; ++k) {
    engine->SetIntParam(PARAM_OSC_ON + k, 1);
    engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, 22);
  }
  std::vector<float> left(BLOCK), right(BLOCK);
  float* outs[2] = {left.data(), right.data()};
  host.effect->processReplacing(nullptr, outs, BLOCK);
  ASSERT_EQ(synth->GetOversampling(), 4u);

  BLOCK_COST worst;
  unsigned long allocations = 0, frees = 0;
  bool eightTimes = false;
  auto render = [&]() {
    const BLOCK_COST cost = RenderCounted(host, outs);
    allocations += cost.allocations;
    frees += cost.frees;
    worst.faults = std::max(worst.faults, cost.faults);
    eightTimes |= synth->GetOversampling() == 8u;
  };
  host.SendMidi({{0xB0, 20, 127}});
  while (!building.load()) {
    render();
    if (!building.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  host.SendMidi({{0xB0, 20, 0}});
  render();
  secondSent.store(true);
  // Until the instrument's thread has made both values, and a little more.
  int after = 0;
  while (after < 20) {
    render();
    if (engine->IsBuildingPostedSetting()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      ++after;
    }
  }
  engine->ApplyPostedSettings();
  engine->SetBuildStepHook(nullptr);
  EXPECT_FALSE(eightTimes);
  EXPECT_EQ(engine->GetFloatParam(PARAM_OVERSAMPLING), 0.0f);
  EXPECT_EQ(engine->GetStagedBlockCount(), 0u);
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
  EXPECT_LE(worst.faults, MAX_RENDER_FAULTS);

  // The chord after.
  host.SendMidi({{0x90, 48, 100}, {0x90, 55, 100}, {0x90, 60, 100}, {0x90, 64, 100}});
  double level = 0.0;
  for (int b = 0; b < 8; ++b) {
    render();
    level += Signals::Rms(left);
  }
  EXPECT_GT(level, 1e-4);
  EXPECT_EQ(allocations, 0u);
  EXPECT_LE(worst.faults, MAX_RENDER_FAULTS);
  EXPECT_EQ(synth->GetOversampling(), 4u);
}

}  // namespace

}  // namespace playing_allocation_test
}  // namespace
