#pragma once
// --audio none: the live host's blocks asked for by a thread that keeps
// time with the monotonic clock, as a sound device would ask for them, but
// nothing is played. With no device waiting, nothing is lost when the
// thread wakes late (a busy machine): the blocks that fell due meanwhile
// are rendered at once, one after another, so the host (and --audio-out)
// gets every frame of the time that passed. Such a wake-up is counted as
// late in the host, not as a dropout.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class CLiveHost;

class CClockDriver {
 public:
  CClockDriver() = default;
  ~CClockDriver() { Stop(); }
  CClockDriver(const CClockDriver&) = delete;
  CClockDriver& operator=(const CClockDriver&) = delete;

  // Blocks of `blockFrames` at the host's sample rate from now on.
  void Start(CLiveHost* host, uint32_t blockFrames);
  // Returns once the last block has been rendered. Idempotent.
  void Stop();
  bool Running() const { return m_thread.joinable(); }

 private:
  void _Run();

  CLiveHost* m_host = nullptr;
  uint32_t m_block = 0;
  std::vector<float> m_left, m_right;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
};
