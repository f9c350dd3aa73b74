// Counts heap allocations made while the engine renders. The global
// operator new is replaced for this whole executable (the shared counter of
// tests/support); it counts only while armed, around the measured calls.
#include <fftw.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/MemoryPool.h"
#include "engine/ParamIds.h"
#include "engine/Voice.h"
#include "engine/VoiceManager.h"
#include "support/AllocationCounter.h"
#include "support/AllocationCounter.inc"

namespace {
namespace render_allocation_test {


namespace {

struct SETUP {
  float oversampling;  // parameter 1581
  float unison;
  float busMode;
};

class RenderAllocationTest : public ::testing::TestWithParam<SETUP> {};

TEST_P(RenderAllocationTest, GenerateWithHeldNotesAllocatesNothing) {
  const SETUP setup = GetParam();
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  synth.SetParam(PARAM_OVERSAMPLING, setup.oversampling);
  synth.SetParam(PARAM_UNISON_COUNT, setup.unison);
  synth.SetParam(PARAM_BUS_MODE, setup.busMode);
  synth.SetParam(PARAM_MAX_VOICES, 16.0f);
  synth.SetParam(PARAM_FXMTX_SPLIT, 3.0f);
  for (unsigned int c = 0; c < 16; ++c) {
    synth.SetParam(PARAM_FXMTX_CELL_FX + c, static_cast<float>(1 + c));
    synth.SetParam(PARAM_FXMTX_CELL_ON + c, 1.0f);
  }
  std::vector<float> left(2000, 0.0f), right(2000, 0.0f);
  vm.Generate(left.data(), right.data(), 0);  // applies and rebuilds outside the measurement

  for (int note = 48; note < 60; ++note) vm.StartVoice(note, 0.7f, false);
  vm.Generate(left.data(), right.data(), 256);
  vm.StopVoice(50);
  vm.GetVoiceAt(2)->GetEnvState(AMP_ENV_INDEX)->finished = 1;

  unsigned long counted = 0;
  {
    CAllocationScope armed;
    for (int block = 0; block < 20; ++block) vm.Generate(left.data(), right.data(), 256);
    vm.Generate(left.data(), right.data(), 17);     // a short slice
    vm.Generate(left.data(), right.data(), 0);      // parameters only
    vm.Generate(left.data(), right.data(), 1000);   // longer than the block size
    vm.MidiControlChange(1, 0.5f);
    vm.StopVoice(52);
    vm.DeleteVoice(53);
    vm.MuteVoice(54);
    vm.Generate(left.data(), right.data(), 256);
    counted = armed.Count();
  }
  EXPECT_EQ(counted, 0u);
  EXPECT_EQ(vm.GetVoiceCount(), 11u);  // the finished voice was deleted in the block
}

INSTANTIATE_TEST_SUITE_P(Setups, RenderAllocationTest,
                         ::testing::Values(SETUP{2.0f, 1.0f, 1.0f}, SETUP{1.0f, 3.0f, 1.0f}, SETUP{0.0f, 2.0f, 0.0f}));

// FFTW takes all its memory through fftw_malloc, which calls this hook.
void* CountedFftwAlloc(size_t size) {
  CAllocationScope::Note();
  return std::malloc(size ? size : 1);
}

TEST(RenderAllocation, WavetableRebuildAndSamplePlaybackAllocateNothing) {
  fftw_malloc_hook = CountedFftwAlloc;
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  std::vector<float> sample(5000);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<float>(i % 100) / 100.0f - 0.5f;
  char sampleName[] = "ramp";
  ASSERT_TRUE(vm.LoadSampleFromMemory(1, sample.data(), sample.data(), 5000, 44100.0f, sampleName));
  ASSERT_TRUE(vm.LoadSampleFromMemory(3, sample.data(), sample.data(), 5000, 22050.0f, sampleName));
  for (unsigned int k = 0; k < 4; ++k) {
    synth.SetParam(PARAM_OSC_ON + k, 1.0f);
    synth.SetParam(PARAM_OSC_MODE + k, k % 2 ? 56.0f : 55.0f);
    synth.SetParam(PARAM_OSC_FREE_PHASE + k, 1.0f);
  }
  synth.SetParam(PARAM_OSC_INVERT + 3, 1.0f);  // grains on Osc4
  synth.SetParam(PARAM_OSC_FX_AMOUNT + 3, 1.0f);
  synth.SetParam(PARAM_UNISON_COUNT, 2.0f);
  std::vector<float> left(2000, 0.0f), right(2000, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  for (int note = 48; note < 52; ++note) vm.StartVoice(note, 0.7f, false);
  vm.Generate(left.data(), right.data(), 256);

  // New wavetables arrive from the editor; the next block rebuilds them.
  std::vector<float> table(WAVETABLE_LENGTH);
  for (size_t i = 0; i < table.size(); ++i) table[i] = i < table.size() / 3 ? 1.0f : -0.5f;
  char name[16] = "Pulse";
  vm.SetOscWaveTable(table.data(), name, 0);
  vm.SetOscWaveTable(table.data(), name, 2);

  unsigned long counted = 0;
  {
    CAllocationScope armed;
    for (int block = 0; block < 10; ++block) vm.Generate(left.data(), right.data(), 256);
    counted = armed.Count();
  }
  fftw_malloc_hook = nullptr;
  EXPECT_EQ(counted, 0u);
  float* own = nullptr;
  char got[16];
  vm.GetOscWaveTable(&own, got, 2);
  EXPECT_STREQ(got, "Pulse");
  float peak = 0.0f;
  for (float v : left) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.0f);
}

TEST(RenderAllocation, EffectSlotsShaperAndLoFiAllocateNothingEvenAcrossASlotRebuild) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  synth.SetParam(PARAM_BUS_MODE, 1.0f);
  for (unsigned int osc = 0; osc < 4; ++osc) {
    synth.SetParam(PARAM_OSC_ON + osc, 1.0f);
    for (unsigned int slot = 0; slot < 4; ++slot) {
      synth.SetParam(PARAM_OSC_FX_TYPE + 4 * slot + osc, static_cast<float>((slot + osc) % 7));
      synth.SetParam(PARAM_OSC_FX_AMOUNT + 4 * slot + osc, 0.6f);
    }
  }
  for (unsigned int bus = 0; bus < 2; ++bus) {
    synth.SetParam(PARAM_BUS_ON + bus, 1.0f);
    synth.SetParam(PARAM_BUS_DS_DRIVE + bus, 0.7f);
    synth.SetParam(PARAM_BUS_DS_TREBLE + bus, 0.5f);
    synth.SetParam(PARAM_BUS_LF_RATE + bus, 0.4f);
    synth.SetParam(PARAM_BUS_LF_BIT + bus, 0.5f);
    synth.SetParam(PARAM_BUS_LF_NOISE + bus, 0.3f);
  }
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  for (int note = 48; note < 54; ++note) vm.StartVoice(note, 0.7f, false);
  vm.Generate(left.data(), right.data(), 256);

