// The VST effect base driven the way a host drives it: through the AEffect
// record's C entries and dispatcher opcodes, with a recording host callback.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst/AudioEffectX.h"

namespace {
namespace audio_effect_test {

namespace {

// One host callback as received, kept so a test can check the opcode and every argument
// afterwards.
struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  void* ptr;
  float opt;
};

// Shared by every test in this file; the fixture's SetUp clears both, so each fixture test sees
// only its own calls and a zeroed time record.
std::vector<HostCall> g_hostCalls;
VstTimeInfo g_hostTime;

// Answers only what the tests read: a fixed version, the address of the shared time record, yes
// for one capability string, success for beginning and ending an edit, and 0 for every other
// opcode.
VstIntPtr RecordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                        float opt) {
  g_hostCalls.push_back({opcode, index, value, ptr, opt});
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetTime:
      return reinterpret_cast<VstIntPtr>(&g_hostTime);
    case audioMasterCanDo:
      // The null check keeps a capability query without a string from being read.
      return ptr && strcmp(static_cast<char*>(ptr), "sendVstTimeInfo") == 0 ? 1 : 0;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      return 1;
    default:
      return 0;
  }
}

class CTestEditor : public AEffEditor {
 public:
  explicit CTestEditor(AudioEffect* effect) : AEffEditor(effect) {
    // The initializer follows the record's field order, top, left, bottom, right, so the size
    // reads 900 wide and 600 high.
    m_rect = {0, 0, 600, 900};
  }
  bool getRect(ERect** rect) override {
    if (!rect) return false;
    *rect = &m_rect;
    return true;
  }
  // The parent is recorded for the test, then the base call runs so that isOpen reflects the open
  // state.
  bool open(void* parent) override {
    opened = parent;
    return AEffEditor::open(parent);
  }
  // Closes are counted before the base call, so the test can see that one close reached this
  // editor and that the state was cleared.
  void close() override {
    ++closes;
    AEffEditor::close();
  }
  void idle() override { ++idles; }

  ERect m_rect;
  void* opened = nullptr;
  int closes = 0;
  int idles = 0;
};

// Records every virtual the dispatcher reaches, as "name(args)".
class CTestEffect : public AudioEffectX {
 public:
  // Parameter count handed to the base constructor; the out-of-range test uses it as the first
  // index past the end.
  static constexpr VstInt32 kParams = 4;

  // The optional flag lets a test see deletion after effClose has destroyed the object, when no
  // pointer to it is still usable.
  CTestEffect(audioMasterCallback master, bool* destroyed = nullptr)
      : AudioEffectX(master, 1, kParams), m_destroyed(destroyed) {
    setNumInputs(0);
    setNumOutputs(2);
    canProcessReplacing(true);
    isSynth(true);
    programsAreChunks(true);
    // Packs four characters high byte first, giving 0x54657374, the value the record test expects.
    setUniqueID(('T' << 24) | ('e' << 16) | ('s' << 8) | 't');
    for (float& v : m_values) v = 0.25f;
  }
  ~CTestEffect() override {
    if (m_destroyed) *m_destroyed = true;
  }

