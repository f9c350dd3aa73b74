// The editor's view tick under dense host automation: two host threads set
// parameters of the Audio Unit at about 30,000 values a second in all while
// the view ticks every 50 ms, as a host's user-interface timer drives it.
// Each iteration is one tick (manual time: the tick alone); the counters
// give the mean and the longest tick and the automation rate reached. Run
// with the window off-screen and in an X11 window of a virtual X server
// (skipped without Xvfb), the automation moving a few parameters or every
// host parameter.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "host/au/AUCocoaView.h"
#include "engine/Params.h"
#include "host/au/AUSynthEntry.h"
#include "platform/au/AUComponent.h"
#include "tests/support/TempDataDir.h"
#include "tests/support/XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

const int SETTER_THREADS = 2;
const int SETS_PER_SECOND = 30000;  // all threads together
const int TICK_MS = 50;

CXvfbServer& Server() {
  static CXvfbServer server;
  return server;
}

// One setter thread: its share of the rate, paced in 1 ms steps, every
// parameter in turn with a value that always changes.
void Automate(AudioUnit unit, UInt32 params, int thread, std::atomic<bool>& stop, std::atomic<long>& sets) {
  const int perMs = SETS_PER_SECOND / SETTER_THREADS / 1000;
  UInt32 k = static_cast<UInt32>(thread);
  Clock::time_point next = Clock::now();
  while (!stop.load(std::memory_order_relaxed)) {
    for (int i = 0; i < perMs; ++i, k += SETTER_THREADS) {
      const float value = static_cast<float>((k * 7919u) % 1000u) / 999.0f;
      AudioUnitSetParameter(unit, k % params, kAudioUnitScope_Global, 0, value, 0);
    }
    sets.fetch_add(perMs, std::memory_order_relaxed);
    next += std::chrono::milliseconds(1);
    std::this_thread::sleep_until(next);
  }
}

void BM_ViewTickUnderAutomation(benchmark::State& state) {
  const bool windowed = state.range(0) != 0;
  const UInt32 params = static_cast<UInt32>(state.range(1));
  if (windowed && !Server().Available()) return state.SkipWithError("Xvfb is not available");
  CTempDataDir data;
  AudioUnit unit = nullptr;
  if (AudioComponentInstanceNew(CAUSynthRegister(), &unit) != noErr) return state.SkipWithError("no unit");
  std::unique_ptr<CAUCocoaView> view;
  {
    CAUCocoaViewFactory factory;
    if (windowed) factory.SetHostWindow(0);
    view.reset(factory.UiViewForAudioUnit(unit, 0, 0));
  }
  view->TimerTick();  // the first picture

  std::atomic<bool> stop{false};
  std::atomic<long> sets{0};
  std::thread setters[SETTER_THREADS];
  for (int t = 0; t < SETTER_THREADS; ++t)
    setters[t] = std::thread([&, t] { Automate(unit, params, t, stop, sets); });

  double total = 0.0, longest = 0.0;
  long ticks = 0;
  const Clock::time_point start = Clock::now();
  Clock::time_point next = start;
  const long setsBefore = sets.load();
  for (auto _ : state) {
    next += std::chrono::milliseconds(TICK_MS);
    std::this_thread::sleep_until(next);
    const Clock::time_point t0 = Clock::now();
    view->TimerTick();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    total += seconds;
    longest = std::max(longest, seconds);
    ++ticks;
    // A tick that overran its period does not make the next ones catch up.
    if (Clock::now() > next) next = Clock::now();
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const long setsDone = sets.load() - setsBefore;
  stop.store(true);
  for (std::thread& t : setters) t.join();
  view.reset();
  AudioComponentInstanceDispose(unit);

  state.counters["mean_ms"] = ticks ? 1000.0 * total / static_cast<double>(ticks) : 0.0;
  state.counters["max_ms"] = 1000.0 * longest;
  state.counters["sets_per_s"] = elapsed > 0.0 ? static_cast<double>(setsDone) / elapsed : 0.0;
}
BENCHMARK(BM_ViewTickUnderAutomation)
    ->ArgsProduct({{0, 1}, {16, Params::HOST_PARAM_COUNT}})
    ->ArgNames({"windowed", "params"})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace
