// The instrument object's identity, parameters, programs and audio set-up,
// driven the way a host drives it: through the AEffect dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "VstTestHost.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamHandler.h"
#include "engine/Params.h"
#include "engine/VoiceManager.h"
#include "editor/Editor.h"

namespace {
namespace vst_synth_test {

namespace {

// Fills the buffer with 'x' before the call, so a query that writes nothing comes back as a run of
// x's instead of stack contents. The dispatch return value is passed back through result only when
// result is non-null.
std::string DispatchText(CVstTestHost& host, VstInt32 opcode, VstInt32 index = 0, VstIntPtr* result = nullptr) {
  char text[256];
  std::memset(text, 'x', sizeof(text));
  VstIntPtr r = host.Dispatch(opcode, index, 0, text);
  if (result) *result = r;
  // Forcing the last byte to zero keeps the string conversion inside the 256 bytes even when no
  // terminator was written.
  text[sizeof(text) - 1] = 0;
  return text;
}

// Checks the AEffect fields a host reads right after creation, then the name, version, category,
// MIDI channel, canDo and output pin queries, all through the dispatcher.
TEST(VstSynthIdentity, AnswersEveryIdentityQuery) {
  CVstTestHost host;
  AEffect* e = host.aeffect;
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->numPrograms, 1);
  EXPECT_EQ(e->numParams, 333);
  // Four characters are packed into one 32-bit id with the first character in the top byte, so 'M'
  // occupies bits 24 to 31 and 'n' bits 0 to 7.
  EXPECT_EQ(e->uniqueID, ('M' << 24) | ('r' << 16) | ('V' << 8) | 'n');
  EXPECT_TRUE(e->flags & effFlagsCanReplacing);
  EXPECT_TRUE(e->flags & effFlagsIsSynth);
  EXPECT_TRUE(e->flags & effFlagsProgramChunks);

  struct TEXT_ROW {
    VstInt32 opcode;
    const char* answer;
  } texts[] = {
      {effGetEffectName, "Morlavine"},
      {effGetVendorString, "Tarvelon"},
      {effGetProductString, "Morlavine"},
  };
  for (const TEXT_ROW& row : texts) {
    VstIntPtr result = 0;
    // Comparing the whole std::string makes any extra characters after the expected name fail,
    // including leftover x's from an unterminated write.
    EXPECT_EQ(DispatchText(host, row.opcode, 0, &result), row.answer) << row.opcode;
    EXPECT_EQ(result, 1) << row.opcode;
    // A null buffer is answered true and nothing is written.
    EXPECT_EQ(host.Dispatch(row.opcode, 0, 0, nullptr), 1) << row.opcode;
  }

  EXPECT_EQ(host.Dispatch(effGetVendorVersion), 1401);
  EXPECT_EQ(host.Dispatch(effGetPlugCategory), kPlugCategSynth);
  EXPECT_EQ(host.Dispatch(effGetNumMidiInputChannels), 1);
  EXPECT_EQ(host.Dispatch(effGetNumMidiOutputChannels), 0);

  struct CAN_DO_ROW {
    const char* text;
    VstIntPtr answer;
  } canDos[] = {
      {"receiveVstEvents", 1},   {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},
      {"sendVstMidiEvent", -1},  {"sendVstEvents", -1},      {"", -1},
  };
  for (const CAN_DO_ROW& row : canDos) {
    // Copies the text into a writable, null-terminated buffer because the dispatcher takes a
    // non-const pointer. The empty-string row checks that an empty query is answered -1 and never
    // matches a capability.
    std::vector<char> text(row.text, row.text + std::strlen(row.text) + 1);
    EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, text.data()), row.answer) << row.text;
  }

  // Each valid pin reports its own label with active and stereo flags. The 'x' fill makes an
  // unterminated label fail EXPECT_STREQ.
  for (VstInt32 pin = 0; pin < 2; ++pin) {
    VstPinProperties props;
    std::memset(&props, 'x', sizeof(props));
    ASSERT_EQ(host.Dispatch(effGetOutputProperties, pin, 0, &props), 1);
    EXPECT_STREQ(props.label, pin == 0 ? "Morlavine L" : "Morlavine R");
    EXPECT_EQ(props.flags, kVstPinIsActive | kVstPinIsStereo);
  }
  // Out-of-range pins, negative ones included, must return 0 and leave the struct untouched, which
  // the first label byte still being 'x' shows.
  for (VstInt32 pin : {-1, 2, 100}) {
    VstPinProperties props;
    std::memset(&props, 'x', sizeof(props));
    EXPECT_EQ(host.Dispatch(effGetOutputProperties, pin, 0, &props), 0) << pin;
    EXPECT_EQ(props.label[0], 'x') << pin;
  }
}

