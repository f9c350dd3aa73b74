// What disposing an instance costs while the instrument's own thread builds
// a setting from a controller: the heavy bench sound with combs on all four
// oscillator filters and unison 8 plays at 4x; CC 20 (mapped to the
// oversampling) asks for 8x from the render thread, which hands the build
// to the instrument's own thread (seconds at high rates: the filter memory
// of the first chord is mapped in).
//
// BM_SettingBuild: from the block that carried the controller until the
// value is in place (the store holds it). BM_DisposeDuringSettingBuild: the
// instance is closed a moment after that block (delay_ms, arg 1), while the
// build runs, or (-1) once the value is in place; timed: the close alone.
// Rates (arg 0): the host rate in kHz.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "bench/BenchSounds.h"
#include "engine/MidiMap.h"
#include "engine/ParamIds.h"
#include "engine/VoiceManager.h"
#include "tests/host/vst/VstTestHost.h"

namespace {

const VstInt32 BLOCK = 64;
const unsigned int COMB_MODE = 22;  // "comb-"

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// An instance playing the comb sound at 4x with CC 20 mapped to the
// oversampling; the controller's block is rendered when it returns.
std::unique_ptr<CVstTestHost> StartBuild(float rate) {
  std::unique_ptr<CVstTestHost> host(new CVstTestHost);
  host->Start(BLOCK, rate);
  CVoiceManager* engine = host->effect->GetVoiceManager();
  BenchSounds::ApplyHeavySound(engine);
  for (unsigned int k = 0; k < 4; ++k) engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, COMB_MODE);
  engine->SetIntParam(PARAM_UNISON_COUNT, 8);
  engine->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(4));
  host->effect->GetMidiMap()->AssignMidiCC(20, PARAM_OVERSAMPLING);
  host->SendMidi({{0x90, 60, 100}});
  host->Render(BLOCK);
  host->SendMidi({{0xB0, 20, 127}});
  host->Render(BLOCK);
  return host;
}

void BM_SettingBuild(benchmark::State& state) {
  const float rate = static_cast<float>(state.range(0)) * 1000.0f;
  for (auto _ : state) {
    std::unique_ptr<CVstTestHost> host = StartBuild(rate);
    const auto start = std::chrono::steady_clock::now();
    CParamHandler* store = host->effect->GetVoiceManager()->GetParamHandler();
    while (store->GetParamDeffered(PARAM_OVERSAMPLING) != 1.0f &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.SetIterationTime(Ms(std::chrono::steady_clock::now() - start) / 1000.0);
    host.reset();
  }
}

void BM_DisposeDuringSettingBuild(benchmark::State& state) {
  const float rate = static_cast<float>(state.range(0)) * 1000.0f;
  for (auto _ : state) {
    std::unique_ptr<CVstTestHost> host = StartBuild(rate);
    if (state.range(1) >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
    } else {
      // For comparison: the build done, the close alone.
      CParamHandler* store = host->effect->GetVoiceManager()->GetParamHandler();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (store->GetParamDeffered(PARAM_OVERSAMPLING) != 1.0f && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = std::chrono::steady_clock::now();
    host.reset();
    state.SetIterationTime(Ms(std::chrono::steady_clock::now() - start) / 1000.0);
  }
}

}  // namespace

BENCHMARK(BM_SettingBuild)->Arg(96)->Arg(192)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DisposeDuringSettingBuild)
    ->Args({96, 50})
    ->Args({192, 50})
    ->Args({192, 300})
    ->Args({192, -1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
