/*
 * Presents the plug-in instrument behind its effect interface as an Audio Unit music device. Life
 * cycle, formats, rendering, MIDI, parameters, properties and saved state go to the instrument
 * through its dispatcher and function pointers, and the base class keeps a mirror of every
 * parameter value. The constructor creates and opens the instrument; while that fails, mEffect
 * stays null and nearly every entry point answers kAudioUnitErr_Uninitialized. The unit and its
 * editor view share mViewLink, whose lock orders their teardowns. The reason a state save or
 * restore last failed is kept in mStateError for the StateError property.
 */
#include "host/au/AUSynth.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/au/AUCocoaView.h"
#include "host/au/VSTCallback.h"
#include "engine/AccessLock.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "host/vst/StateChunk.h"
#include "host/vst/VstSynth.h"
#include "osc/SampleLoader.h"

namespace {

// The one channel configuration: no inputs, a stereo output.
const AUChannelInfo CHANNEL_INFO[] = {{0, 2}};

// Key of the instrument's state chunk in the saved state.
const char* const CHUNK_DATA_KEY = "mChunkData";

// Room for any parameter name or label the instrument writes (it writes at
// most kVstMaxParamStrLen characters and a terminator).
const size_t PARAM_TEXT_SIZE = 64;

// Reads four bytes as a little-endian 32-bit word, independent of host byte order: bytes 01 02 00
// 00 give 0x201 = 513.
uint32_t ChunkWord(const UInt8* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Why the instrument refused a state chunk, from its oscillator blocks: a
// sample longer than it loads (with the numbers, as a preset file's load
// gives them), or a block running past the end; else the chunk is damaged.
std::string WhyChunkRefused(const UInt8* bytes, size_t size) {
  using namespace StateChunk;
  // Only a chunk with both leading words recognised is walked block by block; any other chunk
  // falls through to the generic damaged message.
  if (size >= 8 && ChunkWord(bytes) == CHUNK_SIGANTURE_V2 && ChunkWord(bytes + 4) == CHUNK_CONTROL_WORD_V2) {
    size_t at = 8;
    // Stops once fewer than four bytes remain, so the next word read never runs past the end; at
    // most CHUNK_OSC_COUNT blocks are examined.
    for (unsigned int k = 0; k < CHUNK_OSC_COUNT && size - at >= 4; ++k) {
      // A zero word stands for an oscillator with no sample and takes up only those four bytes.
      if (ChunkWord(bytes + at) == 0) {
        at += 4;
        continue;
      }
      // A header cut short ends the walk and the chunk counts as damaged.
      if (size - at < SAMPLE_HEADER_BYTES) break;
      // The frame count is the word 36 bytes into the header and is read before the header is
      // skipped.
      const uint32_t frames = ChunkWord(bytes + at + 36);
      at += SAMPLE_HEADER_BYTES;
      if (!CSampleLoader::IsWithinLimit(frames)) {
        return "the sample of oscillator " + std::to_string(k + 1) + " is " + std::to_string(frames) +
               " frames long; at most " + std::to_string(CSampleLoader::MAX_FRAMES) + " frames can be loaded";
      }
      // Eight bytes per frame, worked out in 64 bits so a huge count cannot wrap: 0x40000000
      // frames give 8 GiB, which is compared with the bytes left instead of overflowing.
      const uint64_t bytesOfFrames = static_cast<uint64_t>(frames) * 8u;
      if (bytesOfFrames > size - at)
        return "the sample of oscillator " + std::to_string(k + 1) + " runs past the end of the state (damaged)";
      at += static_cast<size_t>(bytesOfFrames);
    }
  }
  // Reached when every block fits, or when the chunk is not the recognised kind, so the cause
  // cannot be narrowed down.
  return "the instrument's part of it is damaged";
}

}  // namespace

// Base arguments: no input elements, one output element, no groups or parts beyond the defaults
// the base sets up.
CAUSynth::CAUSynth(ComponentInstance instance)
    : MusicDeviceBase(instance, 0, 1, 0, 0),
      mEffect(nullptr),
      mEffectObject(nullptr),
      mViewLink(std::make_shared<AUSYNTH_VIEW_LINK>()),
      mCarbonView(nullptr),
      mInstance(instance) {
  // The host time info starts zeroed until the host supplies any.
  memset(&mTimeInfo, 0, sizeof(mTimeInfo));

  // The instrument calls back through VSTCallback; when creation fails mEffect stays null and the
  // unit refuses initialization and most requests.
  AudioEffect* object = createEffectInstance(VSTCallback);
  if (!object) return;
  AEffect* effect = object->getAeffect();
  // Both the object and its interface must exist, or the unit keeps neither.
  if (!effect) {
    // Without its interface the object cannot be closed the usual way.
    delete object;
    return;
  }
  mEffectObject = dynamic_cast<AudioEffectX*>(object);
  mEffect = effect;
  // The back pointer lets the callback find this unit from the effect; the destructor clears it
  // before closing.
  mEffect->user = this;
  // From here on the editor view reaches the unit only through the link, never through the
  // component instance.
  mViewLink->synth.store(this);

  // Opened first, then given the default block size and rate, so the instrument can run before the
  // host sets formats; SetMaxFramesPerSlice and ChangeStreamFormat update them later.
  _Dispatch(effOpen);
  _Dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(kDefaultMaxFramesPerSlice));
  _Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kDefaultSampleRate));

  // Elements must exist before Globals() can hold parameters.
  CreateElements();
  // A zero or negative parameter count registers no parameters.
  UInt32 count = mEffect->numParams > 0 ? static_cast<UInt32>(mEffect->numParams) : 0;
  Globals()->UseIndexedParameters(count);
  // Each base entry starts at the instrument's own value, so a read from the base agrees with the
  // instrument.
  for (UInt32 id = 0; id < count; ++id)
    Globals()->SetParameter(id, mEffect->getParameter(mEffect, static_cast<VstInt32>(id)));
}

