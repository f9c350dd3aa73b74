// One Audio Unit instance called from several host threads at once, only
// through the Audio Unit calls, as a host that autosaves, automates and
// shows the editor does: two state saves at once, parameter writes and reads
// against saves and renders, the preset-file property against a state
// restore, and the editor view released on the user-interface thread while
// another thread disposes the unit. Meant to run under ThreadSanitizer and
// AddressSanitizer (a save that frees the chunk another is still copying, or
// a teardown that reaches a freed view or unit, is reported there); in any
// build they check the outcome.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/au/AUCocoaView.h"
#include "host/au/AUSynth.h"
#include "host/au/AUSynthEntry.h"
#include "platform/au/AUComponent.h"
#include "platform/au/AudioToolbox.h"
#include "platform/x11/X11Window.h"
#include "tests/conformance/HostHarness.h"
#include "tests/support/XvfbServer.h"

namespace {
namespace host_call_threads_tsan_test {

namespace {

const UInt32 BLOCK = 256;

// The chunk of the unit's state, saved through the Audio Unit property.
std::vector<uint8_t> SavedChunk(AudioUnit unit) {
  CFPropertyListRef state = nullptr;
  UInt32 size = sizeof(state);
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) != noErr ||
      !state)
    return {};
  std::vector<uint8_t> chunk = CHostHarness::ChunkOf(state);
  CFRelease(state);
  return chunk;
}

// The preset file the unit's private property gives for its current sound.
std::vector<uint8_t> SavedPresetFile(AudioUnit unit) {
  CFDataRef data = nullptr;
  UInt32 size = sizeof(data);
  if (AudioUnitGetProperty(unit, kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &data, &size) != noErr ||
      !data)
    return {};
  const UInt8* bytes = CFDataGetBytePtr(data);
  std::vector<uint8_t> copy(bytes, bytes + CFDataGetLength(data));
  CFRelease(data);
  return copy;
}

// Every host parameter at one value.
void SetAllParams(CHostHarness& host, float value) {
  for (UInt32 p = 0; p < CHostHarness::PARAM_COUNT; ++p) host.SetParam(p, value);
}

// Two sets of host callbacks a host switches between. Each procedure knows
// which set it belongs to and counts a call that brings another set's user
// data (half of one record and half of the other).
struct CALLBACK_SET {
  std::atomic<int> calls{0};
  std::atomic<int> foreign{0};
};
CALLBACK_SET g_callbackSets[2];

template <int K>
void CountCall(void* user) {
  g_callbackSets[K].calls.fetch_add(1);
  if (user != &g_callbackSets[K]) g_callbackSets[K].foreign.fetch_add(1);
}

template <int K>
OSStatus SetBeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  CountCall<K>(user);
  *beat = 0.0;
  *tempo = K ? 90.0 : 140.0;
  return noErr;
}

template <int K>
OSStatus SetMusicalTime(void* user, UInt32* delta, Float32* numerator, UInt32* denominator, Float64* downBeat) {
  CountCall<K>(user);
  *delta = 0;
  *numerator = 4.0f;
  *denominator = 4;
  *downBeat = 0.0;
  return noErr;
}

template <int K>
OSStatus SetTransport(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                      Float64* cycleStart, Float64* cycleEnd) {
  CountCall<K>(user);
  *playing = true;
  *changed = false;
  *sample = 0.0;
  *cycling = false;
  *cycleStart = *cycleEnd = 0.0;
  return noErr;
}

template <int K>
HostCallbackInfo CallbackSet() {
  HostCallbackInfo info;
  std::memset(&info, 0, sizeof(info));
  info.hostUserData = &g_callbackSets[K];
  info.beatAndTempoProc = SetBeatAndTempo<K>;
  info.musicalTimeLocationProc = SetMusicalTime<K>;
  info.transportStateProc = SetTransport<K>;
  return info;
}

OSStatus SetHostCallbacks(AudioUnit unit, const HostCallbackInfo& info) {
  return AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info,
                              sizeof(info));
}

