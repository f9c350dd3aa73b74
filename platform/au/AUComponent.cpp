/*
 * Keeps a process-wide registry of component records (description, name, version, entry procedure)
 * and the instance records that tie a component to the storage its open call sets. Each
 * AudioComponent and AudioUnit call is turned into a zeroed ComponentParameters record and sent to
 * the component's entry procedure. Registration, lookup and the registered check before opening
 * take the registry lock; the forwarding calls take none. AudioComponentInstanceNew must come
 * first: each later unit call reaches the entry with the instance's storage, until
 * AudioComponentInstanceDispose sends close and frees the instance record.
 */
#include "platform/au/AUComponent.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

// One registry entry. A new registration with the same entry and a byte-identical desc reuses this
// record instead of adding another.
struct OpaqueAudioComponent {
  AudioComponentDescription desc;
  std::string name;
  UInt32 version;
  AudioComponentEntryProc entry;
  // False once unregistered: the record stays (instances and callers may
  // still hold its address) but is found no more, and a later registration
  // of the same entry and description takes it up again.
  bool registered;
};

// What an AudioComponentInstance points to. storage is null until the entry's open call stores it,
// for example through SetComponentInstanceStorage.
struct ComponentInstanceRecord {
  OpaqueAudioComponent* component;
  void* storage;
};

namespace {

// A function-local static, so the lock is built on first use, even when a registration runs from
// another static initializer.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

// Records are never freed, so their addresses stay valid; an unregistered
// one is kept for its entry and description to be registered again (a
// binary unloaded and loaded again), so the records do not grow with
// reloads.
std::deque<OpaqueAudioComponent>& Registry() {
  // Allocated with new and never deleted, so it outlives static destruction. A deque keeps earlier
  // elements' addresses across push_back, which the returned AudioComponent pointers rely on.
  static std::deque<OpaqueAudioComponent>* registry = new std::deque<OpaqueAudioComponent>;
  return *registry;
}

// A zero field in want matches anything. For example, want {type X, subtype 0, manufacturer 0}
// matches every component of type X.
bool Matches(const AudioComponentDescription& have, const AudioComponentDescription& want) {
  return (!want.componentType || want.componentType == have.componentType) &&
         (!want.componentSubType || want.componentSubType == have.componentSubType) &&
         (!want.componentManufacturer || want.componentManufacturer == have.componentManufacturer);
}

// Zeroed, so every field a call does not set reaches the entry as 0 or null.
ComponentParameters NewCall(SInt16 what) {
  ComponentParameters p;
  memset(&p, 0, sizeof(p));
  p.what = what;
  return p;
}

// A call addressed to one element of one scope (properties, parameters,
// reset).
ComponentParameters NewElementCall(SInt16 what, AudioUnitScope scope, AudioUnitElement element) {
  ComponentParameters p = NewCall(what);
  p.scope = scope;
  p.element = element;
  return p;
}

// Refuses a null instance, or one whose open never stored storage, with badComponentInstance.
// Otherwise the instance's storage is the entry's second argument.
OSStatus Call(ComponentInstance unit, ComponentParameters& p) {
  if (!unit || !unit->component || !unit->storage) return badComponentInstance;
  return unit->component->entry(&p, unit->storage);
}

}  // namespace

// Returns null for a null desc or entry. A matching record that is still registered keeps its old
// name and version; an unregistered one is revived with the new ones.
AudioComponent AudioComponentRegister(const AudioComponentDescription* desc, const char* name,
                                      UInt32 version, AudioComponentEntryProc entry) {
  if (!desc || !entry) return nullptr;
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (OpaqueAudioComponent& c : Registry())
    if (c.entry == entry && memcmp(&c.desc, desc, sizeof(*desc)) == 0) {
      if (!c.registered) {
        c.name = name ? name : "";
        c.version = version;
        c.registered = true;
      }
      return &c;
    }
  // Appended at the end, so AudioComponentFindNext visits components in the order they were first
  // registered.
  Registry().push_back({*desc, name ? name : "", version, entry, true});
  return &Registry().back();
}

// Only clears the flag. An address not in the registry, or a second unregister of the same record,
// gives kAudio_ParamError.
OSStatus AudioComponentUnregister(AudioComponent component) {
  if (!component) return kAudio_ParamError;
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (OpaqueAudioComponent& c : Registry())
    if (&c == component) {
      if (!c.registered) return kAudio_ParamError;
      c.registered = false;
      return noErr;
    }
  return kAudio_ParamError;
}

// Unregisters every record of this entry, whatever its description.
void AudioComponentUnregisterEntry(AudioComponentEntryProc entry) {
  if (!entry) return;
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (OpaqueAudioComponent& c : Registry())
    if (c.entry == entry) c.registered = false;
}

