// Settings that rebuild memory in flight while the host sets the unit up
// again: an editor-thread setting (an oscillator filter turned into a comb
// and back) and a mapped controller's setting, built on the instrument's own
// thread, while the host, having stopped rendering, changes the rate, the
// format or the maximum frames, or uninitializes and initializes the unit.
// A set-up call may free the filter memory a build is mapping in: under
// the sanitizers any touch of freed memory or any access no lock orders is
// reported; in every build the settings end as last set, and the unit plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "engine/ICommandHandler.h"
#include "engine/MidiMap.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "host/vst/VstSynth.h"
#include "tests/conformance/HostHarness.h"
#include "tests/conformance/SetupCallThreads.h"

namespace {
namespace setting_setup_tsan_test {

namespace {

const UInt32 BLOCK = 256;
const int ROUNDS = 4;

enum SETUP_KIND { KIND_RATE, KIND_MAX_FRAMES, KIND_REINITIALIZE };

OSStatus Setup(CHostHarness& host, SETUP_KIND kind, int i) {
  switch (kind) {
    case KIND_RATE:
      return MakeSetupCall(host, SETUP_SAMPLE_RATE, i);
    case KIND_MAX_FRAMES:
      return MakeSetupCall(host, SETUP_MAX_FRAMES, i);
    case KIND_REINITIALIZE: {
      const OSStatus err = host.Uninitialize();
      return err == noErr ? host.Initialize() : err;
    }
  }
  return kAudio_ParamError;
}

void SettingsBesideSetupCalls(SETUP_KIND kind) {
  CHostHarness host;
  ASSERT_EQ(host.Start(SETUP_RATES[0], SETUP_MAX_FRAMES_VALUES[0]), noErr);
  ICommandHandler* commands = host.Commands();
  ASSERT_TRUE(host.Vst()->GetMidiMap()->AssignMidiCC(21, PARAM_UNISON_COUNT));
  commands->SetIntParam(PARAM_MAX_VOICES, 4);
  commands->SetIntParam(PARAM_OSC_ON + 0, 1);
  commands->SetIntParam(PARAM_OSC_FILTER_MODE + 0, 3);
  ASSERT_EQ(host.Render(BLOCK), noErr);

  std::atomic<bool> started{false};
  std::thread editor([&] {
    started = true;
    for (int i = 0; i < 2 * ROUNDS; ++i) commands->SetIntParam(PARAM_OSC_FILTER_MODE + 0, (i & 1) ? 3 : 22);
  });
  while (!started) std::this_thread::yield();
  int errors = 0;
  for (int i = 1; i <= ROUNDS; ++i) {
    // A chord and a controller value (unison 1 or 2), then the host stops
    // rendering and sets the unit up while the value may still be built.
    for (UInt8 note : {48, 55, 60}) host.NoteOn(0, note, 100, 0);
    host.Controller(0, 21, (i & 1) ? 127 : 0);
    if (host.Render(BLOCK) != noErr) ++errors;
    if (Setup(host, kind, i) != noErr) ++errors;
  }
  editor.join();
  // Whatever is still pending is made now.
  host.Vst()->GetVoiceManager()->ApplyPostedSettings();
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(commands->GetIntParam(PARAM_OSC_FILTER_MODE + 0), 3u);  // the editor's last
  EXPECT_LE(commands->GetIntParam(PARAM_UNISON_COUNT), 1u);  // the controller's last: its lowest, one voice
  // The unit plays on the memory it holds.
  for (UInt8 note : {50, 57}) host.NoteOn(0, note, 100, 0);
  float peak = 0.0f;
  for (int b = 0; b < 6; ++b) {
    ASSERT_EQ(host.Render(BLOCK), noErr);
    for (UInt32 k = 0; k < host.LastFrames(); ++k) peak = std::max(peak, std::fabs(host.Left()[k]));
  }
  EXPECT_GT(peak, 1e-3f);
}

}  // namespace

TEST(SettingSetupTsan, SettingsInFlightBesideRateAndFormatChanges) { SettingsBesideSetupCalls(KIND_RATE); }

TEST(SettingSetupTsan, SettingsInFlightBesideMaximumFramesChanges) { SettingsBesideSetupCalls(KIND_MAX_FRAMES); }

TEST(SettingSetupTsan, SettingsInFlightBesideUninitializeAndInitialize) {
  SettingsBesideSetupCalls(KIND_REINITIALIZE);
}

}  // namespace setting_setup_tsan_test
}  // namespace