// A context a host hands its time procedures or its listener and frees as
// soon as the call that lets go of them (a clear, a dispose) has returned.
// Each procedure marks its entry, lingers a moment and then reads the
// context again: a let-go that returns while a procedure lingers makes that
// read a use of freed memory, which the sanitizers report and any build
// counts by the poisoned mark.
struct FREED_CONTEXT {
  static constexpr UInt32 ALIVE = 0xA11FEu;
  static constexpr UInt32 FREED = 0xDEADu;
  std::atomic<UInt32> mark{ALIVE};
  std::atomic<int> entered{0};
};
std::atomic<int> g_usedAfterFree{0};

void UseContext(void* user) {
  FREED_CONTEXT* context = static_cast<FREED_CONTEXT*>(user);
  context->entered.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::microseconds(500));
  if (context->mark.load() != FREED_CONTEXT::ALIVE) g_usedAfterFree.fetch_add(1);
}

void FreeContext(FREED_CONTEXT* context) {
  context->mark.store(FREED_CONTEXT::FREED);
  delete context;
}

// Until a procedure has entered (bounded in steps, for a test gone wrong).
void WaitForEntry(const FREED_CONTEXT& context) {
  for (int i = 0; i < 200000 && context.entered.load() == 0; ++i) std::this_thread::yield();
}

OSStatus FreedBeatAndTempo(void* user, Float64* beat, Float64* tempo) {
  UseContext(user);
  *beat = 0.0;
  *tempo = 120.0;
  return noErr;
}

OSStatus FreedMusicalTime(void* user, UInt32* delta, Float32* numerator, UInt32* denominator, Float64* downBeat) {
  UseContext(user);
  *delta = 0;
  *numerator = 4.0f;
  *denominator = 4;
  *downBeat = 0.0;
  return noErr;
}

OSStatus FreedTransport(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                        Float64* cycleStart, Float64* cycleEnd) {
  UseContext(user);
  *playing = true;
  *changed = *cycling = false;
  *sample = *cycleStart = *cycleEnd = 0.0;
  return noErr;
}

void FreedListener(void* refCon, void*, const AudioUnitParameter*, AudioUnitParameterValue) { UseContext(refCon); }

}  // namespace

// Two threads save the same unit's state in a loop (a project save while the
// host autosaves): every save is whole and equal to the one saved alone.
TEST(HostCallThreadsTsan, TwoThreadsSavingOneUnitEachGetTheWholeState) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, 512), noErr);
  host.SetParam(12, 0.3f);
  const std::vector<uint8_t> alone = SavedChunk(host.Unit());
  ASSERT_FALSE(alone.empty());

  std::atomic<int> different{0};
  auto saver = [&] {
    for (int i = 0; i < 40; ++i)
      if (SavedChunk(host.Unit()) != alone) different.fetch_add(1);
  };
  std::thread a(saver), b(saver);
  a.join();
  b.join();
  EXPECT_EQ(different.load(), 0);
}

