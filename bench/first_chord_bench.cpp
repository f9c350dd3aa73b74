// The first chord after a sound is loaded into a running unit: a unit set up
// at a host rate with 256-frame slices loads the heavy sound at unison 8 (a
// 64-voice limit, filters on all four oscillators) through its preset-file
// property, renders 20 silent slices, then takes 16 notes at once. Reported
// for the load (on the loading thread) and for the render call that starts
// the chord: processor time, wall time and minor page faults (pages mapped
// in on first touch, each a wait inside the block; a slice lasts block_ms:
// 5.8 ms at 44.1 kHz, 1.3 ms at 192 kHz), and for comparison the chord's
// later slices and the same chord played again once the first has ended
// (its memory in place by then).
// Arguments: how many oscillator filters are combs (0: none, 1: oscillator
// 2's, 4: all four; a comb's delay lines run through its whole memory
// blocks), the host rate in Hz and the oversampling factor (the memory
// blocks grow with both). The benchmark's own time is the chord's render
// with the unit's disposal.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSlices.h"
#include "bench/BenchSounds.h"
#include "bench/ThreadUsage.h"
#include "engine/VoiceManager.h"
#include "host/au/AUSynth.h"
#include "host/au/AUSynthEntry.h"
#include "host/au/AUSynthProperties.h"
#include "host/au/VSTCallback.h"
#include "host/vst/VstSynth.h"

namespace {

const UInt32 FRAMES = 256;
const char* const DATA_DIR = "/tmp/morlavine-bench";

class CChordUnit {
 public:
  explicit CChordUnit(Float64 rate = 44100.0) : m_slices(FRAMES) {
    AudioComponentInstanceNew(CAUSynthRegister(), &m_unit);
    UInt32 frames = FRAMES;
    AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                         sizeof(frames));
    m_rateTaken =
        AudioUnitSetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, sizeof(rate)) ==
        noErr;
  }
  ~CChordUnit() { AudioComponentInstanceDispose(m_unit); }
  CChordUnit(const CChordUnit&) = delete;
  CChordUnit& operator=(const CChordUnit&) = delete;

  AudioUnit Unit() { return m_unit; }
  bool RateTaken() const { return m_rateTaken; }
  ICommandHandler* Engine() {
    CAUSynth* synth = nullptr;
    UInt32 size = sizeof(synth);
    AudioUnitGetProperty(m_unit, kAUSynthProperty_Instance, kAudioUnitScope_Global, 0, &synth, &size);
    return static_cast<CVstSynth*>(static_cast<AudioEffect*>(synth->GetEffect()->object))->GetVoiceManager();
  }
  OSStatus Render() { return m_slices.Render(m_unit); }

 private:
  AudioUnit m_unit = nullptr;
  bool m_rateTaken = false;
  CBenchSlices m_slices;
};

// A comb ("comb-").
const unsigned int COMB_MODE = 22;

// Writes the heavy sound at unison 8 with combs on that many oscillator
// filters (1: oscillator 2's, in place of its analog low-pass) at the
// oversampling factor, as a preset file; its path, or empty when it could
// not be written.
std::string WriteSound(unsigned int combs, unsigned int factor) {
  mkdir(DATA_DIR, 0755);
  CChordUnit source;
  ICommandHandler* engine = source.Engine();
  BenchSounds::ApplyHeavySound(engine);
  engine->SetIntParam(PARAM_UNISON_COUNT, 8);
  engine->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(factor));
  if (combs == 1) engine->SetIntParam(PARAM_OSC_FILTER_MODE + 1, COMB_MODE);
  if (combs >= 4)
    for (unsigned int k = 0; k < OSC_COUNT; ++k) engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, COMB_MODE);
  CFDataRef data = nullptr;
  UInt32 size = sizeof(data);
  if (AudioUnitGetProperty(source.Unit(), kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &data, &size) !=
          noErr ||
      !data)
    return std::string();
  const std::string path =
      std::string(DATA_DIR) + "/first_chord_" + std::to_string(combs) + "_" + std::to_string(factor) + ".p";
  FILE* file = std::fopen(path.c_str(), "wb");
  const size_t length = static_cast<size_t>(CFDataGetLength(data));
  const bool written = file && std::fwrite(CFDataGetBytePtr(data), 1, length, file) == length;
  CFRelease(data);
  if (file && std::fclose(file) != 0) return std::string();
  return written ? path : std::string();
}

