#include "platform/au/AudioToolbox.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/au/HostTime.h"

struct OpaqueAUListener {
  bool isEvent;
  AUParameterListenerProc paramProc;
  AUEventListenerProc eventProc;
  void* refCon;
};

namespace {

struct REGISTRATION {
  OpaqueAUListener* listener;
  void* object;
  AudioUnitEvent event;  // for parameter listeners: type value change with the parameter
  UInt64 serial;         // names the registration to the deliveries collected for it
};

// A delivery whose procedure is running: the registration it serves, its
// listener and the thread it runs on. A dispose or a removal waits until
// none of its registrations or its listener has one on another thread.
struct RUNNING_DELIVERY {
  UInt64 serial;
  const OpaqueAUListener* listener;
  std::thread::id thread;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Signalled under Lock() whenever a delivery ends.
std::condition_variable& DeliveryEnded() {
  static std::condition_variable* ended = new std::condition_variable;
  return *ended;
}

std::vector<REGISTRATION>& Registrations() {
  static std::vector<REGISTRATION>* list = new std::vector<REGISTRATION>;
  return *list;
}

std::vector<OpaqueAUListener*>& Listeners() {
  static std::vector<OpaqueAUListener*>* list = new std::vector<OpaqueAUListener*>;
  return *list;
}

std::vector<RUNNING_DELIVERY>& RunningDeliveries() {
  static std::vector<RUNNING_DELIVERY>* list = new std::vector<RUNNING_DELIVERY>;
  return *list;
}

UInt64 g_nextSerial = 1;  // under Lock()

bool SameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b) {
  return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID &&
         a.mScope == b.mScope && a.mElement == b.mElement;
}

bool SameProperty(const AudioUnitProperty& a, const AudioUnitProperty& b) {
  return a.mAudioUnit == b.mAudioUnit && a.mPropertyID == b.mPropertyID && a.mScope == b.mScope &&
         a.mElement == b.mElement;
}

bool SameTarget(const AudioUnitEvent& a, const AudioUnitEvent& b) {
  if (a.mEventType != b.mEventType) return false;
  if (a.mEventType == kAudioUnitEvent_PropertyChange)
    return SameProperty(a.mArgument.mProperty, b.mArgument.mProperty);
  return SameParameter(a.mArgument.mParameter, b.mArgument.mParameter);
}

bool IsKnownListener(OpaqueAUListener* listener) {
  auto& all = Listeners();
  return std::find(all.begin(), all.end(), listener) != all.end();
}

AudioUnitEvent ValueChangeOf(const AudioUnitParameter& parameter) {
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = parameter;
  return event;
}

// The registrations of listeners of the given kind for the event, less the
// sender's.
std::vector<UInt64> Collect(bool events, const AudioUnitEvent& event,
                            OpaqueAUListener* sendingListener, void* sendingObject) {
  std::vector<UInt64> out;
  std::lock_guard<std::mutex> guard(Lock());
  for (const REGISTRATION& r : Registrations()) {
    if (r.listener->isEvent != events || !SameTarget(r.event, event)) continue;
    if (sendingListener && r.listener == sendingListener &&
        (!sendingObject || r.object == sendingObject))
      continue;
    out.push_back(r.serial);
  }
  return out;
}

// Calls deliver(listener, object) for each registration collected that is
// still registered when its turn comes (one removed or disposed meanwhile
// hears nothing more), marked as running while the procedure runs.
template <typename DELIVER>
void Deliver(const std::vector<UInt64>& serials, DELIVER deliver) {
  const std::thread::id self = std::this_thread::get_id();
  for (UInt64 serial : serials) {
    OpaqueAUListener listener;
    void* object;
    {
      std::lock_guard<std::mutex> guard(Lock());
      const auto& regs = Registrations();
      auto r = std::find_if(regs.begin(), regs.end(),
                            [&](const REGISTRATION& reg) { return reg.serial == serial; });
      if (r == regs.end()) continue;
      // Copied: a procedure may dispose of its own listener.
      listener = *r->listener;
      object = r->object;
      RunningDeliveries().push_back({serial, r->listener, self});
    }
    deliver(listener, object);
    {
      std::lock_guard<std::mutex> guard(Lock());
      auto& running = RunningDeliveries();
      running.erase(std::find_if(running.begin(), running.end(), [&](const RUNNING_DELIVERY& d) {
        return d.serial == serial && d.thread == self;
      }));
    }
    DeliveryEnded().notify_all();
  }
}

// Waits (with lock, which holds Lock()) until no delivery that matches runs
// on another thread. One on this thread is the procedure that called: it is
// not waited for (it could not end), and it goes on at its own risk.
template <typename MATCH>
void WaitForDeliveries(std::unique_lock<std::mutex>& lock, MATCH match) {
  const std::thread::id self = std::this_thread::get_id();
  DeliveryEnded().wait(lock, [&] {
    const auto& running = RunningDeliveries();
    return std::none_of(running.begin(), running.end(), [&](const RUNNING_DELIVERY& d) {
      return d.thread != self && match(d);
    });
  });
}

void DeliverValue(const AudioUnitParameter& parameter, AudioUnitParameterValue value,
                  OpaqueAUListener* sendingListener, void* sendingObject) {
  Deliver(Collect(false, ValueChangeOf(parameter), sendingListener, sendingObject),
          [&](const OpaqueAUListener& listener, void* object) {
            listener.paramProc(listener.refCon, object, &parameter, value);
          });
}

OSStatus Create(OpaqueAUListener* listener, OpaqueAUListener** out) {
  std::lock_guard<std::mutex> guard(Lock());
  Listeners().push_back(listener);
  *out = listener;
  return noErr;
}

OSStatus Register(OpaqueAUListener* listener, void* object, const AudioUnitEvent& event) {
  std::lock_guard<std::mutex> guard(Lock());
  if (!IsKnownListener(listener)) return kAudio_ParamError;
  for (const REGISTRATION& r : Registrations())
    if (r.listener == listener && r.object == object && SameTarget(r.event, event)) return noErr;
  Registrations().push_back({listener, object, event, g_nextSerial++});
  return noErr;
}

OSStatus Unregister(OpaqueAUListener* listener, void* object, const AudioUnitEvent& event) {
  std::unique_lock<std::mutex> lock(Lock());
  if (!IsKnownListener(listener)) return kAudio_ParamError;
  auto& regs = Registrations();
  auto removed = std::find_if(regs.begin(), regs.end(), [&](const REGISTRATION& r) {
    return r.listener == listener && r.object == object && SameTarget(r.event, event);
  });
  if (removed == regs.end()) return noErr;
  const UInt64 serial = removed->serial;
  regs.erase(removed);
  // The host may free the object once this returns.
  WaitForDeliveries(lock, [&](const RUNNING_DELIVERY& d) { return d.serial == serial; });
  return noErr;
}

}  // namespace

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon,
                          AUParameterListenerRef* outListener) {
  if (!proc || !outListener) return kAudio_ParamError;
  return Create(new OpaqueAUListener{false, proc, nullptr, refCon}, outListener);
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon,
                               AUEventListenerRef* outListener) {
  if (!proc || !outListener) return kAudio_ParamError;
  return Create(new OpaqueAUListener{true, nullptr, proc, refCon}, outListener);
}

