// A small music device built on the Audio Unit base classes, opened through
// the component dispatcher and driven only through the host calls.

#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/au/AudioToolbox.h"
#include "platform/au/HostTime.h"
#include "platform/au/MusicDeviceBase.h"
#include "support/LingeringContext.h"
#include "support/WaitUntil.h"

namespace {
namespace au_base_test {

namespace {

// Counts CTestUnit objects that are alive. The constructor adds one and the destructor subtracts
// one, so tests can see that the dispatcher's open builds a unit and its close deletes it.
int g_liveUnits = 0;

// Music device under test. It logs which lifecycle hooks and MIDI handlers the base classes reach,
// renders a fixed ramp, and adds its own chunk to the saved state, so each test can check the base
// through host calls alone.
class CTestUnit : public MusicDeviceBase {
 public:
  // Number of indexed global parameters. Ids 0 to 3 are valid, and GetParameterInfo refuses any id
  // of 4 or more.
  static constexpr UInt32 kParams = 4;

  // The base gets 0 inputs and 1 output. These are the counts the format test relies on: input
  // element 0 is invalid and the input ElementCount reads back 0.
  explicit CTestUnit(AudioComponentInstance instance) : MusicDeviceBase(instance, 0, 1) {
    ++g_liveUnits;
    CreateElements();
    // Runs after CreateElements, and makes the global scope hold kParams indexed parameters. The
    // sparse-parameter test shows that a global AddParameter is then refused.
    Globals()->UseIndexedParameters(kParams);
  }
  ~CTestUnit() override { --g_liveUnits; }

  // The dispatcher test expects this value back from the version selector, and the state test
  // finds it under the "version" key.
  OSStatus Version() override { return 0x10401; }
  // Only logs the call. The lifecycle test calls AudioUnitInitialize twice and expects one entry,
  // so the base must not call this again while initialized.
  OSStatus Initialize() override {
    calls.push_back("Initialize");
    return noErr;
  }
  // Logged so the lifecycle test can see that AudioUnitUninitialize ends here.
  void Cleanup() override { calls.push_back("Cleanup"); }
  // Logs the call and then lets the base perform its reset, so the order is visible in calls.
  OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override {
    calls.push_back("Reset");
    return AUBase::Reset(scope, element);
  }
  // Offers one configuration: no inputs, two outputs. A null outInfo asks only for the count.
  UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override {
    static const AUChannelInfo info[1] = {{0, 2}};
    if (outInfo) *outInfo = info;
    return 1;
  }
  // Only global ids below kParams have info. Each gets the name "Param <id>", a maximum of 1 and
  // read/write flags. Other fields stay as the caller passed them in.
  OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                            AudioUnitParameterInfo& info) override {
    if (scope != kAudioUnitScope_Global || id >= kParams) return kAudioUnitErr_InvalidParameter;
    snprintf(info.name, sizeof(info.name), "Param %u", id);
    info.maxValue = 1.0f;
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    return noErr;
  }
  // Writes frame index k as k + 1 (left) and -(k + 1) (right).
  OSStatus Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32 frames) override {
    // Writes into output element 0's buffer list. The tests read the samples back through the
    // host's list, both when it brings its own memory and when it brings null pointers.
    AudioBufferList& list = GetOutput(0)->GetBufferList();
    // Any list that does not have exactly two buffers is refused before a sample is written. The
    // mono render test expects kAudio_ParamError.
    if (list.mNumberBuffers != 2) return kAudio_ParamError;
    float* left = static_cast<float*>(list.mBuffers[0].mData);
    float* right = static_cast<float*>(list.mBuffers[1].mData);
    // With frames = 256 this writes left[0] = 1 up to left[255] = 256, and right[0] = -1 up to
    // right[255] = -256. These are the values the render test checks.
    for (UInt32 k = 0; k < frames; ++k) {
      left[k] = static_cast<float>(k + 1);
      right[k] = -static_cast<float>(k + 1);
    }
    return noErr;
  }
  OSStatus SaveState(CFPropertyListRef* outData) override {
    // If the base fails, its error is returned and no chunk is added.
    OSStatus err = AUBase::SaveState(outData);
    if (err != noErr) return err;
    // Treats the base's state as a mutable dictionary and writes the extra entry into it.
    CFMutableDictionaryRef dict =
        reinterpret_cast<CFMutableDictionaryRef>(const_cast<void*>(*outData));
    const UInt8 chunk[3] = {7, 8, 9};
    CFDataRef data = CFDataCreate(nullptr, chunk, 3);
    // Stored under "mChunkData". The round-trip test expects a 3-byte CFData there.
    CFDictionarySetValue(dict, CFSTR("mChunkData"), data);
    // Releases the reference this function got from CFDataCreate.
    CFRelease(data);
    return noErr;
  }

  // Logs every raw event before the base sees it, including events the base then refuses while
  // uninitialized. The base splits each event into the handlers below.
  OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                           UInt32 startFrame) override {
    // The status logged is the base's split status, not the raw byte. The MIDI test sends 0x93 and
    // expects "midi 144 ch3".
    midi.push_back("midi " + std::to_string(status) + " ch" + std::to_string(channel));
    return MusicDeviceBase::HandleMidiEvent(status, channel, data1, data2, startFrame);
  }
  // Logs note, velocity and frame offset. The MIDI test shows that a note-on with velocity 0
  // reaches HandleNoteOff instead.
  OSStatus HandleNoteOn(UInt8 channel, UInt8 note, UInt8 velocity, UInt32 frame) override {
    midi.push_back("on " + std::to_string(note) + " " + std::to_string(velocity) + " @" +
                   std::to_string(frame));
    return noErr;
  }
  OSStatus HandleNoteOff(UInt8 channel, UInt8 note, UInt8 velocity, UInt32 frame) override {
    midi.push_back("off " + std::to_string(note));
    return noErr;
  }
  void HandleControlChange(UInt8 channel, UInt8 controller, UInt8 value, UInt32) override {
    midi.push_back("cc " + std::to_string(controller) + "=" + std::to_string(value));
  }
  void HandlePitchWheel(UInt8 channel, UInt8 lsb, UInt8 msb, UInt32) override {
    // Pitch bend is 14 bits: msb × 128 + lsb. For example, msb 64 and lsb 0 give 8192.
    midi.push_back("bend " + std::to_string(msb * 128 + lsb));
  }
  void HandleChannelPressure(UInt8 channel, UInt8 value, UInt32) override {
    midi.push_back("pressure " + std::to_string(value));
  }

  using AUBase::CallHostBeatAndTempo;
  using AUBase::CallHostTransportState;

  // Lifecycle hooks in the order the base called them.
  std::vector<std::string> calls;
  // Holds one "midi …" entry per raw event plus one entry per handler the base dispatched to.
  std::vector<std::string> midi;
};

// Entry point given to the registration. It routes each component selector to the CTestUnit kept
// in the instance storage.
OSStatus TestEntry(ComponentParameters* params, void* storage) {
  return ComponentEntryPoint<CTestUnit>::Dispatch(params, storage);
}

// Type, subtype and manufacturer the tests search by. The saved state must carry the same codes.
// Flags and mask are zero.
const AudioComponentDescription TEST_DESC = {kAudioUnitType_MusicDevice, FourCharCode("Test"),
                                             FourCharCode("Tvnd"), 0, 0};

// Owns a buffer list of count mono float buffers, each frames long. Buffer 0 points at left and
// every later buffer at right. With withData false all pointers stay null, so the unit must supply
// its own memory.
struct CStereoBuffers {
  explicit CStereoBuffers(UInt32 frames, UInt32 count = 2, bool withData = true)
      : left(frames, 0.0f), right(frames, 0.0f), storage(AudioBufferListSize(count), 0) {
    list()->mNumberBuffers = count;
    for (UInt32 k = 0; k < count; ++k) {
      list()->mBuffers[k].mNumberChannels = 1;
      // The byte size is set to the full capacity. The render test shows the base rewriting it to
      // the rendered count.
      list()->mBuffers[k].mDataByteSize = frames * sizeof(float);
      list()->mBuffers[k].mData = withData ? (k ? right.data() : left.data()) : nullptr;
    }
  }
  // Reinterprets the byte vector, which is not resized after construction, as the list.
  AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(storage.data()); }
  std::vector<float> left, right;
  std::vector<UInt8> storage;
};

// Fixture that registers the component and opens one instance per test. It keeps both the host
// handle and the C++ object behind it, so tests can mix host calls with direct checks.
class AUBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering the same description again returns the existing component, as the dispatcher
    // test checks. Every SetUp therefore reuses one registration.
    m_component = AudioComponentRegister(&TEST_DESC, "Tvnd: Test", 0x10401, TestEntry);
    ASSERT_NE(m_component, nullptr);
    // Opening constructs a CTestUnit, so g_liveUnits is 1 during each test.
    ASSERT_EQ(AudioComponentInstanceNew(m_component, &m_unit), noErr);
    // Reads the instance storage as ComponentBase, then downcasts to CTestUnit.
    m_object = static_cast<CTestUnit*>(
        static_cast<ComponentBase*>(GetComponentInstanceStorage(m_unit)));
  }
  void TearDown() override {
    // Disposal deletes the CTestUnit and brings g_liveUnits back to 0. Tests that open their own
    // units dispose them themselves.
    if (m_unit) AudioComponentInstanceDispose(m_unit);
  }

  // Renders on the given bus with no flags and an all-zero time stamp. The caller must keep frames
  // within the list's sizes, or expect a refusal.
  OSStatus Render(UInt32 frames, AudioBufferList* list, UInt32 bus = 0) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    memset(&ts, 0, sizeof(ts));
    return AudioUnitRender(m_unit, &flags, &ts, bus, frames, list);
  }
  // Sets the global-scope maximum slice size. The render test calls it both before and while
  // initialized.
  OSStatus SetMaxFrames(UInt32 n) {
    return AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                kAudioUnitScope_Global, 0, &n, sizeof(n));
  }
  // Reads output element 0's format through the AudioStreamBasicDescription base of f. A failed
  // read shows up as a test failure and returns the default-constructed value.
  CAStreamBasicDescription OutputFormat() {
    CAStreamBasicDescription f;
    UInt32 size = sizeof(AudioStreamBasicDescription);
    EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, static_cast<AudioStreamBasicDescription*>(&f), &size),
              noErr);
    return f;
  }
  // Sets a stream format. The default target is output element 0, the only element that accepts
  // one.
  OSStatus SetFormat(const AudioStreamBasicDescription& f, AudioUnitScope scope = kAudioUnitScope_Output,
                     AudioUnitElement element = 0) {
    return AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, scope, element, &f,
                                sizeof(f));
  }
  // Builds a reference to a global-scope, element 0 parameter on this fixture's unit, for the
  // listener calls.
  AudioUnitParameter Param(AudioUnitParameterID id) { return {m_unit, id, kAudioUnitScope_Global, 0}; }

  AudioComponent m_component = nullptr;
  AudioUnit m_unit = nullptr;
  CTestUnit* m_object = nullptr;
};

TEST_F(AUBaseTest, DispatcherOpensConstructsAndCloseDeletes) {
  // SetUp's open makes exactly one live unit.
  EXPECT_EQ(g_liveUnits, 1);
  ASSERT_NE(m_object, nullptr);
  EXPECT_EQ(m_object->GetComponentInstance(), m_unit);
  EXPECT_EQ(m_object->GetComponentDescription().componentSubType, FourCharCode("Test"));

  // The registration is found by a partial description, and registering again reuses it.
  AudioComponentDescription byType = {kAudioUnitType_MusicDevice, 0, 0, 0, 0};
  AudioComponent found = nullptr;
  bool seen = false;
  // Walks every registered music device, including components other tests or libraries registered.
  // It only asks that this one appears.
  while ((found = AudioComponentFindNext(found, &byType)))
    seen = seen || found == m_component;
  EXPECT_TRUE(seen);
  // A second registration with another name and version returns the first component, which keeps
  // its original name.
  EXPECT_EQ(AudioComponentRegister(&TEST_DESC, "again", 1, TestEntry), m_component);
  EXPECT_STREQ(AudioComponentGetName(m_component), "Tvnd: Test");

  AudioUnit second = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(m_component, &second), noErr);
  // Opening another instance moves the count from 1 to 2, and disposing it moves it back to 1.
  EXPECT_EQ(g_liveUnits, 2);
  EXPECT_EQ(AudioComponentInstanceDispose(second), noErr);
  EXPECT_EQ(g_liveUnits, 1);

  // A null instance is refused with badComponentInstance.
  EXPECT_EQ(AudioUnitInitialize(nullptr), badComponentInstance);
  ComponentParameters unknown;
  memset(&unknown, 0, sizeof(unknown));
  // 0x7777 is used here as a selector the dispatcher does not handle, so it returns
  // badComponentSelector.
  unknown.what = 0x7777;
  EXPECT_EQ(TestEntry(&unknown, GetComponentInstanceStorage(m_unit)), badComponentSelector);
  unknown.what = kComponentVersionSelect;
  // The version selector returns Version()'s value as the status itself.
  EXPECT_EQ(TestEntry(&unknown, GetComponentInstanceStorage(m_unit)), 0x10401);
}

TEST_F(AUBaseTest, InitializeUninitializeAndReset) {
  EXPECT_EQ(AudioUnitInitialize(m_unit), noErr);
  // The repeat succeeds without reaching CTestUnit::Initialize again, so calls holds "Initialize"
  // once.
  EXPECT_EQ(AudioUnitInitialize(m_unit), noErr);  // once only
  EXPECT_TRUE(m_object->IsInitialized());
  EXPECT_EQ(AudioUnitReset(m_unit, kAudioUnitScope_Global, 0), noErr);
  EXPECT_EQ(AudioUnitUninitialize(m_unit), noErr);
  EXPECT_FALSE(m_object->IsInitialized());
  // Reset is logged by the override before the base's reset. Uninitialize then ends in Cleanup,
  // giving exactly these three entries.
  EXPECT_EQ(m_object->calls, (std::vector<std::string>{"Initialize", "Reset", "Cleanup"}));
}

