#include "engine/SettingWorker.h"

#include "engine/BuildCancel.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

CSettingWorker::CSettingWorker() {
  for (unsigned int k = 0; k < SLOTS; ++k) {
    m_posted[k].store(0, std::memory_order_relaxed);
    m_taken[k].store(0, std::memory_order_relaxed);
    m_building[k].store(0, std::memory_order_relaxed);
  }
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

namespace {

float ValueOf(uint64_t posted) {
  const uint32_t bits = static_cast<uint32_t>(posted);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace

bool CSettingWorker::Take(unsigned int slot, float& value) {
  if (slot >= SLOTS) return false;
  const uint64_t posted = m_posted[slot].load(std::memory_order_acquire);
  const uint32_t sequence = static_cast<uint32_t>(posted >> 32);
  if (sequence == m_taken[slot].load(std::memory_order_relaxed)) return false;
  // On record as being built before it stops counting as posted: a Peek
  // between the two finds it one way or the other.
  m_building[slot].store(posted, std::memory_order_release);
  m_taken[slot].store(sequence, std::memory_order_release);
  value = ValueOf(posted);
  return true;
}

bool CSettingWorker::Pending(unsigned int slot) const {
  if (slot >= SLOTS) return false;
  return static_cast<uint32_t>(m_posted[slot].load(std::memory_order_acquire) >> 32) != m_taken[slot].load(std::memory_order_relaxed);
}

void CSettingWorker::Done(unsigned int slot) {
  if (slot < SLOTS) m_building[slot].store(0, std::memory_order_release);
}

void CSettingWorker::Discard(unsigned int slot) {
  if (slot >= SLOTS) return;
  m_taken[slot].store(static_cast<uint32_t>(m_posted[slot].load(std::memory_order_acquire) >> 32),
                      std::memory_order_release);
}

bool CSettingWorker::DiscardOlder(unsigned int slot, uint32_t stamp) {
  if (slot >= SLOTS) return true;
  const uint32_t sequence = static_cast<uint32_t>(m_posted[slot].load(std::memory_order_acquire) >> 32);
  // Sequences count on through their wrap: later means ahead by less than
  // half the range. 0 names no posting.
  if (sequence != 0 && static_cast<int32_t>(sequence - stamp) > 0) return false;
  m_taken[slot].store(sequence, std::memory_order_release);
  return true;
}

bool CSettingWorker::Peek(unsigned int slot, float& value) const {
  if (slot >= SLOTS) return false;
  const uint64_t posted = m_posted[slot].load(std::memory_order_acquire);
  if (static_cast<uint32_t>(posted >> 32) != m_taken[slot].load(std::memory_order_acquire)) {
    value = ValueOf(posted);
    return true;
  }
  const uint64_t building = m_building[slot].load(std::memory_order_acquire);
  if (building == 0) return false;
  value = ValueOf(building);
  return true;
}

void CSettingWorker::_Run() {
  // The work's long loops ask this flag whether to give up.
  CBuildCancel cancel(m_stop);
  for (;;) {
    while (sem_wait(&m_wake) != 0 && errno == EINTR) {
    }
    if (m_stop.load(std::memory_order_acquire)) return;
    m_wakePending.store(false, std::memory_order_release);
    if (m_work) m_work();
  }
}