OSStatus AUListenerDispose(AUParameterListenerRef listener) {
  std::unique_lock<std::mutex> lock(Lock());
  auto& all = Listeners();
  auto it = std::find(all.begin(), all.end(), listener);
  if (it == all.end()) return kAudio_ParamError;
  all.erase(it);
  auto& regs = Registrations();
  regs.erase(std::remove_if(regs.begin(), regs.end(),
                            [&](const REGISTRATION& r) { return r.listener == listener; }),
             regs.end());
  // No delivery starts from here on; the host may free what the listener's
  // procedure reaches once this returns.
  WaitForDeliveries(lock, [&](const RUNNING_DELIVERY& d) { return d.listener == listener; });
  delete listener;
  return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef listener, void* object,
                                const AudioUnitParameter* parameter) {
  if (!listener || !parameter || listener->isEvent) return kAudio_ParamError;
  return Register(listener, object, ValueChangeOf(*parameter));
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef listener, void* object,
                                   const AudioUnitParameter* parameter) {
  if (!listener || !parameter || listener->isEvent) return kAudio_ParamError;
  return Unregister(listener, object, ValueChangeOf(*parameter));
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                     const AudioUnitEvent* event) {
  if (!listener || !event || !listener->isEvent) return kAudio_ParamError;
  if (event->mEventType > kAudioUnitEvent_PropertyChange) return kAudio_ParamError;
  return Register(listener, object, *event);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event) {
  if (!listener || !event || !listener->isEvent) return kAudio_ParamError;
  return Unregister(listener, object, *event);
}

OSStatus AUParameterSet(AUParameterListenerRef sendingListener, void* sendingObject,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        UInt32 bufferOffsetInFrames) {
  if (!parameter) return kAudio_ParamError;
  OSStatus err = AudioUnitSetParameter(parameter->mAudioUnit, parameter->mParameterID,
                                       parameter->mScope, parameter->mElement, value,
                                       bufferOffsetInFrames);
  if (err != noErr) return err;
  DeliverValue(*parameter, value, sendingListener, sendingObject);
  return noErr;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef sendingListener, void* sendingObject,
                                   const AudioUnitParameter* parameter) {
  if (!parameter) return kAudio_ParamError;
  AudioUnitParameterValue value = 0.0f;
  OSStatus err = AudioUnitGetParameter(parameter->mAudioUnit, parameter->mParameterID,
                                       parameter->mScope, parameter->mElement, &value);
  if (err != noErr) return err;
  DeliverValue(*parameter, value, sendingListener, sendingObject);
  return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sendingListener, void* sendingObject,
                               const AudioUnitEvent* event) {
  if (!event) return kAudio_ParamError;
  AudioUnitParameterValue value = 0.0f;
  if (event->mEventType == kAudioUnitEvent_ParameterValueChange) {
    const AudioUnitParameter& p = event->mArgument.mParameter;
    AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
  }
  UInt64 now = mach_absolute_time();
  Deliver(Collect(true, *event, sendingListener, sendingObject),
          [&](const OpaqueAUListener& listener, void* object) {
            listener.eventProc(listener.refCon, object, event, now, value);
          });
  return noErr;
}
