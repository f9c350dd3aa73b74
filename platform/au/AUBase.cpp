/*
 * Implements the base of an audio unit: ComponentEntryDispatch routes each host selector to
 * initialization, property and parameter access, rendering or reset. Scopes hold elements that
 * carry formats, parameters and output buffers. A recursive set-up mutex serializes initialize,
 * cleanup, format and frame-size changes and reset, while render reads only the initialized flag.
 * State is saved as a dictionary of identity codes plus a big-endian parameter blob, and restored
 * only when the codes match. Host callbacks live in two records switched by a generation counter,
 * and call slots let a set wait until procedures running on the replaced record have returned.
 */
#include "platform/au/AUBase.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/au/HostProcedures.h"

namespace {

// Writes the most significant byte first, so the blob reads the same on any host; for example
// 0x01020304 appends 01, 02, 03, 04.
void PutBigEndian(std::vector<UInt8>& out, UInt32 word) {
  out.push_back(static_cast<UInt8>(word >> 24));
  out.push_back(static_cast<UInt8>(word >> 16));
  out.push_back(static_cast<UInt8>(word >> 8));
  out.push_back(static_cast<UInt8>(word));
}

// Inverse of PutBigEndian; the caller must guarantee four readable bytes at p.
UInt32 GetBigEndian(const UInt8* p) {
  return (static_cast<UInt32>(p[0]) << 24) | (static_cast<UInt32>(p[1]) << 16) |
         (static_cast<UInt32>(p[2]) << 8) | static_cast<UInt32>(p[3]);
}

// The dictionary's CFType callbacks retain the number, so the local reference is released here.
void SetNumber(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
  CFDictionarySetValue(dict, CFStringMakeConstantString(key), number);
  CFRelease(number);
}

// The number under key, whole, when it is an integer.
bool GetNumber(CFDictionaryRef dict, const char* key, SInt64& value) {
  CFTypeRef item = CFDictionaryGetValue(dict, CFStringMakeConstantString(key));
  // Only a CFNumber is accepted; a string or any other type under the key fails the lookup.
  if (CFGetTypeID(item) != CFNumberGetTypeID()) return false;
  value = 0;
  // A number that is no whole 64-bit integer (1.5, 1e30) is no code.
  return CFNumberGetValue(static_cast<CFNumberRef>(item), kCFNumberSInt64Type, &value) != 0;
}

// A four-character code is stored as a signed 32-bit number (as SaveState
// writes it) or by other writers as its unsigned value; any other integer,
// such as the code plus 2^32, is not the code.
bool IsCode(SInt64 value, UInt32 code) {
  // Example: code 0x80000000 matches as -2147483648 (signed, as SaveState writes it) and as
  // 2147483648 (unsigned), but not as 2147483648 + 2^32.
  return value == static_cast<SInt64>(static_cast<SInt32>(code)) || value == static_cast<SInt64>(code);
}

// One parsed record; scope and element are taken from the blob as written and are checked against
// the unit only when restored.
struct SAVED_PARAM {
  AudioUnitScope scope;
  AudioUnitElement element;
  AudioUnitParameterID id;
  AudioUnitParameterValue value;
};

// Reads the parameter records of a saved "data" item; false when malformed.
bool ParseSavedParams(const UInt8* p, size_t n, std::vector<SAVED_PARAM>& out) {
  // Layout: repeated groups of a 12-byte header (scope, element, count) followed by count 8-byte
  // pairs (parameter id, float bits); leftover bytes shorter than a header fail.
  size_t pos = 0;
  while (pos < n) {
    if (n - pos < 12) return false;
    UInt32 scope = GetBigEndian(p + pos);
    UInt32 element = GetBigEndian(p + pos + 4);
    UInt32 count = GetBigEndian(p + pos + 8);
    pos += 12;
    // Dividing avoids overflow in count * 8: with 20 bytes left, a count of 2 passes and 3 is
    // rejected, so the loop never reads past n.
    if (count > (n - pos) / 8) return false;
    for (UInt32 k = 0; k < count; ++k, pos += 8) {
      // The float is rebuilt from its bits by memcpy; NaN and infinity can come out and are
      // filtered by RestoreState.
      UInt32 bits = GetBigEndian(p + pos + 4);
      Float32 value;
      memcpy(&value, &bits, sizeof(value));
      out.push_back({scope, element, GetBigEndian(p + pos), value});
    }
  }
  // Empty data (n == 0) succeeds with no records.
  return true;
}

// Scopes in the order SaveState writes them.
const AudioUnitScope SAVED_SCOPES[] = {kAudioUnitScope_Global, kAudioUnitScope_Input,
                                       kAudioUnitScope_Output, kAudioUnitScope_Group};

}  // namespace

// Element counts are only remembered here; the elements are created at the first DoInitialize.
// Every scope starts with the same default format at kDefaultSampleRate with 2 channels.
AUBase::AUBase(AudioComponentInstance instance, UInt32 numInputElements,
               UInt32 numOutputElements, UInt32 numGroupElements)
    : ComponentBase(instance),
      mInitialInputs(numInputElements),
      mInitialOutputs(numOutputElements),
      mInitialGroups(numGroupElements) {
  CAStreamBasicDescription defaultFormat(kDefaultSampleRate, 2, false);
  mGlobal.Initialize(kAudioUnitScope_Global, defaultFormat);
  mInputs.Initialize(kAudioUnitScope_Input, defaultFormat);
  mOutputs.Initialize(kAudioUnitScope_Output, defaultFormat);
  mGroups.Initialize(kAudioUnitScope_Group, defaultFormat);
}