  void open() override { calls.push_back("open"); }
  void close() override { calls.push_back("close"); }
  void suspend() override { calls.push_back("suspend"); }
  // The base call is what asks the host for MIDI, which the resume test counts.
  void resume() override {
    calls.push_back("resume");
    AudioEffectX::resume();
  }
  // The base call keeps getSampleRate in step; getBlockSize is kept the same way below.
  void setSampleRate(float rate) override {
    calls.push_back("setSampleRate(" + std::to_string(static_cast<int>(rate)) + ")");
    AudioEffectX::setSampleRate(rate);
  }
  void setBlockSize(VstInt32 n) override {
    calls.push_back("setBlockSize(" + std::to_string(n) + ")");
    AudioEffectX::setBlockSize(n);
  }
  // Writes 0.5 into both outputs and ignores the inputs, which the tests pass as null.
  void processReplacing(float**, float** outputs, VstInt32 frames) override {
    calls.push_back("processReplacing(" + std::to_string(frames) + ")");
    for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 0.5f;
  }
  void setParameter(VstInt32 index, float value) override {
    calls.push_back("setParameter(" + std::to_string(index) + ")");
    // Indexes the array directly; the tests expect the record entries and dispatcher to keep
    // indices outside 0 to kParams - 1 from reaching this method.
    m_values[index] = value;
  }
  float getParameter(VstInt32 index) override { return m_values[index]; }
  void getParameterName(VstInt32 index, char* text) override {
    // The name is deliberately longer than the limit; the test expects it cut to eight characters.
    vst_strncpy(text, ("Param" + std::to_string(index) + "LongName").c_str(), kVstMaxParamStrLen);
  }
  void getParameterLabel(VstInt32, char* text) override { vst_strncpy(text, "%", 8); }
  void getParameterDisplay(VstInt32 index, char* text) override {
    // The 9-byte limit fits eight characters plus the terminator; 0.5 shows as "50.00", five
    // characters.
    snprintf(text, 9, "%.2f", m_values[index] * 100.0f);
  }
  VstInt32 getChunk(void** data, bool isPreset) override {
    calls.push_back(std::string("getChunk(") + (isPreset ? "preset" : "bank") + ")");
    *data = m_chunk;
    // The host gets a pointer into this object and a length of 12, the eleven characters of the
    // text plus its terminator.
    return sizeof(m_chunk);
  }
  VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override {
    calls.push_back("setChunk(" + std::to_string(size) + ")");
    // The size is not checked here; the chunk test expects the dispatcher to refuse a negative
    // size before this is reached.
    return data ? 1 : 0;
  }
  VstInt32 processEvents(VstEvents* events) override {
    calls.push_back("processEvents(" + std::to_string(events->numEvents) + ")");
    return 1;
  }
  bool getEffectName(char* name) override {
    if (name) vst_strncpy(name, "TestSynth", kVstMaxEffectNameLen);
    return true;
  }
  bool getVendorString(char* text) override {
    if (text) vst_strncpy(text, "Vendor", kVstMaxVendorStrLen);
    return true;
  }
  bool getProductString(char* text) override {
    if (text) vst_strncpy(text, "Product", kVstMaxProductStrLen);
    return true;
  }
  VstInt32 getVendorVersion() override { return 1401; }
  // 1 for the one supported capability, -1 for any other string.
  VstInt32 canDo(char* text) override { return strcmp(text, "receiveVstEvents") == 0 ? 1 : -1; }
  bool getOutputProperties(VstInt32 index, VstPinProperties* props) override {
    // Only pins 0 and 1 exist, matching the two declared outputs.
    if (index < 0 || index > 1) return false;
    vst_strncpy(props->label, index ? "Test R" : "Test L", 63);
    props->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
  }
  bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override {
    if (index != 0 || !text) return false;
    vst_strncpy(text, "Init", kVstMaxProgNameLen);
    return true;
  }
  VstInt32 getNumMidiInputChannels() override { return 1; }

  AEffEditor* editorForTest() { return editor; }

  std::vector<std::string> calls;
  float m_values[kParams];
  char m_chunk[12] = "chunk-bytes";
  bool* m_destroyed;
};

// Sends an opcode through the record's dispatcher entry as a host would, with every unused
// argument defaulted to zero.
VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f) {
  return e->dispatcher(e, opcode, index, value, ptr, opt);
}

class AudioEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hostCalls.clear();
    memset(&g_hostTime, 0, sizeof(g_hostTime));
    m_effect = new CTestEffect(RecordingHost);
    m_ae = m_effect->getAeffect();
  }
  void TearDown() override {
    // effClose closes and deletes the effect, so the fixture never deletes m_effect itself.
    if (m_effect) Dispatch(m_ae, effClose);
  }

  CTestEffect* m_effect = nullptr;
  AEffect* m_ae = nullptr;
};

