// The instrument's Audio Unit, opened through its component entry and driven
// through the host calls, as a host drives it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/MidiProcessor.h"
#include "engine/Params.h"
#include "engine/VoiceManager.h"
#include "host/au/AUSynth.h"
#include "host/au/AUSynthEntry.h"
#include "host/au/AUSynthProperties.h"
#include "host/au/VSTCallback.h"
#include "editor/Editor.h"
#include "host/vst/VstSynth.h"
#include "support/LingeringContext.h"
#include "support/Signals.h"

namespace {
namespace au_synth_test {

using Signals::Rms;

namespace {

// The count every per-parameter loop and size check below rests on: ids 0 to 332 exist in the
// global scope, 333 is the first refused one, and the parameter list's byte size is 333 × 4 =
// 1332.
const UInt32 PARAMS = 333;
// The byte length of a fresh unit's chunk as saved in a state; the cut-chunk test asserts that its
// source state has exactly this length before cutting it.
const UInt32 FRESH_CHUNK_BYTES = 273264;

// Builds a 32-bit float linear PCM format. Non-interleaved, each buffer holds one channel, so a
// frame is 4 bytes whatever the channel count. Interleaved, one buffer holds all channels, so
// stereo gives 4 × 2 = 8. The tests treat FloatFormat(44100, 2, false) as the unit's starting
// format and compare against it byte for byte.
AudioStreamBasicDescription FloatFormat(double rate, UInt32 channels, bool interleaved) {
  AudioStreamBasicDescription f;
  // Zeroing first keeps mReserved and every field not set below at 0, which matters because later
  // checks memcmp whole structs.
  memset(&f, 0, sizeof(f));
  f.mSampleRate = rate;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                   (interleaved ? 0u : static_cast<UInt32>(kAudioFormatFlagIsNonInterleaved));
  f.mBitsPerChannel = 32;
  f.mChannelsPerFrame = channels;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = f.mBytesPerPacket = interleaved ? 4 * channels : 4;
  return f;
}

// An output buffer list with n buffers of the given frames, owned by the test.
class CBuffers {
 public:
  // m_list is raw bytes because AudioBufferList ends in a variable-length buffer array, sized here
  // by AudioBufferListSize(n) for n buffers. The fill value lets a test see whether a render wrote
  // every frame: a block pre-filled with 5.0 must come back silent, and one filled with 0.75 must
  // come back zeroed after a refusal.
  CBuffers(UInt32 n, UInt32 frames, float fill = 0.0f)
      : m_list(AudioBufferListSize(n)), m_data(n, std::vector<float>(frames, fill)) {
    AudioBufferList* list = Get();
    list->mNumberBuffers = n;
    for (UInt32 k = 0; k < n; ++k) {
      // Each buffer is one mono channel, matching the non-interleaved layout the unit accepts.
      list->mBuffers[k].mNumberChannels = 1;
      list->mBuffers[k].mDataByteSize = frames * sizeof(float);
      // mData points into the matching inner vector, which is never resized after this, so the
      // pointer stays valid for as long as this object lives.
      list->mBuffers[k].mData = m_data[k].data();
    }
  }
  // The list view of the bytes the constructor filled; this is what AudioUnitRender writes
  // through.
  AudioBufferList* Get() { return reinterpret_cast<AudioBufferList*>(m_list.data()); }
  const std::vector<float>& Channel(UInt32 k) const { return m_data[k]; }

 private:
  std::vector<UInt8> m_list;
  std::vector<std::vector<float>> m_data;
};

// Releases a CF reference when the test leaves its scope, failed or not.
class CReleaser {
 public:
  // Takes over one reference. A null ref is allowed and skipped on destruction, so a failed create
  // or copy can still be wrapped without a check.
  explicit CReleaser(CFTypeRef ref) : m_ref(ref) {}
  ~CReleaser() {
    if (m_ref) CFRelease(m_ref);
  }
  // Copying is deleted so one reference can never be released twice.
  CReleaser(const CReleaser&) = delete;
  CReleaser& operator=(const CReleaser&) = delete;

 private:
  CFTypeRef m_ref;
};

// A copy of a saved state that a test can change (the caller releases it).
CFMutableDictionaryRef MutableCopy(CFDictionaryRef state) {
  // The copy retains each key and value through the CFType callbacks, so it stays valid after the
  // original is released. Values are shared, not duplicated, and setting a key in the copy leaves
  // the original dictionary as it was.
  CFMutableDictionaryRef copy =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const CFIndex n = CFDictionaryGetCount(state);
  // Sized from the count so that one GetKeysAndValues call fills both arrays in matching order.
  std::vector<const void*> keys(n), values(n);
  CFDictionaryGetKeysAndValues(state, keys.data(), values.data());
  for (CFIndex k = 0; k < n; ++k) CFDictionarySetValue(copy, keys[k], values[k]);
  return copy;
}

// Each test starts with one unit opened through the component entry. Every further unit from
// Open() is also recorded in m_opened, and TearDown disposes all of them, so a test can open a
// second or third unit without tracking it itself.
class AUSynthTest : public ::testing::Test {
 protected:
  void SetUp() override { m_unit = Open(); }
  void TearDown() override {
    for (AudioUnit unit : m_opened) AudioComponentInstanceDispose(unit);
  }

  // EXPECT rather than ASSERT lets Open be used as an expression. On failure the null unit is
  // still recorded and returned, and the calls made on it afterwards fail the test.
  AudioUnit Open() {
    AudioComponent component = CAUSynthRegister();
    EXPECT_NE(component, nullptr);
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    m_opened.push_back(unit);
    return unit;
  }

  // Reads the unit's private instance property, which hands back the CAUSynth pointer itself; the
  // size passed is a pointer's size, which the first test also asserts the property reports.
  static CAUSynth* Synth(AudioUnit unit) {
    CAUSynth* synth = nullptr;
    UInt32 size = sizeof(synth);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAUSynthProperty_Instance, kAudioUnitScope_Global, 0,
                                   &synth, &size),
              noErr);
    return synth;
  }
  // The effect's object field holds the AudioEffect behind the AEffect. Casting the void* to
  // AudioEffect first, then down to CVstSynth, gives the right address for the derived class.
  static CVstSynth* Vst(AudioUnit unit) {
    return static_cast<CVstSynth*>(static_cast<AudioEffect*>(Synth(unit)->GetEffect()->object));
  }

  // One render of the given frames into bus 0, with a zeroed time stamp and no action flags.
  static OSStatus Render(AudioUnit unit, CBuffers& buffers, UInt32 frames) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp;
    memset(&stamp, 0, sizeof(stamp));
    return AudioUnitRender(unit, &flags, &stamp, 0, frames, buffers.Get());
  }

  // Starts at -1 so that a failed read, which leaves the value alone, cannot pass for a real
  // parameter value in 0..1.
  static float Param(AudioUnit unit, AudioUnitParameterID id) {
    AudioUnitParameterValue value = -1.0f;
    EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value), noErr);
    return value;
  }

  // The ClassInfo property returns a new property list the caller owns; every test wraps the
  // result in a CReleaser.
  static CFDictionaryRef SaveState(AudioUnit unit) {
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    return static_cast<CFDictionaryRef>(state);
  }
  // The property's data is the CFPropertyListRef itself, passed by its address, not the
  // dictionary's contents.
  static OSStatus RestoreState(AudioUnit unit, CFPropertyListRef state) {
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                &state, sizeof(state));
  }
  // effGetChunk with index 1 asks for the program's chunk rather than a bank's. The returned bytes
  // stay owned by the instrument, so they are copied into a vector the test owns. A size of 0 or
  // less, or no pointer, gives an empty vector.
  static std::vector<UInt8> Chunk(AudioUnit unit) {
    void* data = nullptr;
    AEffect* effect = Synth(unit)->GetEffect();
    VstIntPtr size = effect->dispatcher(effect, effGetChunk, 1, 0, &data, 0.0f);
    if (size <= 0 || !data) return {};
    const UInt8* bytes = static_cast<const UInt8*>(data);
    return std::vector<UInt8>(bytes, bytes + size);
  }

  AudioUnit m_unit = nullptr;
  std::vector<AudioUnit> m_opened;
};

// ---------------------------------------------------------------------------
// Opening and identity

