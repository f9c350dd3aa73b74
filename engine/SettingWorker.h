#pragma once
// A thread of the instrument's own for the work a render thread must not do:
// the settings that rebuild memory when they arrive on the render thread (a
// controller mapped to the oversampling, say), and the freeing of the memory
// a block's swap replaced. The render thread only posts a value or wakes
// the thread: no allocation, no lock, no wait.
//
// Values are posted to slots, one per setting; a slot holds the latest value
// posted to it, so settings in quick succession coalesce and nothing queues.
// Each value posted is taken once.

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class CSettingWorker {
 public:
  static const unsigned int SLOTS = 16;

  CSettingWorker();
  ~CSettingWorker();
  CSettingWorker(const CSettingWorker&) = delete;
  CSettingWorker& operator=(const CSettingWorker&) = delete;

  // Starts the thread, which runs work each time it is woken (once per wake
  // at most; wakes while it runs coalesce into one more run). Not on the
  // render thread. False when the system gave no thread.
  bool Start(std::function<void()> work);
  // Ends the thread after the run in progress; not from the work itself.
  void Stop();
  bool IsRunning() const { return m_running; }

  // Any thread, the render thread included.
  void Post(unsigned int slot, float value);
  void Wake();

  // For the consumers of the slots, serialised among themselves by the
  // caller: the latest value posted to slot since the last Take or Discard.
  bool Take(unsigned int slot, float& value);
  // Whether a value posted to slot waits to be taken (the consumer's view;
  // any later posting may make it true).
  bool Pending(unsigned int slot) const;
  // Forgets what was posted to slot so far (a newer value set another way
  // supersedes it).
  void Discard(unsigned int slot);

 private:
  void _Run();

  // Per slot: the sequence number of the latest posting (high word) and the
  // value's bits (low word); and the sequence last taken.
  std::atomic<uint64_t> m_posted[SLOTS];
  uint32_t m_taken[SLOTS] = {};
  std::atomic<uint32_t> m_sequence{0};
  std::atomic<bool> m_wakePending{false};
  std::atomic<bool> m_stop{false};
  bool m_running = false;
  sem_t m_wake;
  std::function<void()> m_work;
  std::thread m_thread;
};