AUBase::~AUBase() {}

// The flag makes only the first call size the scopes, so a re-initialize after cleanup keeps the
// existing elements and their parameter values.
void AUBase::CreateElements() {
  if (mElementsCreated) return;
  mElementsCreated = true;
  mInputs.SetNumberOfElements(mInitialInputs);
  mOutputs.SetNumberOfElements(mInitialOutputs);
  mGroups.SetNumberOfElements(mInitialGroups);
}

// ---------------------------------------------------------------------------
// Life cycle

OSStatus AUBase::DoInitialize() {
  // Serializes with cleanup, format and frame-size changes and Reset.
  std::lock_guard<std::recursive_mutex> setup(mSetupLock);
  // The relaxed load suffices because every store to the flag is made under this lock; a repeated
  // initialize returns success and does nothing.
  if (mInitialized.load(std::memory_order_relaxed)) return noErr;
  CreateElements();
  OSStatus err = Initialize();
  if (err != noErr) return err;
  // If buffers cannot be allocated, Cleanup undoes the subclass Initialize and the flag stays
  // false.
  err = _ReallocateBuffers();
  if (err != noErr) {
    Cleanup();
    return err;
  }
  // Stored only after elements and buffers exist, so code that checks IsInitialized outside the
  // lock, such as DoRender, finds them ready.
  mInitialized.store(true, std::memory_order_release);
  return noErr;
}

void AUBase::DoCleanup() {
  std::lock_guard<std::recursive_mutex> setup(mSetupLock);
  // Uninitializing an uninitialized unit is a no-op, so a repeated call is harmless.
  if (!mInitialized.load(std::memory_order_relaxed)) return;
  Cleanup();
  // Buffers are freed after the subclass Cleanup, one output element at a time.
  for (UInt32 k = 0; k < mOutputs.GetNumberOfElements(); ++k) GetOutput(k)->DeallocateBuffers();
  // Once false, StreamFormatWritable reports formats writable again.
  mInitialized.store(false, std::memory_order_release);
}

// Sizes every output's buffers for the current maximum slice; stops at the first failure, while
// earlier outputs keep their new buffers.
OSStatus AUBase::_ReallocateBuffers() {
  for (UInt32 k = 0; k < mOutputs.GetNumberOfElements(); ++k)
    if (!GetOutput(k)->AllocateBuffers(GetMaxFramesPerSlice())) return kAudioUnitErr_FormatNotSupported;
  return noErr;
}

// ---------------------------------------------------------------------------
// Access

AUScope& AUBase::GetScope(AudioUnitScope scope) {
  // Any scope value not listed maps to global, so callers that must reject unknown scopes check
  // IsValidScope first, as GetElement does.
  switch (scope) {
    case kAudioUnitScope_Input:
      return mInputs;
    case kAudioUnitScope_Output:
      return mOutputs;
    case kAudioUnitScope_Group:
      return mGroups;
    default:
      return mGlobal;
  }
}

// Null for an invalid scope; otherwise the scope's own lookup decides.
AUElement* AUBase::GetElement(AudioUnitScope scope, AudioUnitElement element) {
  if (!IsValidScope(scope)) return nullptr;
  return GetScope(scope).GetElement(element);
}

// Only input and output scopes have I/O elements, which carry formats and buffers.
AUIOElement* AUBase::GetIOElement(AudioUnitScope scope, AudioUnitElement element) {
  if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return nullptr;
  return GetScope(scope).GetIOElement(element);
}

const CAStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope scope,
                                                        AudioUnitElement element) {
  AUIOElement* io = GetIOElement(scope, element);
  // mNoFormat gives callers a reference to return even when no I/O element exists.
  return io ? io->GetStreamFormat() : mNoFormat;
}

// ---------------------------------------------------------------------------
// Parameters

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue& outValue) {
  // The scope is checked apart from the element so that the two failures return different errors.
  if (!IsValidScope(scope)) return kAudioUnitErr_InvalidScope;
  AUElement* e = GetElement(scope, element);
  if (!e) return kAudioUnitErr_InvalidElement;
  return e->GetParameter(id, outValue);
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                              AudioUnitElement element, AudioUnitParameterValue value,
                              UInt32 bufferOffsetInFrames) {
  if (!IsValidScope(scope)) return kAudioUnitErr_InvalidScope;
  AUElement* e = GetElement(scope, element);
  if (!e) return kAudioUnitErr_InvalidElement;
  // bufferOffsetInFrames is not passed on; the element's value changes at once.
  return e->SetParameter(id, value);
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
  // The base describes no parameters and reports each as invalid.
  return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
  // Returning an error here also makes DispatchGetPropertyInfo report the value-strings property
  // as absent, since it probes this with a null array.
  return kAudioUnitErr_InvalidProperty;
}

// ---------------------------------------------------------------------------
// Formats and sizes

bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }

// Reached from DispatchSetProperty with the set-up lock held.
OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const CAStreamBasicDescription&,
                                    const CAStreamBasicDescription& newFormat) {
  AUIOElement* io = GetIOElement(scope, element);
  // A valid scope without an I/O element, such as global, reports an invalid element rather than
  // an invalid scope.
  if (!io) return IsValidScope(scope) ? kAudioUnitErr_InvalidElement : kAudioUnitErr_InvalidScope;
  if (!newFormat.IsUsable()) return kAudioUnitErr_FormatNotSupported;
  // The format is stored before any reallocation, so it stays stored even when the following
  // allocation fails.
  io->SetStreamFormat(newFormat);
  // Only output buffers depend on the format, and only while initialized; otherwise they are sized
  // at the next DoInitialize.
  if (IsInitialized() && scope == kAudioUnitScope_Output &&
      !io->AllocateBuffers(GetMaxFramesPerSlice()))
    return kAudioUnitErr_FormatNotSupported;
  return noErr;
}

OSStatus AUBase::SetMaxFramesPerSlice(UInt32 n) {
  // The same range check as DispatchSetProperty, for callers that reach this directly.
  if (n == 0 || n > kMaxFramesPerSliceLimit) return kAudioUnitErr_InvalidPropertyValue;
  mMaxFramesPerSlice.store(n, std::memory_order_relaxed);
  // While uninitialized the new size only takes effect at the next DoInitialize.
  return IsInitialized() ? _ReallocateBuffers() : noErr;
}

// ---------------------------------------------------------------------------
// Properties

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&,
                                 Boolean&) {
  // The hooks the dispatchers fall back to for ids they do not handle; the base knows none of
  // them.
  return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
  return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*,
                             UInt32) {
  return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, UInt32& outDataSize,
                                         Boolean& outWritable) {
  // Reset first, so every error path and every read-only property reports not writable.
  outWritable = false;
  bool global = scope == kAudioUnitScope_Global;
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      if (!global) return kAudioUnitErr_InvalidScope;
      // The size is that of one property-list reference, not of the state itself; writable so a
      // host can restore state.
      outDataSize = sizeof(CFPropertyListRef);
      outWritable = true;
      return noErr;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      if (!GetIOElement(scope, element)) return kAudioUnitErr_InvalidElement;
      // Sample rate is one Float64; stream format is a whole AudioStreamBasicDescription.
      outDataSize = id == kAudioUnitProperty_SampleRate ? sizeof(Float64)
                                                        : sizeof(AudioStreamBasicDescription);
      // By default writable only while the unit is uninitialized.
      outWritable = StreamFormatWritable(scope, element);
      return noErr;
    case kAudioUnitProperty_ParameterList: {
      if (!IsValidScope(scope)) return kAudioUnitErr_InvalidScope;
      // The list is always that of element 0, whatever element is asked; a scope without element 0
      // reports size 0.
      AUElement* e = GetElement(scope, 0);
      outDataSize = e ? e->GetNumberOfParameters() * sizeof(AudioUnitParameterID) : 0;
      return noErr;
    }
    // For this property the element argument carries the parameter id, as DispatchGetProperty
    // passes it on to GetParameterInfo.
    case kAudioUnitProperty_ParameterInfo:
      if (!IsValidScope(scope)) return kAudioUnitErr_InvalidScope;
      outDataSize = sizeof(AudioUnitParameterInfo);
      return noErr;
    case kAudioUnitProperty_ElementCount:
      if (!IsValidScope(scope)) return kAudioUnitErr_InvalidScope;
      outDataSize = sizeof(UInt32);
      return noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
      if (!global) return kAudioUnitErr_InvalidScope;
      // Both are one Float64, which DispatchGetProperty always fills with zero.
      outDataSize = sizeof(Float64);
      return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
      if (!global) return kAudioUnitErr_InvalidScope;
      // Asked with a null pointer only for the count; zero entries make the property absent.
      UInt32 n = SupportedNumChannels(nullptr);
      if (n == 0) return kAudioUnitErr_InvalidProperty;
      outDataSize = n * sizeof(AUChannelInfo);
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      if (!global) return kAudioUnitErr_InvalidScope;
      outDataSize = sizeof(UInt32);
      outWritable = true;
      return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
      // Probes with a null array so no strings are built; the element argument is the parameter
      // id.
      OSStatus err = GetParameterValueStrings(scope, element, nullptr);
      if (err != noErr) return err;
      outDataSize = sizeof(CFArrayRef);
      return noErr;
    }
    case kAudioUnitProperty_GetUIComponentList: {
      if (!global) return kAudioUnitErr_InvalidScope;
      int n = GetNumCustomUIComponents();
      // Zero or a negative count makes the property absent.
      if (n <= 0) return kAudioUnitErr_InvalidProperty;
      outDataSize = static_cast<UInt32>(n) * sizeof(ComponentDescription);
      return noErr;
    }
    case kAudioUnitProperty_HostCallbacks:
      if (!global) return kAudioUnitErr_InvalidScope;
      outDataSize = sizeof(HostCallbackInfo);
      outWritable = true;
      return noErr;
    default:
      // Ids not handled above go to the subclass.
      return GetPropertyInfo(id, scope, element, outDataSize, outWritable);
  }
}