TEST_F(AUSynthTest, EntryOpensTheInstrumentWithItsParametersAndLayout) {
  CAUSynth* synth = Synth(m_unit);
  ASSERT_NE(synth, nullptr);
  ASSERT_NE(synth->GetEffect(), nullptr);
  // The AEffect announces 333 parameters, and its user field points back at the CAUSynth. The host
  // callback test below shows what that field is for: a zeroed AEffect without it gets 0 from
  // every unit-bound question.
  EXPECT_EQ(synth->GetEffect()->numParams, 333);
  EXPECT_EQ(synth->GetEffect()->user, synth);
  // A fresh instrument runs with a block of 1024 frames at 44100 Hz before any host sets either.
  EXPECT_EQ(Vst(m_unit)->getBlockSize(), 1024);
  EXPECT_FLOAT_EQ(Vst(m_unit)->getSampleRate(), 44100.0f);

  UInt32 size = 0;
  Boolean writable = true;
  ASSERT_EQ(AudioUnitGetPropertyInfo(m_unit, kAudioUnitProperty_ParameterList,
                                     kAudioUnitScope_Global, 0, &size, &writable),
            noErr);
  // The list's size in bytes is one AudioUnitParameterID per parameter, 333 × 4 = 1332.
  EXPECT_EQ(size, PARAMS * sizeof(AudioUnitParameterID));

  // Starting the count at 99, and the channel info below at -9, makes an unwritten answer fail its
  // check. Expected: one output element, no inputs, and channel info {0, 2}, a stereo instrument
  // without audio input.
  UInt32 count = 99;
  size = sizeof(count);
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0,
                                 &count, &size),
            noErr);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                 &count, &size),
            noErr);
  EXPECT_EQ(count, 0u);

  AUChannelInfo channels{-9, -9};
  size = sizeof(channels);
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, &channels, &size),
            noErr);
  EXPECT_EQ(channels.inChannels, 0);
  EXPECT_EQ(channels.outChannels, 2);

  count = 99;
  size = sizeof(count);
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kMusicDeviceProperty_InstrumentCount,
                                 kAudioUnitScope_Global, 0, &count, &size),
            noErr);
  // The instrument count answers 0.
  EXPECT_EQ(count, 0u);

  // The instance property is read-only; no separate editor component is announced.
  EXPECT_EQ(AudioUnitGetPropertyInfo(m_unit, kAUSynthProperty_Instance, kAudioUnitScope_Global, 0,
                                     &size, &writable),
            noErr);
  // The instance property holds exactly one pointer.
  EXPECT_EQ(size, sizeof(void*));
  EXPECT_FALSE(writable);
  EXPECT_EQ(AudioUnitGetPropertyInfo(m_unit, kAudioUnitProperty_GetUIComponentList,
                                     kAudioUnitScope_Global, 0, &size, &writable),
            kAudioUnitErr_InvalidProperty);

  // The component's version and the synth's own Version() must report the same value.
  UInt32 version = 0;
  ASSERT_EQ(AudioComponentGetVersion(AudioComponentInstanceGetComponent(m_unit), &version), noErr);
  EXPECT_EQ(version, 0x10401u);
  EXPECT_EQ(synth->Version(), 0x10401);
}

// ---------------------------------------------------------------------------
// Stream formats

TEST_F(AUSynthTest, StreamFormatsAreCheckedInOrder) {
  // Each refused format differs from the good one in a single way, except sixInt16, which is wrong
  // in both its channel count and its sample type.
  AudioStreamBasicDescription sixChannels = FloatFormat(44100.0, 6, false);
  AudioStreamBasicDescription interleaved = FloatFormat(44100.0, 2, true);
  AudioStreamBasicDescription int16 = FloatFormat(44100.0, 2, false);
  int16.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked |
                       kAudioFormatFlagIsNonInterleaved;
  int16.mBitsPerChannel = 16;
  int16.mBytesPerFrame = int16.mBytesPerPacket = 2;
  AudioStreamBasicDescription doubles = FloatFormat(44100.0, 2, false);
  doubles.mBitsPerChannel = 64;
  doubles.mBytesPerFrame = doubles.mBytesPerPacket = 8;
  AudioStreamBasicDescription notPcm = FloatFormat(44100.0, 2, false);
  notPcm.mFormatID = FourCharCode("aac ");
  AudioStreamBasicDescription unpacked = FloatFormat(44100.0, 2, false);
  unpacked.mFormatFlags &= ~kAudioFormatFlagIsPacked;
  AudioStreamBasicDescription noBytes = FloatFormat(44100.0, 2, false);
  noBytes.mBytesPerFrame = 0;
  // Too many channels is answered before the sample type is looked at.
  AudioStreamBasicDescription sixInt16 = int16;
  sixInt16.mChannelsPerFrame = 6;

  // A 6-channel format gets InvalidScope even when its samples are 16-bit integers, so the channel
  // count is checked before the sample type. Every other flaw (integer, interleaved, 64-bit, not
  // PCM, not packed, 0 bytes per frame) gets FormatNotSupported.
  const struct {
    const char* what;
    AudioStreamBasicDescription format;
    OSStatus expected;
  } cases[] = {
      {"6 channels", sixChannels, kAudioUnitErr_InvalidScope},
      {"6 channels of 16-bit integers", sixInt16, kAudioUnitErr_InvalidScope},
      {"16-bit integers", int16, kAudioUnitErr_FormatNotSupported},
      {"2 interleaved float channels", interleaved, kAudioUnitErr_FormatNotSupported},
      {"64-bit floats", doubles, kAudioUnitErr_FormatNotSupported},
      {"not linear PCM", notPcm, kAudioUnitErr_FormatNotSupported},
      {"not packed", unpacked, kAudioUnitErr_FormatNotSupported},
      {"0 bytes per frame", noBytes, kAudioUnitErr_FormatNotSupported},
  };
  // After every refused set, the output format read back must equal the starting 44100 Hz stereo
  // float format byte for byte: a refused format changes nothing, not even one field.
  const AudioStreamBasicDescription before = FloatFormat(44100.0, 2, false);
  for (const auto& c : cases) {
    EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, &c.format, sizeof(c.format)),
              c.expected)
        << c.what;
    AudioStreamBasicDescription now;
    UInt32 size = sizeof(now);
    ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, &now, &size),
              noErr);
    EXPECT_EQ(memcmp(&now, &before, sizeof(now)), 0) << c.what << " changed the format";
  }

  // A good format at a new rate reaches the instrument.
  AudioStreamBasicDescription good = FloatFormat(48000.0, 2, false);
  EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &good, sizeof(good)),
            noErr);
  EXPECT_FLOAT_EQ(Vst(m_unit)->getSampleRate(), 48000.0f);
  // The SampleRate property alone, without a whole format, also reaches the instrument.
  Float64 rate = 96000.0;
  EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                 &rate, sizeof(rate)),
            noErr);
  EXPECT_FLOAT_EQ(Vst(m_unit)->getSampleRate(), 96000.0f);
}

// A rate the instrument cannot run at is refused through both properties and
// changes nothing (below 78.5 Hz its DC blockers are unstable and a chord
// renders infinities); every rate hosts use, 8 kHz up, plays a chord.
TEST_F(AUSynthTest, SampleRatesOutsideTheInstrumentsRangeAreRefused) {
  // The rows cover the low side (down to 0, including 78 and 7999), values that are no rate at all
  // (negative, NaN, infinity) and the high side from just past 1.0e7. Each is tried both as a
  // whole stream format and as the rate property alone.
  const double refused[] = {1.0, 8.0, 20.0, 78.0, 100.0, 7999.0, 0.0, -44100.0, NAN, INFINITY,
                            1.0e7 + 1.0, 1.0e9};
  for (double rate : refused) {
    for (bool wholeFormat : {true, false}) {
      const std::string what = std::to_string(rate) + (wholeFormat ? " as a format" : " as the rate property");
      AudioStreamBasicDescription format = FloatFormat(rate, 2, false);
      const OSStatus err =
          wholeFormat ? AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                             &format, sizeof(format))
                      : AudioUnitSetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate,
                                             sizeof(rate));
      EXPECT_EQ(err, kAudioUnitErr_FormatNotSupported) << what;
      // Both the unit's reported rate and the instrument's own must still be 44100 after each
      // refusal.
      Float64 now = 0.0;
      UInt32 size = sizeof(now);
      ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &now, &size),
                noErr);
      EXPECT_EQ(now, 44100.0) << what;
      EXPECT_EQ(Vst(m_unit)->getSampleRate(), 44100.0f) << what;
    }
  }

  // The ends of the range and the rates hosts use are taken; a chord plays
  // at the lowest and at 192 kHz.
  for (double rate : {8000.0, 11025.0, 22050.0, 48000.0, 96000.0, 384000.0, 1.0e7, 192000.0}) {
    // Each of these is taken and reaches the instrument. With 7999 and 1.0e7 + 1 refused above,
    // 8000 and 1.0e7 are the range's ends; the cast matches the instrument's float rate.
    EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate,
                                   sizeof(rate)),
              noErr)
        << rate;
    EXPECT_EQ(Vst(m_unit)->getSampleRate(), static_cast<float>(rate)) << rate;
  }
  // Rendering at both ends: each pass initializes, plays a two-note chord, renders, then releases
  // the notes and uninitializes, so the next rate is set on an uninitialized unit again.
  for (double rate : {8000.0, 192000.0}) {
    AudioStreamBasicDescription format = FloatFormat(rate, 2, false);
    ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                   sizeof(format)),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
    ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0x90, 60, 100, 0), noErr);
    ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0x90, 64, 100, 0), noErr);
    std::vector<float> left;
    // About a quarter second in whole 1024-frame blocks: 8000 / 4 = 2000 takes 2 blocks (2048
    // frames), and 192000 / 4 = 48000 takes 47 blocks (48128 frames).
    for (UInt32 done = 0; done < static_cast<UInt32>(rate) / 4; done += 1024) {
      CBuffers out(2, 1024);
      ASSERT_EQ(Render(m_unit, out, 1024), noErr);
      left.insert(left.end(), out.Channel(0).begin(), out.Channel(0).end());
    }
    // On the left channel the chord must be finite, audible (RMS over 0.01) and below a peak of 2.
    EXPECT_TRUE(Signals::AllFinite(left)) << rate;
    EXPECT_GT(Rms(left), 0.01) << rate;
    EXPECT_LT(Signals::PeakAbs(left), 2.0f) << rate;
    ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0x80, 60, 0, 0), noErr);
    ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0x80, 64, 0, 0), noErr);
    ASSERT_EQ(AudioUnitUninitialize(m_unit), noErr);
  }
}