TEST_F(AUBaseTest, StreamFormatsAreCheckedAndKept) {
  // Default output format is 44.1 kHz with two non-interleaved float channels. Each buffer's frame
  // is therefore one 4-byte sample.
  CAStreamBasicDescription f = OutputFormat();
  EXPECT_EQ(f.mSampleRate, 44100.0);
  EXPECT_EQ(f.NumberChannels(), 2u);
  EXPECT_FALSE(f.IsInterleaved());
  EXPECT_TRUE(f.IsFloat());
  EXPECT_EQ(f.mBytesPerFrame, 4u);

  // The constructor arguments are rate, channel count and the interleaved flag; false gives
  // separate buffers per channel.
  CAStreamBasicDescription want(48000.0, 2, false);
  EXPECT_EQ(SetFormat(want), noErr);
  EXPECT_EQ(OutputFormat(), want);

  // The sample-rate property reads and writes the rate inside the output format. Setting 96000
  // shows up in OutputFormat.
  Float64 rate = 0;
  UInt32 size = sizeof(rate);
  ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                 &rate, &size),
            noErr);
  EXPECT_EQ(rate, 48000.0);
  rate = 96000.0;
  EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                 &rate, sizeof(rate)),
            noErr);
  EXPECT_EQ(OutputFormat().mSampleRate, 96000.0);

  // Bad requests change nothing.
  CAStreamBasicDescription noChannels = want;
  noChannels.mChannelsPerFrame = 0;
  CAStreamBasicDescription nanRate = want;
  nanRate.mSampleRate = NAN;
  CAStreamBasicDescription hugeFrame = want;
  // Each of these is refused with FormatNotSupported: zero channels, a NaN rate, a 2^30-byte frame
  // and 1000 channels. The rate stays 96000, as checked after the list.
  hugeFrame.mBytesPerFrame = 1u << 30;
  CAStreamBasicDescription tooMany(48000.0, 1000, false);
  EXPECT_EQ(SetFormat(noChannels), kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(SetFormat(nanRate), kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(SetFormat(hugeFrame), kAudioUnitErr_FormatNotSupported);
  EXPECT_EQ(SetFormat(tooMany), kAudioUnitErr_FormatNotSupported);
  // Only output scope, element 0 takes a format. Global scope is an invalid scope. Output element
  // 1 and input element 0 are invalid elements, because the unit has one output and no input.
  EXPECT_EQ(SetFormat(want, kAudioUnitScope_Global), kAudioUnitErr_InvalidScope);
  EXPECT_EQ(SetFormat(want, kAudioUnitScope_Output, 1), kAudioUnitErr_InvalidElement);
  EXPECT_EQ(SetFormat(want, kAudioUnitScope_Input, 0), kAudioUnitErr_InvalidElement);
  // A size of 8 bytes, shorter than a full description, is refused with kAudio_ParamError.
  EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                 0, &want, 8),
            kAudio_ParamError);
  EXPECT_EQ(OutputFormat().mSampleRate, 96000.0);

  // Once initialized the base treats formats as fixed.
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  // While initialized, the same format that was accepted earlier is refused as not writable.
  EXPECT_EQ(SetFormat(want), kAudioUnitErr_PropertyNotWritable);

  UInt32 count = 0;
  size = sizeof(count);
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                 &count, &size),
            noErr);
  EXPECT_EQ(count, 0u);
  AUChannelInfo channels[1];
  size = sizeof(channels);
  // Reads back the single configuration offered by SupportedNumChannels.
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, channels, &size),
            noErr);
  EXPECT_EQ(channels[0].outChannels, 2);
}

TEST(CAStreamBasicDescriptionTest, SampleWordAndChannelChanges) {
  // Interleaved with 2 channels: one stream and 2 × 4 = 8 bytes per frame.
  CAStreamBasicDescription f(44100.0, 2, true);
  EXPECT_EQ(f.mBytesPerFrame, 8u);
  EXPECT_EQ(f.SampleWordSize(), 4u);
  EXPECT_EQ(f.NumberChannelStreams(), 1u);
  // Switching to 2 non-interleaved channels makes each stream one 4-byte channel. Frame and packet
  // sizes drop to 4 and the stream count rises to 2.
  f.ChangeNumberChannels(2, false);
  EXPECT_EQ(f.mBytesPerFrame, 4u);
  EXPECT_EQ(f.mBytesPerPacket, 4u);
  EXPECT_EQ(f.NumberChannelStreams(), 2u);
  EXPECT_TRUE(f.mFormatFlags & kAudioFormatFlagIsNonInterleaved);

  CAStreamBasicDescription int16;  // interleaved 16-bit mono, frame size unset
  int16.mFormatID = kAudioFormatLinearPCM;
  int16.mChannelsPerFrame = 1;
  int16.mBitsPerChannel = 16;
  EXPECT_EQ(int16.SampleWordSize(), 2u);  // from the bits when the frame size gives 0
  // Non-interleaved, each buffer holds one 16-bit sample. Bytes per frame becomes 2, and frames
  // per packet, which was unset, becomes 1.
  int16.ChangeNumberChannels(2, false);
  EXPECT_EQ(int16.mBytesPerFrame, 2u);
  EXPECT_EQ(int16.mFramesPerPacket, 1u);
}

TEST_F(AUBaseTest, RenderRefusesMoreFramesThanTheMaximum) {
  CStereoBuffers out(512);
  // Render is refused before initialization.
  EXPECT_EQ(Render(64, out.list()), kAudioUnitErr_Uninitialized);
  // The maximum is set before initializing, so the unit's buffers are sized for 256 frames.
  ASSERT_EQ(SetMaxFrames(256), noErr);
  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);

  EXPECT_EQ(Render(256, out.list()), noErr);
  EXPECT_EQ(out.left[255], 256.0f);
  EXPECT_EQ(out.right[0], -1.0f);
  // The base rewrites the host's byte size to the rendered count: 256 frames × 4 bytes = 1024,
  // down from the 2048 set at construction.
  EXPECT_EQ(out.list()->mBuffers[0].mDataByteSize, 256 * sizeof(float));

  std::fill(out.left.begin(), out.left.end(), 0.0f);
  // One frame over the maximum is refused, and left stays zero.
  EXPECT_EQ(Render(257, out.list()), kAudioUnitErr_TooManyFramesToProcess);
  EXPECT_EQ(out.left[0], 0.0f);  // nothing rendered

  // Raising the maximum while initialized reallocates the unit's buffers.
  ASSERT_EQ(SetMaxFrames(512), noErr);
  CStereoBuffers lent(512, 2, false);  // no data: the unit lends its own buffers
  EXPECT_EQ(Render(512, lent.list()), noErr);
  ASSERT_NE(lent.list()->mBuffers[1].mData, nullptr);
  // Frame 511 holds -(511 + 1) = -512 from Render's ramp. It is read through the pointer the unit
  // lent back in the host's list.
  EXPECT_EQ(static_cast<float*>(lent.list()->mBuffers[1].mData)[511], -512.0f);

  UInt32 max = 0, size = sizeof(max);
  AudioUnitGetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                       &max, &size);
  // The 512 set while initialized is what the property now reports.
  EXPECT_EQ(max, 512u);
  EXPECT_EQ(SetMaxFrames(0), kAudioUnitErr_InvalidPropertyValue);
  // Zero frames and 2^30 frames are both refused as invalid values.
  EXPECT_EQ(SetMaxFrames(1u << 30), kAudioUnitErr_InvalidPropertyValue);

  // Lists the unit cannot fill safely are refused before anything is written.
  CStereoBuffers mono(512, 1);
  // A list with one buffer reaches Render's buffer-count check or an earlier one. Either way it
  // returns kAudio_ParamError.
  EXPECT_EQ(Render(64, mono.list()), kAudio_ParamError);
  CStereoBuffers small(32);
  // small holds 32 frames, so a 64-frame render would overrun it. It is refused, and small.left
  // stays zero.
  EXPECT_EQ(Render(64, small.list()), kAudio_ParamError);
  EXPECT_EQ(small.left[0], 0.0f);
  // There is no output bus 1.
  EXPECT_EQ(Render(64, out.list(), 1), kAudioUnitErr_InvalidElement);
  AudioUnitRenderActionFlags flags = 0;
  // A null time stamp is refused.
  EXPECT_EQ(AudioUnitRender(m_unit, &flags, nullptr, 0, 64, out.list()), kAudio_ParamError);
}

