#pragma once
// Base class of an Audio Unit: scopes and elements, stream formats, maximum
// frames per render, the standard properties, parameters, render buffer
// handling, saved state and the host's time callbacks. A unit derives from
// it (or from MusicDeviceBase) and overrides the virtuals it needs.
//
// Saved state (kAudioUnitProperty_ClassInfo) is a dictionary with the keys
// "type", "subtype", "manufacturer" and "version" (numbers), "name" (string)
// and "data": the parameter values of every scope and element, as records of
// big-endian words (scope, element, count, then count pairs of parameter id
// and float bits). Derived units add their own keys to the same dictionary.

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/au/AUComponent.h"
#include "platform/au/AUScope.h"

class CProcedureWaitScope;

class AUBase : public ComponentBase {
 public:
  static constexpr UInt32 kDefaultMaxFramesPerSlice = 1024;
  static constexpr UInt32 kMaxFramesPerSliceLimit = 32768;
  static constexpr double kDefaultSampleRate = 44100.0;

  AUBase(AudioComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements,
         UInt32 numGroupElements = 0);
  ~AUBase() override;

  void PostConstructor() override { CreateElements(); }
  // Builds the scopes' elements once; later calls do nothing.
  void CreateElements();

  // Life cycle -----------------------------------------------------------------