TEST_F(AUSynthTest, InitializeMakesAMonoOutputStereo) {
  // A mono format is accepted before Initialize, but Initialize turns the output back into the
  // same stereo float format at the same rate.
  AudioStreamBasicDescription mono = FloatFormat(44100.0, 1, false);
  ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &mono, sizeof(mono)),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  AudioStreamBasicDescription now;
  UInt32 size = sizeof(now);
  ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &now, &size),
            noErr);
  AudioStreamBasicDescription stereo = FloatFormat(44100.0, 2, false);
  EXPECT_EQ(memcmp(&now, &stereo, sizeof(now)), 0);
}

TEST_F(AUSynthTest, MaxFramesPerSliceSetsTheInstrumentsBlockSize) {
  // Setting the slice size through the property reaches the instrument as its block size.
  UInt32 frames = 256;
  EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &frames, sizeof(frames)),
            noErr);
  EXPECT_EQ(Vst(m_unit)->getBlockSize(), 256);
  // Refused sizes never reach the instrument.
  for (UInt32 bad : {0u, 1u << 20}) {
    // SetMaxFramesPerSlice is called on the CAUSynth directly. Both 0 and 1 << 20 = 1048576 frames
    // are refused, with the block size left at 256.
    EXPECT_EQ(Synth(m_unit)->SetMaxFramesPerSlice(bad), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(Vst(m_unit)->getBlockSize(), 256);
  }
}

// ---------------------------------------------------------------------------
// Render and MIDI

TEST_F(AUSynthTest, RendersANoteIntoTwoBuffers) {
  // The slice is set to the block size rendered below, so no render here exceeds the limit that a
  // later test checks.
  UInt32 frames = 512;
  ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &frames, sizeof(frames)),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);

  // Pre-filled with 5.0, so a zero RMS proves the render wrote silence into every frame of both
  // buffers rather than leaving them as they were.
  CBuffers silent(2, frames, 5.0f);
  ASSERT_EQ(Render(m_unit, silent, frames), noErr);
  EXPECT_EQ(Rms(silent.Channel(0)), 0.0);
  EXPECT_EQ(Rms(silent.Channel(1)), 0.0);

  // Status 0x90 is a note-on on the first channel: note 60 at velocity 100, at frame offset 0.
  EXPECT_EQ(MusicDeviceMIDIEvent(m_unit, 0x90, 60, 100, 0), noErr);
  double level = 0.0;
  // Eight blocks of 512 frames, 4096 in all. Every left sample must be finite, and the RMS of both
  // channels summed over all blocks must pass 1e-3.
  for (int block = 0; block < 8; ++block) {
    CBuffers out(2, frames);
    ASSERT_EQ(Render(m_unit, out, frames), noErr);
    for (float v : out.Channel(0)) ASSERT_TRUE(std::isfinite(v));
    level += Rms(out.Channel(0)) + Rms(out.Channel(1));
  }
  EXPECT_GT(level, 1e-3);
  EXPECT_EQ(Vst(m_unit)->GetVoiceManager() != nullptr, true);
}

TEST_F(AUSynthTest, RenderRefusesAnOutputWithoutTwoBuffersAndLeavesItZeroed) {
  // Initialized first and then set to mono. Unlike the mono test above, no Initialize follows to
  // make it stereo, so the render below meets a single buffer.
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  // A mono output after initialization renders into one buffer.
  AudioStreamBasicDescription mono = FloatFormat(44100.0, 1, false);
  ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &mono, sizeof(mono)),
            noErr);
  ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0x90, 60, 100, 0), noErr);
  // Filled with 0.75, so the check below shows the refused render cleared the buffer rather than
  // leaving it alone.
  CBuffers one(1, 256, 0.75f);
  EXPECT_EQ(Render(m_unit, one, 256), AUSYNTH_ERR_BUFFER_COUNT);
  // The error's numeric value is pinned as well as its name.
  EXPECT_EQ(AUSYNTH_ERR_BUFFER_COUNT, 0x21646174);
  for (float v : one.Channel(0)) ASSERT_EQ(v, 0.0f);
}

TEST_F(AUSynthTest, RenderOfMoreFramesThanTheSliceIsRefused) {
  UInt32 frames = 128;
  ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &frames, sizeof(frames)),
            noErr);
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  // 1024 frames against a slice of 128 is refused; the same unit then renders exactly 128 without
  // error.
  CBuffers out(2, 1024, 0.5f);
  EXPECT_EQ(Render(m_unit, out, 1024), kAudioUnitErr_TooManyFramesToProcess);
  CBuffers ok(2, 128);
  EXPECT_EQ(Render(m_unit, ok, 128), noErr);
}

TEST_F(AUSynthTest, ANoteBeforeInitializeReachesTheInstrumentAndAnswersUninitialized) {
  // The note is passed on even though the call answers Uninitialized: afterwards the MIDI
  // processor holds note 64.
  EXPECT_EQ(MusicDeviceMIDIEvent(m_unit, 0x90, 64, 90, 0), kAudioUnitErr_Uninitialized);
  CMidiProcessor* midi = Vst(m_unit)->GetMidiProcessor();
  ASSERT_EQ(midi->GetHeldNoteCount(), 1u);
  EXPECT_EQ(midi->GetHeldNote(0).note, 64);

  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  // After Initialize, the matching note-off (0x80) reaches the same processor and leaves no held
  // notes.
  EXPECT_EQ(MusicDeviceMIDIEvent(m_unit, 0x80, 64, 0, 0), noErr);
  EXPECT_EQ(midi->GetHeldNoteCount(), 0u);
}

TEST_F(AUSynthTest, MidiKeepsItsFrameOffsetAndResetSilencesTheVoices) {
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  // 0x91 is a note-on on the second channel, placed at frame 100 of the next block.
  ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0x91, 60, 100, 100), noErr);
  CBuffers out(2, 256);
  ASSERT_EQ(Render(m_unit, out, 256), noErr);
  // The block is split at the note: frames 0-99 first, the rest after it.
  CVstSynth* vst = Vst(m_unit);
  // The span log must hold at least the spans before and after the note, and no more than
  // SPAN_LOG_SIZE. For 256 frames split at 100: span 0 covers frames 0-99 (100 frames), every
  // later span starts at 100, and the last one runs 256 − 100 = 156 frames.
  const unsigned int spans = vst->GetLastBlockSpanCount();
  ASSERT_GE(spans, 2u);
  ASSERT_LE(spans, CVstSynth::SPAN_LOG_SIZE);
  EXPECT_EQ(vst->GetLastBlockSpans()[0].start, 0u);
  EXPECT_EQ(vst->GetLastBlockSpans()[0].frames, 100u);
  for (unsigned int k = 1; k < spans; ++k) EXPECT_EQ(vst->GetLastBlockSpans()[k].start, 100u);
  EXPECT_EQ(vst->GetLastBlockSpans()[spans - 1].frames, 156u);
  EXPECT_EQ(vst->GetVoiceManager()->GetVoiceCount(), 1u);

  // Reset empties the voice manager and leaves the instrument resumed, so rendering can go on
  // without a new Initialize.
  EXPECT_EQ(AudioUnitReset(m_unit, kAudioUnitScope_Global, 0), noErr);
  EXPECT_EQ(vst->GetVoiceManager()->GetVoiceCount(), 0u);
  EXPECT_TRUE(vst->IsResumed());
}

TEST_F(AUSynthTest, AControllerBoundByMidiLearnMovesTheHostParameter) {
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  // Host parameter 10 is translated to the instrument's own parameter id, which must exist, and
  // that id is put into learn mode.
  const AudioUnitParameterID index = 10;
  const int id = Params::VstParamToSynthParam(static_cast<int>(index));
  ASSERT_GE(id, 0);
  Vst(m_unit)->StartMidiLearn(static_cast<unsigned int>(id));
  // Controller 21 (0xB0, first channel) is sent at 127, then at 0. After a render each time, the
  // host parameter reads the top of its range, 1.0, and then the bottom, 0.0.
  ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0xB0, 21, 127, 0), noErr);
  CBuffers out(2, 64);
  ASSERT_EQ(Render(m_unit, out, 64), noErr);
  EXPECT_FLOAT_EQ(Param(m_unit, index), 1.0f);
  ASSERT_EQ(MusicDeviceMIDIEvent(m_unit, 0xB0, 21, 0, 0), noErr);
  ASSERT_EQ(Render(m_unit, out, 64), noErr);
  EXPECT_FLOAT_EQ(Param(m_unit, index), 0.0f);
}

// ---------------------------------------------------------------------------
// Parameters

TEST_F(AUSynthTest, ParameterInfoGivesZeroToOneInPercentWithTheCurrentValue) {
  // Parameter 3 is moved off its starting value first, so the loop shows that defaultValue follows
  // the live value rather than a fixed default.
  ASSERT_EQ(AudioUnitSetParameter(m_unit, 3, kAudioUnitScope_Global, 0, 0.625f, 0), noErr);
  for (AudioUnitParameterID id = 0; id < PARAMS; ++id) {
    AudioUnitParameterInfo info;
    UInt32 size = sizeof(info);
    ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterInfo,
                                   kAudioUnitScope_Global, id, &info, &size),
              noErr)
        << id;
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);
    EXPECT_EQ(info.defaultValue, Param(m_unit, id)) << id;
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_CustomUnit);
    ASSERT_NE(info.unitName, nullptr);
    EXPECT_STREQ(CFStringGetCStringPtr(info.unitName, kCFStringEncodingUTF8), "%");
    // Both the name and the unit string come flagged for release, so each info's two CFStrings are
    // the caller's and are released at the end of each pass.
    const UInt32 flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                         kAudioUnitParameterFlag_HasCFNameString |
                         kAudioUnitParameterFlag_CFNameRelease;
    EXPECT_EQ(info.flags, flags);
    ASSERT_NE(info.cfNameString, nullptr);
    // The C name is at most 8 characters, and the CF name holds the same text.
    EXPECT_LE(strlen(info.name), 8u);
    EXPECT_STREQ(CFStringGetCStringPtr(info.cfNameString, kCFStringEncodingUTF8), info.name);
    CFRelease(info.cfNameString);
    CFRelease(info.unitName);
  }
  // Parameter 3 read on its own: its default reads 0.625, the value set above.
  AudioUnitParameterInfo info;
  UInt32 size = sizeof(info);
  ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                 3, &info, &size),
            noErr);
  EXPECT_FLOAT_EQ(info.defaultValue, 0.625f);
  CFRelease(info.cfNameString);
  CFRelease(info.unitName);

  // Ids from 333 up are refused, and so is a valid id asked in the output scope.
  for (AudioUnitParameterID bad : {PARAMS, PARAMS + 1, 0xFFFFFFFFu})
    EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterInfo,
                                   kAudioUnitScope_Global, bad, &info, &size),
              kAudioUnitErr_InvalidParameter)
        << bad;
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Output,
                                 0, &info, &size),
            kAudioUnitErr_InvalidParameter);
  // The unit offers no value strings for its parameters.
  EXPECT_EQ(Synth(m_unit)->GetParameterValueStrings(kAudioUnitScope_Global, 0, nullptr),
            kAudioUnitErr_InvalidProperty);
}

TEST_F(AUSynthTest, ParameterTextFromAValueIsThePercentTheInstrumentShows) {
  // Parameter 9 is set to 0.125, so the row that passes no value shows that the current value is
  // used.
  ASSERT_EQ(AudioUnitSetParameter(m_unit, 9, kAudioUnitScope_Global, 0, 0.125f, 0), noErr);
  const AudioUnitParameterValue half = 0.5f;
  const struct {
    AudioUnitParameterID id;
    const AudioUnitParameterValue* value;
    const char* expected;
  } cases[] = {{9, &half, "50.00"}, {9, nullptr, "12.50"}, {332, &half, "50.00"}};
  for (const auto& c : cases) {
    AudioUnitParameterStringFromValue request{c.id, c.value, nullptr};
    UInt32 size = sizeof(request);
    ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterStringFromValue,
                                   kAudioUnitScope_Global, 0, &request, &size),
              noErr);
    ASSERT_NE(request.outString, nullptr);
    // The returned string is the caller's and is released at the end of the pass.
    CReleaser release(request.outString);
    EXPECT_STREQ(CFStringGetCStringPtr(request.outString, kCFStringEncodingUTF8), c.expected);
  }
  // For id 333 the request is refused and outString stays null, leaving the caller nothing to
  // release.
  AudioUnitParameterStringFromValue request{PARAMS, &half, nullptr};
  UInt32 size = sizeof(request);
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterStringFromValue,
                                 kAudioUnitScope_Global, 0, &request, &size),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(request.outString, nullptr);
}

TEST_F(AUSynthTest, ParametersReachTheInstrumentAndIdsFrom333AreRefused) {
  // The effect's own getParameter is the instrument's value, and the unit's read must agree with
  // it.
  AEffect* effect = Synth(m_unit)->GetEffect();
  ASSERT_EQ(AudioUnitSetParameter(m_unit, 7, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
  EXPECT_FLOAT_EQ(effect->getParameter(effect, 7), 0.25f);
  EXPECT_FLOAT_EQ(Param(m_unit, 7), 0.25f);

  // The unit answers the instrument's live value, also after a change made
  // behind the unit's back.
  effect->setParameter(effect, 7, 0.5f);
  EXPECT_FLOAT_EQ(Param(m_unit, 7), 0.5f);

  // A snapshot of all 333 values, so the loop after the refused writes can show that none of them
  // moved.
  std::vector<float> before(PARAMS);
  for (UInt32 id = 0; id < PARAMS; ++id) before[id] = effect->getParameter(effect, id);
  // Each bad id is refused on both write and read; the rows include the largest signed and
  // unsigned 32-bit ids.
  for (AudioUnitParameterID bad : {PARAMS, PARAMS + 100, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(AudioUnitSetParameter(m_unit, bad, kAudioUnitScope_Global, 0, 0.9f, 0),
              kAudioUnitErr_InvalidParameter)
        << bad;
    AudioUnitParameterValue value = 0.0f;
    EXPECT_EQ(AudioUnitGetParameter(m_unit, bad, kAudioUnitScope_Global, 0, &value),
              kAudioUnitErr_InvalidParameter)
        << bad;
  }
  for (UInt32 id = 0; id < PARAMS; ++id) ASSERT_EQ(effect->getParameter(effect, id), before[id]);
}

// The unit's parameters are the global scope's 333: an id anywhere else is
// refused, on reads and writes alike, and never stored or saved; a saved
// state that names such ids adds none either.
TEST_F(AUSynthTest, ParametersTheUnitDoesNotHaveAreRefusedAndNeverStored) {
  // A fresh state's data is one global-scope record: a 12-byte header and 8 bytes per parameter,
  // 12 + 8 × 333 = 2676 bytes. Every state saved later in this test must keep that length.
  CFDictionaryRef fresh = SaveState(m_unit);
  CReleaser releaseFresh(fresh);
  const CFIndex freshData = CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(fresh, CFSTR("data"))));
  // One record of the global scope: scope, element, count, then id and value pairs.
  EXPECT_EQ(freshData, static_cast<CFIndex>(12 + 8 * PARAMS));

  // Set and get both refuse all of these. Output element 0 answers InvalidParameter whatever the
  // id; element 1 of the output or global scope, and the input and group scopes, answer
  // InvalidElement; an unknown scope such as 77 answers InvalidScope.
  const struct {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID id;
    OSStatus expected;
  } cases[] = {
      {kAudioUnitScope_Output, 0, 0, kAudioUnitErr_InvalidParameter},
      {kAudioUnitScope_Output, 0, 7, kAudioUnitErr_InvalidParameter},
      {kAudioUnitScope_Output, 0, PARAMS, kAudioUnitErr_InvalidParameter},
      {kAudioUnitScope_Output, 0, 200000, kAudioUnitErr_InvalidParameter},
      {kAudioUnitScope_Output, 0, 0xFFFFFFFFu, kAudioUnitErr_InvalidParameter},
      {kAudioUnitScope_Output, 1, 7, kAudioUnitErr_InvalidElement},
      {kAudioUnitScope_Input, 0, 7, kAudioUnitErr_InvalidElement},
      {kAudioUnitScope_Group, 0, 7, kAudioUnitErr_InvalidElement},
      {kAudioUnitScope_Global, 1, 7, kAudioUnitErr_InvalidElement},
      {kAudioUnitScope_Global, 0, PARAMS, kAudioUnitErr_InvalidParameter},
      {77, 0, 7, kAudioUnitErr_InvalidScope},
  };
  for (const auto& c : cases) {
    const std::string what = "scope " + std::to_string(c.scope) + " element " + std::to_string(c.element) +
                             " id " + std::to_string(c.id);
    EXPECT_EQ(AudioUnitSetParameter(m_unit, c.id, c.scope, c.element, 0.5f, 0), c.expected) << what;
    AudioUnitParameterValue value = -1.0f;
    EXPECT_EQ(AudioUnitGetParameter(m_unit, c.id, c.scope, c.element, &value), c.expected) << what;
  }
  // Two thousand writes to output ids 1000-2999, their results ignored, must still leave the
  // output scope with an empty parameter list.
  for (AudioUnitParameterID id = 1000; id < 3000; ++id)
    AudioUnitSetParameter(m_unit, id, kAudioUnitScope_Output, 0, 0.5f, 0);
  UInt32 size = 99;
  Boolean writable = true;
  ASSERT_EQ(AudioUnitGetPropertyInfo(m_unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Output, 0, &size,
                                     &writable),
            noErr);
  EXPECT_EQ(size, 0u);

  // A state whose data adds a record for the output element: restored, but
  // the element takes no parameter from it.
  CFDictionaryRef saved = SaveState(m_unit);
  CReleaser releaseSaved(saved);
  CFDataRef data = static_cast<CFDataRef>(CFDictionaryGetValue(saved, CFSTR("data")));
  EXPECT_EQ(CFDataGetLength(data), freshData) << "the saved state holds more than the unit's parameters";
  // The saved bytes plus one extra record are put back under "data" in a copy of the state. The
  // rest of the state is unchanged, so it still restores.
  std::vector<UInt8> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  const UInt8 outputRecord[] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 9, 0x3F, 0, 0, 0, 0, 0, 0x30, 0x39,
                                0x3F, 0, 0, 0};
  bytes.insert(bytes.end(), outputRecord, outputRecord + sizeof(outputRecord));
  CFMutableDictionaryRef crafted = MutableCopy(saved);
  CReleaser releaseCrafted(crafted);
  // The dictionary retains the new data, so the local reference is released right after it is set.
  CFDataRef craftedData = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  CFDictionarySetValue(crafted, CFSTR("data"), craftedData);
  CFRelease(craftedData);
  // The restore succeeds, yet output parameter 9 stays refused and the state saved afterwards is
  // still 2676 bytes: the extra record was not stored.
  ASSERT_EQ(RestoreState(m_unit, crafted), noErr);
  AudioUnitParameterValue value = -1.0f;
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 9, kAudioUnitScope_Output, 0, &value), kAudioUnitErr_InvalidParameter);
  CFDictionaryRef again = SaveState(m_unit);
  CReleaser releaseAgain(again);
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(again, CFSTR("data")))), freshData);
}