// The editor object exists as soon as the synth is built, before any window is opened, and holds
// the preset name that the program queries return.
TEST(VstSynthIdentity, EditorIsRegisteredClosed) {
  CVstTestHost host;
  ASSERT_NE(host.effect->GetEditorObject(), nullptr);
  EXPECT_FALSE(host.effect->GetEditorObject()->isOpen());
  EXPECT_EQ(host.effect->GetEditorObject()->GetPresetName(), "Default");
}

TEST(VstSynthPrograms, OneProgramNamedAfterThePreset) {
  CVstTestHost host;
  // With numPrograms at 1, program 0 is the only valid program, and selecting it again leaves it
  // selected.
  EXPECT_EQ(host.Dispatch(effGetProgram), 0);
  host.Dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(host.Dispatch(effGetProgram), 0);
  EXPECT_EQ(DispatchText(host, effGetProgramName), "Default");

  char text[64];
  EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, 0, 0, text), 1);
  EXPECT_STREQ(text, "Default");
  // Index 1 is past the single program, and a null buffer has nowhere to write, so both return 0.
  // The name queries above answer 1 for a null buffer.
  EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, 1, 0, text), 0);
  EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 0);

  // A long preset name is cut to 24 characters, terminated at index 24.
  host.effect->GetEditorObject()->SetPresetName("A preset name longer than twenty-four characters");
  char name[40];
  std::memset(name, 'x', sizeof(name));
  host.Dispatch(effGetProgramName, 0, 0, name);
  EXPECT_EQ(std::string(name), std::string("A preset name longer than twenty-four characters").substr(0, 24));
  // Index 25 still holding 'x' proves the write stopped at the terminator at index 24, so a
  // 25-byte host buffer is not overrun.
  EXPECT_EQ(name[25], 'x');
  host.effect->getProgramName(nullptr);  // nothing to write into: no crash
}

// A host index and the synth id behind it.
struct PARAM_PICK {
  VstInt32 index;
  unsigned int id;
};

// Walks host indices 0 to 332 in order. It returns the first index whose synth id is below
// MODULATABLE_PARAM_COUNT when modulatable is true, or at or above it when false. If no index
// matches, it returns index 0 with id 0.
PARAM_PICK PickParam(bool modulatable) {
  for (VstInt32 i = 0; i < 333; ++i) {
    const unsigned int id = static_cast<unsigned int>(Params::VstParamToSynthParam(i));
    if ((id < MODULATABLE_PARAM_COUNT) == modulatable) return PARAM_PICK{i, id};
  }
  return PARAM_PICK{0, 0};
}

// For a modulatable parameter, the value is visible in the global synth right after setParameter,
// with no block rendered in between.
TEST(VstSynthParameters, SetAndGetGoThroughTheIdMap) {
  CVstTestHost host;
  host.Start(256);
  const PARAM_PICK p = PickParam(true);
  host.aeffect->setParameter(host.aeffect, p.index, 0.25f);
  EXPECT_FLOAT_EQ(host.effect->GetGlobalSynth()->GetParam(p.id), 0.25f);
  EXPECT_FLOAT_EQ(host.aeffect->getParameter(host.aeffect, p.index), 0.25f);

  // A plain setting reaches the engine at the next block start.
  const PARAM_PICK q = PickParam(false);
  const float before = host.aeffect->getParameter(host.aeffect, q.index);
  // Chooses whichever of 0 and 1 differs from the current value, so the check cannot pass because
  // the value was already there. For example, a current 0.0 selects 1.0.
  const float value = before == 0.0f ? 1.0f : 0.0f;
  host.aeffect->setParameter(host.aeffect, q.index, value);
  // The 16-sample render supplies the block start at which the plain setting is applied.
  host.Render(16);
  EXPECT_FLOAT_EQ(host.aeffect->getParameter(host.aeffect, q.index), value);
}

