#pragma once
// Waiting for another thread to reach a state, however slowly a loaded
// machine runs it: polls until done() holds, with no deadline. What a test
// waits for this way must come in the end; a thread that never gets there
// is the fault, and the test's timeout reports it.

#include <chrono>
#include <thread>

template <typename DONE>
void WaitUntil(DONE done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
