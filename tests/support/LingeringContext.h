#pragma once
// A host's context that a callback procedure is still working on when the
// host lets go of it (clears its callbacks, disposes of its listener) and
// then frees it. The procedure holds its call until the host begins to let
// go, then keeps working on the context for a while and counts each time it
// finds the host already done: with a host that frees the context, each
// count is a use of freed memory. A call that lets go must therefore wait
// for the procedure; then the count stays 0 and the host only waits a
// little longer.
//
// Bounded in steps, not in time: a procedure entered on a busy machine
// still sees the letting go, and a call that does not wait is still caught
// as long as the host's thread gets to mark the context within the
// procedure's lingering steps of a millisecond.

#include <atomic>
#include <chrono>
#include <thread>

class CLingeringContext {
 public:
  // The procedure's side: call from the callback procedure.
  void Work() {
    m_entered.fetch_add(1);
    for (int i = 0; i < WAIT_STEPS && !m_lettingGo.load(); ++i) Step();
    for (int i = 0; i < LINGER_STEPS; ++i) {
      Step();
      if (m_gone.load()) {
        m_usedAfterGone.fetch_add(1);
        return;
      }
    }
  }

  // The host's side: waits until a procedure works on the context, lets go
  // with letGo() and marks the context gone once that returned (where a
  // host frees it).
  template <typename LET_GO>
  void LetGoWhileInUse(LET_GO letGo) {
    for (int i = 0; i < WAIT_STEPS && m_entered.load() == 0; ++i) Step();
    m_lettingGo.store(true);
    letGo();
    m_gone.store(true);
  }

  int Entered() const { return m_entered.load(); }
  // Procedure steps that found the context gone: must be 0.
  int UsedAfterGone() const { return m_usedAfterGone.load(); }

 private:
  static void Step() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

  // Steps the procedure waits for the host to let go, or the host for the
  // procedure to start (a bound for a test that went wrong, not a timing).
  static constexpr int WAIT_STEPS = 20000;
  // Steps the procedure goes on working after the host began to let go.
  static constexpr int LINGER_STEPS = 40;

  std::atomic<int> m_entered{0};
  std::atomic<bool> m_lettingGo{false};
  std::atomic<bool> m_gone{false};
  std::atomic<int> m_usedAfterGone{0};
};
