#pragma once
// A host that sets the unit up again on one thread (sample rate and format,
// maximum frames per slice, AudioUnitReset; no render runs meanwhile) while
// another thread restores saved states, or reads the format and moves
// parameters. Shared by the conformance suite, where the sanitizer build
// catches a set-up call reaching memory a restore freed (or the other way
// round), and by the thread tests, where ThreadSanitizer reports any access
// the two threads do not order.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/ICommandHandler.h"
#include "engine/ParamIds.h"
#include "host/vst/VstSynth.h"
#include "tests/conformance/HostHarness.h"

enum SETUP_CALL { SETUP_SAMPLE_RATE, SETUP_MAX_FRAMES, SETUP_RESET };

// The two values each change moves between: the unit starts on the first.
const double SETUP_RATES[2] = {44100.0, 48000.0};
const UInt32 SETUP_MAX_FRAMES_VALUES[2] = {1024, 256};

// Set-up call number i (from 1): the rate alternately through the whole
// format and through the rate property, the maximum frames, or a reset
// after a block that started a note (a host that stops playing and resets,
// so that the reset has voices to end).
inline OSStatus MakeSetupCall(CHostHarness& host, SETUP_CALL call, int i) {
  switch (call) {
    case SETUP_SAMPLE_RATE:
      return (i & 2) ? host.SetSampleRateProperty(SETUP_RATES[i & 1]) : host.SetFormat(SETUP_RATES[i & 1]);
    case SETUP_MAX_FRAMES:
      return host.SetMaxFrames(SETUP_MAX_FRAMES_VALUES[i & 1]);
    case SETUP_RESET: {
      OSStatus err = host.NoteOn(0, static_cast<UInt8>(48 + i % 24), 100);
      if (err == noErr) err = host.Render(SETUP_MAX_FRAMES_VALUES[1]);
      return err == noErr ? host.Reset() : err;
    }
  }
  return kAudio_ParamError;
}

// Two saved sounds whose restores rebuild what a set-up call rebuilds too:
// different effects in the matrix cells (a restore creates the ones the
// other sound holds and deletes the ones it replaces) and different voice
// limits and unison counts (a restore sizes the filter memory for them and
// writes the pages of the first chord ahead).
struct TWO_SOUNDS {
  CCFHolder state[2];
  std::vector<uint8_t> chunk[2];
};

inline bool MakeTwoSounds(CHostHarness& host, TWO_SOUNDS& sounds) {
  ICommandHandler* commands = host.Commands();
  if (!commands) return false;
  // Delays, echoes and grain shifters in one, reverbs, choruses and
  // phasers in the other (effect ids 1-20).
  const unsigned int CELL_EFFECTS[2][6] = {{9, 10, 13, 14, 15, 16}, {17, 18, 19, 20, 11, 12}};
  const unsigned int MAX_VOICES[2] = {8, 12};
  const unsigned int UNISON[2] = {1, 2};
  for (int k = 0; k < 2; ++k) {
    for (unsigned int c = 0; c < 6; ++c) commands->SetIntParam(PARAM_FXMTX_CELL_FX + c, CELL_EFFECTS[k][c]);
    commands->SetIntParam(PARAM_MAX_VOICES, MAX_VOICES[k]);
    commands->SetIntParam(PARAM_UNISON_COUNT, UNISON[k]);
    host.SetParam(12, k ? 0.8f : 0.2f);
    sounds.state[k] = host.SaveState();
    if (!sounds.state[k]) return false;
    sounds.chunk[k] = CHostHarness::ChunkOf(sounds.state[k].Get());
    if (sounds.chunk[k].empty()) return false;
  }
  return sounds.chunk[0] != sounds.chunk[1];
}

struct SIDE_BY_SIDE_ERRORS {
  std::atomic<int> setup{0};
  std::atomic<int> restore{0};
};

// `setups` set-up calls of one kind on one thread, `restores` restores of
// the two sounds in turn (the first, the second, ...) on another, both from
// a common start.
inline void SetupBesideRestores(CHostHarness& host, SETUP_CALL call, const TWO_SOUNDS& sounds, int setups,
                                int restores, SIDE_BY_SIDE_ERRORS& errors) {
  std::atomic<int> ready{0};
  auto start = [&] {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
  };
  std::thread setup([&] {
    start();
    for (int i = 1; i <= setups; ++i)
      if (MakeSetupCall(host, call, i) != noErr) errors.setup.fetch_add(1);
  });
  std::thread restorer([&] {
    start();
    for (int i = 0; i < restores; ++i)
      if (host.RestoreState(sounds.state[i & 1].Get()) != noErr) errors.restore.fetch_add(1);
  });
  setup.join();
  restorer.join();
}

// The unit's format as a host reads it back.
inline AudioStreamBasicDescription ReadStreamFormat(CHostHarness& host, OSStatus& err) {
  AudioStreamBasicDescription format;
  std::memset(&format, 0, sizeof(format));
  UInt32 size = sizeof(format);
  err = AudioUnitGetProperty(host.Unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                             &size);
  return format;
}

inline UInt32 ReadMaxFrames(CHostHarness& host) {
  UInt32 frames = 0;
  UInt32 size = sizeof(frames);
  if (AudioUnitGetProperty(host.Unit(), kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                           &frames, &size) != noErr)
    return 0;
  return frames;
}

// The unit and its instrument agree on the rate and the block size the host
// set last, and a note plays cleanly at that rate.
inline void ExpectSetUpAsLastSet(CHostHarness& host, double rate, UInt32 maxFrames) {
  OSStatus err = noErr;
  const AudioStreamBasicDescription format = ReadStreamFormat(host, err);
  EXPECT_EQ(err, noErr);
  EXPECT_EQ(format.mSampleRate, rate);
  EXPECT_EQ(ReadMaxFrames(host), maxFrames);
  ASSERT_NE(host.Vst(), nullptr);
  EXPECT_EQ(host.Vst()->getSampleRate(), static_cast<float>(rate));
  EXPECT_EQ(host.Vst()->getBlockSize(), static_cast<VstInt32>(maxFrames));

  SAMPLE_CHECK check;
  EXPECT_EQ(host.NoteOn(0, 60, 100), noErr);
  EXPECT_EQ(host.RenderFor(4096, maxFrames, nullptr, nullptr, &check), noErr);
  host.NoteOff(0, 60);
  EXPECT_TRUE(check.Clean());
  EXPECT_GT(check.peak, 1e-3f);
  EXPECT_LT(check.peak, 16.0f);
}