CAUSynth::~CAUSynth() {
  // An editor view the host still holds is torn down while the instrument
  // exists (timer stopped, running tick awaited, editor closed) and keeps
  // no way back to this unit: its later ticks and its destruction do
  // nothing. The view itself belongs to the host, which may be releasing
  // it on its user-interface thread right now: the link's lock orders the
  // two teardowns, and a view being released waits here until this one is
  // done with it.
  {
    // Held across both the clear and the view's release, so a view tearing down on another thread
    // either finishes first or later finds neither unit nor view.
    std::lock_guard<std::mutex> guard(mViewLink->lock);
    mViewLink->synth.store(nullptr);
    // exchange takes the registered view exactly once; a view already released left null here, and
    // the editor is closed only when a view held it.
    if (CAUCocoaView* view = mViewLink->view.exchange(nullptr)) {
      view->_Forget();
      _Dispatch(effEditClose);
    }
  }
  // Closing happens after the view is detached, so no idle tick can reach an instrument that is
  // closing.
  if (mEffect) {
    AEffect* effect = mEffect;
    // Cleared first, so that a request the instrument makes while closing
    // finds no unit behind it.
    mEffect = nullptr;
    mEffectObject = nullptr;
    effect->user = nullptr;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }
  mCarbonView = nullptr;
}