// ---------------------------------------------------------------------------
// Saved state

TEST_F(AUSynthTest, AFreshStateHoldsTheWholeChunk) {
  CFDictionaryRef state = SaveState(m_unit);
  CReleaser release(state);
  // The state is a dictionary whose "mChunkData" is CFData holding the instrument's whole chunk.
  ASSERT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
  CFTypeRef item = CFDictionaryGetValue(state, CFSTR("mChunkData"));
  ASSERT_EQ(CFGetTypeID(item), CFDataGetTypeID());
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(item)), static_cast<CFIndex>(FRESH_CHUNK_BYTES));
  // The unit's own part is there too.
  EXPECT_TRUE(CFDictionaryContainsKey(state, CFSTR("data")));
  // A null state pointer is refused by SaveState itself.
  EXPECT_EQ(Synth(m_unit)->SaveState(nullptr), kAudioUnitErr_InvalidPropertyValue);
}

TEST_F(AUSynthTest, SaveThenRestoreIntoASecondUnitRestoresEverything) {
  CVstSynth* vst = Vst(m_unit);
  // Values 0.1 + id / 1000 give each parameter its own value: 0.1, 0.111, 0.2 and 0.432.
  for (AudioUnitParameterID id : {0u, 11u, 100u, 332u})
    ASSERT_EQ(AudioUnitSetParameter(m_unit, id, kAudioUnitScope_Global, 0, 0.1f + id / 1000.0f, 0),
              noErr);
  // The author name and a MIDI CC binding (controller 7 to host parameter 20) are not parameters,
  // so they show that the rest of the chunk travels with the state too.
  vst->GetEditorObject()->SetPresetAuthor("Saved Author");
  ASSERT_TRUE(vst->GetMidiMap()->AssignMidiCC(7, static_cast<unsigned int>(
                                                      Params::VstParamToSynthParam(20))));
  const std::vector<UInt8> chunkA = Chunk(m_unit);
  ASSERT_FALSE(chunkA.empty());

  CFDictionaryRef state = SaveState(m_unit);
  CReleaser release(state);
  AudioUnit second = Open();
  EXPECT_EQ(RestoreState(second, state), noErr);

  // All 333 parameters, the author, the binding and the chunk byte for byte must match the first
  // unit.
  for (UInt32 id = 0; id < PARAMS; ++id) ASSERT_EQ(Param(second, id), Param(m_unit, id)) << id;
  EXPECT_EQ(Vst(second)->GetEditorObject()->GetPresetAuthor(), "Saved Author");
  EXPECT_EQ(Vst(second)->GetAssignedMidiCC(static_cast<unsigned int>(
                Params::VstParamToSynthParam(20))),
            7);
  EXPECT_EQ(Chunk(second), chunkA);
}

TEST_F(AUSynthTest, RestoreRefusesStatesWithoutAUsableChunkAndChangesNothing) {
  // The unit under test is set to 0.3 and its chunk is kept, so every refused restore can be
  // checked for leaving both untouched.
  ASSERT_EQ(AudioUnitSetParameter(m_unit, 5, kAudioUnitScope_Global, 0, 0.3f, 0), noErr);
  const std::vector<UInt8> chunkBefore = Chunk(m_unit);

  // A state of the same unit whose values differ, for the cases to carry.
  AudioUnit other = Open();
  // The other unit differs at parameter 5 (0.9), so a restore that got through would show there.
  ASSERT_EQ(AudioUnitSetParameter(other, 5, kAudioUnitScope_Global, 0, 0.9f, 0), noErr);
  CFDictionaryRef good = SaveState(other);
  CReleaser releaseGood(good);

  // Copies the good state and swaps in value as its chunk, or removes the chunk when value is
  // null. Each returned dictionary is the caller's to release.
  auto withChunk = [&](CFTypeRef value) {
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFIndex n = CFDictionaryGetCount(good);
    std::vector<const void*> keys(n), values(n);
    CFDictionaryGetKeysAndValues(good, keys.data(), values.data());
    for (CFIndex k = 0; k < n; ++k) CFDictionarySetValue(d, keys[k], values[k]);
    if (value)
      CFDictionarySetValue(d, CFSTR("mChunkData"), value);
    else
      CFDictionaryRemoveValue(d, CFSTR("mChunkData"));
    return d;
  };
  // 9000 zero bytes, no bytes and 7 bytes: a chunk the instrument refuses by its content, and two
  // that are too short to hold anything.
  const std::vector<UInt8> zeros(9000, 0);
  CFDataRef refused = CFDataCreate(nullptr, zeros.data(), static_cast<CFIndex>(zeros.size()));
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  CFDataRef tiny = CFDataCreate(nullptr, zeros.data(), 7);
  CReleaser releaseRefused(refused), releaseEmpty(empty), releaseTiny(tiny);
  // A chunk with its header whose body is too short, and one whose first
  // sample block claims more frames than the chunk holds.
  std::vector<UInt8> shortBody = Chunk(other);
  // The real chunk is longer than its 24-byte header; resizing it to 24 + 9000 keeps the header
  // and leaves the body short.
  ASSERT_GT(shortBody.size(), 24u);
  shortBody.resize(24 + 9000);
  std::vector<UInt8> overrun = Chunk(other);
  // has-sample, name (4 words), loop start, loop end, root pitch, rate 44100, frames.
  const UInt32 overrunWords[] = {1, 0, 0, 0, 0, 0, 0, 60, 0x472C4400u, 0xFFFFFFF0u};
  // The words are written at byte 8 in host byte order, replacing the start of the first sample
  // block.
  memcpy(overrun.data() + 8, overrunWords, sizeof(overrunWords));
  CFDataRef refusedShort =
      CFDataCreate(nullptr, shortBody.data(), static_cast<CFIndex>(shortBody.size()));
  CFDataRef refusedOverrun =
      CFDataCreate(nullptr, overrun.data(), static_cast<CFIndex>(overrun.size()));
  CReleaser releaseShort(refusedShort), releaseOverrun(refusedOverrun);
  CFStringRef notData = CFSTR("not a chunk");

  // A good chunk inside the state of another kind of unit.
  CFMutableDictionaryRef foreign = withChunk(CFDictionaryGetValue(good, CFSTR("mChunkData")));
  // A state with a good chunk but another subtype must be refused on the state's identity alone.
  UInt32 otherSubtype = 0x4F746872;  // 'Othr'
  CFNumberRef subtype = CFNumberCreate(nullptr, kCFNumberSInt32Type, &otherSubtype);
  CFDictionarySetValue(foreign, CFSTR("subtype"), subtype);
  CFRelease(subtype);

  CFMutableDictionaryRef states[] = {withChunk(nullptr),      withChunk(refused),
                                     withChunk(empty),        withChunk(tiny),
                                     withChunk(notData),      withChunk(refusedShort),
                                     withChunk(refusedOverrun), foreign};
  // One releaser per state, in the same order as states and names.
  CReleaser releaseStates[] = {CReleaser(states[0]), CReleaser(states[1]), CReleaser(states[2]),
                               CReleaser(states[3]), CReleaser(states[4]), CReleaser(states[5]),
                               CReleaser(states[6]), CReleaser(states[7])};
  const char* names[] = {"no chunk",         "chunk the instrument refuses",
                         "empty chunk",      "7 bytes",
                         "chunk of the wrong type", "header and a 9000-byte body",
                         "sample block running past the end", "another unit's state"};
  // For each bad state: the restore is refused, parameter 5 is still 0.3 both as the instrument
  // reports it and as the unit stores it, and the chunk is unchanged byte for byte.
  for (size_t k = 0; k < sizeof(states) / sizeof(states[0]); ++k) {
    EXPECT_EQ(RestoreState(m_unit, states[k]), kAudioUnitErr_InvalidPropertyValue) << names[k];
    EXPECT_FLOAT_EQ(Param(m_unit, 5), 0.3f) << names[k];
    AudioUnitParameterValue stored = -1.0f;
    // MusicDeviceBase::GetParameter reads the unit's own stored copy, not the instrument's live
    // value, so this catches a restore that changed one but not the other.
    Synth(m_unit)->MusicDeviceBase::GetParameter(5, kAudioUnitScope_Global, 0, stored);
    EXPECT_FLOAT_EQ(stored, 0.3f) << names[k] << ": the unit's own value changed";
    EXPECT_EQ(Chunk(m_unit), chunkBefore) << names[k];
  }
  // A bare CFString as the whole state, not a dictionary, is refused, and so is a null state
  // passed to RestoreState directly.
  EXPECT_EQ(RestoreState(m_unit, notData), kAudioUnitErr_InvalidPropertyValue);
  EXPECT_EQ(Synth(m_unit)->RestoreState(nullptr), kAudioUnitErr_InvalidPropertyValue);

  // The untouched state still restores.
  EXPECT_EQ(RestoreState(m_unit, good), noErr);
  // After all the refusals, the unmodified state still restores and brings in 0.9.
  EXPECT_FLOAT_EQ(Param(m_unit, 5), 0.9f);
}

