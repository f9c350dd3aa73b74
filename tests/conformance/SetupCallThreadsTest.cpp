// Set-up calls on one thread beside state restores, format reads and
// parameter sets on others, as the unit's threading contract allows: the
// sample rate, the maximum frames and resets rebuild the same engine parts
// (filter memory, effects, voices) that a restore rebuilds, so each must
// wait for the other. In the sanitizer build a set-up call that frees what a
// restore is writing (or the other way round) is reported; in every build
// the unit must end set up as last asked, with the sound last restored.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/conformance/HostHarness.h"
#include "tests/conformance/SetupCallThreads.h"

namespace {
namespace setup_call_threads_test {

namespace {

// Calls on each thread: enough for the set-up calls to meet restores in
// progress many times, few enough for a few seconds under the sanitizers.
// Set-up calls odd, so that the rate and the maximum frames end away from
// where they started; a rate change rebuilds the most, so fewer of them.
struct ROUNDS {
  int setups;
  int restores;
};
ROUNDS RoundsOf(SETUP_CALL call) {
  switch (call) {
    case SETUP_SAMPLE_RATE:
      return {5, 40};
    case SETUP_MAX_FRAMES:
      return {41, 40};
    case SETUP_RESET:
      return {21, 20};
  }
  return {1, 1};
}

// The saved chunk of the unit's current sound.
std::vector<uint8_t> CurrentChunk(CHostHarness& host) {
  CCFHolder state = host.SaveState();
  return state ? CHostHarness::ChunkOf(state.Get()) : std::vector<uint8_t>();
}

void ExpectSetupBesideRestoresEndsAsLastSet(SETUP_CALL call) {
  CHostHarness host;
  ASSERT_EQ(host.Start(SETUP_RATES[0], SETUP_MAX_FRAMES_VALUES[0]), noErr);
  TWO_SOUNDS sounds;
  ASSERT_TRUE(MakeTwoSounds(host, sounds));

  SIDE_BY_SIDE_ERRORS errors;
  const ROUNDS rounds = RoundsOf(call);
  SetupBesideRestores(host, call, sounds, rounds.setups, rounds.restores, errors);
  EXPECT_EQ(errors.setup.load(), 0);
  EXPECT_EQ(errors.restore.load(), 0);

  // The last sound restored is what the unit holds, whole.
  EXPECT_EQ(CurrentChunk(host), sounds.chunk[(rounds.restores - 1) & 1]);
  const int last = rounds.setups & 1;
  const double rate = call == SETUP_SAMPLE_RATE ? SETUP_RATES[last] : SETUP_RATES[0];
  const UInt32 frames = call == SETUP_MAX_FRAMES ? SETUP_MAX_FRAMES_VALUES[last] : SETUP_MAX_FRAMES_VALUES[0];
  ExpectSetUpAsLastSet(host, rate, frames);
}

}  // namespace

TEST(SetupCallThreads, SampleRateChangesBesideStateRestores) {
  ExpectSetupBesideRestoresEndsAsLastSet(SETUP_SAMPLE_RATE);
}

TEST(SetupCallThreads, MaximumFramesChangesBesideStateRestores) {
  ExpectSetupBesideRestoresEndsAsLastSet(SETUP_MAX_FRAMES);
}

TEST(SetupCallThreads, ResetsBesideStateRestores) { ExpectSetupBesideRestoresEndsAsLastSet(SETUP_RESET); }

// While the rate moves between 44.1 and 48 kHz and the maximum frames
// between 1024 and 256, one thread reads them back and another sets
// parameters: every read is a value the host set, the format whole, and the
// last parameter value set is the one the unit holds.
TEST(SetupCallThreads, SampleRateChangesBesideFormatReadsAndParameterSets) {
  CHostHarness host;
  ASSERT_EQ(host.Start(SETUP_RATES[0], SETUP_MAX_FRAMES_VALUES[0]), noErr);
  const UInt32 PARAMS[] = {0, 12, 40};

  std::atomic<bool> done{false};
  std::atomic<int> setupErrors{0};
  std::atomic<int> badReads{0};
  std::atomic<int> reads{0};
  std::atomic<int> setErrors{0};
  // Both stop when the set-up calls end, or after a bounded number of
  // calls: each holds a lock a set-up call waits for.
  const int MAX_CALLS = 400;
  std::thread reader([&] {
    for (int i = 0; i < MAX_CALLS && !done.load(); ++i) {
      OSStatus err = noErr;
      const AudioStreamBasicDescription f = ReadStreamFormat(host, err);
      const bool known = f.mSampleRate == SETUP_RATES[0] || f.mSampleRate == SETUP_RATES[1];
      if (err != noErr || !known || f.mFormatID != kAudioFormatLinearPCM || f.mChannelsPerFrame != 2 ||
          f.mBytesPerFrame != 4 || f.mBitsPerChannel != 32)
        badReads.fetch_add(1);
      const UInt32 frames = ReadMaxFrames(host);
      if (frames != SETUP_MAX_FRAMES_VALUES[0] && frames != SETUP_MAX_FRAMES_VALUES[1]) badReads.fetch_add(1);
      reads.fetch_add(1);
    }
  });
  std::thread setter([&] {
    for (int i = 0; i < MAX_CALLS && !done.load(); ++i)
      for (UInt32 p : PARAMS)
        if (host.SetParam(p, (i & 1) ? 0.75f : 0.25f) != noErr) setErrors.fetch_add(1);
  });
  const int rounds = RoundsOf(SETUP_SAMPLE_RATE).setups;
  for (int i = 1; i <= rounds; ++i) {
    if (MakeSetupCall(host, SETUP_SAMPLE_RATE, i) != noErr) setupErrors.fetch_add(1);
    if (MakeSetupCall(host, SETUP_MAX_FRAMES, i) != noErr) setupErrors.fetch_add(1);
  }
  done.store(true);
  reader.join();
  setter.join();
  for (UInt32 p : PARAMS) ASSERT_EQ(host.SetParam(p, 0.5f), noErr);

  EXPECT_EQ(setupErrors.load(), 0);
  EXPECT_EQ(setErrors.load(), 0);
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_GT(reads.load(), 0);
  for (UInt32 p : PARAMS) EXPECT_EQ(host.GetParam(p), 0.5f) << p;
  ExpectSetUpAsLastSet(host, SETUP_RATES[rounds & 1], SETUP_MAX_FRAMES_VALUES[rounds & 1]);
}

}  // namespace setup_call_threads_test
}  // namespace