// Writes without size checks: _DispatchGetPropertyCall runs DispatchGetPropertyInfo first and
// requires a buffer at least that large.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, void* outData) {
  switch (id) {
    case kAudioUnitProperty_ClassInfo:
      // SaveState creates a new dictionary, which the caller then owns.
      return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_SampleRate: {
      // Copied while no set-up call changes it.
      std::lock_guard<std::recursive_mutex> setup(mSetupLock);
      // GetStreamFormat falls back to mNoFormat when there is no such I/O element.
      Float64 rate = GetStreamFormat(scope, element).mSampleRate;
      memcpy(outData, &rate, sizeof(rate));
      return noErr;
    }
    case kAudioUnitProperty_StreamFormat: {
      std::lock_guard<std::recursive_mutex> setup(mSetupLock);
      const AudioStreamBasicDescription& format = GetStreamFormat(scope, element);
      memcpy(outData, &format, sizeof(format));
      return noErr;
    }
    case kAudioUnitProperty_ParameterList: {
      AUElement* e = GetElement(scope, 0);
      // Fills the buffer sized from the same element 0's parameter count.
      if (e) e->GetParameterList(static_cast<AudioUnitParameterID*>(outData));
      return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
      AudioUnitParameterInfo* info = static_cast<AudioUnitParameterInfo*>(outData);
      // Zeroed so fields a GetParameterInfo override leaves alone read as zero.
      memset(info, 0, sizeof(*info));
      return GetParameterInfo(scope, element, *info);
    }
    case kAudioUnitProperty_ElementCount: {
      // GetScope maps unknown scopes to global, but the info call has already rejected invalid
      // scopes.
      UInt32 count = GetScope(scope).GetNumberOfElements();
      memcpy(outData, &count, sizeof(count));
      return noErr;
    }
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime: {
      Float64 zero = 0.0;
      memcpy(outData, &zero, sizeof(zero));
      return noErr;
    }
    case kAudioUnitProperty_SupportedNumChannels: {
      const AUChannelInfo* info = nullptr;
      UInt32 n = SupportedNumChannels(&info);
      // A null table means the property is absent; n entries are copied, the count the info call
      // sized the buffer for.
      if (!info) return kAudioUnitErr_InvalidProperty;
      memcpy(outData, info, n * sizeof(AUChannelInfo));
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      // Read while no set-up call changes it, as the formats are.
      std::lock_guard<std::recursive_mutex> setup(mSetupLock);
      const UInt32 frames = GetMaxFramesPerSlice();
      memcpy(outData, &frames, sizeof(frames));
      return noErr;
    }
    case kAudioUnitProperty_ParameterValueStrings:
      return GetParameterValueStrings(scope, element, static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_GetUIComponentList:
      GetUIComponentDescs(static_cast<ComponentDescription*>(outData));
      return noErr;
    case kAudioUnitProperty_HostCallbacks: {
      // A copy of the current record, taken under the write lock.
      const HostCallbackInfo info = _GetHostCallbacks();
      memcpy(outData, &info, sizeof(info));
      return noErr;
    }
    default:
      return GetProperty(id, scope, element, outData);
  }
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                     AudioUnitElement element, const void* inData,
                                     UInt32 inDataSize) {
  bool global = scope == kAudioUnitScope_Global;
  switch (id) {
    case kAudioUnitProperty_ClassInfo: {
      if (!global) return kAudioUnitErr_InvalidScope;
      // The data is a single property-list reference, copied out with memcpy as inData may be
      // unaligned; RestoreState only reads the state, which the caller still owns.
      if (inDataSize != sizeof(CFPropertyListRef)) return kAudio_ParamError;
      CFPropertyListRef state;
      memcpy(&state, inData, sizeof(state));
      return RestoreState(state);
    }
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat: {
      if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output)
        return kAudioUnitErr_InvalidScope;
      AUIOElement* io = GetIOElement(scope, element);
      // Scope and element are checked before the lock is taken.
      if (!io) return kAudioUnitErr_InvalidElement;
      // The change is one set-up call: from the format read here to the
      // format stored, no other set-up call or format read comes between.
      std::lock_guard<std::recursive_mutex> setup(mSetupLock);
      // prev is kept so that an unchanged format can be recognized and so ChangeStreamFormat sees
      // both.
      CAStreamBasicDescription prev = io->GetStreamFormat();
      CAStreamBasicDescription next = prev;
      if (id == kAudioUnitProperty_SampleRate) {
        if (inDataSize != sizeof(Float64)) return kAudio_ParamError;
        // Exactly 8 bytes required; only the sample rate changes, every other field keeps its
        // current value.
        memcpy(&next.mSampleRate, inData, sizeof(Float64));
      } else {
        // Longer data is accepted and only its leading bytes are read; for example 48 bytes supply
        // the first 40.
        if (inDataSize < sizeof(AudioStreamBasicDescription)) return kAudio_ParamError;
        memcpy(static_cast<AudioStreamBasicDescription*>(&next), inData,
               sizeof(AudioStreamBasicDescription));
      }
      // Checked after the size, so malformed data reports a parameter error even when not
      // writable; once initialized, even an identical format is refused.
      if (!StreamFormatWritable(scope, element)) return kAudioUnitErr_PropertyNotWritable;
      if (next == prev) return noErr;
      // Runs still holding the lock.
      return ChangeStreamFormat(scope, element, prev, next);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      if (!global) return kAudioUnitErr_InvalidScope;
      if (inDataSize != sizeof(UInt32)) return kAudio_ParamError;
      UInt32 n;
      memcpy(&n, inData, sizeof(n));
      // Checked here so that no override ever sees a size it cannot allocate.
      if (n == 0 || n > kMaxFramesPerSliceLimit) return kAudioUnitErr_InvalidPropertyValue;
      // Held so the change cannot interleave with initialize or cleanup reallocating buffers.
      std::lock_guard<std::recursive_mutex> setup(mSetupLock);
      return SetMaxFramesPerSlice(n);
    }
    case kAudioUnitProperty_HostCallbacks: {
      if (!global) return kAudioUnitErr_InvalidScope;
      HostCallbackInfo info;
      // Shorter data fills only a prefix and leaves the rest null; longer data is truncated to the
      // record's size.
      memset(&info, 0, sizeof(info));
      memcpy(&info, inData, inDataSize < sizeof(info) ? inDataSize : sizeof(info));
      // May block until procedures running on the replaced record have returned.
      _SetHostCallbacks(info);
      return noErr;
    }
    // Read-only properties are refused here, so a subclass SetProperty never sees them.
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ElementCount:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_GetUIComponentList:
      return kAudioUnitErr_PropertyNotWritable;
    default:
      return SetProperty(id, scope, element, inData, inDataSize);
  }
}

