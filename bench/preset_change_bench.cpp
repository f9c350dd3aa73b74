// What a preset change costs the render thread, measured through the Audio
// Unit at 256-frame blocks and 44.1 kHz (one block lasts 5.8 ms): a chord
// plays a sound whose effects matrix is full (all 16 cells on), and between
// two blocks the host restores the instance's own saved state, or the
// editor loads the very preset that plays, or a preset with a different
// full matrix (four such sounds in turn). The time measured is that of the
// block after the change; the change itself runs outside the timing, as it
// would on the host's or the editor's thread.
//
// Counters (milliseconds of the rendering thread's CPU time, which the
// load of other processes does not inflate): median_ms and worst_ms of the
// blocks after a change, plain_ms the median of ordinary blocks of the same
// sound, and change_ms the median time of the restore or load call itself.
//
// Large blocks are mapped afresh by every allocation (a fixed mmap
// threshold), as the platform allocator does: otherwise the C library would
// hand a block just freed straight back, its pages already mapped, and an
// allocation on the render thread would look cheaper than it is.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchSounds.h"
#include "engine/ICommandHandler.h"
#include "engine/ParamIds.h"
#include "engine/SynthTypes.h"
#include "tables/PresetFactory.h"
#include "tests/conformance/HostHarness.cpp"
#include "tests/support/TempDataDir.h"

namespace {

const double RATE = 44100.0;
const UInt32 BLOCK = 256;
const unsigned int SOUNDS = 4;

CTempDataDir& DataDir() {
  static CTempDataDir dir;
  return dir;
}

// CPU seconds of the calling thread.
double Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Sound k: the heavy bench sound with all 16 cells on, holding effect ids
// that differ from sound to sound (every effect type is in each matrix).
void ApplyFullMatrixSound(ICommandHandler* c, unsigned int k) {
  BenchSounds::ApplyHeavySound(c);
  c->SetIntParam(PARAM_MAX_VOICES, 16);
  c->SetIntParam(PARAM_FXMTX_SPLIT, 4);
  for (unsigned int cell = 0; cell < 16; ++cell) {
    c->SetIntParam(PARAM_FXMTX_CELL_FX + cell, 1 + (cell + 5 * k) % 20);
    c->SetIntParam(PARAM_FXMTX_CELL_ON + cell, 1);
  }
}

// Starts an instance with malloc mapping every large block afresh (so that
// an allocation on the render thread costs what it would in a host) and
// writes the four sounds as preset images through the instrument itself.
bool StartWithSounds(benchmark::State& state, std::unique_ptr<CHostHarness>& host, ICommandHandler*& commands,
                     std::vector<std::unique_ptr<SYNTH_PRESET>>& presets) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  DataDir();
  host.reset(new CHostHarness);
  host->Start(RATE, BLOCK);
  commands = host->Commands();
  if (!commands) {
    state.SkipWithError("no instance");
    return false;
  }
  for (unsigned int k = 0; k < SOUNDS; ++k) {
    ApplyFullMatrixSound(commands, k);
    host->Render(BLOCK);
    presets.emplace_back(new SYNTH_PRESET);
    commands->SavePreset(presets.back().get(), 0, 0);
  }
  return true;
}

enum CHANGE { CHANGE_RESTORE_SAME, CHANGE_LOAD_SAME, CHANGE_LOAD_OTHER };