// Every call is a no-op returning 0 once the effect is gone; callers such as RestoreState treat 0
// as a refusal.
VstIntPtr CAUSynth::_Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt) {
  if (!mEffect || !mEffect->dispatcher) return 0;
  return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

// The instrument object behind the effect interface, or null when there is no effect.
CVstSynth* CAUSynth::_Instrument() const {
  return mEffect ? static_cast<CVstSynth*>(static_cast<AudioEffect*>(mEffect->object)) : nullptr;
}

// Valid ids run from 0 to numParams - 1; a count of zero or below makes every id invalid.
bool CAUSynth::_IsParamIndex(UInt32 id) const {
  return mEffect && mEffect->numParams > 0 && id < static_cast<UInt32>(mEffect->numParams);
}

// ---------------------------------------------------------------------------
// Life cycle

OSStatus CAUSynth::Initialize() {
  // The base is initialised before the unit checks for its instrument, so its element and format
  // state is in place either way.
  OSStatus err = MusicDeviceBase::Initialize();
  if (err != noErr) return err;
  Inputs().SetNumberOfElements(0);
  Outputs().SetNumberOfElements(1);
  AUOutputElement* output = GetOutput(0);
  // Any other channel count on the output is changed to stereo, the only layout Render accepts.
  if (output && output->GetStreamFormat().NumberChannels() != 2) {
    CAStreamBasicDescription format = output->GetStreamFormat();
    format.ChangeNumberChannels(2, false);
    output->SetStreamFormat(format);
  }
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  // Mains off and then on restarts the instrument's processing at the current rate and block size.
  _Dispatch(effMainsChanged, 0, 0);
  _Dispatch(effMainsChanged, 0, 1);
  return noErr;
}

// The same off/on cycle as Initialize clears the instrument's running state before the base resets
// its own.
OSStatus CAUSynth::Reset(AudioUnitScope scope, AudioUnitElement element) {
  _Dispatch(effMainsChanged, 0, 0);
  _Dispatch(effMainsChanged, 0, 1);
  return MusicDeviceBase::Reset(scope, element);
}

// Zero or an over-limit size is refused here, so the instrument and the base never disagree about
// the slice size.
OSStatus CAUSynth::SetMaxFramesPerSlice(UInt32 n) {
  // A size the base refuses never reaches the instrument.
  if (n == 0 || n > kMaxFramesPerSliceLimit) return kAudioUnitErr_InvalidPropertyValue;
  _Dispatch(effSetBlockSize, 0, static_cast<VstIntPtr>(n));
  return MusicDeviceBase::SetMaxFramesPerSlice(n);
}

// ---------------------------------------------------------------------------
// Formats

bool CAUSynth::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return true; }

// A single entry: zero inputs and two outputs.
UInt32 CAUSynth::SupportedNumChannels(const AUChannelInfo** outInfo) {
  if (outInfo) *outInfo = CHANNEL_INFO;
  return 1;
}

OSStatus CAUSynth::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                      const CAStreamBasicDescription& prevFormat,
                                      const CAStreamBasicDescription& newFormat) {
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  // More than two channels is refused with an invalid-scope error, before any format check.
  if (newFormat.NumberChannels() > 2) return kAudioUnitErr_InvalidScope;
  const AudioFormatFlags required =
      kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
  // Only packed, non-interleaved 32-bit float PCM passes, which is what Render hands to
  // processReplacing as two float buffers.
  if (!newFormat.IsPCM() || newFormat.mBytesPerFrame == 0 ||
      (newFormat.IsInterleaved() && newFormat.NumberChannels() == 0) ||
      newFormat.SampleWordSize() != 4 || (newFormat.mFormatFlags & required) != required)
    return kAudioUnitErr_FormatNotSupported;
  // Only a rate the instrument runs at (false for NaN too).
  if (!(newFormat.mSampleRate >= CVstSynth::MIN_SAMPLE_RATE &&
        newFormat.mSampleRate <= CVstSynth::MAX_SAMPLE_RATE))
    return kAudioUnitErr_FormatNotSupported;
  // The base must accept the format before the instrument hears of it; the rate goes on only when
  // it changes, which spares the instrument a needless reset.
  OSStatus err = MusicDeviceBase::ChangeStreamFormat(scope, element, prevFormat, newFormat);
  if (err != noErr) return err;
  if (newFormat.mSampleRate != prevFormat.mSampleRate)
    _Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(newFormat.mSampleRate));
  return noErr;
}

// ---------------------------------------------------------------------------
// Render and MIDI