  unsigned long counted = 0;
  {
    CAllocationScope armed;
    for (int block = 0; block < 10; ++block) vm.Generate(left.data(), right.data(), 256);
    // Every slot changes type: the chains are rebuilt inside the next block.
    for (unsigned int osc = 0; osc < 4; ++osc)
      for (unsigned int slot = 0; slot < 4; ++slot)
        synth.SetParam(PARAM_OSC_FX_TYPE + 4 * slot + osc, static_cast<float>((slot + osc + 3) % 7));
    for (int block = 0; block < 10; ++block) vm.Generate(left.data(), right.data(), 256);
    counted = armed.Count();
  }
  EXPECT_EQ(counted, 0u);
  float peak = 0.0f;
  for (float x : left) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 0.0f);
  EXPECT_TRUE(std::isfinite(peak));
}

// Voices are deleted inside a block: handing their filter blocks back must
// not allocate, however often the pool has grown at note starts.
TEST(RenderAllocationPool, ReleaseAfterManyGrowthsAllocatesNothing) {
  CMemoryPool pool;
  pool.SetCapacity(16, 2);
  std::vector<void*> blocks;
  for (int i = 0; i < 62; ++i) blocks.push_back(pool.Allocate());  // grows by 2, 4, 8, 16, 32
  ASSERT_EQ(pool.GetUsedCount(), 62u);
  unsigned long counted = 0;
  {
    CAllocationScope armed;
    for (void* b : blocks) pool.Release(b);
    counted = armed.Count();
  }
  EXPECT_EQ(counted, 0u);
  EXPECT_EQ(pool.GetFreeCount(), 64u);
}

TEST(RenderAllocationCounter, CountsWhenArmed) {
  unsigned long counted = 0;
  {
    CAllocationScope armed;
    std::vector<int>* v = new std::vector<int>(10);
    delete v;
    counted = armed.Count();
  }
  EXPECT_EQ(counted, 2u);
}

}  // namespace