// The host's reads take no lock: they come from a copy the parameter store
// keeps beside its live values. Whatever changed the sound (host writes, a
// restored state before any block, a rendered block), every one of the 333
// parameters reads what the engine holds.
TEST(VstSynthParameters, EveryParameterReadsTheEngineValueAfterWritesAndARestoredState) {
  CVstTestHost source;
  source.Start(256);
  // Spreads the 333 parameters over 0.00 to 0.99 with the formula ((i * 37) % 100) / 100. For
  // example, index 3 gives 111 % 100 = 11, which is 0.11.
  for (VstInt32 i = 0; i < CVstSynth::PARAMETER_COUNT; ++i)
    source.effect->setParameter(i, static_cast<float>((i * 37) % 100) / 100.0f);
  source.Render(64);
  void* chunk = nullptr;
  const VstInt32 size = source.effect->getChunk(&chunk);
  ASSERT_GT(size, 0);
  // Copies the chunk into a vector, so the second host restores from its own bytes rather than
  // from the source object's chunk pointer.
  const std::vector<unsigned char> bytes(static_cast<unsigned char*>(chunk), static_cast<unsigned char*>(chunk) + size);

  CVstTestHost host;
  host.Start(256);
  ASSERT_EQ(host.effect->setChunk(const_cast<unsigned char*>(bytes.data()), size), 1);
  // Pass 0 checks straight after setChunk, before any block; pass 1 checks after a rendered block.
  // Both must read the deferred engine value and the source's value.
  for (int pass = 0; pass < 2; ++pass) {
    for (VstInt32 i = 0; i < CVstSynth::PARAMETER_COUNT; ++i) {
      const unsigned int id = static_cast<unsigned int>(Params::VstParamToSynthParam(i));
      EXPECT_EQ(host.effect->getParameter(i), host.effect->GetVoiceManager()->GetParamHandler()->GetParamDeffered(id))
          << "index " << i << " pass " << pass;
      EXPECT_EQ(host.effect->getParameter(i), source.effect->getParameter(i)) << "index " << i;
    }
    host.Render(64);
  }
}

TEST(VstSynthParameters, HostChangesAreMirroredToAnOpenEditor) {
  CVstTestHost host;
  // The editor's update counter shows whether setParameter forwarded a change to it.
  CEditor* editor = host.effect->GetEditorObject();
  const PARAM_PICK p = PickParam(true);
  host.effect->setParameter(p.index, 0.5f);
  EXPECT_EQ(editor->GetUpdateCount(), 0u);  // closed: nothing mirrored
  int window = 0;
  // Once effEditOpen answers 1, a later setParameter is forwarded exactly once. It carries the
  // synth id, not the host index, and the raw value.
  ASSERT_EQ(host.Dispatch(effEditOpen, 0, 0, &window), 1);
  host.effect->setParameter(p.index, 0.75f);
  EXPECT_EQ(editor->GetUpdateCount(), 1u);
  EXPECT_EQ(editor->GetLastUpdatedId(), p.id);
  EXPECT_FLOAT_EQ(editor->GetLastUpdatedValue(), 0.75f);
  host.Dispatch(effEditClose);
}

TEST(VstSynthParameters, DisplayNameAndLabelFitTheHostField) {
  CVstTestHost host;
  const PARAM_PICK p = PickParam(true);
  host.effect->setParameter(p.index, 0.5f);
  // Here 0.5 displays as 50.00 with a % label, that is, the value times 100 to two decimals.
  EXPECT_EQ(DispatchText(host, effGetParamDisplay, p.index), "50.00");
  EXPECT_EQ(DispatchText(host, effGetParamLabel, p.index), "%");

  // Values far outside 0..1 are stored unclamped; their text is cut to the
  // field instead of running past it.
  struct DISPLAY_ROW {
    float value;
    const char* text;
  } rows[] = {{1000.0f, "100000.0"}, {-1.0e6f, "-1000000"}, {1.0e30f, "99999999"}, {0.0f, "0.00"}};
  for (const DISPLAY_ROW& row : rows) {
    host.effect->setParameter(p.index, row.value);
    char text[32];
    std::memset(text, 'x', sizeof(text));
    host.effect->getParameterDisplay(p.index, text);
    // kVstMaxParamStrLen is 8, so the text and its terminator may use bytes 0 to 8. Byte 9 must
    // still hold 'x'.
    EXPECT_EQ(text[kVstMaxParamStrLen + 1], 'x') << row.value;
    EXPECT_LE(std::strlen(text), static_cast<size_t>(kVstMaxParamStrLen)) << row.value;
    // The text for 1e30 is only held to the length limit, never to an exact string.
    if (row.value != 1.0e30f) {
      EXPECT_STREQ(text, row.text) << row.value;
    }
  }

  // Every name is its short name, cut to 8 characters and terminated there.
  for (VstInt32 i = 0; i < 333; ++i) {
    char text[32];
    std::memset(text, 'x', sizeof(text));
    host.effect->getParameterName(i, text);
    const std::string full = Params::GetParamShortName(static_cast<unsigned int>(Params::VstParamToSynthParam(i)));
    // Comparing with substr(0, 8) also requires names shorter than 8 characters to come through
    // whole.
    EXPECT_EQ(std::string(text), full.substr(0, 8)) << i;
    EXPECT_EQ(text[9], 'x') << i;
  }
}