TEST_F(AUBaseTest, ParametersThroughTheHostCalls) {
  EXPECT_EQ(AudioUnitSetParameter(m_unit, 2, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
  AudioUnitParameterValue v = 0;
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 2, kAudioUnitScope_Global, 0, &v), noErr);
  EXPECT_EQ(v, 0.5f);

  // kParams is one past the last valid id.
  EXPECT_EQ(AudioUnitSetParameter(m_unit, CTestUnit::kParams, kAudioUnitScope_Global, 0, 1, 0),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 0xFFFFFFFF, kAudioUnitScope_Global, 0, &v),
            kAudioUnitErr_InvalidParameter);
  // The global scope has only element 0.
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 0, kAudioUnitScope_Global, 1, &v),
            kAudioUnitErr_InvalidElement);
  // 77 is not a scope the unit knows.
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 0, 77, 0, &v), kAudioUnitErr_InvalidScope);
  // A null destination for the value is refused.
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 0, kAudioUnitScope_Global, 0, nullptr), kAudio_ParamError);

  // Parameter list: size first, then the ids.
  UInt32 size = 0;
  // Null data with a size pointer asks only for the size: 4 ids × 4 bytes = 16.
  ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                 0, nullptr, &size),
            noErr);
  ASSERT_EQ(size, CTestUnit::kParams * sizeof(AudioUnitParameterID));
  std::vector<AudioUnitParameterID> ids(CTestUnit::kParams);
  // A 12-byte buffer, one id short, is refused rather than filled in part.
  UInt32 tooSmall = size - 4;
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                 0, ids.data(), &tooSmall),
            kAudio_ParamError);
  ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                 0, ids.data(), &size),
            noErr);
  // Ids are listed from 0 to kParams - 1, in order.
  EXPECT_EQ(ids, (std::vector<AudioUnitParameterID>{0, 1, 2, 3}));

  AudioUnitParameterInfo info;
  size = sizeof(info);
  ASSERT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                 3, &info, &size),
            noErr);
  EXPECT_STREQ(info.name, "Param 3");
  // Id 9 is past kParams, so GetParameterInfo's refusal comes through.
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                 9, &info, &size),
            kAudioUnitErr_InvalidParameter);

  UInt32 instruments = 99;
  size = sizeof(instruments);
  // The count of 0 overwrites the 99 placed in the variable beforehand.
  EXPECT_EQ(AudioUnitGetProperty(m_unit, kMusicDeviceProperty_InstrumentCount,
                                 kAudioUnitScope_Global, 0, &instruments, &size),
            noErr);
  EXPECT_EQ(instruments, 0u);
  // 64123 is used as a property id the unit does not handle.
  EXPECT_EQ(AudioUnitGetPropertyInfo(m_unit, 64123, kAudioUnitScope_Global, 0, &size, nullptr),
            kAudioUnitErr_InvalidProperty);
  // Value strings are not offered for this unit's parameters.
  EXPECT_EQ(AudioUnitGetPropertyInfo(m_unit, kAudioUnitProperty_ParameterValueStrings,
                                     kAudioUnitScope_Global, 0, &size, nullptr),
            kAudioUnitErr_InvalidProperty);
}

// ---------------------------------------------------------------------------
// Listeners

struct HEARD {
  // The object given at registration, passed back to the procedure.
  void* object;
  // Event type. ParamProc records 0, because parameter listeners carry none.
  AudioUnitEventType type;
  AudioUnitParameterID id;
  AudioUnitParameterValue value;
};

// Parameter-listener procedure. It appends what it hears to the vector passed as refCon.
void ParamProc(void* refCon, void* object, const AudioUnitParameter* p, AudioUnitParameterValue v) {
  static_cast<std::vector<HEARD>*>(refCon)->push_back({object, 0, p->mParameterID, v});
}

// Event-listener procedure. It ignores the host time argument.
void EventProc(void* refCon, void* object, const AudioUnitEvent* e, UInt64,
               AudioUnitParameterValue v) {
  static_cast<std::vector<HEARD>*>(refCon)->push_back(
      {object, e->mEventType, e->mArgument.mParameter.mParameterID, v});
}

TEST_F(AUBaseTest, ParameterListenerHearsOneNotificationPerSet) {
  std::vector<HEARD> heard, other;
  AUParameterListenerRef listener = nullptr, otherListener = nullptr;
  ASSERT_EQ(AUListenerCreate(ParamProc, &heard, &listener), noErr);
  // A second listener with its own vector, registered only for p2. It shows that a set on p1 does
  // not reach it.
  ASSERT_EQ(AUListenerCreate(ParamProc, &other, &otherListener), noErr);
  AudioUnitParameter p1 = Param(1);
  AudioUnitParameter p2 = Param(2);
  int tag = 0;
  ASSERT_EQ(AUListenerAddParameter(listener, &tag, &p1), noErr);
  // Adding the same listener, object and parameter again keeps one registration. One set then
  // yields exactly one entry.
  ASSERT_EQ(AUListenerAddParameter(listener, &tag, &p1), noErr);  // twice: still one registration
  ASSERT_EQ(AUListenerAddParameter(otherListener, nullptr, &p2), noErr);

  // A null sender and object means every listener registered for p1 is told.
  EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p1, 0.25f, 0), noErr);
  ASSERT_EQ(heard.size(), 1u);
  // The procedure receives the object passed at registration, here &tag.
  EXPECT_EQ(heard[0].object, &tag);
  EXPECT_EQ(heard[0].id, 1u);
  EXPECT_EQ(heard[0].value, 0.25f);
  EXPECT_TRUE(other.empty());
  AudioUnitParameterValue v = 0;
  AudioUnitGetParameter(m_unit, 1, kAudioUnitScope_Global, 0, &v);
  EXPECT_EQ(v, 0.25f);  // the set reached the unit

  // The sender does not hear its own change; a refused set notifies nobody.
  EXPECT_EQ(AUParameterSet(listener, &tag, &p1, 0.5f, 0), noErr);
  EXPECT_EQ(heard.size(), 1u);
  AudioUnitParameter bad = Param(40);
  // The registration for id 40 is made, but the unit refuses the set, so nobody is told.
  AUListenerAddParameter(listener, &tag, &bad);
  EXPECT_EQ(AUParameterSet(nullptr, nullptr, &bad, 0.5f, 0), kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(heard.size(), 1u);

  // A notify reports the unit's current value.
  EXPECT_EQ(AUParameterListenerNotify(nullptr, nullptr, &p1), noErr);
  ASSERT_EQ(heard.size(), 2u);
  // 0.5 comes from the sender's own set above. That set reached the unit even though its sender
  // was not told.
  EXPECT_EQ(heard[1].value, 0.5f);

  EXPECT_EQ(AUListenerRemoveParameter(listener, &tag, &p1), noErr);
  // After removal, the set of 0.75 reaches no procedure.
  AUParameterSet(nullptr, nullptr, &p1, 0.75f, 0);
  EXPECT_EQ(heard.size(), 2u);

  EXPECT_EQ(AUListenerDispose(listener), noErr);
  EXPECT_EQ(AUListenerDispose(otherListener), noErr);
  // A second dispose of the same reference returns kAudio_ParamError.
  EXPECT_EQ(AUListenerDispose(listener), kAudio_ParamError);  // already gone
}

