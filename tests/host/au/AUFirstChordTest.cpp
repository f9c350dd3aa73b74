// The first chord after a sound reaches a running unit: the render call that
// starts it maps in little new memory, whichever way the sound arrived (a
// preset file, a restored state, settings changed one by one) and at the
// host rates up to 192 kHz (the filter memory blocks grow with the rate).
// Each page a render maps in on first touch is a wait inside the block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ParamIds.h"
#include "engine/PresetKinds.h"
#include "engine/VoiceManager.h"
#include "host/au/AUSynth.h"
#include "host/au/AUSynthEntry.h"
#include "host/au/AUSynthProperties.h"
#include "host/au/VSTCallback.h"
#include "host/vst/VstSynth.h"
#include "support/Signals.h"
#include "support/TempDataDir.h"
#include "support/ThreadFaults.h"

namespace {
namespace au_first_chord_test {

namespace {

const UInt32 FRAMES = 256;
// "comb-": its delay lines run through its whole memory blocks.
const unsigned int COMB_MODE = 22;
// New memory the chord's render may map in: a few pages (it must stay far
// below 1 MB; the filter blocks and the lock-step lanes the chord writes
// are mapped in ahead).
const long MAX_CHORD_FAULTS = 16;

// Two non-interleaved channels of one render's output.
class CStereoOut {
 public:
  CStereoOut() : m_list(AudioBufferListSize(2)), m_left(FRAMES), m_right(FRAMES) {
    AudioBufferList* list = Get();
    list->mNumberBuffers = 2;
    float* data[2] = {m_left.data(), m_right.data()};
    for (UInt32 k = 0; k < 2; ++k) {
      list->mBuffers[k].mNumberChannels = 1;
      list->mBuffers[k].mDataByteSize = FRAMES * sizeof(float);
      list->mBuffers[k].mData = data[k];
    }
  }
  AudioBufferList* Get() { return reinterpret_cast<AudioBufferList*>(m_list.data()); }
  const std::vector<float>& Left() const { return m_left; }

 private:
  std::vector<UInt8> m_list;
  std::vector<float> m_left, m_right;
};

// How the sound reaches the running unit.
enum class SOUND_PATH { PRESET_FILE, RESTORED_STATE, SETTINGS };

// The way the sound arrives and the host rate the unit runs at.
using CHORD_CASE = std::tuple<SOUND_PATH, double>;

class AUFirstChordTest : public ::testing::TestWithParam<CHORD_CASE> {
 protected:
  // The code a chord runs is mapped in by another unit first (its pages
  // fault once per process, whatever the memory does); that unit stays
  // open, so its memory is not handed to the unit under test. The code is
  // the same at every rate: the lowest costs least.
  void SetUp() override {
    AudioUnit warm = Start(44100.0);
    ASSERT_NE(warm, nullptr);
    ApplySound(Engine(warm), SOUND());
    FirstChordFaults(warm);
    Engine(warm)->SetIntParam(PARAM_OSC_FILTER_MODE + 1, COMB_MODE);
    FirstChordFaults(warm);
  }
  void TearDown() override {
    for (AudioUnit unit : m_opened) AudioComponentInstanceDispose(unit);
  }

