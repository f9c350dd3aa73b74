// Set-up calls (sample rate and format, maximum frames, AudioUnitReset) on
// one thread while another restores states, or reads the format back and
// sets parameters. No render runs meanwhile, as the threading contract asks
// of set-up calls; everything else may overlap them. Under ThreadSanitizer
// any access of the two threads that no lock orders is reported; in every
// build the unit ends set up as last asked.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/conformance/HostHarness.h"
#include "tests/conformance/SetupCallThreads.h"

namespace {
namespace setup_call_threads_tsan_test {

namespace {

// Few calls: the sanitizer reports accesses that no lock orders whether or
// not they meet in time. Set-up calls odd, so that the rate and the
// maximum frames end changed; a rate change rebuilds the most, so one.
int SetupsOf(SETUP_CALL call) { return call == SETUP_SAMPLE_RATE ? 1 : 3; }
const int RESTORES = 4;
const int ROUNDS = 3;

void ExpectSetupBesideRestoresEndsAsLastSet(SETUP_CALL call) {
  CHostHarness host;
  ASSERT_EQ(host.Start(SETUP_RATES[0], SETUP_MAX_FRAMES_VALUES[0]), noErr);
  TWO_SOUNDS sounds;
  ASSERT_TRUE(MakeTwoSounds(host, sounds));

  SIDE_BY_SIDE_ERRORS errors;
  const int setups = SetupsOf(call);
  SetupBesideRestores(host, call, sounds, setups, RESTORES, errors);
  EXPECT_EQ(errors.setup.load(), 0);
  EXPECT_EQ(errors.restore.load(), 0);
  const double rate = call == SETUP_SAMPLE_RATE ? SETUP_RATES[setups & 1] : SETUP_RATES[0];
  const UInt32 frames = call == SETUP_MAX_FRAMES ? SETUP_MAX_FRAMES_VALUES[setups & 1] : SETUP_MAX_FRAMES_VALUES[0];
  ExpectSetUpAsLastSet(host, rate, frames);
}

}  // namespace

TEST(SetupCallThreadsTsan, SampleRateChangesBesideStateRestores) {
  ExpectSetupBesideRestoresEndsAsLastSet(SETUP_SAMPLE_RATE);
}

TEST(SetupCallThreadsTsan, MaximumFramesChangesBesideStateRestores) {
  ExpectSetupBesideRestoresEndsAsLastSet(SETUP_MAX_FRAMES);
}

TEST(SetupCallThreadsTsan, ResetsBesideStateRestores) { ExpectSetupBesideRestoresEndsAsLastSet(SETUP_RESET); }

// Format reads and parameter sets on two threads while a third changes the
// rate and the maximum frames: the reads and the sets take their own paths
// (no engine rebuild), and each must still be ordered with the changes.
TEST(SetupCallThreadsTsan, SampleRateChangesBesideFormatReadsAndParameterSets) {
  CHostHarness host;
  ASSERT_EQ(host.Start(SETUP_RATES[0], SETUP_MAX_FRAMES_VALUES[0]), noErr);
  std::atomic<int> phase{0};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    phase.fetch_add(1);
    for (int i = 0; i < 4 * ROUNDS; ++i) {
      OSStatus err = noErr;
      const double rate = ReadStreamFormat(host, err).mSampleRate;
      if (err != noErr || (rate != SETUP_RATES[0] && rate != SETUP_RATES[1])) badReads.fetch_add(1);
      const UInt32 frames = ReadMaxFrames(host);
      if (frames != SETUP_MAX_FRAMES_VALUES[0] && frames != SETUP_MAX_FRAMES_VALUES[1]) badReads.fetch_add(1);
    }
  });
  std::thread setter([&] {
    phase.fetch_add(1);
    for (int i = 0; i < 4 * ROUNDS; ++i) {
      host.SetParam(0, (i & 1) ? 0.75f : 0.25f);
      host.SetParam(40, (i & 1) ? 0.75f : 0.25f);
    }
  });
  while (phase.load() < 2) std::this_thread::yield();
  int setupErrors = 0;
  for (int i = 1; i <= ROUNDS; ++i) {
    if (MakeSetupCall(host, SETUP_SAMPLE_RATE, i) != noErr) ++setupErrors;
    if (MakeSetupCall(host, SETUP_MAX_FRAMES, i) != noErr) ++setupErrors;
  }
  reader.join();
  setter.join();
  EXPECT_EQ(setupErrors, 0);
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(host.GetParam(0), 0.75f);
  ExpectSetUpAsLastSet(host, SETUP_RATES[ROUNDS & 1], SETUP_MAX_FRAMES_VALUES[ROUNDS & 1]);
}

}  // namespace setup_call_threads_tsan_test
}  // namespace