TEST_F(AUBaseTest, EventListenerHearsGesturesAndValueChanges) {
  std::vector<HEARD> heard;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(EventProc, &heard, &listener), noErr);
  AudioUnitEvent change, begin, end;
  change.mEventType = kAudioUnitEvent_ParameterValueChange;
  change.mArgument.mParameter = Param(3);
  // begin and end copy change, including parameter 3, and then take their own event types.
  begin = end = change;
  begin.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
  end.mEventType = kAudioUnitEvent_EndParameterChangeGesture;
  for (const AudioUnitEvent* e : {&change, &begin, &end})
    ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, e), noErr);

  AudioUnitParameter p3 = Param(3);
  AUEventListenerNotify(nullptr, nullptr, &begin);
  AUParameterSet(nullptr, nullptr, &p3, 0.125f, 0);  // parameter listeners only
  AUEventListenerNotify(nullptr, nullptr, &change);
  AUEventListenerNotify(nullptr, nullptr, &end);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].type, kAudioUnitEvent_BeginParameterChangeGesture);
  EXPECT_EQ(heard[1].type, kAudioUnitEvent_ParameterValueChange);
  // The change event carries no value, so the value heard is the unit's current one: the 0.125 set
  // just before.
  EXPECT_EQ(heard[1].value, 0.125f);
  EXPECT_EQ(heard[2].type, kAudioUnitEvent_EndParameterChangeGesture);
  EXPECT_EQ(heard[2].id, 3u);

  AudioUnitEvent elsewhere = change;
  elsewhere.mArgument.mParameter.mParameterID = 1;
  // No event listener is registered for parameter 1.
  AUEventListenerNotify(nullptr, nullptr, &elsewhere);
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(AUListenerDispose(listener), noErr);
  // Once disposed, notifications no longer reach the procedure.
  AUEventListenerNotify(nullptr, nullptr, &change);
  EXPECT_EQ(heard.size(), 3u);
}

// A listener's procedure that works on a lingering context; the listener
// that disposes of itself from inside its procedure lets go there.
struct LINGERING_LISTENER {
  // The procedures work on this context. The test reads Entered() and UsedAfterGone() from it to
  // check that one call entered and that nothing touched it after the host let go.
  CLingeringContext context;
  AUParameterListenerRef listener = nullptr;
  // Atomic because the procedure runs on both the editor thread and the test's thread.
  std::atomic<int> calls{0};
  // Stays -1 until the dispose made from inside the procedure stores its result.
  OSStatus disposeResult = -1;
};

void LingeringParamProc(void* refCon, void* object, const AudioUnitParameter*,
                        AudioUnitParameterValue) {
  LINGERING_LISTENER* l = static_cast<LINGERING_LISTENER*>(refCon);
  // Counts every call, including the one that only disposes, so later calls that still arrived
  // would show up.
  l->calls.fetch_add(1);
  // Registered without an object it lingers; with one it disposes of its
  // own listener (while another thread's call lingers).
  if (!object)
    l->context.Work();
  else
    l->context.LetGoWhileInUse([&] { l->disposeResult = AUListenerDispose(l->listener); });
}

void LingeringEventProc(void* refCon, void*, const AudioUnitEvent*, UInt64,
                        AudioUnitParameterValue) {
  // Event-listener procedure. Every call works on the context.
  LINGERING_LISTENER* l = static_cast<LINGERING_LISTENER*>(refCon);
  l->calls.fetch_add(1);
  l->context.Work();
}

// A dispose, or the removal of the one parameter a notification is under way
// for, returns only once the listener's procedure runs on no other thread,
// so the host may free what it reaches. A dispose from inside the listener's
// own procedure waits for the other thread's notification, not for itself.
TEST_F(AUBaseTest, ListenerDisposeAndRemovalWaitForNotificationsInProgress) {
  // Each case tests one way for the host to let go while the editor thread's notification is still
  // inside the procedure.
  enum LET_GO { DISPOSE, REMOVE_PARAMETER, DISPOSE_EVENT_LISTENER, DISPOSE_FROM_OWN_PROCEDURE };
  for (LET_GO letGo : {DISPOSE, REMOVE_PARAMETER, DISPOSE_EVENT_LISTENER, DISPOSE_FROM_OWN_PROCEDURE}) {
    SCOPED_TRACE(letGo);
    LINGERING_LISTENER l;
    AudioUnitParameter p1 = Param(1);
    AudioUnitEvent change;
    change.mEventType = kAudioUnitEvent_ParameterValueChange;
    change.mArgument.mParameter = p1;
    int tag = 0;
    if (letGo == DISPOSE_EVENT_LISTENER) {
      // Only this case uses an event listener, registered for value changes of parameter 1.
      ASSERT_EQ(AUEventListenerCreate(LingeringEventProc, &l, &l.listener), noErr);
      ASSERT_EQ(AUEventListenerAddEventType(l.listener, nullptr, &change), noErr);
    } else {
      ASSERT_EQ(AUListenerCreate(LingeringParamProc, &l, &l.listener), noErr);
      ASSERT_EQ(AUListenerAddParameter(l.listener, nullptr, &p1), noErr);
      if (letGo == DISPOSE_FROM_OWN_PROCEDURE) {
        AudioUnitParameter p2 = Param(2);
        // A second registration, on p2 with a non-null object. A set of p2 therefore makes the
        // procedure dispose its own listener.
        ASSERT_EQ(AUListenerAddParameter(l.listener, &tag, &p2), noErr);
      }
    }

    // The editor thread's notification enters the procedure, which lingers in the context's Work.
    std::thread editor([&] {
      if (letGo == DISPOSE_EVENT_LISTENER)
        AUEventListenerNotify(nullptr, nullptr, &change);
      else
        AUParameterSet(nullptr, nullptr, &p1, 0.25f, 0);
    });
    switch (letGo) {
      case DISPOSE:
      case DISPOSE_EVENT_LISTENER:
        // Lets go while the editor's call is in the context. Dispose must return only after that
        // call has left, or UsedAfterGone would count.
        l.context.LetGoWhileInUse([&] { EXPECT_EQ(AUListenerDispose(l.listener), noErr); });
        break;
      case REMOVE_PARAMETER:
        l.context.LetGoWhileInUse(
            [&] { EXPECT_EQ(AUListenerRemoveParameter(l.listener, nullptr, &p1), noErr); });
        break;
      case DISPOSE_FROM_OWN_PROCEDURE: {
        // Once the first notification runs, the second one disposes.
        WaitUntil([&] { return l.context.Entered() != 0; });
        AudioUnitParameter p2 = Param(2);
        // This set runs the procedure on this thread with object &tag, so it disposes from inside.
        // It must wait only for the editor's call, not for itself.
        EXPECT_EQ(AUParameterSet(nullptr, nullptr, &p2, 0.5f, 0), noErr);
        EXPECT_EQ(l.disposeResult, noErr);
        break;
      }
    }
    // The editor thread ends once its procedure stops lingering.
    editor.join();
    // Only the editor's call entered the context. The self-disposing call never calls Work.
    EXPECT_EQ(l.context.Entered(), 1);
    EXPECT_EQ(l.context.UsedAfterGone(), 0);

    // Nothing reaches the listener any more.
    const int calls = l.calls.load();
    // Neither path reaches the procedure any more, so the call count is unchanged.
    AUParameterSet(nullptr, nullptr, &p1, 0.75f, 0);
    AUEventListenerNotify(nullptr, nullptr, &change);
    EXPECT_EQ(l.calls.load(), calls);
    EXPECT_EQ(l.context.Entered(), 1);
    if (letGo == REMOVE_PARAMETER) {
      // Removing the parameter left the listener alive, so it is disposed here.
      EXPECT_EQ(AUListenerDispose(l.listener), noErr);
    }
  }
}

