#include "tools/editor/ClockDriver.h"

#include <time.h>

#include "tools/editor/LiveHost.h"

void CClockDriver::Start(CLiveHost* host, uint32_t blockFrames) {
  Stop();
  m_host = host;
  m_block = blockFrames > 0 ? blockFrames : 1;
  m_left.assign(m_block, 0.0f);
  m_right.assign(m_block, 0.0f);
  m_stop = false;
  m_thread = std::thread([this] { _Run(); });
}

void CClockDriver::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void CClockDriver::_Run() {
  const double periodNs = m_block / m_host->SampleRate() * 1e9;
  const int64_t start = CLiveHost::Now();
  uint64_t blocks = 0;
  bool behind = false;
  while (!m_stop.load(std::memory_order_relaxed)) {
    const int64_t asked = CLiveHost::Now();
    m_host->Process(m_left.data(), m_right.data(), m_block, asked);
    ++blocks;
    // The next block falls due when the frames rendered so far have been
    // played; when that time has passed already, it is rendered at once
    // (and the ones after it, until the clock is caught up). Each time the
    // thread falls behind counts once.
    const int64_t due = start + static_cast<int64_t>(static_cast<double>(blocks - 1) * periodNs);
    const int64_t finished = CLiveHost::Now();
    const bool late = finished > due + static_cast<int64_t>(periodNs);
    if (late && !behind) m_host->CountLate();
    behind = late;
    const int64_t next = start + static_cast<int64_t>(static_cast<double>(blocks) * periodNs);
    timespec t;
    t.tv_sec = static_cast<time_t>(next / 1000000000);
    t.tv_nsec = static_cast<long>(next % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0 &&
           !m_stop.load(std::memory_order_relaxed)) {
    }
  }
}