// Two-step protocol: a null outData only reports the size; otherwise the buffer must hold at least
// that size, e.g. 12 bytes for three parameter ids, and an 8-byte buffer fails.
OSStatus AUBase::_DispatchGetPropertyCall(ComponentParameters* p) {
  if (!p->ioDataSize) return kAudio_ParamError;
  UInt32 size = 0;
  Boolean writable = false;
  OSStatus err = DispatchGetPropertyInfo(p->propertyID, p->scope, p->element, size, writable);
  if (err != noErr) return err;
  if (!p->outData) {
    *p->ioDataSize = size;
    return noErr;
  }
  if (*p->ioDataSize < size) return kAudio_ParamError;
  err = DispatchGetProperty(p->propertyID, p->scope, p->element, p->outData);
  // The size is written back only on success.
  if (err == noErr) *p->ioDataSize = size;
  return err;
}

// ---------------------------------------------------------------------------
// Render

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                          UInt32 inNumberFrames, AudioBufferList& ioData) {
  // The render path takes no set-up lock and relies on the initialized flag.
  if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
  // Buffers were sized for the maximum slice, so larger requests are refused.
  if (inNumberFrames > GetMaxFramesPerSlice()) return kAudioUnitErr_TooManyFramesToProcess;
  AUOutputElement* output = GetOutput(inBusNumber);
  if (!output) return kAudioUnitErr_InvalidElement;
  // The requested bus is prepared with the host's list.
  OSStatus err = output->PrepareBuffers(inNumberFrames, &ioData);
  if (err != noErr) return err;
  // The other outputs render into their own buffers.
  for (UInt32 k = 0; k < mOutputs.GetNumberOfElements(); ++k)
    if (k != inBusNumber) GetOutput(k)->PrepareBuffers(inNumberFrames, nullptr);
  // The subclass renders all outputs at once.
  err = Render(ioActionFlags, inTimeStamp, inNumberFrames);
  // ioData receives the bus's list whatever Render returned; the error is reported afterwards.
  output->CopyBufferListTo(&ioData);
  return err;
}

// The base renders silence: every output buffer with data is zeroed over its byte size and the
// silence flag is set.
OSStatus AUBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp&,
                        UInt32) {
  for (UInt32 k = 0; k < mOutputs.GetNumberOfElements(); ++k) {
    AudioBufferList& list = GetOutput(k)->GetBufferList();
    for (UInt32 b = 0; b < list.mNumberBuffers; ++b)
      if (list.mBuffers[b].mData) memset(list.mBuffers[b].mData, 0, list.mBuffers[b].mDataByteSize);
  }
  ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
  return noErr;
}

// ---------------------------------------------------------------------------
// State

OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
  // Returns a new dictionary at +1 that the caller must release.
  if (!outData) return kAudio_ParamError;
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  AudioComponentDescription desc = GetComponentDescription();
  SetNumber(dict, "version", Version());
  // Codes are cast to signed 32-bit, so one with its top bit set is stored negative; IsCode
  // accepts either form.
  SetNumber(dict, "type", static_cast<SInt32>(desc.componentType));
  SetNumber(dict, "subtype", static_cast<SInt32>(desc.componentSubType));
  SetNumber(dict, "manufacturer", static_cast<SInt32>(desc.componentManufacturer));

  std::vector<UInt8> bytes;
  std::vector<AudioUnitParameterID> ids;
  // One record per element that has parameters, in the layout ParseSavedParams reads; e.g. global
  // element 0 with 2 parameters takes 12 + 16 = 28 bytes.
  for (AudioUnitScope scope : SAVED_SCOPES) {
    AUScope& s = GetScope(scope);
    for (UInt32 e = 0; e < s.GetNumberOfElements(); ++e) {
      AUElement* element = s.GetElement(e);
      UInt32 count = element->GetNumberOfParameters();
      if (count == 0) continue;
      // The id buffer is reused and resized for each element's count.
      ids.resize(count);
      element->GetParameterList(ids.data());
      PutBigEndian(bytes, scope);
      PutBigEndian(bytes, e);
      PutBigEndian(bytes, count);
      for (AudioUnitParameterID id : ids) {
        // Stays 0 if GetParameter fails.
        AudioUnitParameterValue value = 0.0f;
        element->GetParameter(id, value);
        UInt32 bits;
        memcpy(&bits, &value, sizeof(bits));
        PutBigEndian(bytes, id);
        PutBigEndian(bytes, bits);
      }
    }
  }
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  CFDictionarySetValue(dict, CFSTR("data"), data);
  CFRelease(data);

  const char* name = AudioComponentGetName(AudioComponentInstanceGetComponent(mComponentInstance));
  // An empty component name is saved as "Untitled".
  if (!name[0]) name = "Untitled";
  CFStringRef nameString = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
  // If the bytes are not valid UTF-8, MacRoman, a single-byte encoding, is tried.
  if (!nameString) nameString = CFStringCreateWithCString(nullptr, name, kCFStringEncodingMacRoman);
  CFDictionarySetValue(dict, CFSTR("name"), nameString);
  CFRelease(nameString);

  *outData = dict;
  return noErr;
}

// All three identity keys must be present, integral and equal to this component's codes; the
// version number is not checked.
bool AUBase::IsOwnState(CFDictionaryRef dict) const {
  if (!dict) return false;
  AudioComponentDescription desc = GetComponentDescription();
  const struct {
    const char* key;
    UInt32 expected;
  } identity[] = {{"type", desc.componentType},
                  {"subtype", desc.componentSubType},
                  {"manufacturer", desc.componentManufacturer}};
  for (const auto& item : identity) {
    SInt64 value = 0;
    if (!GetNumber(dict, item.key, value) || !IsCode(value, item.expected)) return false;
  }
  return true;
}

OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
  // Anything other than a dictionary is rejected.
  if (CFGetTypeID(inData) != CFDictionaryGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
  CFDictionaryRef dict = static_cast<CFDictionaryRef>(inData);

  if (!IsOwnState(dict)) return kAudioUnitErr_InvalidPropertyValue;

  CFTypeRef data = CFDictionaryGetValue(dict, CFSTR("data"));
  // A state without data is accepted and restores nothing.
  if (!data) return noErr;
  if (CFGetTypeID(data) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
  std::vector<SAVED_PARAM> params;
  CFDataRef bytes = static_cast<CFDataRef>(data);
  // The whole blob is parsed before any value is set, so malformed data changes no parameter.
  if (!ParseSavedParams(CFDataGetBytePtr(bytes), static_cast<size_t>(CFDataGetLength(bytes)),
                        params))
    return kAudioUnitErr_InvalidPropertyValue;
  // Values of elements or parameters this unit does not have are skipped.
  for (const SAVED_PARAM& p : params) {
    AUElement* element = GetElement(p.scope, p.element);
    // Records with a scope or element this unit lacks, or a NaN or infinite value, are skipped;
    // SetParameter's result is ignored so an unknown id does not stop the rest.
    if (element && std::isfinite(p.value)) element->SetParameter(p.id, p.value);
  }
  return noErr;
}

// ---------------------------------------------------------------------------
// Host callbacks

// One time query: a call slot with its copy of the record, taken for the
// scope's life, and the thread marked as running a host's procedure. The
// slot is freed however the procedure ends (a return, an exception, a
// cancelled thread), so no set waits for it for good.
class AUBase::CHostCall {
 public:
  // m_slot is declared last, so the procedure scope and m_info exist before _BeginHostCall fills
  // m_info.
  explicit CHostCall(AUBase& unit) : m_unit(unit), m_slot(unit._BeginHostCall(m_info)) {}
  ~CHostCall() {
    // Runs during unwinding too; a slot is freed only if one was taken.
    if (m_slot >= 0) m_unit._EndHostCall(m_slot);
  }
  // The copy, or null when no slot was free or writers kept switching.
  const HostCallbackInfo* Info() const { return m_slot >= 0 ? &m_info : nullptr; }
  // A copy would free the same slot twice.
  CHostCall(const CHostCall&) = delete;
  CHostCall& operator=(const CHostCall&) = delete;

 private:
  // Taken first: a set from the procedure counts as made from inside one.
  CHostProcedureScope m_inProcedure;
  AUBase& m_unit;
  HostCallbackInfo m_info;
  // -1 when no copy was taken.
  const int m_slot;
};

// Double-buffered: generation g uses record g & 1. Example: at generation 4, which uses record 0,
// a set fills record 1 (last used by generation 3), waits until no slot is still copying
// generation 3, stores 5, then waits until no other thread's slot names 4.
void AUBase::_SetHostCallbacks(const HostCallbackInfo& info) {
  const std::thread::id self = std::this_thread::get_id();
  // From inside a procedure, this thread counts as waiting while it waits
  // (HostProcedures.h): the waits of other procedures' calls may leave it.
  CProcedureWaitScope waiting;
  UInt64 replaced;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(mHostCallbackWriteLock);
      // Only writers change the generation, and only under this lock.
      replaced = mHostCallbackGeneration.load(std::memory_order_seq_cst);
      // The record to fill was last used by the generation before the
      // current one. Calls of that generation may still run its procedures
      // (they have their copies), but one still copying it must finish
      // first; copying never waits, so neither does this for long.
      if (!_HostCallCopying(replaced - 1)) {
        // (replaced + 1) & 1 is the record of generation replaced - 1.
        HOST_CALLBACK_RECORD& r = mHostCallbacks[(replaced + 1) & 1];
        r.userData.store(info.hostUserData, std::memory_order_relaxed);
        r.beatAndTempo.store(info.beatAndTempoProc, std::memory_order_relaxed);
        r.musicalTimeLocation.store(info.musicalTimeLocationProc, std::memory_order_relaxed);
        r.transportState.store(info.transportStateProc, std::memory_order_relaxed);
        // The sequentially consistent store publishes the relaxed field stores above to readers
        // that load the generation.
        mHostCallbackGeneration.store(replaced + 1, std::memory_order_seq_cst);
        break;
      }
    }
    // Yields outside the lock so readers and other writers can make progress.
    std::this_thread::yield();
  }
  // A call that took the replaced record before the switch names its
  // generation in its slot until its procedure has returned; one that comes
  // after the switch sees the new generation and takes the new record. The
  // host may free the replaced record's user data once this returns. Waits
  // without the lock, so that the call waited for may itself set or read
  // the callbacks.
  while (_HostCallInProgress(replaced, self, waiting)) std::this_thread::yield();
}