// ---------------------------------------------------------------------------
// State

CFPropertyListRef SaveState(AudioUnit unit) {
  // Reads the ClassInfo property. The state is written through &state, and the caller owns one
  // reference and must release it.
  CFPropertyListRef state = nullptr;
  UInt32 size = sizeof(state);
  EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &state, &size),
            noErr);
  return state;
}

OSStatus RestoreState(AudioUnit unit, CFPropertyListRef state) {
  // ClassInfo is set by passing the address of the reference, with the size of a pointer.
  return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                              sizeof(state));
}

SInt32 NumberAt(CFDictionaryRef dict, CFStringRef key) {
  // Reads a dictionary number as a 32-bit signed integer. -1 is the starting value.
  SInt32 v = -1;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(dict, key)), kCFNumberSInt32Type,
                   &v);
  return v;
}

TEST_F(AUBaseTest, StateDictionaryRoundTrip) {
  for (UInt32 id = 0; id < CTestUnit::kParams; ++id)
    AudioUnitSetParameter(m_unit, id, kAudioUnitScope_Global, 0, 0.1f * (id + 1), 0);
  CFPropertyListRef state = SaveState(m_unit);
  ASSERT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
  // The caller holds the only reference.
  EXPECT_EQ(CFGetRetainCount(state), 1);  // the caller's reference only
  CFDictionaryRef dict = static_cast<CFDictionaryRef>(state);
  // Codes are compared as SInt32, because NumberAt reads them that way.
  EXPECT_EQ(NumberAt(dict, CFSTR("type")), static_cast<SInt32>(FourCharCode("aumu")));
  EXPECT_EQ(NumberAt(dict, CFSTR("subtype")), static_cast<SInt32>(FourCharCode("Test")));
  EXPECT_EQ(NumberAt(dict, CFSTR("manufacturer")), static_cast<SInt32>(FourCharCode("Tvnd")));
  EXPECT_EQ(NumberAt(dict, CFSTR("version")), 0x10401);
  EXPECT_TRUE(CFEqual(CFDictionaryGetValue(dict, CFSTR("name")), CFSTR("Tvnd: Test")));
  EXPECT_EQ(CFGetTypeID(CFDictionaryGetValue(dict, CFSTR("data"))), CFDataGetTypeID());
  // The chunk added by CTestUnit::SaveState survives into the returned dictionary.
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("mChunkData")))), 3);

  for (UInt32 id = 0; id < CTestUnit::kParams; ++id)
    AudioUnitSetParameter(m_unit, id, kAudioUnitScope_Global, 0, 0.9f, 0);
  // After every value is overwritten with 0.9, the restore brings back 0.1 × (id + 1).
  EXPECT_EQ(RestoreState(m_unit, state), noErr);
  for (UInt32 id = 0; id < CTestUnit::kParams; ++id) {
    AudioUnitParameterValue v = 0;
    AudioUnitGetParameter(m_unit, id, kAudioUnitScope_Global, 0, &v);
    EXPECT_FLOAT_EQ(v, 0.1f * (id + 1)) << id;
  }
  // A second unit of the same kind takes the state as well.
  AudioUnit twin = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(m_component, &twin), noErr);
  EXPECT_EQ(RestoreState(twin, state), noErr);
  AudioUnitParameterValue v = 0;
  AudioUnitGetParameter(twin, 3, kAudioUnitScope_Global, 0, &v);
  // Id 3 gives 0.1 × 4 = 0.4, now in a unit that never had it set.
  EXPECT_FLOAT_EQ(v, 0.4f);
  AudioComponentInstanceDispose(twin);
  CFRelease(state);
}

TEST_F(AUBaseTest, ForeignOrDamagedStateChangesNothing) {
  AudioUnitSetParameter(m_unit, 0, kAudioUnitScope_Global, 0, 0.3f, 0);
  CFPropertyListRef state = SaveState(m_unit);
  // The saved state holds 0.3, and the unit now holds 0.6. A refused restore must leave 0.6.
  AudioUnitSetParameter(m_unit, 0, kAudioUnitScope_Global, 0, 0.6f, 0);

  // Builds a new mutable dictionary with every entry of state, then replaces key with value, or
  // removes key when value is null. The caller releases the result.
  auto copyWith = [&](const char* key, CFTypeRef value) {
    CFIndex n = CFDictionaryGetCount(static_cast<CFDictionaryRef>(state));
    std::vector<const void*> keys(n), values(n);
    CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(state), keys.data(), values.data());
    CFMutableDictionaryRef copy = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (CFIndex k = 0; k < n; ++k) CFDictionarySetValue(copy, keys[k], values[k]);
    if (value)
      CFDictionarySetValue(copy, CFStringMakeConstantString(key), value);
    else
      CFDictionaryRemoveValue(copy, CFStringMakeConstantString(key));
    return copy;
  };

  CFDataRef saved = static_cast<CFDataRef>(
      CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("data")));
  // The saved data with its last 3 bytes dropped.
  CFDataRef truncated = CFDataCreate(nullptr, CFDataGetBytePtr(saved), CFDataGetLength(saved) - 3);
  SInt32 otherSub = static_cast<SInt32>(FourCharCode("Othr"));
  CFNumberRef otherNumber = CFNumberCreate(nullptr, kCFNumberSInt32Type, &otherSub);
  // The unit's own codes moved by 2^32, and with a fraction: equal to them
  // in their low 32 bits or once truncated, but other numbers.
  SInt64 wideType = SInt64(FourCharCode("aumu")) + (SInt64(1) << 32);
  CFNumberRef wideTypeNumber = CFNumberCreate(nullptr, kCFNumberSInt64Type, &wideType);
  // The subtype code read as unsigned, minus 2^32. Its low 32 bits match, but the number differs.
  SInt64 narrowSub = SInt64(static_cast<UInt32>(FourCharCode("Test"))) - (SInt64(1) << 32);
  CFNumberRef narrowSubNumber = CFNumberCreate(nullptr, kCFNumberSInt64Type, &narrowSub);
  // The type code plus one half: equal once truncated, but not an integer.
  Float64 fractionType = Float64(FourCharCode("aumu")) + 0.5;
  CFNumberRef fractionTypeNumber = CFNumberCreate(nullptr, kCFNumberFloat64Type, &fractionType);

  // Each case owns one reference, either copyWith's new dictionary or the CFRetain of truncated.
  // The loop releases it after its check.
  struct Case {
    const char* what;
    CFTypeRef state;
  } cases[] = {
      {"other subtype", copyWith("subtype", otherNumber)},
      {"no manufacturer", copyWith("manufacturer", nullptr)},
      {"type is a string", copyWith("type", CFSTR("aumu"))},
      {"type plus 2^32", copyWith("type", wideTypeNumber)},
      {"subtype minus 2^32", copyWith("subtype", narrowSubNumber)},
      {"type with a fraction", copyWith("type", fractionTypeNumber)},
      {"truncated data", copyWith("data", truncated)},
      {"data is a number", copyWith("data", otherNumber)},
      {"not a dictionary", CFRetain(truncated)},
  };
  for (const Case& c : cases) {
    // Every case must be refused with InvalidPropertyValue. Parameter 0 staying at 0.6 shows that
    // nothing was applied in part.
    EXPECT_EQ(RestoreState(m_unit, c.state), kAudioUnitErr_InvalidPropertyValue) << c.what;
    AudioUnitParameterValue v = 0;
    AudioUnitGetParameter(m_unit, 0, kAudioUnitScope_Global, 0, &v);
    EXPECT_EQ(v, 0.6f) << c.what;
    CFRelease(c.state);
  }
  CFPropertyListRef none = nullptr;
  // A null state is refused the same way.
  EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &none, sizeof(none)),
            kAudioUnitErr_InvalidPropertyValue);
  CFRelease(truncated);
  CFRelease(otherNumber);
  CFRelease(wideTypeNumber);
  CFRelease(narrowSubNumber);
  CFRelease(fractionTypeNumber);
  CFRelease(state);
}

