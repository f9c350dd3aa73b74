// What a change of the sound costs the host's render thread: a paced render
// thread plays a held chord in 64-frame blocks at the host rate (SCHED_FIFO
// when the system permits it, else a normal thread; each block starts at
// its time on the clock) while the benchmark's thread changes the sound
// through the Audio Unit: restores a saved state, loads a preset file
// through the unit's preset-file property, or saves the state. Reported:
// the longest render call that overlaps the change (wall time, so a wait
// for the engine lock counts), and for comparison the longest call over a
// stretch with no change.
//
// Sounds (arg 0):
//   0, 1  the heavy bench sound with combs on all four oscillator filters,
//         unison 8, a 64-voice limit, at 44.1 kHz 4x and 192 kHz 8x (its
//         filter and oversampling memory grows with both); it replaces the
//         heavy sound without combs at the factory factor.
//   2     four samples of 2^24 frames (128 MB each) at 44.1 kHz; it replaces
//         the same settings with four short samples.
// Changes (arg 1): 0 none (the sound plays for a while), 1 state restore,
// 2 preset-file load, 3 state save (the unit holding the sound).
//
// Counters: longest_ms (the longest call of all runs), longest_median_ms
// (the median over runs of each run's longest call; 0 for a run whose
// change was so short that no call overlapped it), change_ms (median
// length of the change call itself), block_ms (a block's period), late
// (calls longer than a period, per run), fifo (1 when the render thread ran
// SCHED_FIFO), rss_peak_MB (the most the process's resident memory grew
// above its level just before the change, sampled every millisecond while
// the change ran). MORLAVINE_BENCH_NO_FIFO=1 keeps the render thread normal.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSounds.h"
#include "bench/ThreadUsage.h"
#include "engine/ICommandHandler.h"
#include "engine/ParamIds.h"
#include "host/au/AUSynthProperties.h"
#include "tests/conformance/HostHarness.cpp"
#include "tests/support/TempDataDir.h"

namespace {

using Clock = std::chrono::steady_clock;

const UInt32 BLOCK = 64;
// "comb-"
const unsigned int COMB_MODE = 22;
const unsigned int OSC_MODE_SAMPLE = 56;
const unsigned int LONG_SAMPLE_FRAMES = 1u << 24;
const unsigned int SHORT_SAMPLE_FRAMES = 4096;
const UInt8 CHORD[] = {48, 55, 60, 64};

enum SOUND { SOUND_COMB_44K_4X, SOUND_COMB_192K_8X, SOUND_LONG_SAMPLES };
enum CHANGE { CHANGE_NONE, CHANGE_RESTORE, CHANGE_PRESET_FILE, CHANGE_SAVE };

double Seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

CTempDataDir& DataDir() {
  static CTempDataDir dir;
  return dir;
}

// The process's resident memory in bytes.
double ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0.0;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

// Samples the resident memory every millisecond while it lives; Peak() is
// the most it grew above its level at the start.
class CResidentPeak {
 public:
  CResidentPeak() : m_start(ResidentBytes()), m_peak(m_start), m_thread([this] { _Run(); }) {}
  ~CResidentPeak() { Stop(); }
  double Stop() {
    m_done.store(true);
    if (m_thread.joinable()) m_thread.join();
    return m_peak - m_start;
  }