// A null desc matches every component. A null after starts at the first record; otherwise records
// up to and including after are skipped. An unregistered after still marks the position, though it
// is never returned itself.
AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* desc) {
  AudioComponentDescription any;
  memset(&any, 0, sizeof(any));
  const AudioComponentDescription& want = desc ? *desc : any;
  std::lock_guard<std::mutex> guard(RegistryLock());
  bool passed = after == nullptr;
  for (OpaqueAudioComponent& c : Registry()) {
    if (!passed) {
      passed = &c == after;
      continue;
    }
    if (c.registered && Matches(c.desc, want)) return &c;
  }
  return nullptr;
}

OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* out) {
  if (!component || !out) return kAudio_ParamError;
  *out = component->desc;
  return noErr;
}

const char* AudioComponentGetName(AudioComponent component) {
  return component ? component->name.c_str() : "";
}

OSStatus AudioComponentGetVersion(AudioComponent component, UInt32* out) {
  if (!component || !out) return kAudio_ParamError;
  *out = component->version;
  return noErr;
}

// The lock is dropped before the open call, so the entry may itself register or look up components
// without deadlocking on the non-recursive mutex.
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* out) {
  if (!component || !out) return kAudio_ParamError;
  *out = nullptr;
  {
    // An unregistered entry may lie in unloaded code: it is not called.
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (!component->registered) return badComponentInstance;
  }
  ComponentInstanceRecord* record = new ComponentInstanceRecord{component, nullptr};
  ComponentParameters p = NewCall(kComponentOpenSelect);
  p.instance = record;
  // The open call gets null storage and the new record in p.instance; storing the instance's
  // storage is up to the entry.
  OSStatus err = component->entry(&p, nullptr);
  // An open that reports noErr but stores no storage still counts as a failure. The record is
  // deleted and *out stays null.
  if (err == noErr && !record->storage) err = badComponentInstance;
  if (err != noErr) {
    delete record;
    return err;
  }
  *out = record;
  return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
  if (!instance) return badComponentInstance;
  ComponentParameters p = NewCall(kComponentCloseSelect);
  OSStatus err = Call(instance, p);
  // The record is freed whatever close returned, so the handle is dead afterwards; the result is
  // close's status (badComponentInstance when storage was never set).
  delete instance;
  return err;
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance) {
  return instance ? instance->component : nullptr;
}

void* GetComponentInstanceStorage(ComponentInstance instance) {
  return instance ? instance->storage : nullptr;
}

void SetComponentInstanceStorage(ComponentInstance instance, void* storage) {
  if (instance) instance->storage = storage;
}

// ---------------------------------------------------------------------------

OSStatus AudioUnitInitialize(AudioUnit unit) {
  // Each forwarding call below packs its arguments into the record and returns the entry's status.
  // Caller pointers pass through unchanged for the entry to write through.
  ComponentParameters p = NewCall(kAudioUnitInitializeSelect);
  return Call(unit, p);
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  ComponentParameters p = NewCall(kAudioUnitUninitializeSelect);
  return Call(unit, p);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize,
                                  Boolean* outWritable) {
  ComponentParameters p = NewElementCall(kAudioUnitGetPropertyInfoSelect, scope, element);
  p.propertyID = id;
  p.ioDataSize = outDataSize;
  p.outWritable = outWritable;
  return Call(unit, p);
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize) {
  ComponentParameters p = NewElementCall(kAudioUnitGetPropertySelect, scope, element);
  p.propertyID = id;
  p.outData = outData;
  p.ioDataSize = ioDataSize;
  return Call(unit, p);
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize) {
  ComponentParameters p = NewElementCall(kAudioUnitSetPropertySelect, scope, element);
  p.propertyID = id;
  p.inData = inData;
  p.inDataSize = inDataSize;
  return Call(unit, p);
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
  ComponentParameters p = NewElementCall(kAudioUnitGetParameterSelect, scope, element);
  p.parameterID = id;
  p.outValue = outValue;
  return Call(unit, p);
}

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               UInt32 bufferOffsetInFrames) {
  ComponentParameters p = NewElementCall(kAudioUnitSetParameterSelect, scope, element);
  p.parameterID = id;
  p.value = value;
  p.bufferOffset = bufferOffsetInFrames;
  return Call(unit, p);
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData) {
  ComponentParameters p = NewCall(kAudioUnitRenderSelect);
  p.ioActionFlags = ioActionFlags;
  p.timeStamp = inTimeStamp;
  p.busNumber = inOutputBusNumber;
  p.numberFrames = inNumberFrames;
  p.ioData = ioData;
  return Call(unit, p);
}

OSStatus AudioUnitReset(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
  ComponentParameters p = NewElementCall(kAudioUnitResetSelect, scope, element);
  return Call(unit, p);
}

OSStatus MusicDeviceMIDIEvent(AudioUnit unit, UInt32 status, UInt32 data1, UInt32 data2,
                              UInt32 offsetSampleFrame) {
  // Built with NewCall, so scope and element reach the entry as 0.
  ComponentParameters p = NewCall(kMusicDeviceMIDIEventSelect);
  p.status = status;
  p.data1 = data1;
  p.data2 = data2;
  p.offsetSampleFrame = offsetSampleFrame;
  return Call(unit, p);
}
