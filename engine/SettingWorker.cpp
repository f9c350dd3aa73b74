#include "engine/SettingWorker.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

CSettingWorker::CSettingWorker() {
  for (auto& slot : m_posted) slot.store(0, std::memory_order_relaxed);
  sem_init(&m_wake, 0, 0);
}

CSettingWorker::~CSettingWorker() {
  Stop();
  sem_destroy(&m_wake);
}

bool CSettingWorker::Start(std::function<void()> work) {
  if (m_running) return true;
  m_work = std::move(work);
  m_stop.store(false, std::memory_order_relaxed);
  try {
    m_thread = std::thread([this]() { _Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  pthread_setname_np(m_thread.native_handle(), "morlavine-set");
  m_running = true;
  return true;
}

void CSettingWorker::Stop() {
  if (!m_running) return;
  m_stop.store(true, std::memory_order_release);
  sem_post(&m_wake);
  m_thread.join();
  m_running = false;
}

void CSettingWorker::Post(unsigned int slot, float value) {
  if (slot >= SLOTS) return;
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  // Sequence 0 never names a posting: a slot that was never posted to
  // reads as taken.
  uint32_t sequence = m_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
  if (sequence == 0) sequence = m_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
  m_posted[slot].store((static_cast<uint64_t>(sequence) << 32) | bits, std::memory_order_release);
  Wake();
}

void CSettingWorker::Wake() {
  // One wake in flight is enough: the run it starts sees everything posted
  // before the flag falls.
  if (!m_wakePending.exchange(true, std::memory_order_acq_rel)) sem_post(&m_wake);
}

bool CSettingWorker::Take(unsigned int slot, float& value) {
  if (slot >= SLOTS) return false;
  const uint64_t posted = m_posted[slot].load(std::memory_order_acquire);
  const uint32_t sequence = static_cast<uint32_t>(posted >> 32);
  if (sequence == m_taken[slot]) return false;
  m_taken[slot] = sequence;
  const uint32_t bits = static_cast<uint32_t>(posted);
  std::memcpy(&value, &bits, sizeof(value));
  return true;
}

bool CSettingWorker::Pending(unsigned int slot) const {
  if (slot >= SLOTS) return false;
  return static_cast<uint32_t>(m_posted[slot].load(std::memory_order_acquire) >> 32) != m_taken[slot];
}

void CSettingWorker::Discard(unsigned int slot) {
  if (slot >= SLOTS) return;
  m_taken[slot] = static_cast<uint32_t>(m_posted[slot].load(std::memory_order_acquire) >> 32);
}

void CSettingWorker::_Run() {
  for (;;) {
    while (sem_wait(&m_wake) != 0 && errno == EINTR) {
    }
    if (m_stop.load(std::memory_order_acquire)) return;
    m_wakePending.store(false, std::memory_order_release);
    if (m_work) m_work();
  }
}