OSStatus CAUSynth::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&,
                          UInt32 inNumberFrames) {
  // Every output buffer is cleared first, so each early return below leaves silence and not stale
  // samples.
  for (UInt32 k = 0; k < Outputs().GetNumberOfElements(); ++k) {
    AudioBufferList& list = GetOutput(k)->GetBufferList();
    for (UInt32 b = 0; b < list.mNumberBuffers; ++b)
      if (list.mBuffers[b].mData) memset(list.mBuffers[b].mData, 0, list.mBuffers[b].mDataByteSize);
  }
  AUOutputElement* output = GetOutput(0);
  if (!output) return AUSYNTH_ERR_BUFFER_COUNT;
  AudioBufferList& list = output->GetBufferList();
  // Exactly two non-interleaved buffers, left and right; any other count is an error.
  if (list.mNumberBuffers != 2) return AUSYNTH_ERR_BUFFER_COUNT;

  float* left = static_cast<float*>(list.mBuffers[0].mData);
  float* right = static_cast<float*>(list.mBuffers[1].mData);
  // Missing buffers or a missing process function give silence with no error.
  if (!left || !right || !mEffect || !mEffect->processReplacing) return noErr;
  // The instrument writes inNumberFrames floats into each buffer.
  const UInt32 capacity = (list.mBuffers[0].mDataByteSize < list.mBuffers[1].mDataByteSize
                               ? list.mBuffers[0].mDataByteSize
                               : list.mBuffers[1].mDataByteSize) /
                          sizeof(float);
  // Capacity comes from the smaller buffer: 2048 and 4096 bytes give 512 frames, so a request for
  // 600 frames is refused before the instrument writes anything.
  if (inNumberFrames > capacity) return kAudioUnitErr_TooManyFramesToProcess;
  // The instrument takes no inputs, so both input pointers stay null.
  float* inputs[2] = {nullptr, nullptr};
  float* outputs[2] = {left, right};
  mEffect->processReplacing(mEffect, inputs, outputs, static_cast<VstInt32>(inNumberFrames));
  return noErr;
}

// Each MIDI message is sent to the instrument at once as a one-event block, timed inside the slice
// by deltaFrames.
OSStatus CAUSynth::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                   UInt32 inStartFrame) {
  VstMidiEvent event;
  memset(&event, 0, sizeof(event));
  event.type = kVstMidiType;
  event.byteSize = sizeof(VstMidiEvent);
  // deltaFrames is signed 32-bit, so an offset above INT32_MAX (such as 0x80000000) is clamped to
  // INT32_MAX.
  event.deltaFrames = inStartFrame > static_cast<UInt32>(INT32_MAX)
                          ? INT32_MAX
                          : static_cast<VstInt32>(inStartFrame);
  // The status nibble and channel are merged back into one byte: 0x90 with channel 3 gives 0x93.
  event.midiData[0] = static_cast<char>(status | channel);
  event.midiData[1] = static_cast<char>(data1);
  event.midiData[2] = static_cast<char>(data2);

  VstEventsBlock<1> events;
  memset(&events, 0, sizeof(events));
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&event);
  // Direct processEvents is used when the object has that interface; otherwise the event block
  // goes through the dispatcher.
  if (mEffectObject)
    mEffectObject->processEvents(events.get());
  else if (mEffect)
    _Dispatch(effProcessEvents, 0, 0, events.get());

  // The base's own MIDI handling still runs, but the note, controller and pitch handlers below do
  // nothing, so the instrument sees each event only once, from above.
  return MusicDeviceBase::HandleMidiEvent(status, channel, data1, data2, inStartFrame);
}

// The instrument has already received the event, so these base hooks are empty.
OSStatus CAUSynth::HandleNoteOn(UInt8, UInt8, UInt8, UInt32) { return noErr; }
OSStatus CAUSynth::HandleNoteOff(UInt8, UInt8, UInt8, UInt32) { return noErr; }
void CAUSynth::HandleControlChange(UInt8, UInt8, UInt8, UInt32) {}
void CAUSynth::HandlePitchWheel(UInt8, UInt8, UInt8, UInt32) {}

// The music-device note calls do nothing; the instrument is played only through MIDI.
OSStatus CAUSynth::PrepareInstrument(MusicDeviceInstrumentID) { return noErr; }
OSStatus CAUSynth::ReleaseInstrument(MusicDeviceInstrumentID) { return noErr; }
OSStatus CAUSynth::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, UInt32,
                             const MusicDeviceNoteParams&) {
  return noErr;
}
OSStatus CAUSynth::StopNote(MusicDeviceGroupID, NoteInstanceID, UInt32) { return noErr; }

// ---------------------------------------------------------------------------
// Parameters