TEST_F(AudioEffectTest, RecordCarriesTheDeclaredSetUp) {
  EXPECT_EQ(m_ae->magic, kEffectMagic);
  EXPECT_EQ(m_ae->object, m_effect);
  EXPECT_EQ(m_ae->user, nullptr);
  EXPECT_EQ(m_ae->numInputs, 0);
  EXPECT_EQ(m_ae->numOutputs, 2);
  EXPECT_EQ(m_ae->numParams, CTestEffect::kParams);
  EXPECT_EQ(m_ae->numPrograms, 1);
  EXPECT_EQ(m_ae->uniqueID, 0x54657374);
  EXPECT_TRUE(m_ae->flags & effFlagsCanReplacing);
  EXPECT_TRUE(m_ae->flags & effFlagsIsSynth);
  EXPECT_TRUE(m_ae->flags & effFlagsProgramChunks);
  EXPECT_FALSE(m_ae->flags & effFlagsHasEditor);
  EXPECT_EQ(Dispatch(m_ae, effGetPlugCategory), kPlugCategSynth);
  // Pins the event record's size at the 32 bytes hosts lay it out with.
  EXPECT_EQ(sizeof(VstMidiEvent), 32u);
  // The fixed-capacity event list reads the same as VstEvents.
  EXPECT_EQ(offsetof(VstEventsBlock<8>, events), offsetof(VstEvents, events));
}

// Each opcode must reach exactly one virtual; effMainsChanged selects suspend with value 0 and
// resume with value 1.
TEST_F(AudioEffectTest, DispatcherOpcodesReachTheVirtuals) {
  struct Case {
    VstInt32 opcode;
    VstIntPtr value;
    float opt;
    const char* call;
  } cases[] = {
      {effOpen, 0, 0.0f, "open"},
      {effSetBlockSize, 512, 0.0f, "setBlockSize(512)"},
      {effSetSampleRate, 0, 48000.0f, "setSampleRate(48000)"},
      {effMainsChanged, 0, 0.0f, "suspend"},
      {effMainsChanged, 1, 0.0f, "resume"},
  };
  for (const Case& c : cases) {
    m_effect->calls.clear();
    Dispatch(m_ae, c.opcode, 0, c.value, nullptr, c.opt);
    ASSERT_EQ(m_effect->calls.size(), 1u) << c.call;
    EXPECT_EQ(m_effect->calls[0], c.call);
  }
  EXPECT_EQ(m_effect->getBlockSize(), 512);
  EXPECT_EQ(m_effect->getSampleRate(), 48000.0f);

  // Rates and sizes that cannot drive the engine never reach it.
  m_effect->calls.clear();
  // A zero, negative or NaN rate and a zero or negative block size are all filtered, so the 48000
  // set above survives.
  Dispatch(m_ae, effSetSampleRate, 0, 0, nullptr, 0.0f);
  Dispatch(m_ae, effSetSampleRate, 0, 0, nullptr, -44100.0f);
  Dispatch(m_ae, effSetSampleRate, 0, 0, nullptr, NAN);
  Dispatch(m_ae, effSetBlockSize, 0, 0);
  Dispatch(m_ae, effSetBlockSize, 0, -5);
  EXPECT_TRUE(m_effect->calls.empty());
  EXPECT_EQ(m_effect->getSampleRate(), 48000.0f);
}

TEST_F(AudioEffectTest, ResumeAsksTheHostForMidi) {
  // Resuming makes exactly one host call, the request for MIDI.
  Dispatch(m_ae, effMainsChanged, 0, 1);
  ASSERT_EQ(g_hostCalls.size(), 1u);
  EXPECT_EQ(g_hostCalls[0].opcode, audioMasterWantMidi);
}

TEST_F(AudioEffectTest, ParametersThroughTheRecordAndTheirTexts) {
  m_ae->setParameter(m_ae, 2, 0.5f);
  EXPECT_FLOAT_EQ(m_ae->getParameter(m_ae, 2), 0.5f);

  char text[kVstMaxLabelLen + 1];
  // Filling with 'x' first makes a missing terminator show up as a failed string match.
  memset(text, 'x', sizeof(text));
  Dispatch(m_ae, effGetParamName, 1, 0, text);
  EXPECT_STREQ(text, "Param1Lo");  // cut to 8 characters
  Dispatch(m_ae, effGetParamLabel, 1, 0, text);
  EXPECT_STREQ(text, "%");
  Dispatch(m_ae, effGetParamDisplay, 2, 0, text);
  EXPECT_STREQ(text, "50.00");

  // Indices outside the parameter count never reach the effect.
  m_effect->calls.clear();
  // -1, the first index past the end, and a very large index each must leave the effect uncalled,
  // read back 0.0 and leave every text buffer empty.
  for (VstInt32 bad : {-1, CTestEffect::kParams, 1 << 30}) {
    m_ae->setParameter(m_ae, bad, 1.0f);
    EXPECT_EQ(m_ae->getParameter(m_ae, bad), 0.0f);
    strcpy(text, "old");
    Dispatch(m_ae, effGetParamName, bad, 0, text);
    EXPECT_STREQ(text, "");
    Dispatch(m_ae, effGetParamDisplay, bad, 0, text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Dispatch(m_ae, effCanBeAutomated, bad), 0);
  }
  EXPECT_TRUE(m_effect->calls.empty());
  EXPECT_EQ(Dispatch(m_ae, effCanBeAutomated, 0), 1);
  Dispatch(m_ae, effGetParamName, 0, 0, nullptr);  // no buffer: nothing written, no crash
}