  AudioUnit Open() {
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(CAUSynthRegister(), &unit), noErr);
    if (unit) m_opened.push_back(unit);
    return unit;
  }
  // Opened and initialized at the rate (the case's when 0) with 256-frame
  // slices.
  AudioUnit Start(Float64 rate = 0.0) {
    AudioUnit unit = Open();
    if (!unit) return nullptr;
    UInt32 frames = FRAMES;
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                   &frames, sizeof(frames)),
              noErr);
    if (rate == 0.0) rate = std::get<1>(GetParam());
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate,
                                   sizeof(rate)),
              noErr);
    EXPECT_EQ(AudioUnitInitialize(unit), noErr);
    return unit;
  }
  static ICommandHandler* Engine(AudioUnit unit) {
    CAUSynth* synth = nullptr;
    UInt32 size = sizeof(synth);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAUSynthProperty_Instance, kAudioUnitScope_Global, 0, &synth, &size),
              noErr);
    return static_cast<CVstSynth*>(static_cast<AudioEffect*>(synth->GetEffect()->object))->GetVoiceManager();
  }
  static OSStatus Render(AudioUnit unit, CStereoOut& out) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp;
    memset(&stamp, 0, sizeof(stamp));
    return AudioUnitRender(unit, &flags, &stamp, 0, FRAMES, out.Get());
  }
  // What sets a test's sound apart from the heavy sound below.
  struct SOUND {
    unsigned int combMode = 0;      // on the four oscillators' filters when not 0
    float oversampling = -1.0f;     // the setting when not negative (the sound's own factor is 2x)
    bool sharedBusCombs = false;    // the buses run once on the mix, each through a comb
  };
  // A heavy sound: the four oscillators on, each through a filter, unison
  // 8 and a 64-voice limit; then what sets this one apart (the last
  // settings changed).
  static void ApplySound(ICommandHandler* engine, const SOUND& sound) {
    if (sound.oversampling >= 0.0f) engine->SetFloatParam(PARAM_OVERSAMPLING, sound.oversampling);
    engine->SetIntParam(PARAM_UNISON_COUNT, 8);
    engine->SetIntParam(PARAM_MAX_VOICES, 64);
    const unsigned int filters[4] = {3, 2, 6, 7};
    for (unsigned int k = 0; k < 4; ++k) {
      engine->SetIntParam(PARAM_OSC_ON + k, 1);
      engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, filters[k]);
    }
    if (sound.combMode)
      for (unsigned int k = 0; k < 4; ++k) engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, sound.combMode);
    if (sound.sharedBusCombs) {
      engine->SetIntParam(PARAM_BUS_MODE, 0);
      for (unsigned int b = 0; b < 2; ++b) engine->SetIntParam(PARAM_BUS_FILTER_MODE + b, COMB_MODE);
    }
  }
  // Brings the sound to a started unit by the path under test.
  void Bring(AudioUnit unit, const SOUND& sound) {
    const SOUND_PATH path = std::get<0>(GetParam());
    if (path == SOUND_PATH::SETTINGS) {
      ApplySound(Engine(unit), sound);
      return;
    }
    AudioUnit source = Open();
    ASSERT_NE(source, nullptr);
    ApplySound(Engine(source), sound);
    if (path == SOUND_PATH::RESTORED_STATE) {
      CFPropertyListRef state = nullptr;
      UInt32 size = sizeof(state);
      ASSERT_EQ(AudioUnitGetProperty(source, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
                noErr);
      const OSStatus restored =
          AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof(state));
      CFRelease(state);
      ASSERT_EQ(restored, noErr);
      return;
    }
    CFDataRef data = nullptr;
    UInt32 size = sizeof(data);
    ASSERT_EQ(AudioUnitGetProperty(source, kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &data, &size),
              noErr);
    ASSERT_NE(data, nullptr);
    const std::string presetPath = m_dir.Path() + "/heavy.p";
    FILE* file = std::fopen(presetPath.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const size_t length = static_cast<size_t>(CFDataGetLength(data));
    const bool written = std::fwrite(CFDataGetBytePtr(data), 1, length, file) == length;
    CFRelease(data);
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(written);
    char message[256] = {};
    AUSynthPresetFileLoad load{presetPath.c_str(), message, sizeof(message)};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &load, sizeof(load)),
              noErr)
        << message;
  }
  // 20 silent blocks, then 16 notes at once: the minor page faults of the
  // render call that starts them. The chord must sound.
  long FirstChordFaults(AudioUnit unit) {
    CStereoOut out;
    for (int block = 0; block < 20; ++block) EXPECT_EQ(Render(unit, out), noErr);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 36 + 3 * k, 100, 0), noErr);
    const long before = ThreadMinorFaults();
    EXPECT_EQ(Render(unit, out), noErr);
    const long faults = ThreadMinorFaults() - before;
    double level = Signals::Rms(out.Left());
    for (int block = 0; block < 2; ++block) {
      EXPECT_EQ(Render(unit, out), noErr);
      level += Signals::Rms(out.Left());
    }
    EXPECT_GT(level, 1e-3);
    return faults;
  }

  CTempDataDir m_dir;
  std::vector<AudioUnit> m_opened;
};

// The sound with filters that keep their state in a block's first words.
TEST_P(AUFirstChordTest, FirstChordAfterTheSoundArrivesMapsInLittleMemory) {
  AudioUnit unit = Start();
  ASSERT_NE(unit, nullptr);
  Bring(unit, SOUND());
  if (HasFatalFailure()) return;
  EXPECT_LE(FirstChordFaults(unit), MAX_CHORD_FAULTS);
}

// The sounds whose blocks grow past what a fixed amount of memory mapped in
// ahead covers: at 96 and 192 kHz their first chord writes hundreds of MB
// (combs) or takes more blocks than a fixed budget holds (8x). The rates
// are tried by the two ways the engine takes a sound (a whole image, one
// setting after another).
class AUFirstChordLargeBlocksTest : public AUFirstChordTest {};

// A comb filter runs delay lines through its whole blocks, which grow with
// the rate.
TEST_P(AUFirstChordLargeBlocksTest, FirstChordWithCombFiltersMapsInLittleMemory) {
  AudioUnit unit = Start();
  ASSERT_NE(unit, nullptr);
  SOUND combs;
  combs.combMode = COMB_MODE;
  Bring(unit, combs);
  if (HasFatalFailure()) return;
  EXPECT_LE(FirstChordFaults(unit), MAX_CHORD_FAULTS);
}

// A sound at another oversampling factor: the filter memory for that rate
// is built and mapped in before the block that applies it.
TEST_P(AUFirstChordLargeBlocksTest, FirstChordAtEightTimesOversamplingMapsInLittleMemory) {
  AudioUnit unit = Start();
  ASSERT_NE(unit, nullptr);
  SOUND eightTimes;
  eightTimes.oversampling = 1.0f;
  Bring(unit, eightTimes);
  if (HasFatalFailure()) return;
  EXPECT_LE(FirstChordFaults(unit), MAX_CHORD_FAULTS);
}

// Buses that run once on the mix keep their state in a voice of their own,
// which holds its blocks from set-up on: a comb loaded there later clears
// them whole as the chord starts (at 8x and 192 kHz, 3.6 MB).
class AUFirstChordSharedBusesTest : public AUFirstChordTest {};

TEST_P(AUFirstChordSharedBusesTest, FirstChordThroughCombsOnSharedBusesMapsInLittleMemory) {
  AudioUnit unit = Start();
  ASSERT_NE(unit, nullptr);
  SOUND busCombs;
  busCombs.oversampling = 1.0f;
  busCombs.sharedBusCombs = true;
  Bring(unit, busCombs);
  if (HasFatalFailure()) return;
  EXPECT_LE(FirstChordFaults(unit), MAX_CHORD_FAULTS);
}