TEST(RenderAllocation, FiltersAndDrivesOfEveryModeAllocateNothing) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  synth.SetParam(PARAM_UNISON_COUNT, 2.0f);
  synth.SetParam(PARAM_BUS_MODE, 1.0f);
  for (unsigned int k = 0; k < 4; ++k) {
    synth.SetParam(PARAM_OSC_ON + k, 1.0f);
    synth.SetParam(PARAM_OSC_MODE + k, 1.0f);
    synth.SetParam(PARAM_OSC_DRIVE + k, 0.5f);
    synth.SetParam(PARAM_OSC_DRIVE_TYPE + k, static_cast<float>(k));
    synth.SetParam(PARAM_OSC_RES + k, 0.8f);
  }
  for (unsigned int b = 0; b < 2; ++b) {
    synth.SetParam(PARAM_BUS_ON + b, 1.0f);
    synth.SetParam(PARAM_BUS_DRIVE + b, 0.5f);
    synth.SetParam(PARAM_BUS_DRIVE_TYPE + b, static_cast<float>(4 + b));
  }
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  for (int note = 48; note < 52; ++note) vm.StartVoice(note, 0.7f, false);
  vm.Generate(left.data(), right.data(), 256);

  unsigned long counted = 0;
  {
    CAllocationScope armed;
    for (int mode = 1; mode <= 24; ++mode) {
      for (unsigned int k = 0; k < 4; ++k) synth.SetParam(PARAM_OSC_FILTER_MODE + k, static_cast<float>(mode));
      for (unsigned int b = 0; b < 2; ++b) synth.SetParam(PARAM_BUS_FILTER_MODE + b, static_cast<float>(mode));
      vm.Generate(left.data(), right.data(), 256);
      vm.Generate(left.data(), right.data(), 256);
    }
    counted = armed.Count();
  }
  EXPECT_EQ(counted, 0u);
  for (float v : left) EXPECT_TRUE(std::isfinite(v));
}