// ---------------------------------------------------------------------------
// MIDI and host callbacks

TEST_F(AUBaseTest, MidiIsSplitAndDispatched) {
  // 0x93 splits into status 0x90 (144) and channel 3. The override logs it, then the base refuses
  // it because the unit is not initialized, so no handler runs.
  EXPECT_EQ(MusicDeviceMIDIEvent(m_unit, 0x93, 60, 100, 5), kAudioUnitErr_Uninitialized);
  EXPECT_EQ(m_object->midi, (std::vector<std::string>{"midi 144 ch3"}));  // seen, not dispatched

  ASSERT_EQ(AudioUnitInitialize(m_unit), noErr);
  m_object->midi.clear();
  // A note-on with velocity 100 at frame 12 gives "on 60 100 @12".
  MusicDeviceMIDIEvent(m_unit, 0x90, 60, 100, 12);
  // The same note with velocity 0 reaches HandleNoteOff as "off 60".
  MusicDeviceMIDIEvent(m_unit, 0x90, 60, 0, 13);
  // 0x81 is a note-off on channel 1 for note 61.
  MusicDeviceMIDIEvent(m_unit, 0x81, 61, 64, 0);
  MusicDeviceMIDIEvent(m_unit, 0xB0, 64, 127, 0);
  // Pitch bend with lsb 0 and msb 64 gives 64 × 128 + 0 = 8192.
  MusicDeviceMIDIEvent(m_unit, 0xE0, 0, 64, 0);
  MusicDeviceMIDIEvent(m_unit, 0xD0, 90, 0, 0);
  // 0x1FF masked to 7 bits is 127, and 0x280 masked is 0, which gives "cc 127=0".
  MusicDeviceMIDIEvent(m_unit, 0xB0, 0x1FF, 0x280, 0);  // out-of-range data bytes are masked
  std::vector<std::string> handled;
  // Drops the raw "midi …" lines and keeps only what the handlers logged.
  for (const std::string& s : m_object->midi)
    if (s.compare(0, 4, "midi") != 0) handled.push_back(s);
  EXPECT_EQ(handled, (std::vector<std::string>{"on 60 100 @12", "off 60", "off 61", "cc 64=127",
                                               "bend 8192", "pressure 90", "cc 127=0"}));
}

// Host calls and saved states reach only the parameters an element has: an
// element's sparse parameters are the ones its unit added.
TEST_F(AUBaseTest, HostCallsReachOnlyTheParametersAnElementHas) {
  AudioUnitParameterValue v = -1.0f;
  for (AudioUnitParameterID id : {0u, 5u, 100000u}) {
    // The output element has no parameters yet, so ids 0, 5 and 100000 are all refused in output
    // scope.
    EXPECT_EQ(AudioUnitSetParameter(m_unit, id, kAudioUnitScope_Output, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter)
        << id;
    EXPECT_EQ(AudioUnitGetParameter(m_unit, id, kAudioUnitScope_Output, 0, &v), kAudioUnitErr_InvalidParameter)
        << id;
  }
  EXPECT_EQ(m_object->GetOutput(0)->GetNumberOfParameters(), 0u);
  // The global scope uses indexed parameters, so adding sparse id 9 there is refused.
  EXPECT_EQ(m_object->Globals()->AddParameter(9, 0.5f), kAudioUnitErr_InvalidParameter);  // indexed

  // Adds sparse id 5 to output element 0 with the value 0.25.
  ASSERT_EQ(m_object->GetOutput(0)->AddParameter(5, 0.25f), noErr);
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 5, kAudioUnitScope_Output, 0, &v), noErr);
  EXPECT_EQ(v, 0.25f);
  EXPECT_EQ(AudioUnitSetParameter(m_unit, 5, kAudioUnitScope_Output, 0, 0.75f, 0), noErr);
  // Id 6 was never added, so it stays refused.
  EXPECT_EQ(AudioUnitSetParameter(m_unit, 6, kAudioUnitScope_Output, 0, 0.75f, 0), kAudioUnitErr_InvalidParameter);

  // A saved state carries the added one and no other; restored, it adds none.
  CFPropertyListRef state = SaveState(m_unit);
  // The saved state holds 0.75. Zeroing it now lets the restore show its effect.
  ASSERT_EQ(AudioUnitSetParameter(m_unit, 5, kAudioUnitScope_Output, 0, 0.0f, 0), noErr);
  CFDataRef data = static_cast<CFDataRef>(CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("data")));
  std::vector<UInt8> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  // Expects 12 + 8 per parameter for the global element's four parameters plus 12 + 8 for the
  // output element's one: 44 + 20 = 64 bytes.
  EXPECT_EQ(bytes.size(), (12 + 8 * CTestUnit::kParams) + (12 + 8));
  // Extra bytes appended after the saved data. The restore accepts them without adding parameter
  // 6, as checked below.
  const UInt8 extra[] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6, 0x3F, 0, 0, 0};
  bytes.insert(bytes.end(), extra, extra + sizeof(extra));
  CFDataRef longer = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  CFMutableDictionaryRef crafted = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                             &kCFTypeDictionaryValueCallBacks);
  const CFIndex n = CFDictionaryGetCount(static_cast<CFDictionaryRef>(state));
  std::vector<const void*> keys(n), values(n);
  CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(state), keys.data(), values.data());
  for (CFIndex k = 0; k < n; ++k) CFDictionarySetValue(crafted, keys[k], values[k]);
  CFDictionarySetValue(crafted, CFSTR("data"), longer);
  // The restore succeeds, puts 5 back to 0.75, and leaves 6 refused.
  EXPECT_EQ(RestoreState(m_unit, crafted), noErr);
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 5, kAudioUnitScope_Output, 0, &v), noErr);
  EXPECT_EQ(v, 0.75f);
  EXPECT_EQ(AudioUnitGetParameter(m_unit, 6, kAudioUnitScope_Output, 0, &v), kAudioUnitErr_InvalidParameter);
  CFRelease(crafted);
  CFRelease(longer);
  CFRelease(state);
}

// Host beat-and-tempo procedure. It reports beat 16.5 and takes the tempo from hostUserData as a
// double.
OSStatus BeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  *beat = 16.5;
  *tempo = *static_cast<double*>(user);
  return noErr;
}