TEST(VstSynthParameters, IndicesOutsideTheMapAreRefused) {
  CVstTestHost host;
  host.Start(64);
  SYNTH_PRESET* live = host.effect->GetGlobalSynth()->GetPreset();
  std::vector<float> before(live->data, live->data + PARAM_COUNT);
  // The last index, written as -2147483647 - 1, is INT_MIN, because 2147483648 does not fit in an
  // int literal. Every refused index reads 0, has an empty name and displays "0.00".
  for (VstInt32 index : {-1, 333, 334, 100000, -2147483647 - 1}) {
    host.effect->setParameter(index, 0.5f);
    EXPECT_EQ(host.effect->getParameter(index), 0.0f) << index;
    char text[32];
    std::memset(text, 'x', sizeof(text));
    host.effect->getParameterName(index, text);
    EXPECT_STREQ(text, "") << index;
    host.effect->getParameterDisplay(index, text);
    EXPECT_STREQ(text, "0.00") << index;
  }
  // Rendering a block first means a refused write that had been queued would still show up in the
  // byte comparison of the live preset.
  host.Render(64);
  EXPECT_EQ(0, std::memcmp(before.data(), live->data, PRESET_BYTES));
}

// setParameterAutomated makes exactly one audioMasterAutomate call, with the index and the value
// in opt. The stored value stays at 0.2.
TEST(VstSynthParameters, AutomationOnlyTellsTheHost) {
  CVstTestHost host;
  const PARAM_PICK p = PickParam(true);
  host.effect->setParameter(p.index, 0.2f);
  host.calls.clear();
  host.effect->setParameterAutomated(p.index, 0.9f);
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
  EXPECT_EQ(host.calls[0].index, p.index);
  EXPECT_EQ(host.calls[0].value, 0);
  EXPECT_FLOAT_EQ(host.calls[0].opt, 0.9f);
  EXPECT_FLOAT_EQ(host.effect->getParameter(p.index), 0.2f);
}

// Two notes are played first, so there are live voices for the rate change to clear. The new rate
// must then reach the global synth, the voice manager and the object.
TEST(VstSynthSetup, SampleRateReachesEveryPartAfterTheVoicesAreReset) {
  CVstTestHost host;
  host.Start(128, 44100.0f);
  host.SendMidi({{0x90, 60, 100}, {0x90, 64, 100}});
  host.Render(128);
  ASSERT_GT(host.effect->GetVoiceManager()->GetVoiceCount(), 0u);

  host.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  EXPECT_EQ(host.effect->GetVoiceManager()->GetVoiceCount(), 0u);
  EXPECT_FLOAT_EQ(host.effect->GetGlobalSynth()->GetSampleRate(), 48000.0f);
  EXPECT_FLOAT_EQ(host.effect->GetVoiceManager()->GetSampleRate(), 48000.0f);
  EXPECT_FLOAT_EQ(host.effect->getSampleRate(), 48000.0f);

  // Rates that cannot drive a clock, or that the instrument cannot render
  // finitely (its DC blockers turn unstable under 78.5 Hz), change nothing.
  for (float bad : {0.0f, -44100.0f, 20.0f, 78.0f, 7999.0f, 1.0001e7f, std::numeric_limits<float>::quiet_NaN()}) {
    host.effect->setSampleRate(bad);
    EXPECT_FLOAT_EQ(host.effect->GetVoiceManager()->GetSampleRate(), 48000.0f) << bad;
    EXPECT_FLOAT_EQ(host.effect->getSampleRate(), 48000.0f) << bad;
  }

  // The block size travels in the dispatcher's value argument. Zero and negative sizes are
  // ignored, so 300 stays.
  host.Dispatch(effSetBlockSize, 0, 300);
  EXPECT_EQ(host.effect->GetVoiceManager()->GetBlockSize(), 300u);
  EXPECT_EQ(host.effect->getBlockSize(), 300);
  host.effect->setBlockSize(0);
  host.effect->setBlockSize(-5);
  EXPECT_EQ(host.effect->getBlockSize(), 300);
}