// Samples played (plain on Osc2, grains on Osc4) through the sample player's
// own filter and drive, in every filter mode and drive type.
TEST(RenderAllocation, SamplePlaybackThroughFilterAndDriveAllocatesNothing) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  std::vector<float> sample(5000);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = std::sin(0.0628f * static_cast<float>(i));
  char sampleName[] = "sine";
  ASSERT_TRUE(vm.LoadSampleFromMemory(1, sample.data(), sample.data(), 5000, 44100.0f, sampleName));
  ASSERT_TRUE(vm.LoadSampleFromMemory(3, sample.data(), sample.data(), 5000, 22050.0f, sampleName));
  synth.SetParam(PARAM_UNISON_COUNT, 2.0f);
  for (unsigned int k = 1; k < 4; k += 2) {
    synth.SetParam(PARAM_OSC_ON + k, 1.0f);
    synth.SetParam(PARAM_OSC_MODE + k, 56.0f);
    synth.SetParam(PARAM_OSC_FREE_PHASE + k, 1.0f);
    synth.SetParam(PARAM_OSC_RES + k, 0.8f);
    synth.SetParam(PARAM_OSC_DRIVE + k, 0.5f);
  }
  synth.SetParam(PARAM_OSC_ON + 0, 0.0f);
  synth.SetParam(PARAM_OSC_INVERT + 3, 1.0f);  // grains on Osc4
  synth.SetParam(PARAM_OSC_FX_AMOUNT + 3, 1.0f);
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  for (int note = 48; note < 52; ++note) vm.StartVoice(note, 0.7f, false);
  vm.Generate(left.data(), right.data(), 256);

  unsigned long counted = 0;
  float peak = 0.0f;
  {
    CAllocationScope armed;
    for (int mode = 1; mode <= 24; ++mode) {
      for (unsigned int k = 1; k < 4; k += 2) {
        synth.SetParam(PARAM_OSC_FILTER_MODE + k, static_cast<float>(mode));
        synth.SetParam(PARAM_OSC_DRIVE_TYPE + k, static_cast<float>(mode % 7));
      }
      vm.Generate(left.data(), right.data(), 256);
      vm.Generate(left.data(), right.data(), 256);
      for (float v : left) peak = std::max(peak, std::fabs(v));
    }
    counted = armed.Count();
  }
  EXPECT_EQ(counted, 0u);
  EXPECT_GT(peak, 0.0f);
  for (float v : left) EXPECT_TRUE(std::isfinite(v));
}

// Voices are deleted inside a block: handing their filter blocks back must
// not allocate, however often the pool has grown at note starts.

namespace {

// A full effects matrix on the heavy side: every cell on, every effect type.
void SetFullMatrix(CGlobalSynth& synth, unsigned int firstId) {
  synth.SetParam(PARAM_FXMTX_SPLIT, 4.0f);
  for (unsigned int c = 0; c < 16; ++c) {
    synth.SetParam(PARAM_FXMTX_CELL_FX + c, static_cast<float>(1 + (c + firstId) % 20));
    synth.SetParam(PARAM_FXMTX_CELL_ON + c, 1.0f);
  }
}

}  // namespace

// A preset load or state restore builds what the render needs on the
// loading thread: the blocks after it allocate nothing, whether the matrix
// is the one playing or a different one.
TEST(RenderAllocation, BlocksAfterAPresetLoadAllocateNothing) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  synth.SetParam(PARAM_OSC_ON + 0, 1.0f);
  SetFullMatrix(synth, 0);
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  std::unique_ptr<SYNTH_PRESET> same(new SYNTH_PRESET), other(new SYNTH_PRESET), image(new SYNTH_PRESET);
  ASSERT_GT(vm.SavePreset(same.get(), 0, 0), 0u);
  SetFullMatrix(synth, 7);
  vm.Generate(left.data(), right.data(), 0);
  ASSERT_GT(vm.SavePreset(other.get(), 0, 0), 0u);

  const SYNTH_PRESET* loads[] = {same.get(), same.get(), other.get(), same.get(), other.get(), other.get()};
  for (const SYNTH_PRESET* preset : loads) {
    for (int note = 48; note < 52; ++note) vm.StartVoice(note, 0.7f, false);
    for (int block = 0; block < 3; ++block) vm.Generate(left.data(), right.data(), 256);
    *image = *preset;
    ASSERT_TRUE(vm.LoadPreset(image.get(), PRESET_VERSION_V3, 0, 0));
    unsigned long counted = 0;
    {
      CAllocationScope armed;
      for (int block = 0; block < 3; ++block) vm.Generate(left.data(), right.data(), 256);
      counted = armed.Count();
    }
    EXPECT_EQ(counted, 0u);
  }
  for (unsigned int c = 0; c < 16; ++c) EXPECT_NE(vm.GetEffectsMatrix()->GetCell(c), nullptr) << c;
}