  // Set-up calls (initialize, uninitialize, reset, the stream formats and
  // the maximum frames per slice) never run beside a render, but may come
  // on any thread beside any other call and beside each other: the
  // component calls run them one at a time under the unit's set-up lock,
  // and the format and maximum-frames property reads take the same lock,
  // so a read gives the values before a change or after it, never a mix.
  // Renders take no lock: they read the formats and sizes as they stand.
  OSStatus DoInitialize();  // Initialize, then the output buffers
  void DoCleanup();
  bool IsInitialized() const { return mInitialized.load(std::memory_order_acquire); }
  virtual OSStatus Initialize() { return noErr; }
  virtual void Cleanup() {}
  virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) { return noErr; }

  // Properties -------------------------------------------------------------------
  // The Dispatch functions answer the standard properties and pass every other
  // id to the virtuals, whose defaults answer kAudioUnitErr_InvalidProperty.

  OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, UInt32& outDataSize,
                                   Boolean& outWritable);
  OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, void* outData);
  OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, const void* inData, UInt32 inDataSize);

  virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, UInt32& outDataSize,
                                   Boolean& outWritable);
  virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, void* outData);
  virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, const void* inData, UInt32 inDataSize);

  // Parameters ---------------------------------------------------------------------

  virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue& outValue);
  virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                AudioUnitElement element, AudioUnitParameterValue value,
                                UInt32 bufferOffsetInFrames);
  // Default: kAudioUnitErr_InvalidParameter.
  virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                    AudioUnitParameterInfo& outInfo);
  // Null outStrings asks only whether there are strings. Default: invalid property.
  virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                            CFArrayRef* outStrings);

  // Formats and sizes ------------------------------------------------------------------

  // Default: writable while not initialized.
  virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
  // The supported channel configurations; 0 when any is accepted.
  virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) { return 0; }
  // Default: stores the format in the element (it must be usable) and, when
  // initialized, reallocates the element's buffers.
  virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                      const CAStreamBasicDescription& prevFormat,
                                      const CAStreamBasicDescription& newFormat);
  const CAStreamBasicDescription& GetStreamFormat(AudioUnitScope scope, AudioUnitElement element);
  // Default: stores n and, when initialized, reallocates the output buffers.
  virtual OSStatus SetMaxFramesPerSlice(UInt32 n);
  UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice.load(std::memory_order_relaxed); }

  // Render -------------------------------------------------------------------------------

  // Refuses renders before initialization and of more frames than the maximum,
  // readies the output element's buffers, runs Render and hands the buffers
  // back in ioData.
  OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData);
  // Renders into the output elements' buffer lists. Default: silence.
  virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames);

  // State ----------------------------------------------------------------------------------

  // A new mutable dictionary (a CFMutableDictionaryRef; the caller releases
  // it) as described at the top. Overrides add their keys to it.
  virtual OSStatus SaveState(CFPropertyListRef* outData);
  // Takes the parameter values of a state saved by the same kind of unit.
  // A state of another unit kind, or one that is not a dictionary or holds
  // malformed data, is refused with kAudioUnitErr_InvalidPropertyValue and
  // changes nothing.
  virtual OSStatus RestoreState(CFPropertyListRef inData);
  // Whether a saved state names this unit's type, subtype and manufacturer.
  bool IsOwnState(CFDictionaryRef state) const;

  // Editor components --------------------------------------------------------------------------

  virtual int GetNumCustomUIComponents() { return 0; }
  virtual void GetUIComponentDescs(ComponentDescription* inDescArray) {}

  // Access -----------------------------------------------------------------------------------

  AUScope& GetScope(AudioUnitScope scope);  // unknown scopes give the global scope
  bool IsValidScope(AudioUnitScope scope) const { return scope <= kAudioUnitScope_Group; }
  AUElement* Globals() { return mGlobal.GetElement(0); }
  AUScope& Inputs() { return mInputs; }
  AUScope& Outputs() { return mOutputs; }
  AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element);  // null when none
  AUIOElement* GetIOElement(AudioUnitScope scope, AudioUnitElement element);
  AUOutputElement* GetOutput(AudioUnitElement element) { return mOutputs.GetIOElement(element); }
  AUInputElement* GetInput(AudioUnitElement element) { return mInputs.GetIOElement(element); }

  // The host's time callbacks; kAudioUnitErr_CannotDoInCurrentContext when the
  // host gave none (or kept rewriting them through the whole call, or more
  // than HOST_CALL_SLOTS calls run on the unit at once), else the callback's
  // own result. The host may set or clear its callbacks
  // (kAudioUnitProperty_HostCallbacks) from another thread while a render
  // calls these: each call takes one whole copy of the callbacks and calls
  // only a procedure of that copy, with that copy's user data, and a set
  // made outside any host procedure returns only once no call still uses
  // the callbacks it replaced (so the host may free their user data as soon
  // as the set returns). A procedure (a time callback of any unit, or a
  // listener's procedure) may itself set the callbacks or read them back,
  // on any unit: the set does not wait for the call it is made from, nor
  // for a call whose thread is itself waiting in such a set or in a
  // listener's dispose or removal (platform/au/HostProcedures.h); such a
  // call may still be running when the set returns, so the host frees the
  // replaced user data only once that call is over. However a procedure
  // ends (a return, an exception, a cancelled thread), its call is over.
  // These calls take no lock and never wait.
  OSStatus CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo);
  OSStatus CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat,
                                       Float32* outTimeSig_Numerator,
                                       UInt32* outTimeSig_Denominator,
                                       Float64* outCurrentMeasureDownBeat);
  OSStatus CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                  Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                  Float64* outCycleStartBeat, Float64* outCycleEndBeat);

  OSStatus ComponentEntryDispatch(ComponentParameters* params) override;

 private:
  OSStatus _ReallocateBuffers();
  OSStatus _DispatchGetPropertyCall(ComponentParameters* params);
  // The host's callbacks, stored and read as one record (see below). A set
  // returns once no other thread's call uses the record it replaced (but
  // for the calls HostProcedures.h lets a set from a procedure leave).
  void _SetHostCallbacks(const HostCallbackInfo& info);
  // The record in use, whole (for a read of the property).
  HostCallbackInfo _GetHostCallbacks();
  // Takes a call slot and a whole copy of the record in use into out: the
  // slot's index, or -1 when every slot is taken or writers kept switching
  // the record during all attempts. _EndHostCall frees the slot once the
  // procedure (if any) has returned. CHostCall pairs them.
  int _BeginHostCall(HostCallbackInfo& out);
  void _EndHostCall(int slot);
  class CHostCall;
  // Whether a call still copies the record of generation g (a short step
  // that never waits).
  bool _HostCallCopying(UInt64 generation) const;
  // Whether a thread other than the caller's is in a call of generation g
  // that waiting (the set's wait scope) may not leave.
  bool _HostCallInProgress(UInt64 generation, std::thread::id self,
                           const CProcedureWaitScope& waiting) const;

  // The host's callbacks in two records, the one in use being that of the
  // current generation (mHostCallbacks[generation & 1]). A writer fills the
  // other record and makes it the one in use by counting the generation up;
  // a reader (the render thread) first writes the generation it will use
  // into a call slot of its own, marked as copying, and then checks that it
  // is still current, retrying when a writer switched in between; once it
  // has its copy it clears the mark and calls the procedure with the
  // generation still in its slot. A writer fills a record only once no
  // slot is copying the generation that last used it (a short step that
  // never waits, so no writer waits for a procedure before its switch), and
  // after the switch waits until no slot of another thread names the
  // generation it replaced: what a reader copied stays whole, and no call
  // of the old callbacks is still running when the set returns (but for
  // those a set from a procedure may leave, HostProcedures.h). Writers are
  // ordered by their own lock but never wait while holding it, so a
  // procedure that a writer waits for may itself set or read the callbacks;
  // readers take no lock and never wait.
  struct HOST_CALLBACK_RECORD {
    std::atomic<void*> userData{nullptr};
    std::atomic<HostCallback_GetBeatAndTempo> beatAndTempo{nullptr};
    std::atomic<HostCallback_GetMusicalTimeLocation> musicalTimeLocation{nullptr};
    std::atomic<HostCallback_GetTransportState> transportState{nullptr};
  };
  // One call in progress: the calling thread, the generation of the record
  // it copies or copied (NO_HOST_CALL while the slot is free or being
  // taken), and whether it is still copying it.
  struct HOST_CALL_SLOT {
    std::atomic<std::thread::id> caller{};
    std::atomic<UInt64> generation{0};
    std::atomic<bool> copying{false};
  };
  static constexpr int HOST_CALL_SLOTS = 8;
  static constexpr UInt64 NO_HOST_CALL = 0;
  // Generations start above NO_HOST_CALL + 1, so that "the generation
  // before the first" names no call either.
  static constexpr UInt64 FIRST_HOST_CALLBACK_GENERATION = 2;
  std::mutex mHostCallbackWriteLock;
  HOST_CALLBACK_RECORD mHostCallbacks[2];
  std::atomic<UInt64> mHostCallbackGeneration{FIRST_HOST_CALLBACK_GENERATION};
  HOST_CALL_SLOT mHostCalls[HOST_CALL_SLOTS];

  // Orders the set-up calls with each other and with the format reads
  // (see DoInitialize). Recursive, so that a set-up call made from inside
  // another (an override calling a Do... function) does not wait for itself.
  std::recursive_mutex mSetupLock;
  bool mElementsCreated = false;
  std::atomic<bool> mInitialized{false};
  UInt32 mInitialInputs;
  UInt32 mInitialOutputs;
  UInt32 mInitialGroups;
  std::atomic<UInt32> mMaxFramesPerSlice{kDefaultMaxFramesPerSlice};
  AUScope mGlobal;
  AUScope mInputs;
  AUScope mOutputs;
  AUScope mGroups;
  CAStreamBasicDescription mNoFormat;
};
