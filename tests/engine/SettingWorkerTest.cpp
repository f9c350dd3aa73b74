// The instrument's own thread for settings: values posted to a slot
// coalesce to the latest, each taken once, and a wake runs its work; a
// save sees the values not in place yet; Stop cancels a run in progress.
#include "engine/SettingWorker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/BuildCancel.h"
#include "support/WaitUntil.h"

namespace {
namespace setting_worker_test {

namespace {

std::atomic<int> g_signals{0};
std::atomic<pid_t> g_signalledTask{0};
void CountSignal(int) {
  g_signalledTask.store(static_cast<pid_t>(syscall(SYS_gettid)));
  g_signals.fetch_add(1);
}

// The scheduler's state letter of a thread of this process ('S' while it
// sleeps in a wait), '?' once the thread has ended.
char TaskState(pid_t task) {
  const std::string path = "/proc/self/task/" + std::to_string(task) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return '?';
  char line[512] = {};
  const bool read = std::fgets(line, sizeof(line), f) != nullptr;
  std::fclose(f);
  // "task (name) S ...": the state follows the name's closing parenthesis.
  const char* close = read ? std::strrchr(line, ')') : nullptr;
  return close && close[1] == ' ' && close[2] != '\0' ? close[2] : '?';
}

}  // namespace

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
  WaitUntil([&]() { return seen.load() == 5.0f; });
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

// A signal handled on the thread while it waits (a profiler's, a host's)
// interrupts the wait: the thread waits again, and a later wake still runs
// the work and Stop still ends it. The signal is sent once the thread is
// asleep in its wait (its work sleeps nowhere, and nothing else wakes it),
// so that it finds the thread there whatever the scheduler does.
TEST(SettingWorker, ASignalThatInterruptsTheWaitLosesNoLaterWake) {
  struct sigaction action {}, previous{};
  action.sa_handler = CountSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the wait returns with EINTR
  ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
  CSettingWorker worker;
  std::atomic<pthread_t> thread{pthread_t()};
  std::atomic<pid_t> task{0};
  std::atomic<float> seen{0.0f};
  ASSERT_TRUE(worker.Start([&]() {
    thread.store(pthread_self());
    task.store(static_cast<pid_t>(syscall(SYS_gettid)));
    float v = 0.0f;
    if (worker.Take(0, v)) seen.store(v);
  }));
  worker.Post(0, 1.0f);
  WaitUntil([&]() { return seen.load() == 1.0f; });
  WaitUntil([&]() { return TaskState(task.load()) == 'S'; });
  g_signals.store(0);
  ASSERT_EQ(pthread_kill(thread.load(), SIGUSR2), 0);
  WaitUntil([&]() { return g_signals.load() > 0; });
  EXPECT_EQ(g_signalledTask.load(), task.load()) << "the signal was handled on another thread";
  worker.Post(0, 2.0f);
  WaitUntil([&]() { return seen.load() == 2.0f || TaskState(task.load()) == '?'; });
  EXPECT_EQ(seen.load(), 2.0f) << "the thread ended at the signal: the wake after it was lost";
  worker.Stop();
  EXPECT_FALSE(worker.IsRunning());
  sigaction(SIGUSR2, &previous, nullptr);
}

// Stop asks a run in progress to give up: a build that would run on ends
// at once, having seen the request.
TEST(SettingWorker, StopCancelsTheRunInProgress) {
  CSettingWorker worker;
  std::atomic<bool> running{false}, cancelled{false};
  EXPECT_FALSE(CBuildCancel::Requested());  // nothing is cancelled off the thread
  ASSERT_TRUE(worker.Start([&]() {
    running.store(true);
    // Runs until asked to stop: a Stop that never asks waits here for good
    // (the test's timeout reports it).
    while (!CBuildCancel::Requested()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    cancelled.store(true);
  }));
  worker.Wake();
  WaitUntil([&]() { return running.load(); });
  worker.Stop();
  EXPECT_TRUE(cancelled.load());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(CBuildCancel::Requested());
}

}  // namespace setting_worker_test
}  // namespace
