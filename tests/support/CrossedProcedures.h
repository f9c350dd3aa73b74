/*
 * Runs one case of procedures that act on each other from two threads: a unit class built on
 * AUBase, a component registered once for it, and a HOST whose shared state every procedure
 * reaches through the SIDE in its user data. RunCrossing makes two instances and two listeners,
 * installs the crossing callbacks on both units, then starts threads that query a unit's time or
 * notify a parameter. CrossingBeat, CrossingParam and CrossingEvent switch on the HOST's case,
 * meet through CMeeting, make their call and store its status in the HOST's results. After the
 * threads join, RunCrossing checks those results, the counters and the callbacks read back, then
 * disposes of what is left.
 */
#pragma once
// Hosts whose procedures (units' time callbacks, listeners' procedures)
// act on each other from two threads at once. In each crossing case two
// sides enter their procedures, meet there (each waits until the other is
// inside its own), then each makes a call that waits for procedures on
// other threads (a set of a unit's host callbacks, a listener's dispose or
// removal) and that concerns the other side's procedure. Two such waits
// that wait for each other hang for good, so callers run the cases under
// a watchdog. Further cases end a procedure by an exception or by
// cancelling its thread, then let go of it from outside every procedure,
// make a listener at the address of one disposed of while its procedure
// still runs, and fill every call slot of a unit with time callbacks that
// read the callbacks back.
//
// RunCrossing runs one case on threads of its own and answers "" when every
// call returned what it should and the callbacks and listeners left are
// the ones the host set last, else what went wrong.

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/au/AUBase.h"
#include "platform/au/AudioToolbox.h"

enum class CROSSING {
  UNITS_SET_EACH_OTHERS_CALLBACKS,
  TIME_CALLBACK_DISPOSES_A_LISTENER_THAT_SETS_THE_CALLBACKS,
  TIME_CALLBACK_REMOVES_THE_PARAMETER_OF_A_LISTENER_THAT_SETS_THE_CALLBACKS,
  LISTENERS_DISPOSE_OF_EACH_OTHER,
  EVENT_LISTENERS_REMOVE_EACH_OTHERS_EVENT_TYPE,
  TWO_TIME_CALLBACKS_SET_THE_SAME_CALLBACKS,
  EVERY_CALL_SLOT_READS_THE_CALLBACKS_BACK,
  TIME_CALLBACK_THROWS,
  LISTENER_THROWS,
  TIME_CALLBACK_THREAD_CANCELLED,
  LISTENER_THREAD_CANCELLED,
  NEW_LISTENER_AT_A_DISPOSED_ONES_ADDRESS,
};

// Lists every CROSSING value in declaration order, built once on first call; a value added to the
// enum must also be added here or any loop over this list skips it.
inline const std::vector<CROSSING>& AllCrossings() {
  static const std::vector<CROSSING> all = {
      CROSSING::UNITS_SET_EACH_OTHERS_CALLBACKS,
      CROSSING::TIME_CALLBACK_DISPOSES_A_LISTENER_THAT_SETS_THE_CALLBACKS,
      CROSSING::TIME_CALLBACK_REMOVES_THE_PARAMETER_OF_A_LISTENER_THAT_SETS_THE_CALLBACKS,
      CROSSING::LISTENERS_DISPOSE_OF_EACH_OTHER,
      CROSSING::EVENT_LISTENERS_REMOVE_EACH_OTHERS_EVENT_TYPE,
      CROSSING::TWO_TIME_CALLBACKS_SET_THE_SAME_CALLBACKS,
      CROSSING::EVERY_CALL_SLOT_READS_THE_CALLBACKS_BACK,
      CROSSING::TIME_CALLBACK_THROWS,
      CROSSING::LISTENER_THROWS,
      CROSSING::TIME_CALLBACK_THREAD_CANCELLED,
      CROSSING::LISTENER_THREAD_CANCELLED,
      CROSSING::NEW_LISTENER_AT_A_DISPOSED_ONES_ADDRESS,
  };
  return all;
}