// The host is told of the change, with the value carried in opt, but setParameter is not called,
// so the stored value stays at the constructor's 0.25.
TEST_F(AudioEffectTest, SetParameterAutomatedOnlyTellsTheHost) {
  m_effect->setParameterAutomated(3, 0.75f);
  ASSERT_EQ(g_hostCalls.size(), 1u);
  EXPECT_EQ(g_hostCalls[0].opcode, audioMasterAutomate);
  EXPECT_EQ(g_hostCalls[0].index, 3);
  EXPECT_EQ(g_hostCalls[0].value, 0);
  EXPECT_EQ(g_hostCalls[0].ptr, nullptr);
  EXPECT_FLOAT_EQ(g_hostCalls[0].opt, 0.75f);
  EXPECT_FLOAT_EQ(m_ae->getParameter(m_ae, 3), 0.25f);  // unchanged
  EXPECT_TRUE(m_effect->calls.empty());
}

TEST_F(AudioEffectTest, HostRequestsUseTheirOpcodes) {
  g_hostTime.tempo = 133.0;
  g_hostTime.flags = kVstTempoValid;
  VstTimeInfo* info = m_effect->getTimeInfo(kVstTempoValid | kVstTransportPlaying);
  ASSERT_EQ(info, &g_hostTime);
  EXPECT_EQ(info->tempo, 133.0);
  ASSERT_EQ(g_hostCalls.size(), 1u);
  // Raw opcode numbers fix what the host receives, independent of the enum names; the value is the
  // flag mask passed in, unchanged.
  EXPECT_EQ(g_hostCalls[0].opcode, 7);
  EXPECT_EQ(g_hostCalls[0].value, 0x402);

  g_hostCalls.clear();
  char yes[] = "sendVstTimeInfo";
  char no[] = "receiveVstMidiEvent";
  EXPECT_TRUE(m_effect->canHostDo(yes));
  EXPECT_FALSE(m_effect->canHostDo(no));
  EXPECT_TRUE(m_effect->beginEdit(5));
  EXPECT_TRUE(m_effect->endEdit(5));
  EXPECT_EQ(m_effect->getMasterVersion(), 2400);
  // Five calls: two capability queries, begin, end and the version; the second capability query is
  // not checked.
  ASSERT_EQ(g_hostCalls.size(), 5u);
  EXPECT_EQ(g_hostCalls[0].opcode, 37);
  EXPECT_EQ(g_hostCalls[2].opcode, 43);
  EXPECT_EQ(g_hostCalls[2].index, 5);
  EXPECT_EQ(g_hostCalls[3].opcode, 44);
  EXPECT_EQ(g_hostCalls[4].opcode, 1);
}

TEST(AudioEffectNoHost, RequestsWithoutAHostAnswerNothing) {
  CTestEffect effect(nullptr);
  EXPECT_EQ(effect.getTimeInfo(0x402), nullptr);
  EXPECT_FALSE(effect.beginEdit(0));
  // With no host the version falls back to 1.
  EXPECT_EQ(effect.getMasterVersion(), 1);
  effect.setParameterAutomated(0, 1.0f);  // nowhere to go, no crash
  effect.resume();
}

