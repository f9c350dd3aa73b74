// The instrument's own thread for settings: values posted to a slot
// coalesce to the latest, each taken once, and a wake runs its work; a
// save sees the values not in place yet; Stop cancels a run in progress.
#include "engine/SettingWorker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/BuildCancel.h"

TEST(SettingWorker, EachSlotHoldsItsLatestValueUntilTakenOnce) {
  CSettingWorker worker;
  float value = 0.0f;
  EXPECT_FALSE(worker.Take(0, value));  // nothing posted yet
  worker.Post(0, 1.0f);
  worker.Post(3, 7.0f);
  worker.Post(0, 2.0f);
  ASSERT_TRUE(worker.Take(0, value));
  EXPECT_EQ(value, 2.0f);
  EXPECT_FALSE(worker.Take(0, value));
  ASSERT_TRUE(worker.Take(3, value));
  EXPECT_EQ(value, 7.0f);
  // A value posted again after it was taken is taken again, once.
  worker.Post(0, 2.0f);
  EXPECT_TRUE(worker.Take(0, value));
  EXPECT_FALSE(worker.Take(0, value));
  // Discarded values are never taken; out-of-range slots are ignored.
  worker.Post(5, 3.0f);
  worker.Discard(5);
  EXPECT_FALSE(worker.Take(5, value));
  worker.Post(CSettingWorker::SLOTS, 1.0f);
  EXPECT_FALSE(worker.Take(CSettingWorker::SLOTS, value));
}

TEST(SettingWorker, APostWakesTheThreadWhichTakesTheValue) {
  CSettingWorker worker;
  std::atomic<int> runs{0};
  std::atomic<float> seen{0.0f};
  ASSERT_TRUE(worker.Start([&]() {
    float v = 0.0f;
    if (worker.Take(1, v)) seen.store(v);
    runs.fetch_add(1);
  }));
  worker.Post(1, 5.0f);
  for (int wait = 0; wait < 2000 && seen.load() != 5.0f; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(seen.load(), 5.0f);
  worker.Stop();
  const int after = runs.load();
  worker.Post(1, 6.0f);  // stopped: nothing runs
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(runs.load(), after);
}

// What a save reads: the newest value not in place yet, posted or taken and
// being built, without consuming it.
TEST(SettingWorker, PeekSeesAValuePostedOrBeingBuiltUntilItIsDone) {
  CSettingWorker worker;
  float value = 0.0f;
  EXPECT_FALSE(worker.Peek(2, value));
  worker.Post(2, 1.0f);
  ASSERT_TRUE(worker.Peek(2, value));
  EXPECT_EQ(value, 1.0f);
  // Peeking takes nothing.
  ASSERT_TRUE(worker.Take(2, value));
  EXPECT_EQ(value, 1.0f);
  // Taken: being built until done.
  ASSERT_TRUE(worker.Peek(2, value));
  EXPECT_EQ(value, 1.0f);
  // A newer posting wins over the one being built.
  worker.Post(2, 3.0f);
  ASSERT_TRUE(worker.Peek(2, value));
  EXPECT_EQ(value, 3.0f);
  worker.Done(2);
  ASSERT_TRUE(worker.Peek(2, value));
  EXPECT_EQ(value, 3.0f);
  ASSERT_TRUE(worker.Take(2, value));
  worker.Done(2);
  EXPECT_FALSE(worker.Peek(2, value));
  // A discarded value is not pending; other slots are apart.
  worker.Post(4, 5.0f);
  worker.Discard(4);
  EXPECT_FALSE(worker.Peek(4, value));
  EXPECT_FALSE(worker.Peek(2, value));
  EXPECT_FALSE(worker.Peek(CSettingWorker::SLOTS, value));
}

namespace {

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

// Polls until done() holds, for up to 20 s.
template <typename DONE>
bool WaitFor(DONE done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

}  // namespace

// A signal handled on the thread while it waits (a profiler's, a host's)
// interrupts the wait: the thread waits again, and later wakes still run
// the work and Stop still ends it.
TEST(SettingWorker, ASignalThatInterruptsTheWaitLosesNoLaterWake) {
  struct sigaction action {}, previous{};
  action.sa_handler = CountSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the wait returns with EINTR
  ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
  // Left alive when the thread cannot be ended (the failure reported).
  CSettingWorker* worker = new CSettingWorker;
  std::atomic<pthread_t> thread{pthread_t()};
  std::atomic<float> seen{0.0f};
  ASSERT_TRUE(worker->Start([&]() {
    thread.store(pthread_self());
    float v = 0.0f;
    if (worker->Take(0, v)) seen.store(v);
  }));
  worker->Post(0, 1.0f);
  ASSERT_TRUE(WaitFor([&]() { return seen.load() == 1.0f; }));
  // The thread is back in its wait (or about to be): signalled a few times
  // over a while, so that the signals find it waiting.
  g_signals.store(0);
  for (int k = 0; k < 5; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(pthread_kill(thread.load(), SIGUSR2), 0);
  }
  ASSERT_TRUE(WaitFor([&]() { return g_signals.load() == 5; }));
  worker->Post(0, 2.0f);
  EXPECT_TRUE(WaitFor([&]() { return seen.load() == 2.0f; })) << "the wake after the signals was lost";
  if (seen.load() == 2.0f) {
    std::atomic<bool> stopped{false};
    std::thread stopper([&]() {
      worker->Stop();
      stopped.store(true);
    });
    const bool ended = WaitFor([&]() { return stopped.load(); });
    EXPECT_TRUE(ended) << "Stop did not end the thread";
    if (ended) {
      stopper.join();
      delete worker;
    } else {
      stopper.detach();
    }
  }
  sigaction(SIGUSR2, &previous, nullptr);
}

// Stop asks a run in progress to give up: a build that would run for a
// minute ends at once, having seen the request.
TEST(SettingWorker, StopCancelsTheRunInProgress) {
  CSettingWorker worker;
  std::atomic<bool> running{false}, cancelled{false};
  EXPECT_FALSE(CBuildCancel::Requested());  // nothing is cancelled off the thread
  ASSERT_TRUE(worker.Start([&]() {
    running.store(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!CBuildCancel::Requested() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    cancelled.store(CBuildCancel::Requested());
  }));
  worker.Wake();
  ASSERT_TRUE(WaitFor([&]() { return running.load(); }));
  worker.Stop();
  EXPECT_TRUE(cancelled.load());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(CBuildCancel::Requested());
}