// Settings made one after another from the editor's thread while a chord
// sounds (at 8x): each builds the memory it needs before it goes live, for
// the next chord and for the sounding voices, whose blocks the next chord
// takes first once they end (a comb clears its whole blocks as its note
// starts; the voices that hold them started through a low-pass). Neither
// the blocks right after each setting nor the chord after them map in much.
class AUFirstChordAfterSettingsTest : public AUFirstChordTest {
 protected:
  // The sequence, then the filters of the oscillators in combs put in combs
  // one by one; each step followed by a few blocks. Returns the most minor
  // page faults of a render call in those blocks (the chord sounds through
  // them: its voices take each filter's new mode at once, a comb clearing
  // its whole blocks).
  long Play(AudioUnit unit, const std::vector<unsigned int>& combs) {
    ICommandHandler* engine = Engine(unit);
    SOUND eightTimes;
    eightTimes.oversampling = 1.0f;
    ApplySound(engine, eightTimes);
    CStereoOut out;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 48 + 2 * k, 100, 0), noErr);
    for (int block = 0; block < 4; ++block) EXPECT_EQ(Render(unit, out), noErr);
    long most = 0;
    auto blocks = [&]() {
      for (int block = 0; block < 4; ++block) {
        const long before = ThreadMinorFaults();
        EXPECT_EQ(Render(unit, out), noErr);
        most = std::max(most, ThreadMinorFaults() - before);
      }
    };
    std::vector<float> arp(PARAM_COUNT, 0.0f);
    SYNTH_PRESET* preset = reinterpret_cast<SYNTH_PRESET*>(arp.data());
    EXPECT_GT(engine->SavePreset(preset, PRESET_KIND_ARP, 0), 0u);
    for (int k = 0; k < 2; ++k) {
      // The load starts the notes over: the chord is played again.
      EXPECT_TRUE(engine->LoadPreset(preset, PRESET_VERSION_V3, PRESET_KIND_ARP, 0));
      for (int n = 0; n < 8; ++n) EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 48 + 2 * n, 100, 0), noErr);
      blocks();
    }
    const unsigned int steps[][2] = {{PARAM_MAX_VOICES, 8}, {PARAM_MAX_VOICES, 64}, {PARAM_UNISON_COUNT, 1},
                                     {PARAM_UNISON_COUNT, 8}};
    for (const auto& step : steps) {
      engine->SetIntParam(step[0], step[1]);
      blocks();
    }
    for (unsigned int k = 0; k < 4; ++k) engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, 3);  // 24 dB low-pass
    blocks();
    for (unsigned int k : combs) {
      engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, COMB_MODE);
      blocks();
    }
    // The chord ends: its voices hand their blocks back, and the next chord
    // takes those first.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x80, 48 + 2 * k, 0, 0), noErr);
    CVoiceManager* voices = static_cast<CVoiceManager*>(engine);
    for (int block = 0; block < 4000 && voices->GetVoiceCount() > 0; ++block) EXPECT_EQ(Render(unit, out), noErr);
    EXPECT_EQ(voices->GetVoiceCount(), 0u);
    return most;
  }
};

TEST_P(AUFirstChordAfterSettingsTest, SettingsMadeWhileAChordSoundsMapInLittleThenOrAtTheNextChord) {
  const std::vector<std::vector<unsigned int>> combSets = {{0}, {1, 2, 3}};
  for (const auto& combs : combSets) {
    AudioUnit unit = Start();
    ASSERT_NE(unit, nullptr);
    const long sounding = Play(unit, combs);
    if (HasFatalFailure()) return;
    EXPECT_LE(sounding, MAX_CHORD_FAULTS) << "under the chord, combs on " << combs.size() << " oscillators";
    EXPECT_LE(FirstChordFaults(unit), MAX_CHORD_FAULTS) << "the next chord, combs on " << combs.size()
                                                        << " oscillators";
  }
}

std::string CaseName(const ::testing::TestParamInfo<CHORD_CASE>& info) {
  const SOUND_PATH path = std::get<0>(info.param);
  const std::string name = path == SOUND_PATH::PRESET_FILE      ? "PresetFile"
                           : path == SOUND_PATH::RESTORED_STATE ? "RestoredState"
                                                                : "Settings";
  return name + "At" + std::to_string(static_cast<int>(std::get<1>(info.param))) + "Hz";
}

const auto EVERY_PATH =
    ::testing::Values(SOUND_PATH::PRESET_FILE, SOUND_PATH::RESTORED_STATE, SOUND_PATH::SETTINGS);

INSTANTIATE_TEST_SUITE_P(Paths, AUFirstChordTest, ::testing::Combine(EVERY_PATH, ::testing::Values(44100.0)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Paths, AUFirstChordLargeBlocksTest,
                         ::testing::Combine(EVERY_PATH, ::testing::Values(44100.0)), CaseName);
INSTANTIATE_TEST_SUITE_P(HighRates, AUFirstChordLargeBlocksTest,
                         ::testing::Combine(::testing::Values(SOUND_PATH::PRESET_FILE, SOUND_PATH::SETTINGS),
                                            ::testing::Values(96000.0, 192000.0)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Paths, AUFirstChordAfterSettingsTest,
                         ::testing::Combine(::testing::Values(SOUND_PATH::SETTINGS), ::testing::Values(44100.0)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(HighRates, AUFirstChordSharedBusesTest,
                         ::testing::Combine(::testing::Values(SOUND_PATH::PRESET_FILE, SOUND_PATH::SETTINGS),
                                            ::testing::Values(192000.0)),
                         CaseName);

}  // namespace

}  // namespace au_first_chord_test
}  // namespace