// The fields of the result not set below stay zero.
HostCallbackInfo AUBase::_GetHostCallbacks() {
  // Writers fill only the record not in use and switch under this lock, and
  // never wait while holding it.
  std::lock_guard<std::mutex> guard(mHostCallbackWriteLock);
  const HOST_CALLBACK_RECORD& r =
      mHostCallbacks[mHostCallbackGeneration.load(std::memory_order_seq_cst) & 1];
  HostCallbackInfo info;
  memset(&info, 0, sizeof(info));
  info.hostUserData = r.userData.load(std::memory_order_relaxed);
  info.beatAndTempoProc = r.beatAndTempo.load(std::memory_order_relaxed);
  info.musicalTimeLocationProc = r.musicalTimeLocation.load(std::memory_order_relaxed);
  info.transportStateProc = r.transportState.load(std::memory_order_relaxed);
  return info;
}

// A slot that names the generation with copying clear has already taken its copy and no longer
// reads the record.
bool AUBase::_HostCallCopying(UInt64 generation) const {
  for (const HOST_CALL_SLOT& slot : mHostCalls) {
    // A reader marks the slot copying before it names the generation, and
    // clears the mark once its copy is taken.
    if (slot.generation.load(std::memory_order_seq_cst) == generation &&
        slot.copying.load(std::memory_order_seq_cst))
      return true;
  }
  return false;
}

// Slots of this thread are skipped, so a set made from inside a procedure does not wait for
// itself.
bool AUBase::_HostCallInProgress(UInt64 generation, std::thread::id self,
                                 const CProcedureWaitScope& waiting) const {
  for (const HOST_CALL_SLOT& slot : mHostCalls) {
    // The generation is read first: a slot of this thread names the same
    // generation from before the set began until after it ends, so a caller
    // read as this thread's means the generation read was its own; a caller
    // read as another thread's than the one whose call was read means that
    // call is over.
    if (slot.generation.load(std::memory_order_seq_cst) != generation) continue;
    const std::thread::id caller = slot.caller.load(std::memory_order_seq_cst);
    // MayLeave decides which other callers this waiting thread need not wait for.
    if (caller != self && !waiting.MayLeave(caller)) return true;
  }
  return false;
}

// A slot is claimed by swapping the empty thread id for this thread's; with all HOST_CALL_SLOTS
// taken the call gets no copy.
int AUBase::_BeginHostCall(HostCallbackInfo& out) {
  const std::thread::id self = std::this_thread::get_id();
  int taken = -1;
  for (int s = 0; s < HOST_CALL_SLOTS && taken < 0; ++s) {
    std::thread::id free;
    if (mHostCalls[s].caller.compare_exchange_strong(free, self, std::memory_order_seq_cst))
      taken = s;
  }
  if (taken < 0) return -1;
  HOST_CALL_SLOT& slot = mHostCalls[taken];
  // Marked copying before the generation is named, the order _HostCallCopying relies on.
  slot.copying.store(true, std::memory_order_seq_cst);
  // Each try fails only when a writer switches the record during it; the
  // bound keeps a render from spinning on a host that sets its callbacks
  // without pause.
  const int ATTEMPTS = 64;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    // Named first and checked again below; a switch in between makes the try repeat.
    const UInt64 generation = mHostCallbackGeneration.load(std::memory_order_seq_cst);
    slot.generation.store(generation, std::memory_order_seq_cst);
    // Still current after the slot names it: a writer that switches from
    // here on waits for this slot, and none fills this record until the
    // copy is taken.
    if (mHostCallbackGeneration.load(std::memory_order_seq_cst) != generation) continue;
    // Generation g's record is g & 1, the one writers leave alone while it is current.
    const HOST_CALLBACK_RECORD& r = mHostCallbacks[generation & 1];
    out.hostUserData = r.userData.load(std::memory_order_relaxed);
    out.beatAndTempoProc = r.beatAndTempo.load(std::memory_order_relaxed);
    out.musicalTimeLocationProc = r.musicalTimeLocation.load(std::memory_order_relaxed);
    out.transportStateProc = r.transportState.load(std::memory_order_relaxed);
    // The slot keeps naming the generation until _EndHostCall, so a writer still waits for the
    // procedure run on this copy.
    slot.copying.store(false, std::memory_order_seq_cst);
    return taken;
  }
  // After 64 failed tries the slot is released and the caller gets no copy.
  _EndHostCall(taken);
  return -1;
}