OSStatus CAUSynth::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                    AudioUnitParameterInfo& outInfo) {
  // Only global-scope ids in the instrument's range are described.
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  if (scope != kAudioUnitScope_Global || !_IsParamIndex(id)) return kAudioUnitErr_InvalidParameter;
  const VstInt32 index = static_cast<VstInt32>(id);

  // Zeroing first leaves no stale string pointers or flags for the receiver to release.
  memset(&outInfo, 0, sizeof(outInfo));
  outInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;

  char name[PARAM_TEXT_SIZE] = {};
  _Dispatch(effGetParamName, index, 0, name);
  // The final byte is forced to zero whatever the instrument wrote.
  name[PARAM_TEXT_SIZE - 1] = 0;
  // The instrument writes Mac Roman text; the C-string name field is filled as UTF-8 from it.
  CFStringRef nameString = CFStringCreateWithCString(nullptr, name, kCFStringEncodingMacRoman);
  if (nameString) {
    outInfo.cfNameString = nameString;
    outInfo.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
    CFStringGetCString(nameString, outInfo.name, sizeof(outInfo.name), kCFStringEncodingUTF8);
  }

  char label[PARAM_TEXT_SIZE] = {};
  _Dispatch(effGetParamLabel, index, 0, label);
  label[PARAM_TEXT_SIZE - 1] = 0;
  outInfo.unit = kAudioUnitParameterUnit_Generic;
  // An empty label leaves the unit as generic.
  if (label[0]) {
    CFStringRef unitName = CFStringCreateWithCString(nullptr, label, kCFStringEncodingMacRoman);
    if (unitName) {
      outInfo.unit = kAudioUnitParameterUnit_CustomUnit;
      outInfo.unitName = unitName;
      // The receiver releases the unit name along with the name string.
      outInfo.flags |= kAudioUnitParameterFlag_CFNameRelease;
    }
  }

  // Values are normalised from 0 to 1, as the instrument's getParameter and setParameter use them.
  outInfo.minValue = 0.0f;
  outInfo.maxValue = 1.0f;
  // The default reported is the value the instrument holds now.
  outInfo.defaultValue = mEffect->getParameter(mEffect, index);
  return noErr;
}

// No parameter is indexed, so no value-string list is offered.
OSStatus CAUSynth::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
  return kAudioUnitErr_InvalidProperty;
}

OSStatus CAUSynth::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue& outValue) {
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  // The base checks id, scope and element first; for global scope the instrument's live value then
  // replaces the stored copy.
  OSStatus err = MusicDeviceBase::GetParameter(id, scope, element, outValue);
  if (err != noErr) return err;
  if (scope == kAudioUnitScope_Global) {
    if (!_IsParamIndex(id)) return kAudioUnitErr_InvalidParameter;
    outValue = mEffect->getParameter(mEffect, static_cast<VstInt32>(id));
  }
  return noErr;
}

OSStatus CAUSynth::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue value,
                                UInt32 bufferOffsetInFrames) {
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  if (scope == kAudioUnitScope_Global) {
    if (!_IsParamIndex(id)) return kAudioUnitErr_InvalidParameter;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    // The instrument gets the value first, then the base stores it, so later base reads and saved
    // state agree.
    mEffect->setParameter(mEffect, static_cast<VstInt32>(id), value);
  }
  return MusicDeviceBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
}

// ---------------------------------------------------------------------------
// Properties

