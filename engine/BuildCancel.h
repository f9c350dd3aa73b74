#pragma once
// Cancellation of a long build (memory for a setting, its pages, its voice
// objects) on the thread that runs it. The instrument's own thread runs
// its work inside a scope that names the flag its Stop raises; the build's
// steps and long loops ask Requested() between pieces of work and give up
// early, freeing what they made. On any other thread nothing is ever
// cancelled: a setting made there is built whole.

#include <atomic>
#include <cstddef>

class CBuildCancel {
 public:
  explicit CBuildCancel(const std::atomic<bool>& flag) : m_previous(Flag()) { Flag() = &flag; }
  ~CBuildCancel() { Flag() = m_previous; }
  CBuildCancel(const CBuildCancel&) = delete;
  CBuildCancel& operator=(const CBuildCancel&) = delete;

  // Whether the build on this thread is to stop.
  static bool Requested() {
    const std::atomic<bool>* flag = Flag();
    return flag && flag->load(std::memory_order_relaxed);
  }

  // Bytes of memory a long loop writes or maps between two questions: a
  // few milliseconds of page faults at most.
  static constexpr size_t STRIDE_BYTES = 4u << 20;

 private:
  static const std::atomic<bool>*& Flag() {
    static thread_local const std::atomic<bool>* flag = nullptr;
    return flag;
  }
  const std::atomic<bool>* m_previous;
};