void BM_FirstChordAfterPresetLoad(benchmark::State& state) {
  setenv("MORLAVINE_DATA_DIR", DATA_DIR, 1);
  const std::string path =
      WriteSound(static_cast<unsigned int>(state.range(0)), static_cast<unsigned int>(state.range(2)));
  if (path.empty()) {
    state.SkipWithError("the preset file could not be written");
    return;
  }
  const Float64 rate = static_cast<Float64>(state.range(1));
  std::vector<double> loadMs, loadFaults, chordMs, chordWallMs, chordFaults, laterMs, laterFaults, againMs, againFaults;
  for (auto _ : state) {
    state.PauseTiming();
    CChordUnit unit(rate);
    if (!unit.RateTaken()) {
      state.SkipWithError("the unit refused the rate");
      return;
    }
    AudioUnitInitialize(unit.Unit());
    AUSynthPresetFileLoad load{path.c_str(), nullptr, 0};
    double t0 = ThreadMs();
    long f0 = ThreadFaults();
    const OSStatus loaded =
        AudioUnitSetProperty(unit.Unit(), kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &load, sizeof(load));
    loadMs.push_back(ThreadMs() - t0);
    loadFaults.push_back(static_cast<double>(ThreadFaults() - f0));
    if (loaded != noErr) {
      state.SkipWithError("the preset file did not load");
      return;
    }
    for (int block = 0; block < 20; ++block) unit.Render();
    for (int k = 0; k < 16; ++k) MusicDeviceMIDIEvent(unit.Unit(), 0x90, 36 + 3 * k, 100, 0);
    state.ResumeTiming();
    const auto w0 = std::chrono::steady_clock::now();
    t0 = ThreadMs();
    f0 = ThreadFaults();
    unit.Render();
    chordMs.push_back(ThreadMs() - t0);
    chordFaults.push_back(static_cast<double>(ThreadFaults() - f0));
    chordWallMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
    // The same chord's later slices, for comparison: what the sound costs
    // once its memory is in place.
    state.PauseTiming();
    for (int block = 0; block < 8; ++block) {
      t0 = ThreadMs();
      f0 = ThreadFaults();
      unit.Render();
      laterMs.push_back(ThreadMs() - t0);
      laterFaults.push_back(static_cast<double>(ThreadFaults() - f0));
    }
    // The same chord again once the first has ended: its memory in place.
    for (int k = 0; k < 16; ++k) MusicDeviceMIDIEvent(unit.Unit(), 0x80, 36 + 3 * k, 0, 0);
    // 2.3 s of release at any rate.
    const int tail = static_cast<int>(400.0 * rate / 44100.0);
    for (int block = 0; block < tail; ++block) unit.Render();
    for (int k = 0; k < 16; ++k) MusicDeviceMIDIEvent(unit.Unit(), 0x90, 36 + 3 * k, 100, 0);
    t0 = ThreadMs();
    f0 = ThreadFaults();
    unit.Render();
    againMs.push_back(ThreadMs() - t0);
    againFaults.push_back(static_cast<double>(ThreadFaults() - f0));
    state.ResumeTiming();
  }
  auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  state.counters["load_ms"] = Median(loadMs);
  state.counters["load_faults"] = Median(loadFaults);
  state.counters["chord_ms"] = Median(chordMs);
  state.counters["chord_worst_ms"] = worst(chordMs);
  state.counters["chord_wall_ms"] = Median(chordWallMs);
  state.counters["chord_faults"] = Median(chordFaults);
  state.counters["chord_MB"] = Median(chordFaults) * 4096.0 / (1024.0 * 1024.0);
  state.counters["later_ms"] = Median(laterMs);
  state.counters["later_worst_faults"] = worst(laterFaults);
  state.counters["again_ms"] = Median(againMs);
  state.counters["again_faults"] = Median(againFaults);
  state.counters["block_ms"] = FRAMES * 1000.0 / rate;
}

}  // namespace

// The factory factor (2x) at the common rates, then 4x and 8x at the high
// rates.
BENCHMARK(BM_FirstChordAfterPresetLoad)
    ->ArgsProduct({{0, 1, 4}, {44100, 48000, 96000, 192000}, {2}})
    ->ArgsProduct({{0, 1, 4}, {96000, 192000}, {4, 8}})
    ->ArgNames({"combs", "rate", "factor"})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);
