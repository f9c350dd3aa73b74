/*
 * Tests the parameter store through its block-start protocol: a setting first lands in a deferred
 * copy, Update makes it live, GetStatus reports which kinds of change arrived and ClearStatus
 * drops them, and UpdateParam fills a per-sample buffer that glides linearly to the live value. At
 * 44100 Hz a glide lasts 1323 samples. The tests also cover the status bits of single settings,
 * whole-preset loads and refusals, the re-entrant lock under concurrent writers, and the rejection
 * of ids past the store and of non-finite values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "EngineFixture.h"
#include "engine/ParamHandler.h"
#include "tables/PresetFactory.h"
#include "engine/ParamIds.h"

namespace {
namespace param_handler_test {

namespace {

// Runs one block's worth of the store's block-start protocol and fills the
// buffer of id for n samples.
void Block(CParamHandler& p, unsigned int id, unsigned int n) {
  // Update comes first so values set since the last block are live before the status is read.
  // Clearing the status keeps this block's events out of the next one, and the buffer is filled
  // last, from the now-live value.
  p.Update();
  unsigned int arg;
  p.GetStatus(arg);
  p.ClearStatus();
  p.UpdateParam(id, n);
}

// Blocks of 2048 let each test's 1323- or 1400-sample block fit in one buffer.
struct StoreFixture : ::testing::Test {
  EngineFixture f;
  void SetUp() override {
    f.params.SetSampleRate(44100.0f);
    f.params.SetBlockSize(2048);
  }
};

}  // namespace

TEST(ParamHandler, NewStoreEqualsFactoryImage) {
  EngineFixture f;
  unsigned int arg = 0;
  // A new store reports these bits at once, so its first block applies the whole factory set-up.
  EXPECT_EQ(f.params.GetStatus(arg), 0x67F7u | STATUS_WT_QUALITY);
  SYNTH_PRESET* live = f.params.GetPreset();
  EXPECT_EQ(0, std::memcmp(live, &PRESET_FACTORY_RESET, PRESET_BYTES));
  std::unique_ptr<SYNTH_PRESET> saved(new SYNTH_PRESET);
  EXPECT_EQ(f.params.SavePreset(saved.get(), 0, 0), PRESET_BYTES);
  EXPECT_EQ(0, std::memcmp(saved.get(), &PRESET_FACTORY_RESET, PRESET_BYTES));
  // Wavetable blocks hold one sine cycle and are named "Default Wave".
  for (unsigned int k = 0; k < 4; ++k) {
    // A one-cycle sine peaks a quarter of the way along and dips at three quarters, so these two
    // indices check both extremes.
    const float* wt = &(*live)[PARAM_WAVETABLE + WAVETABLE_LENGTH * k];
    EXPECT_NEAR(wt[4096], 1.0f, 1e-6);
    EXPECT_NEAR(wt[12288], -1.0f, 1e-6);
    char name[17] = {0};
    // Each name takes four float words. The 16 bytes are copied into a zeroed 17-byte buffer so
    // the string ends in a terminator.
    std::memcpy(name, &(*live)[PARAM_WAVETABLE_NAME + 4 * k], 16);
    EXPECT_STREQ(name, "Default Wave");
  }
}

TEST_F(StoreFixture, RampLengthFollowsSampleRate) {
  EngineFixture fresh;
  EXPECT_EQ(fresh.params.GetRampLength(), 20u);
  // 1323 samples is 30 ms at 44100 Hz, and 48000 Hz gives 1440, the same 30 ms.
  EXPECT_EQ(f.params.GetRampLength(), 1323u);
  f.params.SetSampleRate(48000.0f);
  EXPECT_EQ(f.params.GetRampLength(), 1440u);
}

TEST_F(StoreFixture, RampRunsLinearlyAndRestartsFromCurrentValue) {
  const unsigned int id = PARAM_BUS_KEYSCALE + 1;
  f.params.SetParam(id, 0.0f);
  Block(f.params, id, 1323);  // settle at 0
  f.params.SetParam(id, 1.0f);
  Block(f.params, id, 1000);
  float* b = f.params.GetParamBuffer(id);
  // Each sample steps by the distance over 1323. From 0 to 1 the first sample is 1/1323, and
  // sample 999 is 1000/1323, about 0.756.
  EXPECT_NEAR(b[0], 1.0f / 1323, 1e-5);
  EXPECT_NEAR(b[999], 1000.0f / 1323, 1e-4);
  float here = b[999];
  // A new target during the ramp restarts from the smoothed value.
  f.params.SetParam(id, 0.0f);
  Block(f.params, id, 1323);
  // The new glide starts from the smoothed value, not from the old target, and covers it in 1323
  // steps, reaching 0 on the last sample.
  EXPECT_NEAR(b[0], here - here / 1323, 1e-4);
  EXPECT_NEAR(b[1322], 0.0f, 1e-5);
  EXPECT_EQ(f.params.GetParam(id), 0.0f);
}

TEST_F(StoreFixture, OutOfRangeValueIsClampedInTheBufferOnly) {
  f.params.SetParam(PARAM_OSC_MORPH_X + 1, 3.0f);
  EXPECT_EQ(f.params.GetParam(PARAM_OSC_MORPH_X + 1), 3.0f);
  Block(f.params, PARAM_OSC_MORPH_X + 1, 1400);
  // The stored word keeps 3, but the buffer is clamped to 1, the top of this id's range.
  EXPECT_EQ(f.params.GetParamBuffer(PARAM_OSC_MORPH_X + 1)[1399], 1.0f);
}

TEST_F(StoreFixture, IdsAbove67157AreIgnored) {
  std::unique_ptr<SYNTH_PRESET> before(new SYNTH_PRESET), after(new SYNTH_PRESET);
  f.params.SavePreset(before.get(), 0, 0);
  unsigned int arg;
  f.params.ClearStatus();
  // The status was cleared first, so any bit raised here could only come from these two
  // out-of-range ids.
  f.params.SetParam(SYNTH_PARAM_COUNT, 1.0f);
  f.params.SetParam(0xFFFFFFFFu, 1.0f);
  f.params.SavePreset(after.get(), 0, 0);
  EXPECT_EQ(0, std::memcmp(before.get(), after.get(), PRESET_BYTES));
  EXPECT_EQ(f.params.GetStatus(arg), 0u);
}

TEST_F(StoreFixture, PlainSettingsWaitForTheNextBlock) {
  // The live-at-once ids 486, 487, 1577 and 1578 are the ones ParamMapsTest lists as host-visible,
  // and the others go live only on Update. GetParamDeffered returns the new value at once for both
  // kinds.
  struct Case { unsigned int id; bool liveAtOnce; } cases[] = {
      {500, false}, {486, true}, {487, true}, {1577, true}, {1578, true}, {1579, false}, {1580, false}};
  for (auto& c : cases) {
    float v = f.params.GetParam(c.id) + 0.25f;
    f.params.SetParam(c.id, v);
    EXPECT_EQ(f.params.GetParamDeffered(c.id), v) << c.id;
    EXPECT_EQ(f.params.GetParam(c.id) == v, c.liveAtOnce) << c.id;
    f.params.Update();
    EXPECT_EQ(f.params.GetParam(c.id), v) << c.id;
    f.params.ClearStatus();
  }
}

TEST_F(StoreFixture, StatusBitsOfSettings) {
  // Each row starts from a cleared status. Every listed setting raises 0x1 together with its own
  // bit, except id 100, which raises none.
  struct Case { unsigned int id; float value; unsigned int bits; } cases[] = {
      {731, 0.0f, 0x1},     {731, 1.0f, 0x1 | 0x8}, {730, 0.0f, 0x1},  {730, 1.0f, 0x1 | 0x10},
      {729, 3.0f, 0x1 | 0x4}, {1581, 1.0f, 0x1 | 0x20}, {488, 2.0f, 0x1 | 0x40}, {1578, 0.5f, 0x1 | 0x80},
      {424, 1.0f, 0x1 | 0x100}, {483, 1.0f, 0x1 | 0x100}, {460, 1.0f, 0x1 | 0x200}, {1582, 2.0f, 0x1 | 0x400},
      {500, 1.0f, 0x1},     {100, 0.3f, 0x0},
      {747, 2.0f, 0x1 | 0x4}, {762, 2.0f, 0x1 | 0x4},  // the first and last cell's effect
  };
  for (auto& c : cases) {
    f.params.ClearStatus();
    f.params.SetParam(c.id, c.value);
    unsigned int arg;
    EXPECT_EQ(f.params.GetStatus(arg), c.bits) << c.id << " = " << c.value;
  }
}

TEST_F(StoreFixture, TwoArgumentEventsInOneBlockKeepTheirOwnArguments) {
  f.params.ClearStatus();
  f.params.SetParam(PARAM_FXMTX_CELL_ON + 2, 1.0f);  // cell 2 on
  f.params.SetWaveTableQuality(1);
  f.params.SetParam(PARAM_FXMTX_CELL_ON + 9, 1.0f);  // cell 9 on
  unsigned int arg;
  unsigned int st = f.params.GetStatus(arg);
  EXPECT_TRUE(st & STATUS_FX_CELL);
  EXPECT_TRUE(st & STATUS_WT_QUALITY);
  // Cell resets gather into one mask with bits 2 and 9, and the quality argument keeps its own
  // field, so a later event doesn't overwrite an earlier one's argument.
  EXPECT_EQ(f.params.GetFxCellResetMask(), (1u << 2) | (1u << 9));
  EXPECT_EQ(f.params.GetWaveTableQualityArgument(), 1u);
}

TEST_F(StoreFixture, PanicTwiceRaisesResetOnce) {
  f.params.ClearStatus();
  f.params.Panic();
  // A second panic before the block merges into the same reset request. Once that is cleared, the
  // next Update raises nothing.
  f.params.Panic();
  f.params.Update();
  unsigned int arg;
  EXPECT_EQ(f.params.GetStatus(arg), STATUS_RESET);
  f.params.ClearStatus();
  f.params.Update();
  EXPECT_EQ(f.params.GetStatus(arg), 0u);
}

TEST_F(StoreFixture, WholePresetLoadGlidesAndRaisesAllBits) {
  const unsigned int id = PARAM_MASTER_PAN;  // factory 0.5
  Block(f.params, id, 64);
  std::unique_ptr<SYNTH_PRESET> p(new SYNTH_PRESET);
  f.params.SavePreset(p.get(), 0, 0);
  (*p)[id] = 1.0f;
  (*p)[PARAM_LFO_TRIGGER + 1] = 2.0f;  // LFO 2 trigger "first key", in its range 0-2
  f.params.ClearStatus();
  ASSERT_TRUE(f.params.LoadPreset(p.get(), PRESET_VERSION_V3, 0, 0));
  unsigned int arg;
  // The load raises the same 0x67F7 that a new store reports.
  EXPECT_EQ(f.params.GetStatus(arg), 0x67F7u);
  EXPECT_EQ(f.params.GetParamDeffered(PARAM_LFO_TRIGGER + 1), 2.0f);
  Block(f.params, id, 1323);
  float* b = f.params.GetParamBuffer(id);
  // Pan glides from 0.5 to 1.0 in steps of 0.5/1323. Sample 661 is 0.5 + 0.5*662/1323, about
  // 0.750.
  EXPECT_NEAR(b[0], 0.5f + 0.5f / 1323, 1e-5);
  EXPECT_NEAR(b[661], 0.75f, 1e-3);
  EXPECT_NEAR(b[1322], 1.0f, 1e-5);
  EXPECT_EQ(f.params.GetParam(PARAM_LFO_TRIGGER + 1), 2.0f);
}

TEST_F(StoreFixture, ShortWholePresetIsRefusedAndChangesNothing) {
  std::unique_ptr<SYNTH_PRESET> p(new SYNTH_PRESET), before(new SYNTH_PRESET), after(new SYNTH_PRESET);
  f.params.SavePreset(before.get(), 0, 0);
  std::memset(p.get(), 0, PRESET_BYTES);
  // A length 4 bytes short of the image is refused, and so is a null preset. Comparing the saves
  // from before and after shows that no word was written.
  EXPECT_FALSE(f.params.LoadPreset(p.get(), PRESET_VERSION_V3, 0, 0, PRESET_BYTES - 4));
  EXPECT_FALSE(f.params.LoadPreset(nullptr, PRESET_VERSION_V3, 0, 0));
  f.params.SavePreset(after.get(), 0, 0);
  EXPECT_EQ(0, std::memcmp(before.get(), after.get(), PRESET_BYTES));
}

TEST_F(StoreFixture, LockIsRecursiveAndSerialisesWriters) {
  // Two threads hammer SetParam while a third runs block starts; the lock
  // keeps the deferred copy consistent (checked under the sanitizers).
  std::thread a([&] { for (int i = 0; i < 2000; ++i) f.params.SetParam(PARAM_ARP_STEP_GATE + 3, float(i)); });
  std::thread b([&] { for (int i = 0; i < 2000; ++i) f.params.SetParam(PARAM_ARP_STEP_GATE + 4, float(i)); });
  for (int i = 0; i < 200; ++i) {
    CAutoLock lock(f.params.GetLock());
    // The same thread takes the lock a second time. A lock that could not be re-entered would
    // deadlock here.
    f.params.GetLock().Lock();  // re-entered
    Block(f.params, PARAM_OSC_MORPH_Y + 2, 32);
    f.params.GetLock().Unlock();
  }
  a.join();
  b.join();
  f.params.Update();
  // After both writers finish, one Update makes their last writes (1999) live.
  EXPECT_EQ(f.params.GetParam(PARAM_ARP_STEP_GATE + 3), 1999.0f);
  EXPECT_EQ(f.params.GetParam(PARAM_ARP_STEP_GATE + 4), 1999.0f);
}

TEST_F(StoreFixture, NonFiniteValuesNeverReachParameterWords) {
  f.params.SetParam(PARAM_BUS_KEYSCALE + 1, 0.25f);
  f.params.SetParam(PARAM_BUS_KEYSCALE + 1, NAN);
  f.params.SetParam(PARAM_LFO_TRIGGER + 1, INFINITY);
  // The NaN is dropped, so the earlier 0.25 stays. The infinity on a deferred id likewise leaves
  // the factory value pending.
  EXPECT_EQ(f.params.GetParam(PARAM_BUS_KEYSCALE + 1), 0.25f);
  EXPECT_EQ(f.params.GetParamDeffered(PARAM_LFO_TRIGGER + 1), PRESET_FACTORY_RESET[PARAM_LFO_TRIGGER + 1]);
  Block(f.params, PARAM_BUS_KEYSCALE + 1, 1400);
  EXPECT_TRUE(std::isfinite(f.params.GetParamBuffer(PARAM_BUS_KEYSCALE + 1)[1399]));

  std::unique_ptr<SYNTH_PRESET> p(new SYNTH_PRESET);
  f.params.SavePreset(p.get(), 0, 0);
  (*p)[PARAM_MASTER_PAN] = NAN;
  (*p)[PARAM_MAX_VOICES] = -INFINITY;
  ASSERT_TRUE(f.params.LoadPreset(p.get(), PRESET_VERSION_V3, 0, 0));
  f.params.Update();
  // Non-finite words in a loaded preset are replaced by the factory values.
  EXPECT_EQ(f.params.GetParam(PARAM_MASTER_PAN), PRESET_FACTORY_RESET[PARAM_MASTER_PAN]);
  EXPECT_EQ(f.params.GetParam(PARAM_MAX_VOICES), PRESET_FACTORY_RESET[PARAM_MAX_VOICES]);
}

TEST_F(StoreFixture, WholePresetLoadShowsHostVisiblePlainIdsAtOnce) {
  std::unique_ptr<SYNTH_PRESET> p(new SYNTH_PRESET);
  f.params.SavePreset(p.get(), 0, 0);
  (*p)[PARAM_UNISON_DETUNE] = 0.75f;  // unison detune and spread, macros 1 and 2: host parameters
  (*p)[PARAM_UNISON_SPREAD] = 0.5f;
  (*p)[PARAM_MACRO] = 0.25f;
  (*p)[PARAM_MACRO + 1] = 0.125f;
  (*p)[PARAM_MACRO + 2] = 0.625f;  // macro 3 is not a host parameter: it waits for the block
  ASSERT_TRUE(f.params.LoadPreset(p.get(), PRESET_VERSION_V3, 0, 0));
  // Before any block: what the host reads right after restoring a state.
  EXPECT_EQ(f.params.GetParam(PARAM_UNISON_DETUNE), 0.75f);
  EXPECT_EQ(f.params.GetParam(PARAM_UNISON_SPREAD), 0.5f);
  EXPECT_EQ(f.params.GetParam(PARAM_MACRO), 0.25f);
  EXPECT_EQ(f.params.GetParam(PARAM_MACRO + 1), 0.125f);
  EXPECT_EQ(f.params.GetParam(PARAM_MACRO + 2), PRESET_FACTORY_RESET[PARAM_MACRO + 2]);
  f.params.Update();
  EXPECT_EQ(f.params.GetParam(PARAM_MACRO + 2), 0.625f);
}

}  // namespace param_handler_test
}  // namespace