// Automation writes and parameter reads from two threads while a third saves
// the state and the render thread plays: reads take no lock and every value
// read is one that was written; the last write is what the unit answers and
// what its saved state carries.
TEST(HostCallThreadsTsan, AutomationAndParameterReadsAgainstStateSavesAndRendering) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, 512), noErr);
  const UInt32 PARAM = 12;
  const float initial = host.GetParam(PARAM);
  std::atomic<bool> stop{false};
  std::atomic<int> strange{0};

  std::thread render([&] {
    host.NoteOn(0, 60, 100);
    while (!stop.load())
      if (host.Render(BLOCK) != noErr) strange.fetch_add(1);
  });
  std::thread reader([&] {
    while (!stop.load()) {
      AudioUnitParameterValue v = -1.0f;
      if (AudioUnitGetParameter(host.Unit(), PARAM, kAudioUnitScope_Global, 0, &v) != noErr) strange.fetch_add(1);
      // Only a value the writer set, or the one before it started.
      if (!(v == 0.25f || v == 0.75f || v == 0.5f || v == initial)) strange.fetch_add(1);
    }
  });
  std::thread saver([&] {
    while (!stop.load())
      if (SavedChunk(host.Unit()).empty()) strange.fetch_add(1);
  });
  for (int i = 0; i < 2000; ++i)
    AudioUnitSetParameter(host.Unit(), PARAM, kAudioUnitScope_Global, 0, (i & 1) ? 0.75f : 0.25f, 0);
  AudioUnitSetParameter(host.Unit(), PARAM, kAudioUnitScope_Global, 0, 0.5f, 0);
  stop.store(true);
  render.join();
  reader.join();
  saver.join();
  EXPECT_EQ(strange.load(), 0);
  EXPECT_EQ(host.GetParam(PARAM), 0.5f);

  // The saved state carries the last value: restored into a fresh unit, the
  // parameter reads 0.5.
  CCFHolder state = host.SaveState();
  ASSERT_TRUE(state);
  CHostHarness other;
  ASSERT_EQ(other.Start(44100.0, 512), noErr);
  ASSERT_EQ(other.RestoreState(state.Get()), noErr);
  EXPECT_EQ(other.GetParam(PARAM), 0.5f);
}

// The preset-file property read on one thread while another restores one of
// two states over and over: every file saved is one of the two sounds whole,
// never a mix.
TEST(HostCallThreadsTsan, PresetFileSavedWhileStatesAreRestoredIsOneSoundWhole) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, 512), noErr);
  SetAllParams(host, 0.2f);
  CCFHolder first = host.SaveState();
  const std::vector<uint8_t> firstFile = SavedPresetFile(host.Unit());
  SetAllParams(host, 0.8f);
  CCFHolder second = host.SaveState();
  const std::vector<uint8_t> secondFile = SavedPresetFile(host.Unit());
  ASSERT_TRUE(first && second);
  ASSERT_FALSE(firstFile.empty());
  ASSERT_NE(firstFile, secondFile);

  std::atomic<bool> stop{false};
  std::atomic<int> restoreErrors{0};
  std::thread restorer([&] {
    for (int i = 0; !stop.load(); ++i)
      if (host.RestoreState((i & 1) ? second.Get() : first.Get()) != noErr) restoreErrors.fetch_add(1);
  });
  int mixed = 0;
  for (int i = 0; i < 60; ++i) {
    const std::vector<uint8_t> file = SavedPresetFile(host.Unit());
    if (file != firstFile && file != secondFile) ++mixed;
  }
  stop.store(true);
  restorer.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(restoreErrors.load(), 0);
}

// The host releases the editor view on its user-interface thread (which
// ticks it until then) while another thread disposes the unit: first one,
// then the other, then both at once from a common start. Neither teardown
// may reach what the other freed; the editor closes once.
TEST(HostCallThreadsTsan, ViewReleasedAndUnitDisposedOnTwoThreadsInEitherOrder) {
  enum ORDER { VIEW_FIRST, UNIT_FIRST, AT_ONCE };
  for (ORDER order : {VIEW_FIRST, UNIT_FIRST, AT_ONCE}) {
    SCOPED_TRACE(order);
    const int rounds = order == AT_ONCE ? 12 : 2;
    for (int round = 0; round < rounds; ++round) {
      AudioUnit unit = nullptr;
      ASSERT_EQ(AudioComponentInstanceNew(CAUSynthRegister(), &unit), noErr);
      CAUCocoaViewFactory factory;
      IAUCocoaView* view = factory.UiViewForAudioUnit(unit, 0, 0);
      ASSERT_NE(view, nullptr);

      std::atomic<int> go{0};
      std::atomic<bool> viewGone{false};
      std::atomic<bool> unitGone{false};
      std::thread ui([&] {
        while (go.load() == 0) view->TimerTick();
        if (order == UNIT_FIRST)
          while (!unitGone.load()) view->TimerTick();
        delete view;
        viewGone.store(true);
      });
      std::thread disposer([&] {
        while (go.load() == 0) std::this_thread::yield();
        if (order == VIEW_FIRST)
          while (!viewGone.load()) std::this_thread::yield();
        AudioComponentInstanceDispose(unit);
        unitGone.store(true);
      });
      go.store(1);
      ui.join();
      disposer.join();
    }
  }
}

