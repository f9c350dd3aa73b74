// Cost of the Audio Unit around the instrument: a 512-frame render through
// the component entry (silent and with eight held notes), a parameter set
// through the unit, a parameter read while another thread renders back to
// back (the read takes no lock, so it never waits for a block), and saving
// the state with its chunk.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/BenchSlices.h"
#include "host/au/AUSynthEntry.h"

namespace {

const UInt32 FRAMES = 512;

class CBenchUnit {
 public:
  CBenchUnit() : m_slices(FRAMES) {
    setenv("MORLAVINE_DATA_DIR", "/tmp/morlavine-bench", 1);
    AudioComponentInstanceNew(CAUSynthRegister(), &m_unit);
    UInt32 frames = FRAMES;
    AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                         0, &frames, sizeof(frames));
    AudioUnitInitialize(m_unit);
  }
  ~CBenchUnit() { AudioComponentInstanceDispose(m_unit); }

  AudioUnit Unit() { return m_unit; }
  OSStatus Render() { return m_slices.Render(m_unit); }

 private:
  AudioUnit m_unit = nullptr;
  CBenchSlices m_slices;
};

void BM_RenderSilent(benchmark::State& state) {
  CBenchUnit unit;
  for (auto _ : state) benchmark::DoNotOptimize(unit.Render());
}
BENCHMARK(BM_RenderSilent);

void BM_RenderEightNotes(benchmark::State& state) {
  CBenchUnit unit;
  for (UInt32 k = 0; k < 8; ++k) MusicDeviceMIDIEvent(unit.Unit(), 0x90, 48 + 3 * k, 100, 0);
  for (auto _ : state) benchmark::DoNotOptimize(unit.Render());
}
BENCHMARK(BM_RenderEightNotes);

void BM_SetParameter(benchmark::State& state) {
  CBenchUnit unit;
  float value = 0.0f;
  for (auto _ : state) {
    value = value > 0.9f ? 0.0f : value + 0.01f;
    benchmark::DoNotOptimize(AudioUnitSetParameter(unit.Unit(), 42, kAudioUnitScope_Global, 0,
                                                   value, 0));
  }
}
BENCHMARK(BM_SetParameter);

void BM_GetParameterWhileRendering(benchmark::State& state) {
  CBenchUnit unit;
  for (UInt32 k = 0; k < 8; ++k) MusicDeviceMIDIEvent(unit.Unit(), 0x90, 48 + 3 * k, 100, 0);
  std::atomic<bool> stop{false};
  std::thread render([&] {
    while (!stop.load(std::memory_order_relaxed)) unit.Render();
  });
  AudioUnitParameterValue value = 0.0f;
  for (auto _ : state) {
    AudioUnitGetParameter(unit.Unit(), 42, kAudioUnitScope_Global, 0, &value);
    benchmark::DoNotOptimize(value);
  }
  stop.store(true);
  render.join();
}
BENCHMARK(BM_GetParameterWhileRendering);

void BM_SaveState(benchmark::State& state) {
  CBenchUnit unit;
  for (auto _ : state) {
    CFPropertyListRef saved = nullptr;
    UInt32 size = sizeof(saved);
    AudioUnitGetProperty(unit.Unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                         &saved, &size);
    if (saved) CFRelease(saved);
  }
}
BENCHMARK(BM_SaveState);

}  // namespace