// The filter memory the voices need is taken when the voice limit or the
// unison count changes, not at note starts: 16 notes with unison 8 at 4x
// oversampling play without the pool growing, and their blocks allocate
// nothing.
TEST(RenderAllocation, SixteenNotesWithUnisonEightDoNotGrowTheFilterMemory) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  synth.SetParam(PARAM_OVERSAMPLING, 0.0f);  // 4x
  synth.SetParam(PARAM_BUS_MODE, 1.0f);
  for (unsigned int k = 0; k < 2; ++k) {
    synth.SetParam(PARAM_OSC_ON + k, 1.0f);
    synth.SetParam(PARAM_OSC_FILTER_MODE + k, 3.0f);
  }
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  vm.Generate(left.data(), right.data(), 0);  // the oversampling change
  CMemoryPool* pool = synth.GetFilterMemoryPool();
  ASSERT_NE(pool, nullptr);

  // Unison first, then the voice limit, then both again: each change sizes
  // the pool on this thread.
  synth.SetParam(PARAM_UNISON_COUNT, 8.0f);
  synth.SetParam(PARAM_MAX_VOICES, 4.0f);
  vm.Generate(left.data(), right.data(), 256);
  synth.SetParam(PARAM_MAX_VOICES, 16.0f);
  vm.Generate(left.data(), right.data(), 256);
  const size_t sized = pool->GetTotalCount();
  EXPECT_GE(sized, 16u * 8u * 12u + 24u);

  unsigned long counted = 0;
  for (int note = 40; note < 56; ++note) vm.StartVoice(note, 0.7f, false);
  {
    CAllocationScope armed;
    for (int block = 0; block < 6; ++block) vm.Generate(left.data(), right.data(), 256);
    counted = armed.Count();
  }
  EXPECT_EQ(counted, 0u);
  EXPECT_EQ(vm.GetVoiceCount(), 16u);
  EXPECT_EQ(pool->GetTotalCount(), sized);
  EXPECT_EQ(pool->GetUsedCount(), 16u * 8u * 12u + 24u);

  // A second chord while the first fades: still no growth.
  for (int note = 60; note < 76; ++note) vm.StartVoice(note, 0.7f, false);
  for (int block = 0; block < 2; ++block) vm.Generate(left.data(), right.data(), 256);
  EXPECT_EQ(pool->GetTotalCount(), sized);
  float peak = 0.0f;
  for (float v : left) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.0f);
}

// Note starts take their voice objects from the voice pool, which the
// thread changing the voice limit or the unison count sized: 16 notes with
// unison 8, started between blocks, allocate nothing, nor does a chord
// after each of the changes, nor the voices' ends; a chord larger than the
// pool ends the oldest fading voices instead.
TEST(RenderAllocation, NoteStartsWithUnisonEightTakeVoicesFromThePool) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  synth.SetParam(PARAM_BUS_MODE, 1.0f);
  for (unsigned int k = 0; k < 2; ++k) {
    synth.SetParam(PARAM_OSC_ON + k, 1.0f);
    synth.SetParam(PARAM_OSC_FILTER_MODE + k, 3.0f);
  }
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  vm.Generate(left.data(), right.data(), 0);

  struct CHANGE {
    unsigned int id;
    float value;
    unsigned int unison;  // of the notes started after the change
  };
  const CHANGE changes[] = {{PARAM_UNISON_COUNT, 8.0f, 8},  {PARAM_MAX_VOICES, 16.0f, 8},
                            {PARAM_UNISON_COUNT, 3.0f, 3},  {PARAM_MAX_VOICES, 24.0f, 3},
                            {PARAM_UNISON_COUNT, 8.0f, 8}};
  int base = 30;
  for (const CHANGE& change : changes) {
    synth.SetParam(change.id, change.value);
    vm.Generate(left.data(), right.data(), 256);
    unsigned long counted = 0;
    float peak = 0.0f;
    {
      CAllocationScope armed;
      for (int note = base; note < base + 16; ++note) vm.StartVoice(note, 0.7f, false);
      for (int block = 0; block < 4; ++block) vm.Generate(left.data(), right.data(), 256);
      // Beyond the limit and the voices fading out, the newest notes sound.
      EXPECT_GE(vm.GetVoiceCount(), 1u);
      EXPECT_EQ(*vm.GetVoiceAt(vm.GetVoiceCount() - 1)->GetPitch(), base + 15);
      for (float v : left) peak = std::max(peak, std::fabs(v));
      for (int note = base; note < base + 16; ++note) vm.DeleteVoice(note);
      for (int block = 0; block < 8; ++block) vm.Generate(left.data(), right.data(), 256);
      counted = armed.Count();
    }
    EXPECT_EQ(counted, 0u) << change.id << " = " << change.value;
    EXPECT_GT(peak, 0.0f);
    EXPECT_GE(vm.GetVoicePool()->GetTotalCount(), 16u * change.unison);
    EXPECT_EQ(vm.GetVoiceCount(), 0u);  // every voice ended and went back
    EXPECT_EQ(vm.GetVoicePool()->GetFreeCount(), vm.GetVoicePool()->GetTotalCount());
    base += 16;
  }
}