inline const char* CrossingName(CROSSING c) {
  switch (c) {
    case CROSSING::UNITS_SET_EACH_OTHERS_CALLBACKS:
      return "two units' time callbacks set each other's callbacks";
    case CROSSING::TIME_CALLBACK_DISPOSES_A_LISTENER_THAT_SETS_THE_CALLBACKS:
      return "a time callback disposes of a listener whose procedure sets the callbacks";
    case CROSSING::TIME_CALLBACK_REMOVES_THE_PARAMETER_OF_A_LISTENER_THAT_SETS_THE_CALLBACKS:
      return "a time callback removes the parameter of a listener whose procedure sets the "
             "callbacks";
    case CROSSING::LISTENERS_DISPOSE_OF_EACH_OTHER:
      return "two listeners dispose of each other";
    case CROSSING::EVENT_LISTENERS_REMOVE_EACH_OTHERS_EVENT_TYPE:
      return "two event listeners remove each other's event type";
    case CROSSING::TWO_TIME_CALLBACKS_SET_THE_SAME_CALLBACKS:
      return "two time callbacks on two threads set the same unit's callbacks";
    case CROSSING::EVERY_CALL_SLOT_READS_THE_CALLBACKS_BACK:
      return "as many time callbacks at once as a unit takes read its callbacks back";
    case CROSSING::TIME_CALLBACK_THROWS:
      return "a time callback throws, then the callbacks are cleared";
    case CROSSING::LISTENER_THROWS:
      return "a listener's procedure throws, then the listener is disposed of";
    case CROSSING::TIME_CALLBACK_THREAD_CANCELLED:
      return "a time callback's thread is cancelled, then the callbacks are cleared";
    case CROSSING::LISTENER_THREAD_CANCELLED:
      return "a listener's thread is cancelled, then the listener is disposed of";
    case CROSSING::NEW_LISTENER_AT_A_DISPOSED_ONES_ADDRESS:
      return "a listener made at a disposed one's address, disposed while the old one's "
             "procedure runs";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to CROSSING.
  return "?";
}

// A unit with four global parameters whose time queries a test may call.
class CCrossingUnit : public AUBase {
 public:
  // Elements are created before Globals() is used, and the global scope gets four indexed
  // parameters; Param(k) only uses IDs 0 and 1 of these.
  explicit CCrossingUnit(AudioComponentInstance instance) : AUBase(instance, 0, 1) {
    CreateElements();
    Globals()->UseIndexedParameters(4);
  }
  using AUBase::CallHostBeatAndTempo;
};

namespace crossing {

// Entry point given to the component registration; each component call is forwarded to a
// CCrossingUnit through ComponentEntryPoint's dispatch.
inline OSStatus CrossingUnitEntry(ComponentParameters* params, void* storage) {
  return ComponentEntryPoint<CCrossingUnit>::Dispatch(params, storage);
}

inline AudioComponent CrossingComponent() {
  static const AudioComponentDescription desc = {kAudioUnitType_MusicDevice, FourCharCode("Xing"),
                                                 FourCharCode("Tvnd"), 0, 0};
  // A function-local static, so registration happens once per process and is thread-safe under
  // C++11; every HOST's two instances come from this one component.
  static AudioComponent component =
      AudioComponentRegister(&desc, "Tvnd: Crossing", 0x10000, CrossingUnitEntry);
  return component;
}

// Used by every busy-wait below so that spinning threads sleep rather than burn a core while
// another thread reaches its point.
inline void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Each side arrives and waits until every side has arrived.
class CMeeting {
 public:
  // m_arrived is never reset, so a meeting serves one round: with two sides the first arrival
  // raises it to 1 and spins, the second raises it to 2 and both leave, and any later Arrive
  // returns at once.
  explicit CMeeting(int sides) : m_sides(sides) {}
  void Arrive() {
    m_arrived.fetch_add(1);
    while (m_arrived.load() < m_sides) Pause();
  }

 private:
  const int m_sides;
  std::atomic<int> m_arrived{0};
};

// Compares the four callback fields one by one; other fields of HostCallbackInfo do not take part.
inline bool SameCallbacks(const HostCallbackInfo& a, const HostCallbackInfo& b) {
  return a.hostUserData == b.hostUserData && a.beatAndTempoProc == b.beatAndTempoProc &&
         a.musicalTimeLocationProc == b.musicalTimeLocationProc &&
         a.transportStateProc == b.transportStateProc;
}

// Declared ahead because the HOST constructor takes the addresses of SteadyBeat and CrossingBeat
// before their definitions, which need HOST complete.
OSStatus SteadyBeat(void* user, Float64* beat, Float64* tempo);
OSStatus CrossingBeat(void* user, Float64* beat, Float64* tempo);
void CrossingParam(void* refCon, void* object, const AudioUnitParameter* parameter,
                   AudioUnitParameterValue value);
void CrossingEvent(void* refCon, void* object, const AudioUnitEvent* event, UInt64,
                   AudioUnitParameterValue value);

struct HOST;

// What a procedure's user data names: the host and the side it plays.
struct SIDE {
  HOST* host;
  // 0 or 1: the slot of the per-side arrays a procedure treats as its own, with 1 - index naming
  // the other side.
  int index;
};

// Time queries a unit runs at once (more are refused).
constexpr int UNIT_CALLS_AT_ONCE = 8;

struct HOST {
  explicit HOST(CROSSING c)
      : crossing(c),
        meeting(c == CROSSING::EVERY_CALL_SLOT_READS_THE_CALLBACKS_BACK ? UNIT_CALLS_AT_ONCE : 2) {
    for (int k = 0; k < 2; ++k) {
      side[k] = {this, k};
      // Each steady set answers its own tempo (100 for unit 0, 101 for unit 1) through a pointer
      // into this HOST, and each crossed set gets its own SIDE, so the two sets of each pair
      // differ in user data.
      tempo[k] = 100.0 + k;
      memset(&crossed[k], 0, sizeof(HostCallbackInfo));
      crossed[k].hostUserData = &side[k];
      crossed[k].beatAndTempoProc = CrossingBeat;
      memset(&steady[k], 0, sizeof(HostCallbackInfo));
      steady[k].hostUserData = &tempo[k];
      steady[k].beatAndTempoProc = SteadyBeat;
    }
  }

  OSStatus SetCallbacks(int k, const HostCallbackInfo& info) {
    return AudioUnitSetProperty(unit[k], kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global,
                                0, &info, sizeof(info));
  }
  HostCallbackInfo ReadCallbacks(int k) {
    HostCallbackInfo info;
    // Zeroed first so that a failed get leaves null callbacks, which SameCallbacks then reports as
    // not the ones expected.
    memset(&info, 0, sizeof(info));
    UInt32 size = sizeof(info);
    AudioUnitGetProperty(unit[k], kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                         &info, &size);
    return info;
  }
  OSStatus Query(int k) {
    Float64 beat = 0, tempo = 0;
    // Calls the unit's C++ object directly, so the host's beat procedure runs on the calling
    // thread; the using declaration in CCrossingUnit makes this call reachable.
    return object[k]->CallHostBeatAndTempo(&beat, &tempo);
  }
  AudioUnitParameter Param(int k) {
    // Always a parameter of unit 0; k picks the parameter ID, so the two listeners watch different
    // parameters of the same unit.
    return {unit[0], static_cast<AudioUnitParameterID>(k), kAudioUnitScope_Global, 0};
  }
  AudioUnitEvent Change(int k) {
    AudioUnitEvent event;
    memset(&event, 0, sizeof(event));
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = Param(k);
    return event;
  }
  OSStatus Notify(int k) {
    // Event listeners are driven by an explicit change event; in every other case setting the
    // parameter's value is what calls the parameter listeners.
    if (crossing == CROSSING::EVENT_LISTENERS_REMOVE_EACH_OTHERS_EVENT_TYPE) {
      const AudioUnitEvent event = Change(k);
      return AUEventListenerNotify(nullptr, nullptr, &event);
    }
    const AudioUnitParameter p = Param(k);
    return AUParameterSet(nullptr, nullptr, &p, 0.5f, 0);
  }

  const CROSSING crossing;
  AudioUnit unit[2] = {};
  CCrossingUnit* object[2] = {};
  SIDE side[2];
  double tempo[2];
  HostCallbackInfo crossed[2];  // procedures that act on the other side
  HostCallbackInfo steady[2];   // procedures that answer their tempo
  AUParameterListenerRef listener[2] = {};
  AUParameterListenerRef fresh = nullptr;
  CMeeting meeting;
  // Counts procedures that entered, which RunCrossing polls before cancelling or disposing; in the
  // same-callbacks case its old value also hands each of the two procedures its own result slot.
  std::atomic<int> entered{0};
  // Raised on every entry of a listener procedure, including one after a dispose or removal, which
  // is how a listener still hearing is detected.
  std::atomic<int> heard{0};
  std::atomic<int> wrongReads{0};
  std::atomic<bool> freshDisposed{false};
  // Start as -1, so a procedure that never ran leaves a status the checks count as a failure.
  OSStatus result[2] = {-1, -1};
};

inline OSStatus SteadyBeat(void* user, Float64* beat, Float64* tempo) {
  *beat = 0.0;
  *tempo = *static_cast<double*>(user);
  return noErr;
}

// Waits inside the procedure until the thread is cancelled.
inline void AwaitCancellation(HOST& host) {
  // Counted before the loop so RunCrossing knows the thread is inside the procedure before it
  // cancels it; pthread_testcancel gives the cancellation a point to act on each round.
  host.entered.fetch_add(1);
  for (;;) {
    pthread_testcancel();
    Pause();
  }
}

inline OSStatus CrossingBeat(void* user, Float64* beat, Float64* tempo) {
  SIDE& s = *static_cast<SIDE*>(user);
  HOST& host = *s.host;
  *beat = 0.0;
  *tempo = 0.0;
  switch (host.crossing) {
    case CROSSING::UNITS_SET_EACH_OTHERS_CALLBACKS:
      host.meeting.Arrive();
      // While the other unit's procedure may still be running, replaces that unit's crossed
      // callbacks with its steady ones, the call that waits for procedures on other threads.
      host.result[s.index] = host.SetCallbacks(1 - s.index, host.steady[1 - s.index]);
      break;
    case CROSSING::TWO_TIME_CALLBACKS_SET_THE_SAME_CALLBACKS: {
      // Both calls are on unit 0: each takes a result of its own.
      const int i = host.entered.fetch_add(1);
      host.meeting.Arrive();
      host.result[i] = host.SetCallbacks(0, host.steady[0]);
      break;
    }
    case CROSSING::EVERY_CALL_SLOT_READS_THE_CALLBACKS_BACK:
      host.meeting.Arrive();
      if (!SameCallbacks(host.ReadCallbacks(0), host.crossed[0])) host.wrongReads.fetch_add(1);
      break;
    case CROSSING::TIME_CALLBACK_DISPOSES_A_LISTENER_THAT_SETS_THE_CALLBACKS:
      host.meeting.Arrive();
      // The time callback writes result[0] and the listener procedure result[1], so each side of
      // this case has its own status.
      host.result[0] = AUListenerDispose(host.listener[0]);
      break;
    case CROSSING::TIME_CALLBACK_REMOVES_THE_PARAMETER_OF_A_LISTENER_THAT_SETS_THE_CALLBACKS: {
      host.meeting.Arrive();
      const AudioUnitParameter p = host.Param(0);
      host.result[0] = AUListenerRemoveParameter(host.listener[0], nullptr, &p);
      break;
    }
    case CROSSING::TIME_CALLBACK_THROWS:
      host.entered.fetch_add(1);
      // The exception leaves through the unit's query and is caught by the catch (int) on the
      // thread RunCrossing started.
      throw 1;
    case CROSSING::TIME_CALLBACK_THREAD_CANCELLED:
      AwaitCancellation(host);
      break;
    default:
      break;
  }
  return noErr;
}

inline void CrossingParam(void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue) {
  SIDE& s = *static_cast<SIDE*>(refCon);
  HOST& host = *s.host;
  // Counted before the switch, so every call of a listener procedure counts, whatever the case.
  host.heard.fetch_add(1);
  switch (host.crossing) {
    case CROSSING::TIME_CALLBACK_DISPOSES_A_LISTENER_THAT_SETS_THE_CALLBACKS:
    case CROSSING::TIME_CALLBACK_REMOVES_THE_PARAMETER_OF_A_LISTENER_THAT_SETS_THE_CALLBACKS:
      host.meeting.Arrive();
      host.result[1] = host.SetCallbacks(0, host.steady[0]);
      break;
    case CROSSING::LISTENERS_DISPOSE_OF_EACH_OTHER:
      host.meeting.Arrive();
      // Each listener disposes of the other while both procedures are inside, after meeting.
      host.result[s.index] = AUListenerDispose(host.listener[1 - s.index]);
      break;
    case CROSSING::LISTENER_THROWS:
      host.entered.fetch_add(1);
      throw 1;
    case CROSSING::LISTENER_THREAD_CANCELLED:
      AwaitCancellation(host);
      break;
    case CROSSING::NEW_LISTENER_AT_A_DISPOSED_ONES_ADDRESS: {
      // Disposes of its own listener (no wait for itself), makes a new one
      // (where the allocator may reuse the freed address) and runs on until
      // the host disposed of the new one.
      host.result[0] = AUListenerDispose(host.listener[0]);
      AUParameterListenerRef fresh = nullptr;
      // The new listener gets side[1] but no parameter, so it hears nothing; the host only needs
      // its reference to dispose of it.
      AUListenerCreate(CrossingParam, &host.side[1], &fresh);
      host.fresh = fresh;
      host.entered.fetch_add(1);
      while (!host.freshDisposed.load()) Pause();
      break;
    }
    default:
      break;
  }
}

inline void CrossingEvent(void* refCon, void*, const AudioUnitEvent*, UInt64,
                          AudioUnitParameterValue) {
  SIDE& s = *static_cast<SIDE*>(refCon);
  HOST& host = *s.host;
  host.heard.fetch_add(1);
  host.meeting.Arrive();
  const AudioUnitEvent other = host.Change(1 - s.index);
  // Removes the other listener's event type while that listener's procedure is inside, after
  // meeting.
  host.result[s.index] =
      AUEventListenerRemoveEventType(host.listener[1 - s.index], nullptr, &other);
}

// Failures accumulate as one string with "; " after each, so an empty result means every check
// passed.
inline std::string Check(bool ok, const std::string& what) { return ok ? "" : what + "; "; }

}  // namespace crossing

inline std::string RunCrossing(CROSSING c) {
  using namespace crossing;
  HOST host(c);
  std::string failed;
  for (int k = 0; k < 2; ++k) {
    if (AudioComponentInstanceNew(CrossingComponent(), &host.unit[k]) != noErr) return "no unit";
    // Reaches the C++ object behind the instance through ComponentBase, so Query can call into it
    // directly.
    host.object[k] = static_cast<CCrossingUnit*>(
        static_cast<ComponentBase*>(GetComponentInstanceStorage(host.unit[k])));
  }
  const bool eventListeners = c == CROSSING::EVENT_LISTENERS_REMOVE_EACH_OTHERS_EVENT_TYPE;
  for (int k = 0; k < 2; ++k) {
    if (eventListeners) {
      AUEventListenerCreate(CrossingEvent, &host.side[k], &host.listener[k]);
      const AudioUnitEvent event = host.Change(k);
      AUEventListenerAddEventType(host.listener[k], nullptr, &event);
    } else {
      AUListenerCreate(CrossingParam, &host.side[k], &host.listener[k]);
      const AudioUnitParameter p = host.Param(k);
      AUListenerAddParameter(host.listener[k], nullptr, &p);
    }
  }
  // Both units start with crossing callbacks, so every query below enters CrossingBeat.
  for (int k = 0; k < 2; ++k) host.SetCallbacks(k, host.crossed[k]);

  OSStatus queried[2] = {-1, -1};
  // Each case clears the flag of a listener it already disposed of, so cleanup never disposes of
  // one twice.
  bool live[2] = {true, true};  // listeners the case leaves to be disposed of here
  switch (c) {
    case CROSSING::UNITS_SET_EACH_OTHERS_CALLBACKS:
    case CROSSING::TWO_TIME_CALLBACKS_SET_THE_SAME_CALLBACKS: {
      const bool sameUnit = c == CROSSING::TWO_TIME_CALLBACKS_SET_THE_SAME_CALLBACKS;
      std::thread a([&] { queried[0] = host.Query(0); });
      std::thread b([&] { queried[1] = host.Query(sameUnit ? 0 : 1); });
      a.join();
      b.join();
      failed += Check(queried[0] == noErr && queried[1] == noErr, "a time query failed");
      failed += Check(host.result[0] == noErr && host.result[1] == noErr, "a set failed");
      // When both queries went to unit 0, unit 1's callbacks were never replaced and are not
      // checked.
      for (int k = 0; k < (sameUnit ? 1 : 2); ++k)
        failed += Check(SameCallbacks(host.ReadCallbacks(k), host.steady[k]),
                        "a unit does not have the callbacks set last");
      break;
    }
    case CROSSING::EVERY_CALL_SLOT_READS_THE_CALLBACKS_BACK: {
      std::atomic<int> failedQueries{0};
      std::vector<std::thread> renders;
      // The thread count equals the meeting's sides: every query must be inside CrossingBeat at
      // once before any of them reads back.
      for (int k = 0; k < UNIT_CALLS_AT_ONCE; ++k)
        renders.emplace_back([&] {
          if (host.Query(0) != noErr) failedQueries.fetch_add(1);
        });
      for (std::thread& r : renders) r.join();
      failed += Check(failedQueries.load() == 0, "a time query failed");
      failed += Check(host.wrongReads.load() == 0, "a read gave other callbacks");
      break;
    }
    case CROSSING::TIME_CALLBACK_DISPOSES_A_LISTENER_THAT_SETS_THE_CALLBACKS:
    case CROSSING::TIME_CALLBACK_REMOVES_THE_PARAMETER_OF_A_LISTENER_THAT_SETS_THE_CALLBACKS: {
      OSStatus notified = -1;
      std::thread render([&] { queried[0] = host.Query(0); });
      std::thread automation([&] { notified = host.Notify(0); });
      render.join();
      automation.join();
      failed += Check(queried[0] == noErr && notified == noErr, "a query or a set failed");
      failed += Check(host.result[0] == noErr && host.result[1] == noErr,
                      "the dispose (removal) or the set failed");
      failed += Check(SameCallbacks(host.ReadCallbacks(0), host.steady[0]),
                      "the unit does not have the callbacks set last");
      // A second notification after the first round: with the listener disposed of or its
      // parameter removed, heard must stay at the 1 from the first round.
      host.Notify(0);
      failed += Check(host.heard.load() == 1, "the listener let go of still hears");
      live[0] = c != CROSSING::TIME_CALLBACK_DISPOSES_A_LISTENER_THAT_SETS_THE_CALLBACKS;
      break;
    }
    case CROSSING::LISTENERS_DISPOSE_OF_EACH_OTHER:
    case CROSSING::EVENT_LISTENERS_REMOVE_EACH_OTHERS_EVENT_TYPE: {
      OSStatus notified[2] = {-1, -1};
      std::thread a([&] { notified[0] = host.Notify(0); });
      std::thread b([&] { notified[1] = host.Notify(1); });
      a.join();
      b.join();
      failed += Check(notified[0] == noErr && notified[1] == noErr, "a notification failed");
      failed +=
          Check(host.result[0] == noErr && host.result[1] == noErr, "a dispose (removal) failed");
      host.Notify(0);
      host.Notify(1);
      failed += Check(host.heard.load() == 2, "a listener let go of still hears");
      // Event listeners were only stripped of their event types and still need disposing;
      // parameter listeners disposed of each other.
      live[0] = live[1] = eventListeners;
      break;
    }
    case CROSSING::TIME_CALLBACK_THROWS:
    case CROSSING::TIME_CALLBACK_THREAD_CANCELLED:
    case CROSSING::LISTENER_THROWS:
    case CROSSING::LISTENER_THREAD_CANCELLED: {
      const bool timeCallback =
          c == CROSSING::TIME_CALLBACK_THROWS || c == CROSSING::TIME_CALLBACK_THREAD_CANCELLED;
      const bool cancelled =
          c == CROSSING::TIME_CALLBACK_THREAD_CANCELLED || c == CROSSING::LISTENER_THREAD_CANCELLED;
      bool threw = false;
      std::thread t([&] {
        try {
          if (timeCallback)
            host.Query(0);
          else
            host.Notify(0);
        } catch (int) {
          threw = true;
        }
      });
      if (cancelled) {
        while (host.entered.load() == 0) Pause();
        pthread_cancel(t.native_handle());
      }
      t.join();
      failed += Check(cancelled || threw, "the procedure's exception was lost");
      // Let go from outside every procedure: no call of the procedure that
      // ended runs any more.
      if (timeCallback) {
        failed += Check(host.SetCallbacks(0, host.steady[0]) == noErr, "the set failed");
        failed += Check(host.Query(0) == noErr, "the callbacks set last do not answer");
      } else {
        failed += Check(AUListenerDispose(host.listener[0]) == noErr, "the dispose failed");
        live[0] = false;
      }
      break;
    }
    case CROSSING::NEW_LISTENER_AT_A_DISPOSED_ONES_ADDRESS: {
      // Notify runs the old listener's procedure, which disposes of its own listener and makes the
      // fresh one before raising entered.
      std::thread t([&] { host.Notify(0); });
      while (host.entered.load() == 0) Pause();
      // The old listener's procedure runs on until this dispose returns: it
      // must not wait for that procedure.
      failed += Check(AUListenerDispose(host.fresh) == noErr, "the new listener's dispose failed");
      host.freshDisposed.store(true);
      t.join();
      failed += Check(host.result[0] == noErr, "the old listener's dispose failed");
      live[0] = false;
      break;
    }
  }
  // Listeners go before the units, so nothing is still listening to parameters of a disposed unit.
  for (int k = 0; k < 2; ++k)
    if (live[k]) AUListenerDispose(host.listener[k]);
  for (int k = 0; k < 2; ++k) AudioComponentInstanceDispose(host.unit[k]);
  return failed;
}