// With the editor in a window of its own: the user-interface thread services
// the open windows (as a modal dialog's loop does) and ticks the view while
// another thread disposes the unit, which closes the editor's window there.
// The list of open windows is shared by both threads.
TEST(HostCallThreadsTsan, WindowedEditorClosedByADisposeOnAnotherThreadWhileWindowsAreServiced) {
  CXvfbServer server;
  if (!server.Available()) GTEST_SKIP() << "Xvfb is not available";
  for (int round = 0; round < 3; ++round) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(CAUSynthRegister(), &unit), noErr);
    CAUCocoaViewFactory factory;
    factory.SetHostWindow(0);
    IAUCocoaView* view = factory.UiViewForAudioUnit(unit, 0, 0);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetWindowId(), 0ul);

    std::atomic<bool> unitGone{false};
    std::atomic<int> serviced{0};
    std::thread ui([&] {
      while (!unitGone.load() || serviced.load() < 5) {
        X11ServiceWindowsDuringModal();
        X11ModalStopRequested();
        view->TimerTick();
        serviced.fetch_add(1);
      }
      delete view;
    });
    while (serviced.load() < 3) std::this_thread::yield();
    AudioComponentInstanceDispose(unit);
    unitGone.store(true);
    ui.join();
  }
}

// The host sets its callbacks, switches them and clears them on one thread
// and reads them back on another while the render thread asks for the time
// in every block: each call reaches one whole set (its procedure with its
// own user data), a read gives one whole set, and once the callbacks are
// cleared none is called.
TEST(HostCallThreadsTsan, HostCallbacksSetAndClearedWhileRendering) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, BLOCK), noErr);
  const HostCallbackInfo sets[2] = {CallbackSet<0>(), CallbackSet<1>()};
  HostCallbackInfo none;
  std::memset(&none, 0, sizeof(none));
  // Only one procedure, of the second set.
  HostCallbackInfo partial = none;
  partial.hostUserData = sets[1].hostUserData;
  partial.transportStateProc = sets[1].transportStateProc;
  const HostCallbackInfo records[] = {sets[0], none, sets[1], partial};
  auto known = [&](const HostCallbackInfo& info) {
    for (const HostCallbackInfo& r : records)
      if (std::memcmp(&r, &info, sizeof(info)) == 0) return true;
    return false;
  };

  ASSERT_EQ(SetHostCallbacks(host.Unit(), records[0]), noErr);
  std::atomic<bool> stop{false};
  std::atomic<int> renderErrors{0};
  std::atomic<int> unknownReads{0};
  std::thread render([&] {
    while (!stop.load())
      if (host.Render(BLOCK) != noErr) renderErrors.fetch_add(1);
  });
  std::thread reader([&] {
    while (!stop.load()) {
      HostCallbackInfo info;
      UInt32 size = sizeof(info);
      if (AudioUnitGetProperty(host.Unit(), kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info,
                               &size) != noErr ||
          !known(info))
        unknownReads.fetch_add(1);
    }
  });
  // Until the render thread has called both sets many times (on a loaded
  // machine a thread may wait long for its turn; the time limit only ends a
  // run that would otherwise hang).
  int setErrors = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; (i < 4000 || g_callbackSets[0].calls.load() < 100 || g_callbackSets[1].calls.load() < 100) &&
                  std::chrono::steady_clock::now() < limit;
       ++i) {
    if (SetHostCallbacks(host.Unit(), records[i % 4]) != noErr) ++setErrors;
    if (i % 8 == 7) std::this_thread::yield();
  }
  if (SetHostCallbacks(host.Unit(), none) != noErr) ++setErrors;
  stop.store(true);
  render.join();
  reader.join();

  EXPECT_EQ(setErrors, 0);
  EXPECT_EQ(renderErrors.load(), 0);
  EXPECT_EQ(unknownReads.load(), 0);
  for (const CALLBACK_SET& set : g_callbackSets) {
    EXPECT_GE(set.calls.load(), 100);
    EXPECT_EQ(set.foreign.load(), 0);
  }
  // Cleared: a render calls nothing.
  const int before = g_callbackSets[0].calls.load() + g_callbackSets[1].calls.load();
  ASSERT_EQ(host.Render(BLOCK), noErr);
  EXPECT_EQ(g_callbackSets[0].calls.load() + g_callbackSets[1].calls.load(), before);
}

