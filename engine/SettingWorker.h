#pragma once
// A thread of the instrument's own for the work a render thread must not do:
// the settings that rebuild memory when they arrive on the render thread (a
// controller mapped to the oversampling, say), and the freeing of the memory
// a block's swap replaced. The render thread only posts a value or wakes
// the thread: no allocation, no lock, no wait.
//
// Values are posted to slots, one per setting; a slot holds the latest value
// posted to it, so settings in quick succession coalesce and nothing queues.
// Each value posted is taken once. A value taken stays on record as being
// built until the consumer says it is done, so that a save made meanwhile
// (Peek) holds it although the parameter store does not yet.
//
// Stop raises a flag that a build running on the thread sees through
// CBuildCancel (the work runs inside its scope): it ends early, freeing
// what it made, and Stop returns without waiting for it to finish.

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
  // Ends the thread: the run in progress is asked to stop early (see
  // CBuildCancel) and is waited for; not from the work itself.
  void Stop();
  bool IsRunning() const { return m_running; }

  // Any thread, the render thread included.
  void Post(unsigned int slot, float value);
  void Wake();

  // For the consumers of the slots, serialised among themselves by the
  // caller: the latest value posted to slot since the last Take or Discard.
  // It is on record as being built until Done(slot).
  bool Take(unsigned int slot, float& value);
  // Whether a value posted to slot waits to be taken (the consumer's view;
  // any later posting may make it true).
  bool Pending(unsigned int slot) const;
  // The value last taken from slot is in place (or will never be).
  void Done(unsigned int slot);
  // Forgets what was posted to slot so far (a newer value set another way
  // supersedes it).
  void Discard(unsigned int slot);
  // Any thread: a mark of the postings so far. A value set another way
  // takes one as its call begins, before it waits for the consumers.
  uint32_t Stamp() const { return m_sequence.load(std::memory_order_acquire); }
  // For a value set another way whose call began at stamp: false when the
  // latest value posted to slot came after that (waiting, being built or
  // in place already), which is then the newer one and stays; else forgets
  // what was posted (older) and returns true.
  bool DiscardOlder(unsigned int slot, uint32_t stamp);

  // Any thread, no lock, consuming nothing: the newest value of slot that is
  // not in place yet, posted and not taken, else taken and being built.
  // False when there is none.
  bool Peek(unsigned int slot, float& value) const;

 private:
  void _Run();

  // Per slot: the sequence number of the latest posting (high word) and the
  // value's bits (low word); the sequence last taken (written by the
  // consumers only, read by Peek); and the posting taken and being built
  // (0: none).
  std::atomic<uint64_t> m_posted[SLOTS];
  std::atomic<uint32_t> m_taken[SLOTS];
  std::atomic<uint64_t> m_building[SLOTS];
  std::atomic<uint32_t> m_sequence{0};
  std::atomic<bool> m_wakePending{false};
  std::atomic<bool> m_stop{false};
  bool m_running = false;
  sem_t m_wake;
  std::function<void()> m_work;
  std::thread m_thread;
};