TEST_F(AUBaseTest, HostCallbacksAreReachedWhenGiven) {
  Float64 beat = 0, tempo = 0;
  // With no callbacks set, the call is refused.
  EXPECT_EQ(m_object->CallHostBeatAndTempo(&beat, &tempo), kAudioUnitErr_CannotDoInCurrentContext);
  double hostTempo = 128.0;
  HostCallbackInfo info;
  memset(&info, 0, sizeof(info));
  info.hostUserData = &hostTempo;
  info.beatAndTempoProc = BeatAndTempo;
  ASSERT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global,
                                 0, &info, sizeof(info)),
            noErr);
  EXPECT_EQ(m_object->CallHostBeatAndTempo(&beat, &tempo), noErr);
  EXPECT_EQ(beat, 16.5);
  EXPECT_EQ(tempo, 128.0);
  Boolean playing = false, changed = false, cycling = false;
  Float64 sample = 0, cycleStart = 0, cycleEnd = 0;
  // The memset left the transport procedure null, so this call is refused while the beat call
  // succeeds.
  EXPECT_EQ(m_object->CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart,
                                             &cycleEnd),
            kAudioUnitErr_CannotDoInCurrentContext);
}

// A host whose time procedures work on a context it frees as soon as it has
// cleared or replaced its callbacks. The transport procedure is the host
// letting go from inside a procedure of its own: it reads the callbacks
// back, then clears them.
struct LINGERING_HOST {
  // LingeringBeat works on this context, and the test reads Entered() and UsedAfterGone() from it
  // afterwards.
  CLingeringContext context;
  AudioUnit unit = nullptr;
  // Copy of the callbacks as read back from inside ClearingTransport.
  HostCallbackInfo readBack{};
  // Both results stay -1 until ClearingTransport stores them.
  OSStatus readBackResult = -1;
  OSStatus clearResult = -1;
};

OSStatus SetHostCallbacks(AudioUnit unit, const HostCallbackInfo& info) {
  return AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                              &info, sizeof(info));
}

OSStatus LingeringBeat(void* user, Float64* beat, Float64* tempo) {
  // Lingers in the context before reporting beat 1 and tempo 120.
  static_cast<LINGERING_HOST*>(user)->context.Work();
  *beat = 1.0;
  *tempo = 120.0;
  return noErr;
}

OSStatus ClearingTransport(void* user, Boolean* playing, Boolean* changed, Float64* sample,
                           Boolean* cycling, Float64* cycleStart, Float64* cycleEnd) {
  LINGERING_HOST* host = static_cast<LINGERING_HOST*>(user);
  UInt32 size = sizeof(host->readBack);
  // Reads the callbacks back while its own call is still running. The test expects success and the
  // unchanged record.
  host->readBackResult = AudioUnitGetProperty(host->unit, kAudioUnitProperty_HostCallbacks,
                                              kAudioUnitScope_Global, 0, &host->readBack, &size);
  HostCallbackInfo none;
  memset(&none, 0, sizeof(none));
  // Clears the callbacks from inside a procedure of the record being cleared. The set has to wait
  // for the render thread's call but not for this one.
  host->context.LetGoWhileInUse([&] { host->clearResult = SetHostCallbacks(host->unit, none); });
  *playing = *changed = *cycling = false;
  *sample = *cycleStart = *cycleEnd = 0.0;
  return noErr;
}

// A set of the callbacks (a clear, a replacement, a clear from inside a
// procedure of the same record) returns only once no call on another thread
// still runs a procedure of the record it replaced; a procedure's own set
// does not wait for itself, and it may read the callbacks back meanwhile.
TEST_F(AUBaseTest, HostCallbackSetWaitsForCallsOfTheReplacedRecord) {
  enum LET_GO { CLEAR, REPLACE, CLEAR_FROM_A_PROCEDURE };
  for (LET_GO letGo : {CLEAR, REPLACE, CLEAR_FROM_A_PROCEDURE}) {
    SCOPED_TRACE(letGo);
    LINGERING_HOST host;
    host.unit = m_unit;
    HostCallbackInfo lingering;
    memset(&lingering, 0, sizeof(lingering));
    lingering.hostUserData = &host;
    lingering.beatAndTempoProc = LingeringBeat;
    lingering.transportStateProc = ClearingTransport;
    double otherTempo = 77.0;
    HostCallbackInfo other;
    memset(&other, 0, sizeof(other));
    other.hostUserData = &otherTempo;
    other.beatAndTempoProc = BeatAndTempo;
    HostCallbackInfo none;
    memset(&none, 0, sizeof(none));
    // Every case starts from the lingering record, whose beat procedure enters the context.
    ASSERT_EQ(SetHostCallbacks(m_unit, lingering), noErr);

    // The render thread's call enters LingeringBeat and lingers there.
    std::thread render([&] {
      Float64 beat = 0, tempo = 0;
      m_object->CallHostBeatAndTempo(&beat, &tempo);
    });
    if (letGo == CLEAR_FROM_A_PROCEDURE) {
      Boolean playing, changed, cycling;
      Float64 sample, cycleStart, cycleEnd;
      EXPECT_EQ(m_object->CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart,
                                                 &cycleEnd),
                noErr);
      EXPECT_EQ(host.readBackResult, noErr);
      // The record read back from inside the procedure matches the installed one byte for byte.
      EXPECT_EQ(memcmp(&host.readBack, &lingering, sizeof(lingering)), 0);
      EXPECT_EQ(host.clearResult, noErr);
    } else {
      host.context.LetGoWhileInUse(
          [&] { EXPECT_EQ(SetHostCallbacks(m_unit, letGo == REPLACE ? other : none), noErr); });
    }
    render.join();
    // Only the render thread entered the context. ClearingTransport never calls Work.
    EXPECT_EQ(host.context.Entered(), 1);
    EXPECT_EQ(host.context.UsedAfterGone(), 0);

    // Later calls reach only what the host set last.
    Float64 beat = 0, tempo = 0;
    // After REPLACE the other record answers with tempo 77. After either clear, no procedure is
    // set.
    EXPECT_EQ(m_object->CallHostBeatAndTempo(&beat, &tempo),
              letGo == REPLACE ? noErr : kAudioUnitErr_CannotDoInCurrentContext);
    if (letGo == REPLACE) {
      EXPECT_EQ(tempo, 77.0);
    }
    EXPECT_EQ(host.context.Entered(), 1);
  }
}

TEST(HostTimeTest, TicksConvertToNanoseconds) {
  CAHostTimeBase::Initialize();
  // With numerator 125 and denominator 3, ConvertToNanos(3) = 3 × 125 / 3 = 125 and
  // ConvertFromNanos(125000) = 125000 × 3 / 125 = 3000.
  EXPECT_EQ(CAHostTimeBase::sToNanosNumerator, 125u);
  EXPECT_EQ(CAHostTimeBase::sToNanosDenominator, 3u);
  EXPECT_EQ(CAHostTimeBase::ConvertToNanos(3), 125u);
  EXPECT_EQ(CAHostTimeBase::ConvertFromNanos(125000), 3000u);

  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic time in nanoseconds, read just before the ticks. The converted tick count must land
  // within 1e8 ns of it.
  double before = ts.tv_sec * 1e9 + ts.tv_nsec;
  UInt64 a = mach_absolute_time();
  UInt64 b = mach_absolute_time();
  // Two reads in a row never go backwards.
  EXPECT_LE(a, b);
  double nanos = static_cast<double>(CAHostTimeBase::ConvertToNanos(b));
  EXPECT_NEAR(nanos, before, 1e8);  // the same clock, well within 0.1 s
}

}  // namespace

}  // namespace au_base_test
}  // namespace