 private:
  void _Run() {
    while (!m_done.load()) {
      m_peak = std::max(m_peak, ResidentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_peak = std::max(m_peak, ResidentBytes());
  }
  double m_start;
  double m_peak;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// The host's render thread: 64-frame blocks, each started at its time on
// the clock (a block that ends late is followed at once by the next, and a
// thread that falls a whole period behind starts counting again from now).
// Each call's start and length are kept in a ring the benchmark reads.
class CPacedRenderer {
 public:
  explicit CPacedRenderer(CHostHarness& host) : m_host(host), m_calls(RING) {
    m_thread = std::thread([this] { _Run(); });
    while (!m_started.load()) std::this_thread::yield();
  }
  ~CPacedRenderer() {
    m_done.store(true);
    m_thread.join();
  }
  bool Fifo() const { return m_fifo; }
  double Period() const { return BLOCK / m_host.SampleRate(); }
  // Blocks rendered so far.
  size_t Count() const { return m_count.load(std::memory_order_acquire); }
  // Waits until `blocks` more blocks have been rendered.
  void WaitBlocks(size_t blocks) {
    const size_t until = Count() + blocks;
    while (Count() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The longest call (seconds) of those that overlap [from, to], and how
  // many of them took longer than a period.
  double Longest(double from, double to, int* late) const {
    const size_t count = Count();
    const size_t first = count > RING ? count - RING : 0;
    double longest = 0.0;
    int over = 0;
    for (size_t i = count; i-- > first;) {
      const CALL& c = m_calls[i % RING];
      if (c.start + c.length < from) break;
      if (c.start > to) continue;
      longest = std::max(longest, c.length);
      if (c.length > Period()) ++over;
    }
    if (late) *late = over;
    return longest;
  }

 private:
  struct CALL {
    double start;
    double length;
  };
  static constexpr size_t RING = 1u << 20;

  void _Run() {
    const char* noFifo = std::getenv("MORLAVINE_BENCH_NO_FIFO");
    if (!(noFifo && noFifo[0] == '1')) {
      sched_param param{};
      param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
      m_fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    m_started.store(true);
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Period()));
    Clock::time_point next = Clock::now();
    while (!m_done.load()) {
      const Clock::time_point t0 = Clock::now();
      m_host.Render(BLOCK);
      const Clock::time_point t1 = Clock::now();
      const size_t i = m_count.load(std::memory_order_relaxed);
      m_calls[i % RING] = CALL{Seconds(t0), std::chrono::duration<double>(t1 - t0).count()};
      m_count.store(i + 1, std::memory_order_release);
      next += period;
      if (t1 > next + period) next = t1;
      std::this_thread::sleep_until(next);
    }
  }

  CHostHarness& m_host;
  std::vector<CALL> m_calls;
  std::atomic<size_t> m_count{0};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_done{false};
  bool m_fifo = false;
  std::thread m_thread;
};

double HostRate(SOUND sound) { return sound == SOUND_COMB_192K_8X ? 192000.0 : 44100.0; }

// Notes of the held chord: as many as the render thread plays in time
// with room to spare on the machines we measure (a block of the comb sound
// at 44.1 kHz 4x takes about 0.3 ms per note against a 1.45 ms period). At
// 192 kHz 8x even one note of it leaves blocks late (the period is 0.33 ms),
// and a render thread that cannot keep up measures only itself: there it
// plays the sound's blocks without notes.
unsigned int ChordNotes(SOUND sound) {
  switch (sound) {
    case SOUND_COMB_44K_4X:
      return 3;
    case SOUND_COMB_192K_8X:
      return 0;
    case SOUND_LONG_SAMPLES:
      return 4;
  }
  return 0;
}

// Loads `frames` frames of a tone into every oscillator in sample mode.
bool LoadSamples(ICommandHandler* commands, unsigned int frames) {
  std::vector<float> left(frames), right(frames);
  for (unsigned int i = 0; i < frames; ++i) {
    left[i] = 0.3f * static_cast<float>((i % 200) < 100 ? 1 : -1);
    right[i] = -left[i];
  }
  for (unsigned int k = 0; k < OSC_COUNT; ++k) {
    commands->SetIntParam(PARAM_OSC_MODE + k, OSC_MODE_SAMPLE);
    char name[] = "bench";
    if (!commands->LoadSampleFromMemory(k, left.data(), right.data(), frames, 44100.0f, name)) return false;
    commands->SetSampleLoop(k, 0, frames - 1);
  }
  return true;
}

// The sound under test and the one it replaces, as saved states; the sound
// also as a preset file.
struct SOUNDS {
  SOUND kind;
  CCFHolder sound;
  CCFHolder other;
  std::string file;
};

bool WriteFile(const std::string& path, CFDataRef data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const size_t length = static_cast<size_t>(CFDataGetLength(data));
  const bool written = std::fwrite(CFDataGetBytePtr(data), 1, length, f) == length;
  return std::fclose(f) == 0 && written;
}

bool MakeSounds(SOUND kind, SOUNDS& out) {
  out.kind = kind;
  CHostHarness source;
  if (source.Start(44100.0, BLOCK) != noErr) return false;
  ICommandHandler* commands = source.Commands();
  if (!commands) return false;
  if (kind == SOUND_LONG_SAMPLES) {
    if (!LoadSamples(commands, SHORT_SAMPLE_FRAMES)) return false;
    out.other = source.SaveState();
    if (!LoadSamples(commands, LONG_SAMPLE_FRAMES)) return false;
  } else {
    BenchSounds::ApplyHeavySound(commands);
    out.other = source.SaveState();
    commands->SetIntParam(PARAM_UNISON_COUNT, 8);
    commands->SetIntParam(PARAM_MAX_VOICES, 64);
    commands->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(kind == SOUND_COMB_44K_4X ? 4 : 8));
    for (unsigned int k = 0; k < OSC_COUNT; ++k) commands->SetIntParam(PARAM_OSC_FILTER_MODE + k, COMB_MODE);
  }
  out.sound = source.SaveState();
  CFDataRef data = nullptr;
  UInt32 size = sizeof(data);
  if (AudioUnitGetProperty(source.Unit(), kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &data, &size) !=
          noErr ||
      !data)
    return false;
  out.file = DataDir().Path() + "/sound_change_" + std::to_string(kind) + ".p";
  const bool written = WriteFile(out.file, data);
  CFRelease(data);
  return written && out.sound && out.other;
}

// The sounds of the last benchmark, kept for the next while it uses the
// same (the long samples' state alone holds 512 MB).
std::unique_ptr<SOUNDS>& CachedSounds() {
  static std::unique_ptr<SOUNDS> sounds;
  return sounds;
}

const SOUNDS* Sounds(SOUND kind) {
  std::unique_ptr<SOUNDS>& cached = CachedSounds();
  if (cached && cached->kind == kind) return cached.get();
  cached.reset();
  std::unique_ptr<SOUNDS> made(new SOUNDS);
  if (!MakeSounds(kind, *made)) return nullptr;
  cached = std::move(made);
  return cached.get();
}

OSStatus LoadPresetFile(CHostHarness& host, const std::string& path) {
  AUSynthPresetFileLoad load{path.c_str(), nullptr, 0};
  return AudioUnitSetProperty(host.Unit(), kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &load,
                              sizeof(load));
}

// args: sound, change.
void BM_RenderDuringSoundChange(benchmark::State& state) {
  const SOUND kind = static_cast<SOUND>(state.range(0));
  const CHANGE change = static_cast<CHANGE>(state.range(1));
  DataDir();
  const SOUNDS* sounds = Sounds(kind);
  if (!sounds) {
    state.SkipWithError("the sounds could not be made");
    return;
  }
  CHostHarness host;
  if (host.Start(HostRate(kind), BLOCK) != noErr) {
    state.SkipWithError("the unit did not start");
    return;
  }
  // A save and the plain stretch run on the sound itself; a restore and a
  // load replace the other sound with it.
  const bool replaces = change == CHANGE_RESTORE || change == CHANGE_PRESET_FILE;
  if (!replaces && host.RestoreState(sounds->sound.Get()) != noErr) {
    state.SkipWithError("the sound did not restore");
    return;
  }
  CPacedRenderer renderer(host);
  std::vector<double> longest, changeMs, late;
  double rssPeak = 0.0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (replaces && host.RestoreState(sounds->other.Get()) != noErr) failed = true;
    for (unsigned int k = 0; k < ChordNotes(kind); ++k) host.NoteOn(0, CHORD[k], 100);
    // The chord sounds for a while before the change (its memory in place).
    renderer.WaitBlocks(static_cast<size_t>(0.2 / renderer.Period()));
    state.ResumeTiming();
    CResidentPeak resident;
    const Clock::time_point t0 = Clock::now();
    switch (change) {
      case CHANGE_NONE:
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        break;
      case CHANGE_RESTORE:
        if (host.RestoreState(sounds->sound.Get()) != noErr) failed = true;
        break;
      case CHANGE_PRESET_FILE:
        if (LoadPresetFile(host, sounds->file) != noErr) failed = true;
        break;
      case CHANGE_SAVE: {
        OSStatus err = noErr;
        CCFHolder saved = host.SaveState(&err);
        if (err != noErr) failed = true;
        break;
      }
    }
    const Clock::time_point t1 = Clock::now();
    // The block that was waiting when the change ended has finished.
    renderer.WaitBlocks(2);
    state.PauseTiming();
    rssPeak = std::max(rssPeak, resident.Stop());
    int over = 0;
    longest.push_back(renderer.Longest(Seconds(t0), Seconds(t1), &over));
    late.push_back(over);
    changeMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    for (unsigned int k = 0; k < ChordNotes(kind); ++k) host.NoteOff(0, CHORD[k]);
    state.ResumeTiming();
  }
  if (failed) state.SkipWithError("a change failed");
  state.counters["longest_ms"] = longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end()) * 1e3;
  state.counters["longest_median_ms"] = Median(longest) * 1e3;
  state.counters["change_ms"] = Median(changeMs);
  state.counters["block_ms"] = renderer.Period() * 1e3;
  state.counters["late"] = Median(late);
  state.counters["fifo"] = renderer.Fifo() ? 1.0 : 0.0;
  state.counters["rss_peak_MB"] = rssPeak / (1024.0 * 1024.0);
}

}  // namespace

// One sound after the other (the sounds are made once for all its changes);
// fewer runs where a change takes seconds.
BENCHMARK(BM_RenderDuringSoundChange)
    ->ArgNames({"sound", "change"})
    ->ArgsProduct({{SOUND_COMB_44K_4X}, {CHANGE_NONE, CHANGE_RESTORE, CHANGE_PRESET_FILE, CHANGE_SAVE}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderDuringSoundChange)
    ->ArgNames({"sound", "change"})
    ->ArgsProduct({{SOUND_COMB_192K_8X}, {CHANGE_NONE, CHANGE_RESTORE, CHANGE_PRESET_FILE, CHANGE_SAVE}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderDuringSoundChange)
    ->ArgNames({"sound", "change"})
    ->ArgsProduct({{SOUND_LONG_SAMPLES}, {CHANGE_NONE, CHANGE_RESTORE, CHANGE_PRESET_FILE, CHANGE_SAVE}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