OSStatus CAUSynth::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, UInt32& outDataSize,
                                   Boolean& outWritable) {
  // Sizes and writability for the unit's own properties; every other property is left to the base.
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  if (scope == kAudioUnitScope_Global) {
    switch (id) {
      case kMusicDeviceProperty_InstrumentCount:
        outDataSize = sizeof(UInt32);
        outWritable = false;
        return noErr;
      case kAudioUnitProperty_CocoaUI:
        outDataSize = sizeof(AudioUnitCocoaViewInfo);
        outWritable = true;
        return noErr;
      case kAUSynthProperty_Instance:
        outDataSize = sizeof(CAUSynth*);
        outWritable = false;
        return noErr;
      case kAUSynthProperty_RandomSeed:
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
      case kAUSynthProperty_PresetFile:
        outDataSize = sizeof(CFDataRef);
        outWritable = true;
        return noErr;
      case kAUSynthProperty_StateError:
        outDataSize = sizeof(CFStringRef);
        outWritable = false;
        return noErr;
      case kAUSynthProperty_EditorPage:
        outDataSize = sizeof(AUSynthEditorPage);
        outWritable = true;
        return noErr;
      case kAudioUnitProperty_ParameterStringFromValue:
        outDataSize = sizeof(AudioUnitParameterStringFromValue);
        outWritable = false;
        return noErr;
      default:
        break;
    }
  }
  return MusicDeviceBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus CAUSynth::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, void* outData) {
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  if (scope == kAudioUnitScope_Global && outData) {
    switch (id) {
      // The unit offers no separate instruments, so the count is zero.
      case kMusicDeviceProperty_InstrumentCount: {
        const UInt32 count = 0;
        memcpy(outData, &count, sizeof(count));
        return noErr;
      }
      case kAudioUnitProperty_CocoaUI: {
        AudioUnitCocoaViewInfo info;
        // The URL and class name are new references, handed to the caller with the info.
        if (!CAUCocoaViewFactory::GetViewInfo(info)) return kAudioUnitErr_InvalidProperty;
        memcpy(outData, &info, sizeof(info));
        return noErr;
      }
      case kAUSynthProperty_Instance: {
        // The pointer value itself is copied out; the editor view reads it once in _SynthOf and
        // checks that the size matches.
        CAUSynth* self = this;
        memcpy(outData, &self, sizeof(self));
        return noErr;
      }
      case kAUSynthProperty_PresetFile:
        return _SavePresetImage(static_cast<CFDataRef*>(outData));
      case kAUSynthProperty_StateError: {
        // A fresh string that the caller owns; the lock keeps it from reading mStateError while a
        // save or restore is changing it.
        std::lock_guard<std::mutex> hold(mStateErrorLock);
        CFStringRef text = CFStringCreateWithCString(nullptr, mStateError.c_str(), kCFStringEncodingUTF8);
        if (!text) return memFullErr;
        memcpy(outData, &text, sizeof(text));
        return noErr;
      }
      case kAudioUnitProperty_ParameterStringFromValue:
        return _ParameterStringFromValue(*static_cast<AudioUnitParameterStringFromValue*>(outData));
      default:
        break;
    }
  }
  return MusicDeviceBase::GetProperty(id, scope, element, outData);
}

// The text the instrument shows for a value: the value in percent with two
// decimals, without the unit.
OSStatus CAUSynth::_ParameterStringFromValue(AudioUnitParameterStringFromValue& request) {
  // Cleared first, so a failed request never hands back a stale string.
  request.outString = nullptr;
  if (!_IsParamIndex(request.inParamID)) return kAudioUnitErr_InvalidParameter;
  // With no inValue the instrument's current value is formatted.
  const float value = request.inValue
                          ? *request.inValue
                          : mEffect->getParameter(mEffect, static_cast<VstInt32>(request.inParamID));
  if (!std::isfinite(value)) return kAudioUnitErr_InvalidPropertyValue;
  char text[64];
  // Scaled to percent with two decimals: 0.5 becomes "50.00", 0.123 becomes "12.30".
  snprintf(text, sizeof(text), "%.2f", static_cast<double>(value * 100.0f));
  request.outString = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  return request.outString ? noErr : memFullErr;
}