// The generation is cleared first and the caller last, so no thread can claim the slot while it
// still names a generation.
void AUBase::_EndHostCall(int slot) {
  mHostCalls[slot].generation.store(NO_HOST_CALL, std::memory_order_seq_cst);
  mHostCalls[slot].copying.store(false, std::memory_order_seq_cst);
  mHostCalls[slot].caller.store(std::thread::id(), std::memory_order_seq_cst);
}

// The copy lives as long as call, so the slot stays taken until the procedure returns; without a
// copy or procedure this reports it cannot be done now.
OSStatus AUBase::CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo) {
  CHostCall call(*this);
  const HostCallbackInfo* info = call.Info();
  if (!info || !info->beatAndTempoProc) return kAudioUnitErr_CannotDoInCurrentContext;
  return info->beatAndTempoProc(info->hostUserData, outCurrentBeat, outCurrentTempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat,
                                             Float32* outTimeSig_Numerator,
                                             UInt32* outTimeSig_Denominator,
                                             Float64* outCurrentMeasureDownBeat) {
  // Same pattern as CallHostBeatAndTempo.
  CHostCall call(*this);
  const HostCallbackInfo* info = call.Info();
  if (!info || !info->musicalTimeLocationProc) return kAudioUnitErr_CannotDoInCurrentContext;
  return info->musicalTimeLocationProc(info->hostUserData, outDeltaSampleOffsetToNextBeat,
                                       outTimeSig_Numerator, outTimeSig_Denominator,
                                       outCurrentMeasureDownBeat);
}

OSStatus AUBase::CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                        Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                        Float64* outCycleStartBeat, Float64* outCycleEndBeat) {
  // Same pattern as CallHostBeatAndTempo.
  CHostCall call(*this);
  const HostCallbackInfo* info = call.Info();
  if (!info || !info->transportStateProc) return kAudioUnitErr_CannotDoInCurrentContext;
  return info->transportStateProc(info->hostUserData, outIsPlaying, outTransportStateChanged,
                                  outCurrentSampleInTimeLine, outIsCycling, outCycleStartBeat,
                                  outCycleEndBeat);
}

// ---------------------------------------------------------------------------
// Component calls

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* p) {
  switch (p->what) {
    case kAudioUnitInitializeSelect:
      return DoInitialize();
    case kAudioUnitUninitializeSelect:
      DoCleanup();
      return noErr;
    // Both outputs are optional; each is written only if given and only on success.
    case kAudioUnitGetPropertyInfoSelect: {
      UInt32 size = 0;
      Boolean writable = false;
      OSStatus err = DispatchGetPropertyInfo(p->propertyID, p->scope, p->element, size, writable);
      if (err == noErr) {
        if (p->ioDataSize) *p->ioDataSize = size;
        if (p->outWritable) *p->outWritable = writable;
      }
      return err;
    }
    case kAudioUnitGetPropertySelect:
      return _DispatchGetPropertyCall(p);
    case kAudioUnitSetPropertySelect:
      // inData is checked for null; inDataSize is passed as the host gave it.
      if (!p->inData) return kAudio_ParamError;
      return DispatchSetProperty(p->propertyID, p->scope, p->element, p->inData, p->inDataSize);
    case kAudioUnitGetParameterSelect:
      if (!p->outValue) return kAudio_ParamError;
      return GetParameter(p->parameterID, p->scope, p->element, *p->outValue);
    case kAudioUnitSetParameterSelect:
      return SetParameter(p->parameterID, p->scope, p->element, p->value, p->bufferOffset);
    case kAudioUnitRenderSelect:
      // Every reference handed to DoRender is checked for null first.
      if (!p->ioActionFlags || !p->timeStamp || !p->ioData) return kAudio_ParamError;
      return DoRender(*p->ioActionFlags, *p->timeStamp, p->busNumber, p->numberFrames, *p->ioData);
    case kAudioUnitResetSelect: {
      // Reset runs under the set-up lock, like formats and initialization.
      std::lock_guard<std::recursive_mutex> setup(mSetupLock);
      return Reset(p->scope, p->element);
    }
    default:
      // Selectors not handled here go to the component base.
      return ComponentBase::ComponentEntryDispatch(p);
  }
}