TEST_F(AudioEffectTest, HostQueriesOfIdentityPinsAndEvents) {
  char name[kVstMaxVendorStrLen + 1] = {};
  EXPECT_EQ(Dispatch(m_ae, effGetEffectName, 0, 0, name), 1);
  EXPECT_STREQ(name, "TestSynth");
  EXPECT_EQ(Dispatch(m_ae, effGetVendorString, 0, 0, name), 1);
  EXPECT_STREQ(name, "Vendor");
  EXPECT_EQ(Dispatch(m_ae, effGetProductString, 0, 0, name), 1);
  EXPECT_STREQ(name, "Product");
  EXPECT_EQ(Dispatch(m_ae, effGetEffectName, 0, 0, nullptr), 1);  // the effect decides
  EXPECT_EQ(Dispatch(m_ae, effGetVendorVersion), 1401);
  EXPECT_EQ(Dispatch(m_ae, effGetVstVersion), kVstVersion);
  EXPECT_EQ(Dispatch(m_ae, effGetNumMidiInputChannels), 1);
  // The test effect has no override for MIDI output channels, and the test expects 0.
  EXPECT_EQ(Dispatch(m_ae, effGetNumMidiOutputChannels), 0);

  char can[] = "receiveVstEvents";
  char cannot[] = "sendVstMidiEvent";
  EXPECT_EQ(Dispatch(m_ae, effCanDo, 0, 0, can), 1);
  EXPECT_EQ(Dispatch(m_ae, effCanDo, 0, 0, cannot), -1);
  // A null capability string returns 0 without reaching canDo, which would compare against it.
  EXPECT_EQ(Dispatch(m_ae, effCanDo, 0, 0, nullptr), 0);

  VstPinProperties pin;
  memset(&pin, 0, sizeof(pin));
  EXPECT_EQ(Dispatch(m_ae, effGetOutputProperties, 1, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Test R");
  // 3 is the two flags set in getOutputProperties, combined.
  EXPECT_EQ(pin.flags, 3);
  EXPECT_EQ(Dispatch(m_ae, effGetOutputProperties, 2, 0, &pin), 0);
  EXPECT_EQ(Dispatch(m_ae, effGetOutputProperties, 0, 0, nullptr), 0);
  EXPECT_EQ(Dispatch(m_ae, effGetInputProperties, 0, 0, &pin), 0);

  char prog[kVstMaxProgNameLen + 1];
  EXPECT_EQ(Dispatch(m_ae, effGetProgramNameIndexed, 0, 0, prog), 1);
  EXPECT_STREQ(prog, "Init");
  // Only program 0 has a name, so index 1 fails.
  EXPECT_EQ(Dispatch(m_ae, effGetProgramNameIndexed, 1, 0, prog), 0);

  VstMidiEvent midi;
  memset(&midi, 0, sizeof(midi));
  midi.type = kVstMidiType;
  midi.byteSize = sizeof(midi);
  // The block holds a count of 1, a zero, then the one event pointer; get() hands it out as the
  // VstEvents the host would pass.
  VstEventsBlock<1> events = {1, 0, {reinterpret_cast<VstEvent*>(&midi)}};
  EXPECT_EQ(Dispatch(m_ae, effProcessEvents, 0, 0, events.get()), 1);
  EXPECT_EQ(m_effect->calls.back(), "processEvents(1)");
  // A null event list returns 0 without reaching processEvents, which reads its count.
  EXPECT_EQ(Dispatch(m_ae, effProcessEvents, 0, 0, nullptr), 0);
}

TEST_F(AudioEffectTest, ProcessReplacingThroughTheRecord) {
  float left[16] = {}, right[16] = {};
  float* outs[2] = {left, right};
  m_ae->processReplacing(m_ae, nullptr, outs, 16);
  EXPECT_EQ(left[15], 0.5f);
  EXPECT_EQ(right[0], 0.5f);
  m_effect->calls.clear();
  // A negative frame count is stopped before processReplacing, which would otherwise loop over it.
  m_ae->processReplacing(m_ae, nullptr, outs, -1);  // refused
  EXPECT_TRUE(m_effect->calls.empty());
}

TEST_F(AudioEffectTest, ChunksPassThroughTheDispatcher) {
  void* data = nullptr;
  // Index 1 selects the preset chunk; the result is its byte count, and the data pointer points
  // into the effect.
  EXPECT_EQ(Dispatch(m_ae, effGetChunk, 1, 0, &data), 12);
  EXPECT_EQ(m_effect->calls.back(), "getChunk(preset)");
  EXPECT_STREQ(static_cast<char*>(data), "chunk-bytes");
  // Without a place to store the data pointer the call returns 0.
  EXPECT_EQ(Dispatch(m_ae, effGetChunk, 1, 0, nullptr), 0);

  char bytes[40] = {};
  // The chunk size travels in value: 40 reaches setChunk, while -4 below is stopped first.
  EXPECT_EQ(Dispatch(m_ae, effSetChunk, 1, 40, bytes), 1);
  EXPECT_EQ(m_effect->calls.back(), "setChunk(40)");
  m_effect->calls.clear();
  EXPECT_EQ(Dispatch(m_ae, effSetChunk, 1, -4, bytes), 0);  // impossible size refused
  EXPECT_TRUE(m_effect->calls.empty());
}

TEST_F(AudioEffectTest, EditorOpcodesReachTheRegisteredEditor) {
  // The pointer starts non-null so the test can see the call clear it when no editor is
  // registered.
  ERect* rect = reinterpret_cast<ERect*>(1);
  EXPECT_EQ(Dispatch(m_ae, effEditGetRect, 0, 0, &rect), 0);  // no editor yet
  EXPECT_EQ(rect, nullptr);
  // Idle and close with no editor must do nothing rather than fail.
  Dispatch(m_ae, effEditIdle);
  Dispatch(m_ae, effEditClose);

  CTestEditor editor(m_effect);
  // Registering an editor sets the has-editor flag in the record; registering null clears it
  // again.
  m_effect->setEditor(&editor);
  EXPECT_TRUE(m_ae->flags & effFlagsHasEditor);
  EXPECT_EQ(Dispatch(m_ae, effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 900);
  EXPECT_EQ(rect->bottom - rect->top, 600);

  int parent = 0;
  EXPECT_EQ(Dispatch(m_ae, effEditOpen, 0, 0, &parent), 1);
  EXPECT_EQ(editor.opened, &parent);
  EXPECT_TRUE(editor.isOpen());
  Dispatch(m_ae, effEditIdle);
  Dispatch(m_ae, effEditIdle);
  EXPECT_EQ(editor.idles, 2);
  Dispatch(m_ae, effEditClose);
  EXPECT_EQ(editor.closes, 1);
  EXPECT_FALSE(editor.isOpen());
  EXPECT_EQ(editor.getEffect(), m_effect);

  m_effect->setEditor(nullptr);
  EXPECT_FALSE(m_ae->flags & effFlagsHasEditor);
}

TEST(AudioEffectClose, CloseOpcodeCallsCloseAndDeletesTheObject) {
  bool destroyed = false;
  CTestEffect* effect = new CTestEffect(RecordingHost, &destroyed);
  AEffect* ae = effect->getAeffect();
  // effClose returns 1 and destroys the object itself, so this test never deletes it.
  EXPECT_EQ(Dispatch(ae, effClose), 1);
  EXPECT_TRUE(destroyed);
}

TEST(AudioEffectRecord, ForeignRecordIsIgnored) {
  AEffect bogus;
  memset(&bogus, 0, sizeof(bogus));
  // A zeroed record does not lead to a live effect, so dispatching through it returns 0, and a
  // null record reads as parameter 0.0.
  EXPECT_EQ(AudioEffect::dispatchEffectClass(&bogus, effGetVendorVersion, 0, 0, nullptr, 0), 0);
  EXPECT_EQ(AudioEffect::getParameterClass(nullptr, 0), 0.0f);
}

TEST(VstStrncpy, CutsAndTerminatesAtTheLimit) {
  char buf[10];
  memset(buf, 'x', sizeof(buf));
  // With a limit of 8 the copy keeps eight characters and writes the terminator at index 8,
  // leaving index 9 as it was.
  vst_strncpy(buf, "ABCDEFGHIJKLMN", 8);
  EXPECT_STREQ(buf, "ABCDEFGH");
  EXPECT_EQ(buf[9], 'x');  // nothing written past the terminator
  // A null source yields an empty string, and a null destination is ignored.
  vst_strncpy(buf, nullptr, 8);
  EXPECT_STREQ(buf, "");
  vst_strncpy(nullptr, "A", 8);
}

}  // namespace

}  // namespace audio_effect_test
}  // namespace