OSStatus CAUSynth::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, const void* inData, UInt32 inDataSize) {
  // Each writable property of the unit needs an instrument, element 0 and data of exactly the
  // expected size; anything else goes to the base.
  if (scope == kAudioUnitScope_Global && id == kAUSynthProperty_RandomSeed) {
    if (!mEffect) return kAudioUnitErr_Uninitialized;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    if (!inData || inDataSize != sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
    UInt32 seed;
    memcpy(&seed, inData, sizeof(seed));
    // The seed is handed to the instrument object behind the effect interface.
    static_cast<CVstSynth*>(static_cast<AudioEffect*>(mEffect->object))->SetRandomSeed(seed);
    return noErr;
  }
  if (scope == kAudioUnitScope_Global && id == kAUSynthProperty_PresetFile) {
    if (!mEffect) return kAudioUnitErr_Uninitialized;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    if (!inData || inDataSize != sizeof(AUSynthPresetFileLoad)) return kAudioUnitErr_InvalidPropertyValue;
    return _LoadPresetFile(*static_cast<const AUSynthPresetFileLoad*>(inData));
  }
  if (scope == kAudioUnitScope_Global && id == kAUSynthProperty_EditorPage) {
    if (!mEffect) return kAudioUnitErr_Uninitialized;
    if (element != 0) return kAudioUnitErr_InvalidElement;
    if (!inData || inDataSize != sizeof(AUSynthEditorPage)) return kAudioUnitErr_InvalidPropertyValue;
    return _ShowEditorPage(*static_cast<const AUSynthEditorPage*>(inData));
  }
  return MusicDeviceBase::SetProperty(id, scope, element, inData, inDataSize);
}

// No separate editor component exists: the unit announces none.
int CAUSynth::GetNumCustomUIComponents() { return 0; }
// Nothing is written, matching a count of zero.
void CAUSynth::GetUIComponentDescs(ComponentDescription*) {}

// ---------------------------------------------------------------------------
// Saved state

OSStatus CAUSynth::SaveState(CFPropertyListRef* outData) {
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  if (!outData) return kAudioUnitErr_InvalidPropertyValue;

  // The unit's stored values follow the instrument's current ones.
  const UInt32 count = static_cast<UInt32>(mEffect->numParams > 0 ? mEffect->numParams : 0);
  // Pushes the instrument's current values into the base, since the base's SaveState writes its
  // own stored copy.
  for (UInt32 id = 0; id < count; ++id)
    MusicDeviceBase::SetParameter(id, kAudioUnitScope_Global, 0,
                                  mEffect->getParameter(mEffect, static_cast<VstInt32>(id)), 0);

  CFPropertyListRef state = nullptr;
  OSStatus err = MusicDeviceBase::SaveState(&state);
  if (err != noErr) return err;
  // The base's state must be a dictionary for the chunk to be added; it is treated as mutable
  // because the base created it.
  if (CFGetTypeID(state) != CFDictionaryGetTypeID()) {
    if (state) CFRelease(state);
    return kAudioUnitErr_InvalidPropertyValue;
  }
  CFMutableDictionaryRef dict =
      const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(state));

  // A state without the chunk could not be restored (RestoreState needs
  // it): when the instrument cannot give one (its samples take more than
  // 2 GB, or memory ran out), saving fails instead of handing out a state
  // that loses the sound.
  //
  // The instrument writes the chunk straight into the state's data; each
  // save has its own, so saves on several threads need no lock here, and
  // the engine lock is held only while the instrument takes the sound.
  bool stored = false;
  CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
  if (data) {
    // Gives the writer the buffer of the chunk data at exactly the requested size; a request above
    // INT32_MAX, or a length that did not come out as asked, returns null and the instrument gives
    // no chunk.
    auto allocate = [data](size_t bytes) -> unsigned char* {
      if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
      CFDataSetLength(data, static_cast<CFIndex>(bytes));
      if (CFDataGetLength(data) != static_cast<CFIndex>(bytes)) return nullptr;
      return CFDataGetMutableBytePtr(data);
    };
    CVstSynth* instrument = _Instrument();
    const size_t size = instrument ? instrument->WriteState(allocate) : 0;
    // A chunk counts only when it is non-empty and fills the data exactly.
    stored = size > 0 && CFDataGetLength(data) == static_cast<CFIndex>(size);
    if (stored) CFDictionarySetValue(dict, CFStringMakeConstantString(CHUNK_DATA_KEY), data);
    // The dictionary keeps its own reference to the data, so the local one is released either way.
    CFRelease(data);
  }
  if (!stored) {
    CFRelease(state);
    // The reason is worked out after the failure, because the writer returns only a size.
    return _StateFailed(kAudioUnitErr_InvalidPropertyValue, _WhyNoChunk());
  }
  *outData = dict;
  // Success clears any earlier failure reason.
  return _StateFailed(noErr, std::string());
}