// A refused state says why through the unit's private property, with the
// numbers where there are some; a state that restores clears the reason.
TEST_F(AUSynthTest, ARefusedStateSaysWhy) {
  // Reads the StateError property. The returned CFString is released after copying, and a null
  // string reads as "", which is the answer when no refusal is pending.
  auto stateError = [this] {
    CFStringRef text = nullptr;
    UInt32 size = sizeof(text);
    EXPECT_EQ(AudioUnitGetProperty(m_unit, kAUSynthProperty_StateError, kAudioUnitScope_Global, 0, &text, &size),
              noErr);
    char buffer[512] = {0};
    if (text) {
      CFStringGetCString(text, buffer, sizeof(buffer), kCFStringEncodingUTF8);
      CFRelease(text);
    }
    return std::string(buffer);
  };
  CFDictionaryRef good = SaveState(m_unit);
  CReleaser releaseGood(good);
  // Before any refusal the reason is empty.
  EXPECT_EQ(stateError(), "");

  // Oscillator 2's block declares one frame more than a sample may have
  // (its frames need not be there: it is refused from its header).
  std::vector<UInt8> chunk = Chunk(m_unit);
  ASSERT_GT(chunk.size(), 60u);
  // Starting at byte 8: a 0 word says oscillator 1 has no sample, then oscillator 2's block
  // declares (1 << 26) + 1 = 67108865 frames, one more than the 67108864 allowed.
  const UInt32 words[] = {0,                                         // oscillator 1: none
                          1, 0, 0, 0, 0, 0, 0, 60, 0x472C4400u, (1u << 26) + 1};
  memcpy(chunk.data() + 8, words, sizeof(words));
  CFDataRef longSample = CFDataCreate(nullptr, chunk.data(), static_cast<CFIndex>(chunk.size()));
  CReleaser releaseLong(longSample);
  CFMutableDictionaryRef tooLong = MutableCopy(good);
  CReleaser releaseTooLong(tooLong);
  CFDictionarySetValue(tooLong, CFSTR("mChunkData"), longSample);
  CFMutableDictionaryRef foreign = MutableCopy(good);
  CReleaser releaseForeign(foreign);
  UInt32 otherSubtype = 0x4F746872;  // 'Othr'
  CFNumberRef subtype = CFNumberCreate(nullptr, kCFNumberSInt32Type, &otherSubtype);
  CFDictionarySetValue(foreign, CFSTR("subtype"), subtype);
  CFRelease(subtype);

  // Each reason must be this exact text, with the frame numbers from above.
  const struct {
    CFPropertyListRef state;
    const char* why;
  } cases[] = {
      {tooLong, "the sample of oscillator 2 is 67108865 frames long; at most 67108864 frames can be loaded"},
      {foreign, "it is another unit's state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(RestoreState(m_unit, c.state), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(stateError(), c.why);
  }
  // A good restore afterwards clears the reason back to "".
  EXPECT_EQ(RestoreState(m_unit, good), noErr);
  EXPECT_EQ(stateError(), "");
}

// A state whose chunk was cut short on its way is refused with an error the
// host sees, and the unit keeps its sound; the whole state still restores.
// "??" names the factory preset and "?" the user's default one (the factory
// preset when none is set, as in this test's fresh data folder): the
// preset-file property loads them as the editor does.
TEST_F(AUSynthTest, ThePresetFilePropertyLoadsTheDefaultAndFactoryPresets) {
  // The factory value of parameter 5, read from a fresh unit.
  const float factory = Param(m_unit, 5);
  for (const char* path : {"??", "?"}) {
    // Parameter 5 is moved to the side away from that value (0.9 when it is below 0.5, 0.1
    // otherwise), so each load must bring it back to show that it took effect.
    ASSERT_EQ(AudioUnitSetParameter(m_unit, 5, kAudioUnitScope_Global, 0, factory < 0.5f ? 0.9f : 0.1f, 0), noErr);
    char message[256] = {};
    // The message buffer receives the load's text, which is printed only when the status is wrong.
    AUSynthPresetFileLoad load{path, message, sizeof(message)};
    EXPECT_EQ(AudioUnitSetProperty(m_unit, kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &load,
                                   sizeof(load)),
              noErr)
        << path << ": " << message;
    EXPECT_FLOAT_EQ(Param(m_unit, 5), factory) << path;
  }
}

TEST_F(AUSynthTest, RestoreOfACutChunkIsRefusedAndTheSoundStays) {
  ASSERT_EQ(AudioUnitSetParameter(m_unit, 5, kAudioUnitScope_Global, 0, 0.3f, 0), noErr);
  const std::vector<UInt8> chunkBefore = Chunk(m_unit);
  AudioUnit other = Open();
  ASSERT_EQ(AudioUnitSetParameter(other, 5, kAudioUnitScope_Global, 0, 0.9f, 0), noErr);
  CFDictionaryRef good = SaveState(other);
  CReleaser releaseGood(good);
  const CFDataRef whole = static_cast<CFDataRef>(CFDictionaryGetValue(good, CFSTR("mChunkData")));
  // The source chunk has the fresh length, so each cut below is taken from a known size.
  const CFIndex n = CFDataGetLength(whole);
  ASSERT_EQ(n, static_cast<CFIndex>(FRESH_CHUNK_BYTES));

  // Cuts range from one byte to half the chunk (273264 / 2 = 136632 bytes). Each truncated copy
  // must be refused with parameter 5 left at 0.3 and the chunk as before.
  for (CFIndex cutBy : {CFIndex{1}, CFIndex{4}, CFIndex{8}, CFIndex{480}, CFIndex{487}, CFIndex{489},
                        CFIndex{4000}, n / 2, n - 24 - 10540 + 1}) {
    const std::string what = "cut by " + std::to_string(cutBy);
    CFMutableDictionaryRef state = MutableCopy(good);
    CReleaser releaseState(state);
    // CFDataCreate copies the first n − cutBy bytes; the dictionary retains that copy, so the
    // local reference is released at once.
    CFDataRef cut = CFDataCreate(nullptr, CFDataGetBytePtr(whole), n - cutBy);
    CFDictionarySetValue(state, CFSTR("mChunkData"), cut);
    CFRelease(cut);
    EXPECT_EQ(RestoreState(m_unit, state), kAudioUnitErr_InvalidPropertyValue) << what;
    EXPECT_FLOAT_EQ(Param(m_unit, 5), 0.3f) << what;
    EXPECT_EQ(Chunk(m_unit), chunkBefore) << what;
  }
  EXPECT_EQ(RestoreState(m_unit, good), noErr);
  EXPECT_FLOAT_EQ(Param(m_unit, 5), 0.9f);
}

// ---------------------------------------------------------------------------
// Host callback and time information

struct HOST_TIME {
  // The answers the three host time procedures give. Setting an *Ok flag to false makes its
  // procedure fail with CannotDoInCurrentContext and leave its outputs unwritten.
  bool beatOk = true;
  Float64 beat = 8.5;
  Float64 tempo = 120.0;
  bool locationOk = true;
  UInt32 deltaToNextBeat = 100;
  Float32 numerator = 3.0f;
  UInt32 denominator = 4;
  Float64 downBeat = 6.0;
  bool transportOk = true;
  Boolean playing = true;
  Boolean changed = true;
  Float64 sample = 12345.0;
  Boolean cycling = true;
  Float64 cycleStart = 4.0;
  Float64 cycleEnd = 12.0;
};

// hostUserData is the HOST_TIME; its beat and tempo are copied out unless beatOk is false.
OSStatus BeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  HOST_TIME* h = static_cast<HOST_TIME*>(user);
  if (!h->beatOk) return kAudioUnitErr_CannotDoInCurrentContext;
  *beat = h->beat;
  *tempo = h->tempo;
  return noErr;
}

