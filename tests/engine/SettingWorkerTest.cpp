// The instrument's own thread for settings: values posted to a slot
// coalesce to the latest, each taken once, and a wake runs its work.
#include "engine/SettingWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