// Records the reason on failure and clears it on success, then returns status unchanged so callers
// can return it directly.
OSStatus CAUSynth::_StateFailed(OSStatus status, const std::string& why) {
  std::lock_guard<std::mutex> hold(mStateErrorLock);
  mStateError = status == noErr ? std::string() : why;
  return status;
}

std::string CAUSynth::_WhyNoChunk() {
  CVstSynth* instrument = _Instrument();
  CVoiceManager* commands = instrument ? instrument->GetVoiceManager() : nullptr;
  // Without the voice manager the size cannot be counted.
  if (!commands) return "the instrument gave no state";
  // The size the chunk takes, counted as its writer counts it, under the
  // engine lock (no sample changes meanwhile).
  uint64_t total = StateChunk::CHUNK_BYTES_WITHOUT_SAMPLES;
  {
    CAccessLock* engine = instrument->GetEngineLock();
    if (engine) engine->Lock();
    for (unsigned int k = 0; k < StateChunk::CHUNK_OSC_COUNT; ++k) {
      // An oscillator that is not in sample mode takes four bytes, as WhyChunkRefused reads it.
      if (commands->GetIntParam(PARAM_OSC_MODE + k) != StateChunk::OSC_MODE_SAMPLE) {
        total += 4;
        continue;
      }
      float* left = nullptr;
      float* right = nullptr;
      unsigned int frames = 0;
      float rate = 0.0f;
      commands->GetSample(k, &left, &right, frames, &rate);
      // A channel pointer missing counts as no frames, so only the header is added.
      if (!left || !right) frames = 0;
      // Worked in 64 bits: one sample of 300,000,000 frames adds 2.4 GB, enough on its own to pass
      // INT32_MAX.
      total += StateChunk::SAMPLE_HEADER_BYTES + static_cast<uint64_t>(frames) * 8u;
    }
    if (engine) engine->Unlock();
  }
  // Above INT32_MAX the allocate callback in SaveState always refuses, so size is the cause; below
  // it the buffer could not be had.
  if (total > static_cast<uint64_t>(INT32_MAX)) {
    return "the state is too large: its samples make it " + std::to_string(total) + " bytes, and a state holds at most " +
           std::to_string(INT32_MAX) + " bytes";
  }
  return "there is not enough memory for the state (" + std::to_string(total) + " bytes)";
}

OSStatus CAUSynth::RestoreState(CFPropertyListRef inData) {
  if (!mEffect) return kAudioUnitErr_Uninitialized;
  const OSStatus refused = kAudioUnitErr_InvalidPropertyValue;
  // Each refusal records its own reason for the StateError property.
  if (!inData || CFGetTypeID(inData) != CFDictionaryGetTypeID())
    return _StateFailed(refused, "the state is not a dictionary");
  CFDictionaryRef dict = static_cast<CFDictionaryRef>(inData);
  // A state saved by another kind of unit is not ours to load, whatever
  // chunk it carries.
  if (!IsOwnState(dict)) return _StateFailed(refused, "it is another unit's state");
  CFTypeRef item = CFDictionaryGetValue(dict, CFStringMakeConstantString(CHUNK_DATA_KEY));
  if (!item || CFGetTypeID(item) != CFDataGetTypeID())
    return _StateFailed(refused, "it holds no state of the instrument");
  CFDataRef data = static_cast<CFDataRef>(item);
  // A chunk longer than INT32_MAX cannot be passed on as the dispatcher's value.
  const CFIndex length = CFDataGetLength(data);
  const UInt8* bytes = CFDataGetBytePtr(data);
  if (!bytes || length <= 0 || length > static_cast<CFIndex>(INT32_MAX))
    return _StateFailed(refused, "the instrument's part of it is empty");

  // The chunk goes first: a chunk the instrument refuses leaves the whole
  // unit, its own stored values included, as it was.
  if (_Dispatch(effSetChunk, 1, static_cast<VstIntPtr>(length),
                const_cast<UInt8*>(bytes)) == 0)
    return _StateFailed(refused, WhyChunkRefused(bytes, static_cast<size_t>(length)));

  // The unit's own part.
  MusicDeviceBase::RestoreState(inData);
  // The instrument has taken the chunk and the base has restored its part, so any earlier failure
  // reason is cleared.
  return _StateFailed(noErr, std::string());
}