OSStatus MusicalTime(void* user, UInt32* delta, Float32* numerator, UInt32* denominator,
                     Float64* downBeat) {
  HOST_TIME* h = static_cast<HOST_TIME*>(user);
  if (!h->locationOk) return kAudioUnitErr_CannotDoInCurrentContext;
  *delta = h->deltaToNextBeat;
  *numerator = h->numerator;
  *denominator = h->denominator;
  *downBeat = h->downBeat;
  return noErr;
}

OSStatus Transport(void* user, Boolean* playing, Boolean* changed, Float64* sample,
                   Boolean* cycling, Float64* cycleStart, Float64* cycleEnd) {
  HOST_TIME* h = static_cast<HOST_TIME*>(user);
  if (!h->transportOk) return kAudioUnitErr_CannotDoInCurrentContext;
  *playing = h->playing;
  *changed = h->changed;
  *sample = h->sample;
  *cycling = h->cycling;
  *cycleStart = h->cycleStart;
  *cycleEnd = h->cycleEnd;
  return noErr;
}

class AUSynthTimeTest : public AUSynthTest {
 protected:
  // Installs any mix of the three procedures. The struct is zeroed first, so a procedure that is
  // left out is null.
  void SetCallbacks(bool beat, bool location, bool transport) {
    HostCallbackInfo info;
    memset(&info, 0, sizeof(info));
    info.hostUserData = &m_host;
    if (beat) info.beatAndTempoProc = BeatAndTempo;
    if (location) info.musicalTimeLocationProc = MusicalTime;
    if (transport) info.transportStateProc = Transport;
    ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_HostCallbacks,
                                   kAudioUnitScope_Global, 0, &info, sizeof(info)),
              noErr);
  }
  // Asked the way the instrument asks: through its host callback.
  VstTimeInfo* Ask() {
    // Calls the host callback the way the instrument does, with audioMasterGetTime and a request
    // for tempo and transport; the answer comes back as a pointer in the return value.
    AEffect* effect = Synth(m_unit)->GetEffect();
    return reinterpret_cast<VstTimeInfo*>(
        VSTCallback(effect, audioMasterGetTime, 0, kVstTempoValid | kVstTransportPlaying, nullptr,
                    0.0f));
  }

  HOST_TIME m_host;
};

TEST_F(AUSynthTimeTest, MidiClockAt44100And120Bpm) {
  SetCallbacks(true, true, true);
  const struct {
    UInt32 delta;
    VstInt32 expected;
  } cases[] = {{100, 100}, {500, -418}, {0, 0}, {459, 459}, {460, -458}, {1000, 81}};
  for (const auto& c : cases) {
    m_host.deltaToNextBeat = c.delta;
    VstTimeInfo* info = Ask();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->samplesToNextClock, c.expected) << c.delta;
    EXPECT_TRUE(info->flags & kVstClockValid);
  }
  // With every procedure answering, each value is passed through, and the flags report a changed,
  // playing, cycling transport plus valid position, tempo, bars, cycle, time signature and clock.
  VstTimeInfo* info = Ask();
  EXPECT_EQ(info->sampleRate, 44100.0);
  EXPECT_EQ(info->ppqPos, 8.5);
  EXPECT_EQ(info->tempo, 120.0);
  EXPECT_EQ(info->barStartPos, 6.0);
  EXPECT_EQ(info->timeSigNumerator, 3);
  EXPECT_EQ(info->timeSigDenominator, 4);
  EXPECT_EQ(info->samplePos, 12345.0);
  EXPECT_EQ(info->cycleStartPos, 4.0);
  EXPECT_EQ(info->cycleEndPos, 12.0);
  EXPECT_GT(info->nanoSeconds, 0.0);
  EXPECT_EQ(info->flags, kVstTransportChanged | kVstTransportPlaying | kVstTransportCycleActive |
                             kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid |
                             kVstTimeSigValid | kVstClockValid);

  // The instrument's block driver reads the tempo and transport from it.
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  // A render after a tempo change lets the block driver ask for the time during rendering.
  m_host.tempo = 90.0;
  CBuffers out(2, 64);
  EXPECT_EQ(Render(m_unit, out, 64), noErr);
}

TEST_F(AUSynthTimeTest, MissingOrFailingCallbacksLeaveTheirFlagsClear) {
  // Transport only: nothing about tempo, position, bars or clock.
  SetCallbacks(false, false, true);
  // Only transport and cycle flags may be set; tempo and position are absent.
  VstTimeInfo* info = Ask();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->flags & ~(kVstTransportChanged | kVstTransportPlaying |
                            kVstTransportCycleActive | kVstCyclePosValid),
            0);
  EXPECT_FALSE(info->flags & (kVstTempoValid | kVstPpqPosValid));

  // Beat and tempo failing: no bars and no clock, the time signature still.
  SetCallbacks(true, true, false);
  // With the location procedure still answering but beat and tempo failing and no transport, only
  // the time signature is valid.
  m_host.beatOk = false;
  info = Ask();
  EXPECT_EQ(info->flags, kVstTimeSigValid);
  // A beat of -1 or less gives no bar start.
  m_host.beatOk = true;
  // A beat of −1 drops the bar start but keeps the clock.
  m_host.beat = -1.0;
  info = Ask();
  EXPECT_FALSE(info->flags & kVstBarsValid);
  EXPECT_TRUE(info->flags & kVstClockValid);
  // A tempo of 0 gives no clock.
  m_host.tempo = 0.0;
  // A zero tempo gives no clock.
  info = Ask();
  EXPECT_FALSE(info->flags & kVstClockValid);

  // No callbacks: only the sample rate and the time.
  SetCallbacks(false, false, false);
  // With no procedures the flags are 0, yet the sample rate and nanoSeconds are still filled in.
  info = Ask();
  EXPECT_EQ(info->flags, 0);
  EXPECT_EQ(info->sampleRate, 44100.0);
  EXPECT_GT(info->nanoSeconds, 0.0);
  // Hostile answers do not overflow.
  SetCallbacks(true, true, true);
  // A tiny tempo, a numerator of 1e30 and the largest delta must not overflow; the numerator is
  // clamped to INT32_MAX.
  m_host.tempo = 1e-12;
  m_host.numerator = 1e30f;
  m_host.deltaToNextBeat = 0xFFFFFFFFu;
  info = Ask();
  EXPECT_EQ(info->timeSigNumerator, INT32_MAX);
}

// A host's time procedures that work on a context the host frees as soon as
// it has cleared its callbacks.
OSStatus LingeringBeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  // Each procedure marks a use of its context through Work(); the test then reads Entered and
  // UsedAfterGone from it.
  static_cast<CLingeringContext*>(user)->Work();
  *beat = 0.0;
  *tempo = 120.0;
  return noErr;
}

OSStatus LingeringMusicalTime(void* user, UInt32* delta, Float32* numerator, UInt32* denominator,
                              Float64* downBeat) {
  static_cast<CLingeringContext*>(user)->Work();
  *delta = 0;
  *numerator = 4.0f;
  *denominator = 4;
  *downBeat = 0.0;
  return noErr;
}