// The host gives its callbacks a fresh context, clears them as soon as the
// render thread has called one of them, and frees the context right after
// the clear returned, round after round: no procedure still runs on it.
TEST(HostCallThreadsTsan, HostCallbackContextFreedRightAfterTheClearIsNoLongerUsed) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, BLOCK), noErr);
  g_usedAfterFree.store(0);
  std::atomic<bool> stop{false};
  std::atomic<int> renderErrors{0};
  std::thread render([&] {
    while (!stop.load())
      if (host.Render(BLOCK) != noErr) renderErrors.fetch_add(1);
  });
  HostCallbackInfo none;
  std::memset(&none, 0, sizeof(none));
  int notEntered = 0;
  for (int round = 0; round < 30; ++round) {
    FREED_CONTEXT* context = new FREED_CONTEXT;
    HostCallbackInfo info;
    info.hostUserData = context;
    info.beatAndTempoProc = FreedBeatAndTempo;
    info.musicalTimeLocationProc = FreedMusicalTime;
    info.transportStateProc = FreedTransport;
    ASSERT_EQ(SetHostCallbacks(host.Unit(), info), noErr);
    WaitForEntry(*context);
    if (context->entered.load() == 0) ++notEntered;
    ASSERT_EQ(SetHostCallbacks(host.Unit(), none), noErr);
    FreeContext(context);
  }
  stop.store(true);
  render.join();
  EXPECT_EQ(notEntered, 0);
  EXPECT_EQ(renderErrors.load(), 0);
  EXPECT_EQ(g_usedAfterFree.load(), 0);
}

// An editor thread automates a parameter without pause while the host adds
// a listener with a fresh context for it, disposes of the listener as soon
// as it was notified, and frees the context right after the dispose
// returned: no notification still runs on it.
TEST(HostCallThreadsTsan, ListenerContextFreedRightAfterTheDisposeIsNoLongerUsed) {
  CHostHarness host;
  ASSERT_EQ(host.Start(44100.0, BLOCK), noErr);
  g_usedAfterFree.store(0);
  const AudioUnitParameter parameter = {host.Unit(), 12, kAudioUnitScope_Global, 0};
  std::atomic<bool> stop{false};
  std::atomic<int> setErrors{0};
  std::thread editor([&] {
    for (int i = 0; !stop.load(); ++i)
      if (AUParameterSet(nullptr, nullptr, &parameter, (i & 1) ? 0.75f : 0.25f, 0) != noErr) setErrors.fetch_add(1);
  });
  int notEntered = 0;
  for (int round = 0; round < 30; ++round) {
    FREED_CONTEXT* context = new FREED_CONTEXT;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(FreedListener, context, &listener), noErr);
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &parameter), noErr);
    WaitForEntry(*context);
    if (context->entered.load() == 0) ++notEntered;
    ASSERT_EQ(AUListenerDispose(listener), noErr);
    FreeContext(context);
  }
  stop.store(true);
  editor.join();
  EXPECT_EQ(notEntered, 0);
  EXPECT_EQ(setErrors.load(), 0);
  EXPECT_EQ(g_usedAfterFree.load(), 0);
}

}  // namespace host_call_threads_tsan_test
}  // namespace