// arg 0: the kind of change.
void BM_BlockAfterPresetChange(benchmark::State& state) {
  const CHANGE change = static_cast<CHANGE>(state.range(0));
  std::unique_ptr<CHostHarness> host;
  ICommandHandler* commands = nullptr;
  std::vector<std::unique_ptr<SYNTH_PRESET>> presets;
  if (!StartWithSounds(state, host, commands, presets)) return;
  std::unique_ptr<SYNTH_PRESET> scratch(new SYNTH_PRESET);
  auto load = [&](unsigned int k) {
    *scratch = *presets[k];  // a load may convert the image in place
    commands->LoadPreset(scratch.get(), PRESET_VERSION_V3, 0, 0);
  };
  auto chord = [&]() {
    for (UInt8 note : {48, 52, 55, 60}) host->NoteOn(0, note, 100, 0);
  };

  unsigned int current = 0;
  load(current);
  chord();
  for (int b = 0; b < 20; ++b) host->Render(BLOCK);
  CCFHolder saved = host->SaveState();

  std::vector<double> after, plain, changes;
  for (auto _ : state) {
    state.PauseTiming();
    for (int b = 0; b < 4; ++b) {
      const double t0 = Now();
      host->Render(BLOCK);
      plain.push_back(Now() - t0);
    }
    double c0 = Now();
    switch (change) {
      case CHANGE_RESTORE_SAME:
        host->RestoreState(saved.Get());
        break;
      case CHANGE_LOAD_SAME:
        load(current);
        break;
      case CHANGE_LOAD_OTHER:
        current = (current + 1) % SOUNDS;
        load(current);
        break;
    }
    changes.push_back(Now() - c0);
    state.ResumeTiming();
    const double t0 = Now();
    host->Render(BLOCK);
    after.push_back(Now() - t0);
    state.PauseTiming();
    chord();  // the change ended the notes: play again
    state.ResumeTiming();
  }
  state.counters["median_ms"] = Median(after) * 1e3;
  state.counters["worst_ms"] = after.empty() ? 0.0 : *std::max_element(after.begin(), after.end()) * 1e3;
  state.counters["plain_ms"] = Median(plain) * 1e3;
  state.counters["change_ms"] = Median(changes) * 1e3;
}
BENCHMARK(BM_BlockAfterPresetChange)
    ->ArgName("change")
    ->Arg(CHANGE_RESTORE_SAME)
    ->Arg(CHANGE_LOAD_SAME)
    ->Arg(CHANGE_LOAD_OTHER)
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);

// As a host runs it: the editor's thread loads the next of the four sounds
// while the render thread plays blocks back to back. The blocks measured
// (wall time, which includes any wait for the engine lock) are those that
// start while the load runs and the one after it. Arg 1 is the control:
// the other thread only sleeps 60 ms, no load, which shows what the
// machine's own scheduling costs a block.
void BM_BlocksDuringConcurrentLoad(benchmark::State& state) {
  const bool control = state.range(0) != 0;
  std::unique_ptr<CHostHarness> host;
  ICommandHandler* commands = nullptr;
  std::vector<std::unique_ptr<SYNTH_PRESET>> presets;
  if (!StartWithSounds(state, host, commands, presets)) return;
  std::unique_ptr<SYNTH_PRESET> scratch(new SYNTH_PRESET);
  unsigned int current = 0;
  auto wall = []() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  std::vector<double> worst;
  for (auto _ : state) {
    current = (current + 1) % SOUNDS;
    *scratch = *presets[current];
    for (UInt8 note : {48, 52, 55, 60}) host->NoteOn(0, note, 100, 0);
    for (int b = 0; b < 4; ++b) host->Render(BLOCK);
    std::atomic<bool> done{false};
    std::thread loader([&]() {
      if (control)
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
      else
        commands->LoadPreset(scratch.get(), PRESET_VERSION_V3, 0, 0);
      done = true;
    });
    double longest = 0.0;
    bool last = false;
    while (!last) {
      last = done.load();
      const double t0 = wall();
      host->Render(BLOCK);
      longest = std::max(longest, wall() - t0);
    }
    loader.join();
    worst.push_back(longest);
  }
  state.counters["median_worst_ms"] = Median(worst) * 1e3;
  state.counters["worst_ms"] = worst.empty() ? 0.0 : *std::max_element(worst.begin(), worst.end()) * 1e3;
}
BENCHMARK(BM_BlocksDuringConcurrentLoad)->ArgName("control")->Arg(0)->Arg(1)->Iterations(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