// Renders a few notes from a fixed random seed, block by block.
std::vector<float> PlayNotes(CVstTestHost& host) {
  // Reseeding the synth's random source first makes two objects in the same state produce
  // identical samples.
  host.effect->GetGlobalSynth()->GetRandom().Seed(7);
  std::vector<float> out;
  host.SendMidi({{0x90, 60, 100}, {0x90, 67, 90, 40}});
  for (int block = 0; block < 24; ++block) {
    // Note-offs at block 16 leave eight blocks of release. Each block appends 128 left samples and
    // then 128 right samples, 24 × 256 = 6144 floats in all.
    if (block == 16) host.SendMidi({{0x80, 60, 0}, {0x80, 67, 0, 10}});
    host.Render(128);
    out.insert(out.end(), host.left.begin(), host.left.end());
    out.insert(out.end(), host.right.begin(), host.right.end());
  }
  return out;
}

TEST(VstSynthSetup, SampleRateTakesAPendingOversamplingChangeThatTheFirstBlockWouldMake) {
  // The factory preset asks for 2x, the engine starts at 4x: the sample
  // rate already builds for 2x.
  CVstTestHost host;
  host.Start(128, 44100.0f);
  EXPECT_EQ(host.effect->GetGlobalSynth()->GetOversampling(), 2u);

  // 8x asked for before the sample rate is set, or after it (the first
  // block makes the change): the same sound, sample for sample.
  CVstTestHost before, after;
  // Builds the object step by step so that 8x is requested before effSetSampleRate. The rate call
  // already takes the change, as the check after resume shows.
  before.Dispatch(effOpen);
  before.Dispatch(effSetBlockSize, 0, 128);
  before.effect->GetGlobalSynth()->SetParam(PARAM_OVERSAMPLING, 1.0f);
  before.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  before.Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(before.effect->GetGlobalSynth()->GetOversampling(), 8u);
  after.Start(128, 44100.0f);
  after.effect->GetGlobalSynth()->SetParam(PARAM_OVERSAMPLING, 1.0f);
  // Here 8x is requested only once the object is running, and the engine reports 2x until
  // PlayNotes renders its first block.
  EXPECT_EQ(after.effect->GetGlobalSynth()->GetOversampling(), 2u);
  const std::vector<float> a = PlayNotes(before), b = PlayNotes(after);
  EXPECT_EQ(after.effect->GetGlobalSynth()->GetOversampling(), 8u);
  ASSERT_EQ(a.size(), b.size());
  // Requires byte-for-byte equality, plus a peak above 0.01 so that two silent outputs cannot
  // pass.
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 0.01f);
}

// Suspend (value 0) leaves voices alone; resume (value 1) clears them and asks the host for MIDI
// once.
TEST(VstSynthSetup, ResumeAfterSuspendResetsVoicesAndAsksForMidi) {
  CVstTestHost host;
  host.Start(128);
  host.SendMidi({{0x90, 60, 100}});
  host.Render(128);
  ASSERT_GT(host.effect->GetVoiceManager()->GetVoiceCount(), 0u);
  host.Dispatch(effMainsChanged, 0, 0);
  EXPECT_GT(host.effect->GetVoiceManager()->GetVoiceCount(), 0u);  // suspend touches nothing
  // Clearing the recorded calls means only the calls made by resume are counted.
  host.calls.clear();
  host.Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(host.effect->GetVoiceManager()->GetVoiceCount(), 0u);
  EXPECT_TRUE(host.effect->IsResumed());
  EXPECT_EQ(host.CountCalls(audioMasterWantMidi), 1u);
}

// With a null host callback there is no voice manager. processReplacing with null inputs,
// setParameter and getParameter must still run, reading 0, and getChunk returns size 0.
TEST(VstSynthSetup, ObjectWithoutHostCallbackHoldsNoEngine) {
  CVstSynth* effect = static_cast<CVstSynth*>(createEffectInstance(nullptr));
  EXPECT_EQ(effect->GetVoiceManager(), nullptr);
  float left[8], right[8];
  float* outs[2] = {left, right};
  effect->processReplacing(nullptr, outs, 8);
  effect->setParameter(0, 0.5f);
  EXPECT_EQ(effect->getParameter(0), 0.0f);
  void* data = nullptr;
  EXPECT_EQ(effect->getChunk(&data), 0);
  delete effect;
}

}  // namespace

}  // namespace vst_synth_test
}  // namespace
