// Time callbacks and listeners whose procedures act on each other from
// several threads (tests/support/CrossedProcedures.h), run in the test
// process itself so that ThreadSanitizer sees their threads, and two
// instruments rendering on two threads whose time callbacks set each
// other's callbacks in every block. A wait that never ends aborts the
// program (a failure) instead of stopping the suite.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/au/AudioToolbox.h"
#include "tests/conformance/HostHarness.h"
#include "tests/support/CrossedProcedures.h"

namespace {
namespace crossed_procedures_tsan_test {

namespace {

// Ends the program unless dismissed (destroyed) within the given seconds.
class CHangWatchdog {
 public:
  CHangWatchdog(int seconds, std::string what) : m_what(std::move(what)) {
    m_thread = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) return;
      fprintf(stderr, "still waiting after %d s: %s\n", seconds, m_what.c_str());
      std::abort();
    });
  }
  ~CHangWatchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }

 private:
  const std::string m_what;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_done = false;
  std::thread m_thread;
};

constexpr int WATCHDOG_SECONDS = 60;

TEST(CrossedProceduresTsan, ProceduresActingOnEachOtherAllEnd) {
  for (CROSSING c : AllCrossings()) {
    SCOPED_TRACE(CrossingName(c));
    CHangWatchdog watchdog(WATCHDOG_SECONDS, CrossingName(c));
    EXPECT_EQ(RunCrossing(c), "");
  }
}

// Two instruments, each with a time callback that sets the other
// instrument's callbacks (to that instrument's own record) in every block.
// In their first blocks both callbacks meet before they set, so the two
// sets surely cross at least once.
struct CROSSED_INSTRUMENT {
  CHostHarness host;
  HostCallbackInfo own;
  CROSSED_INSTRUMENT* other = nullptr;
  crossing::CMeeting* firstCalls = nullptr;
  std::atomic<int> calls{0};
  std::atomic<int> setErrors{0};
};

OSStatus SetOthersCallbacks(void* user, Float64* beat, Float64* tempo) {
  CROSSED_INSTRUMENT& self = *static_cast<CROSSED_INSTRUMENT*>(user);
  if (self.calls.fetch_add(1) == 0) self.firstCalls->Arrive();
  const HostCallbackInfo& theirs = self.other->own;
  if (AudioUnitSetProperty(self.other->host.Unit(), kAudioUnitProperty_HostCallbacks,
                           kAudioUnitScope_Global, 0, &theirs, sizeof(theirs)) != noErr)
    self.setErrors.fetch_add(1);
  *beat = 1.0;
  *tempo = 120.0;
  return noErr;
}

TEST(CrossedProceduresTsan, TwoInstrumentsWhoseTimeCallbacksSetEachOthersCallbacksKeepRendering) {
  const UInt32 BLOCK = 256;
  const int BLOCKS = 200;
  CROSSED_INSTRUMENT units[2];
  crossing::CMeeting firstCalls(2);
  for (int k = 0; k < 2; ++k) {
    units[k].firstCalls = &firstCalls;
    ASSERT_EQ(units[k].host.Start(44100.0, BLOCK), noErr);
    units[k].other = &units[1 - k];
    std::memset(&units[k].own, 0, sizeof(HostCallbackInfo));
    units[k].own.hostUserData = &units[k];
    units[k].own.beatAndTempoProc = SetOthersCallbacks;
  }
  for (int k = 0; k < 2; ++k)
    ASSERT_EQ(
        AudioUnitSetProperty(units[k].host.Unit(), kAudioUnitProperty_HostCallbacks,
                             kAudioUnitScope_Global, 0, &units[k].own, sizeof(HostCallbackInfo)),
        noErr);
  std::atomic<int> renderErrors{0};
  {
    CHangWatchdog watchdog(WATCHDOG_SECONDS, "two instruments setting each other's callbacks");
    std::thread renders[2];
    for (int k = 0; k < 2; ++k)
      renders[k] = std::thread([&, k] {
        for (int b = 0; b < BLOCKS; ++b)
          if (units[k].host.Render(BLOCK) != noErr) renderErrors.fetch_add(1);
      });
    for (std::thread& r : renders) r.join();
  }
  EXPECT_EQ(renderErrors.load(), 0);
  for (int k = 0; k < 2; ++k) {
    EXPECT_GE(units[k].calls.load(), BLOCKS);
    EXPECT_EQ(units[k].setErrors.load(), 0);
  }
  // Cleared from outside every procedure before the units go.
  HostCallbackInfo none;
  std::memset(&none, 0, sizeof(none));
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(AudioUnitSetProperty(units[k].host.Unit(), kAudioUnitProperty_HostCallbacks,
                                   kAudioUnitScope_Global, 0, &none, sizeof(none)),
              noErr);
}

}  // namespace

}  // namespace crossed_procedures_tsan_test
}  // namespace