// The block that applies an oversampling change (its tables, filter memory
// and mono voices built when the setting changed, swapped in by the block;
// its buffers sized for the largest factor at set-up) allocates nothing, and
// after it a chord of 16 notes with unison 8 at the new factor
// and the blocks that play it allocate nothing: the swapped-in filter
// memory holds what the voice settings need.
TEST(RenderAllocation, ChordsAfterAnOversamplingChangeAllocateNothing) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  synth.SetParam(PARAM_UNISON_COUNT, 8.0f);
  synth.SetParam(PARAM_MAX_VOICES, 16.0f);
  synth.SetParam(PARAM_BUS_MODE, 1.0f);
  synth.SetParam(PARAM_OSC_ON + 0, 1.0f);
  synth.SetParam(PARAM_OSC_FILTER_MODE + 0, 3.0f);
  vm.SetSampleRate(44100.0f);
  vm.SetBlockSize(256);
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  vm.Generate(left.data(), right.data(), 0);
  CMemoryPool* pool = synth.GetFilterMemoryPool();
  for (float setting : {1.0f, 2.0f, 0.0f, 1.0f}) {
    for (int note = 40; note < 56; ++note) vm.StartVoice(note, 0.7f, false);
    vm.Generate(left.data(), right.data(), 256);
    // Staged for unison 1; a unison change between the staging and the
    // block that swaps it in sizes the staged memory too.
    synth.SetParam(PARAM_UNISON_COUNT, 1.0f);
    synth.SetParam(PARAM_OVERSAMPLING, setting);
    synth.SetParam(PARAM_UNISON_COUNT, 8.0f);
    unsigned long counted = 0;
    {
      CAllocationScope armed;
      vm.Generate(left.data(), right.data(), 256);  // applies the factor
      counted = armed.Count();
    }
    EXPECT_EQ(counted, 0u) << "the block that applies factor setting " << setting;
    const size_t total = pool->GetTotalCount();
    {
      CAllocationScope armed;
      for (int note = 60; note < 76; ++note) vm.StartVoice(note, 0.7f, false);
      for (int block = 0; block < 4; ++block) vm.Generate(left.data(), right.data(), 256);
      counted = armed.Count();
    }
    EXPECT_EQ(counted, 0u) << setting;
    EXPECT_EQ(vm.GetVoiceCount(), 16u);
    EXPECT_EQ(pool->GetTotalCount(), total);
    EXPECT_EQ(pool->GetUsedCount(), 16u * 8u * 12u + 24u);
  }
}

}  // namespace render_allocation_test
}  // namespace
