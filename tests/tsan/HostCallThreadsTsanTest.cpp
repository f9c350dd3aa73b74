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
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/au/AUCocoaView.h"
#include "host/au/AUSynth.h"
#include "host/au/AUSynthEntry.h"
#include "platform/au/AUComponent.h"
#include "platform/x11/X11Window.h"
#include "tests/conformance/HostHarness.h"
#include "tests/support/XvfbServer.h"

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
