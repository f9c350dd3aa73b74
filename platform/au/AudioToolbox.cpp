#include "platform/au/AudioToolbox.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/au/HostProcedures.h"
#include "platform/au/HostTime.h"

struct OpaqueAUListener {
  bool isEvent;
  AUParameterListenerProc paramProc;
  AUEventListenerProc eventProc;
  void* refCon;
  // Names the listener to its deliveries: a listener made later at the
  // address of a disposed one is another listener.
  UInt64 id;
};

namespace {

struct REGISTRATION {
  OpaqueAUListener* listener;
  void* object;
  AudioUnitEvent event;  // for parameter listeners: type value change with the parameter
  UInt64 serial;         // names the registration to the deliveries collected for it
};

// A delivery whose procedure is running: the registration it serves, its
// listener's id and the thread it runs on. A dispose or a removal waits
// until none of its registrations or its listener has one on another
// thread (see WaitForDeliveries for the ones it leaves).
struct RUNNING_DELIVERY {
  UInt64 serial;
  UInt64 listenerId;
  std::thread::id thread;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Signalled under Lock() whenever a delivery ends or a thread inside a
// procedure begins to wait.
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

// Threads inside a procedure that wait for other threads' procedures (in a
// dispose, a removal or a set of a unit's host callbacks), once per wait.
std::vector<std::thread::id>& WaitingThreads() {
  static std::vector<std::thread::id>* list = new std::vector<std::thread::id>;
  return *list;
}

UInt64 g_nextSerial = 1;  // under Lock()
UInt64 g_nextListenerId = 1;  // under Lock()

// The host's procedures this thread is running now.
__attribute__((tls_model("initial-exec"))) thread_local int t_procedureDepth = 0;

// With Lock() held.
bool IsWaitingLocked(std::thread::id thread) {
  const auto& waiting = WaitingThreads();
  return std::find(waiting.begin(), waiting.end(), thread) != waiting.end();
}

// With Lock() held: marks this thread as waiting (a wait for its
// procedures may now stop waiting), or ends one such mark.
void MarkWaitingLocked() {
  WaitingThreads().push_back(std::this_thread::get_id());
  DeliveryEnded().notify_all();
}

void UnmarkWaitingLocked() {
  auto& waiting = WaitingThreads();
  waiting.erase(std::find(waiting.begin(), waiting.end(), std::this_thread::get_id()));
}

// Marks this thread as waiting while it lives, when it waits from inside a
// procedure; made and ended with Lock() held.
class CWaitMarkLocked {
 public:
  CWaitMarkLocked() : m_marked(InHostProcedure()) {
    if (m_marked) MarkWaitingLocked();
  }
  ~CWaitMarkLocked() {
    if (m_marked) UnmarkWaitingLocked();
  }
  bool MayLeave(std::thread::id thread) const { return m_marked && IsWaitingLocked(thread); }
  CWaitMarkLocked(const CWaitMarkLocked&) = delete;
  CWaitMarkLocked& operator=(const CWaitMarkLocked&) = delete;

 private:
  const bool m_marked;
};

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

// One delivery's procedure running on this thread, from the time it is
// listed (with Lock() held) until the scope ends, however the procedure
// ends: a procedure that throws, or whose thread is cancelled, leaves no
// delivery behind for a dispose to wait for.
class CRunningDelivery {
 public:
  CRunningDelivery(UInt64 serial, UInt64 listenerId) : m_serial(serial) {
    RunningDeliveries().push_back({serial, listenerId, std::this_thread::get_id()});
  }
  ~CRunningDelivery() {
    {
      std::lock_guard<std::mutex> guard(Lock());
      auto& running = RunningDeliveries();
      const std::thread::id self = std::this_thread::get_id();
      running.erase(std::find_if(running.begin(), running.end(), [&](const RUNNING_DELIVERY& d) {
        return d.serial == m_serial && d.thread == self;
      }));
    }
    DeliveryEnded().notify_all();
  }
  CRunningDelivery(const CRunningDelivery&) = delete;
  CRunningDelivery& operator=(const CRunningDelivery&) = delete;

 private:
  const UInt64 m_serial;
};

// Calls deliver(listener, object) for each registration collected that is
// still registered when its turn comes (one removed or disposed meanwhile
// hears nothing more), marked as running while the procedure runs.
template <typename DELIVER>
void Deliver(const std::vector<UInt64>& serials, DELIVER deliver) {
  for (UInt64 serial : serials) {
    OpaqueAUListener listener;
    void* object;
    std::optional<CRunningDelivery> running;
    {
      std::lock_guard<std::mutex> guard(Lock());
      const auto& regs = Registrations();
      auto r = std::find_if(regs.begin(), regs.end(),
                            [&](const REGISTRATION& reg) { return reg.serial == serial; });
      if (r == regs.end()) continue;
      // Copied: a procedure may dispose of its own listener.
      listener = *r->listener;
      object = r->object;
      running.emplace(serial, listener.id);
    }
    CHostProcedureScope inProcedure;
    deliver(listener, object);
  }
}

// Waits (with lock, which holds Lock()) until no delivery that matches runs
// on another thread. One on this thread is the procedure that called: it is
// not waited for (it could not end), and it goes on at its own risk. Called
// from inside a procedure, it does not wait for a delivery whose thread
// waits in such a call too (see HostProcedures.h): that procedure may still
// be running when the call returns.
template <typename MATCH>
void WaitForDeliveries(std::unique_lock<std::mutex>& lock, MATCH match) {
  const std::thread::id self = std::this_thread::get_id();
  CWaitMarkLocked waiting;
  DeliveryEnded().wait(lock, [&] {
    const auto& running = RunningDeliveries();
    return std::none_of(running.begin(), running.end(), [&](const RUNNING_DELIVERY& d) {
      return d.thread != self && match(d) && !waiting.MayLeave(d.thread);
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
  listener->id = g_nextListenerId++;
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

CHostProcedureScope::CHostProcedureScope() { ++t_procedureDepth; }

CHostProcedureScope::~CHostProcedureScope() { --t_procedureDepth; }

bool InHostProcedure() { return t_procedureDepth > 0; }

CProcedureWaitScope::CProcedureWaitScope() : m_marked(InHostProcedure()) {
  if (!m_marked) return;
  std::lock_guard<std::mutex> guard(Lock());
  MarkWaitingLocked();
}

CProcedureWaitScope::~CProcedureWaitScope() {
  if (!m_marked) return;
  std::lock_guard<std::mutex> guard(Lock());
  UnmarkWaitingLocked();
}

bool CProcedureWaitScope::MayLeave(std::thread::id thread) const {
  if (!m_marked) return false;
  std::lock_guard<std::mutex> guard(Lock());
  return IsWaitingLocked(thread);
}

OSStatus AUListenerCreate(AUParameterListenerProc proc, void* refCon,
                          AUParameterListenerRef* outListener) {
  if (!proc || !outListener) return kAudio_ParamError;
  return Create(new OpaqueAUListener{false, proc, nullptr, refCon, 0}, outListener);
}

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon,
                               AUEventListenerRef* outListener) {
  if (!proc || !outListener) return kAudio_ParamError;
  return Create(new OpaqueAUListener{true, nullptr, proc, refCon, 0}, outListener);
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
  const UInt64 id = listener->id;
  WaitForDeliveries(lock, [&](const RUNNING_DELIVERY& d) { return d.listenerId == id; });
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