OSStatus LingeringTransport(void* user, Boolean* playing, Boolean* changed, Float64* sample,
                            Boolean* cycling, Float64* cycleStart, Float64* cycleEnd) {
  static_cast<CLingeringContext*>(user)->Work();
  *playing = true;
  *changed = *cycling = false;
  *sample = *cycleStart = *cycleEnd = 0.0;
  return noErr;
}

// While a render asks the host for the time, the host clears its callbacks
// on another thread and frees their context as soon as that returns: the
// clear waits for the procedure in progress, and no later render calls it.
TEST_F(AUSynthTest, HostCallbackClearWaitsForTheRendersTimeQuery) {
  // Each pass installs only one of the three procedures, so each is checked on its own.
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  enum PROC { BEAT_AND_TEMPO, MUSICAL_TIME, TRANSPORT };
  for (PROC proc : {BEAT_AND_TEMPO, MUSICAL_TIME, TRANSPORT}) {
    SCOPED_TRACE(proc);
    CLingeringContext context;
    HostCallbackInfo info;
    memset(&info, 0, sizeof(info));
    info.hostUserData = &context;
    if (proc == BEAT_AND_TEMPO) info.beatAndTempoProc = LingeringBeatAndTempo;
    if (proc == MUSICAL_TIME) info.musicalTimeLocationProc = LingeringMusicalTime;
    if (proc == TRANSPORT) info.transportStateProc = LingeringTransport;
    ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_HostCallbacks,
                                   kAudioUnitScope_Global, 0, &info, sizeof(info)),
              noErr);

    // The render runs on its own thread and calls the installed procedure while asking for the
    // time.
    std::thread render([&] {
      CBuffers out(2, 64);
      EXPECT_EQ(Render(m_unit, out, 64), noErr);
    });
    HostCallbackInfo none;
    memset(&none, 0, sizeof(none));
    // The clear runs inside LetGoWhileInUse. The checks after the join require that the procedure
    // ran once and was never used after the context was let go.
    context.LetGoWhileInUse([&] {
      EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_HostCallbacks,
                                     kAudioUnitScope_Global, 0, &none, sizeof(none)),
                noErr);
    });
    render.join();
    EXPECT_EQ(context.Entered(), 1);
    EXPECT_EQ(context.UsedAfterGone(), 0);

    // A render after the clear must not enter the procedure again: Entered stays at 1.
    CBuffers out(2, 64);
    EXPECT_EQ(Render(m_unit, out, 64), noErr);
    EXPECT_EQ(context.Entered(), 1);
  }
}

TEST_F(AUSynthTest, HostCallbackAnswersItsOwnQuestions) {
  AEffect* effect = Synth(m_unit)->GetEffect();
  // The version answer, 2400, needs no effect: a null effect gets it too.
  EXPECT_EQ(VSTCallback(effect, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
  EXPECT_EQ(VSTCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
  const struct {
    const char* text;
    VstIntPtr expected;
  } canDo[] = {{"sendVstEvents", 1},        {"sendVstMidiEvent", 1}, {"sendVstTimeInfo", 1},
               {"shellCategory", 1},        {"supplyIdle", 1},       {"receiveVstMidiEvent", 0},
               {"sendVstEventsAndMore", 0}, {"", 0}};
  // canDo answers 1 only for the five listed capabilities. A longer string that starts with a
  // known one, an empty string and, below, a null pointer all get 0.
  for (const auto& c : canDo)
    EXPECT_EQ(VSTCallback(effect, audioMasterCanDo, 0, 0, const_cast<char*>(c.text), 0.0f),
              c.expected)
        << c.text;
  EXPECT_EQ(VSTCallback(effect, audioMasterCanDo, 0, 0, nullptr, 0.0f), 0);
  // WantMidi answers 0.
  EXPECT_EQ(VSTCallback(effect, audioMasterWantMidi, 0, 1, nullptr, 0.0f), 0);

  // Without a unit behind the effect nothing is asked of it.
  AEffect orphan;
  // A zeroed AEffect has no unit behind it. Time, automation and edit calls through it or through
  // a null effect all answer 0.
  memset(&orphan, 0, sizeof(orphan));
  EXPECT_EQ(VSTCallback(&orphan, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(VSTCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
  EXPECT_EQ(VSTCallback(nullptr, audioMasterAutomate, 3, 0, nullptr, 0.5f), 0);
  EXPECT_EQ(VSTCallback(&orphan, audioMasterBeginEdit, 3, 0, nullptr, 0.0f), 0);
}

// ---------------------------------------------------------------------------
// Automation from the instrument

struct HEARD {
  // values counts parameter-listener calls, and events counts each event type by its index 0-2
  // (value change, begin gesture, end gesture).
  int values = 0;
  float lastValue = -1.0f;
  int events[3] = {0, 0, 0};
  float lastEventValue = -1.0f;
};

void ParameterHeard(void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue value) {
  HEARD* heard = static_cast<HEARD*>(refCon);
  ++heard->values;
  heard->lastValue = value;
}

void EventHeard(void* refCon, void*, const AudioUnitEvent* event, UInt64,
                AudioUnitParameterValue value) {
  HEARD* heard = static_cast<HEARD*>(refCon);
  // Types of 3 or more are not counted, which keeps the index inside the array.
  if (event->mEventType < 3) ++heard->events[event->mEventType];
  if (event->mEventType == kAudioUnitEvent_ParameterValueChange) heard->lastEventValue = value;
}

TEST_F(AUSynthTest, AutomationFromTheInstrumentReachesTheUnitAndEachListenerOnce) {
  const AudioUnitParameterID index = 42;
  // Global parameter 42 of this unit, watched by a parameter listener and by an event listener for
  // value changes and both gesture ends.
  AudioUnitParameter parameter{m_unit, index, kAudioUnitScope_Global, 0};
  HEARD heardParams;
  HEARD heardEvents;
  AUParameterListenerRef paramListener = nullptr;
  AUEventListenerRef eventListener = nullptr;
  ASSERT_EQ(AUListenerCreate(ParameterHeard, &heardParams, &paramListener), noErr);
  ASSERT_EQ(AUEventListenerCreate(EventHeard, &heardEvents, &eventListener), noErr);
  ASSERT_EQ(AUListenerAddParameter(paramListener, nullptr, &parameter), noErr);
  for (AudioUnitEventType type : {kAudioUnitEvent_ParameterValueChange,
                                  kAudioUnitEvent_BeginParameterChangeGesture,
                                  kAudioUnitEvent_EndParameterChangeGesture}) {
    AudioUnitEvent event;
    memset(&event, 0, sizeof(event));
    event.mEventType = type;
    event.mArgument.mParameter = parameter;
    ASSERT_EQ(AUEventListenerAddEventType(eventListener, nullptr, &event), noErr);
  }

  // The editor's path: it has applied the value and tells the host.
  CVstSynth* vst = Vst(m_unit);
  // The editor's order is begin, then the automated value, then end; each listener must hear
  // exactly one of each.
  vst->beginEdit(index);
  vst->setParameterAutomated(index, 0.375f);
  vst->endEdit(index);

  EXPECT_FLOAT_EQ(Param(m_unit, index), 0.375f);
  AudioUnitParameterValue stored = -1.0f;
  // The unit's stored copy holds 0.375 too, not only the instrument.
  Synth(m_unit)->MusicDeviceBase::GetParameter(index, kAudioUnitScope_Global, 0, stored);
  EXPECT_FLOAT_EQ(stored, 0.375f);
  EXPECT_EQ(heardParams.values, 1);
  EXPECT_FLOAT_EQ(heardParams.lastValue, 0.375f);
  EXPECT_EQ(heardEvents.events[kAudioUnitEvent_ParameterValueChange], 1);
  EXPECT_FLOAT_EQ(heardEvents.lastEventValue, 0.375f);
  EXPECT_EQ(heardEvents.events[kAudioUnitEvent_BeginParameterChangeGesture], 1);
  EXPECT_EQ(heardEvents.events[kAudioUnitEvent_EndParameterChangeGesture], 1);

  // Automation of an index the unit does not have is dropped.
  Synth(m_unit)->OnParameterAutomated(PARAMS, 0.5f);
  // The out-of-range edits return true but reach no listener: the counts stay at 1 value and 3
  // events.
  EXPECT_TRUE(Synth(m_unit)->OnBeginEdit(-1));
  EXPECT_TRUE(Synth(m_unit)->OnEndEdit(static_cast<int>(PARAMS)));
  EXPECT_EQ(heardParams.values, 1);
  EXPECT_EQ(heardEvents.events[0] + heardEvents.events[1] + heardEvents.events[2], 3);

  // Both listeners are disposed before the test ends.
  AUListenerDispose(paramListener);
  AUListenerDispose(eventListener);
}

}  // namespace

}  // namespace au_synth_test
}  // namespace
