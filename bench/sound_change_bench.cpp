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
// BM_RenderDuringSoundChange, whole-sound changes.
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
// BM_RenderDuringSetting, single settings that rebuild the sound's memory,
// made while an 8-note chord sounds.
// Rates (arg 0): 0, 1, 2  44.1 kHz at 2x, 4x and 8x; 3  96 kHz at 8x. The
// starting sound is the heavy bench sound at that factor with unison 8 and
// a 64-voice limit, its filters as the setting needs (below); its state
// binds CC 20 to the oversampling (1581) and CC 23 to oscillator 1's filter
// mode (446).
// Settings (arg 1), each made from the benchmark's thread through the
// command interface unless it says "controller":
//   0  none: the comb sound (combs on all four filters) plays for a while
//   1  oversampling to 8x and, once that is heard, back (from an 8x sound:
//      to 4x and back); comb sound
//   2  oscillator 1's filter from low-pass to comb; the heavy sound with
//      its own filters (low-pass and band-pass, no comb)
//   3  oscillators 2-4 to comb; the heavy sound with a comb on oscillator 1
//   4  voice limit 64 to 128; comb sound
//   5  unison 1 to 8; comb sound with unison 1
//   6  an arpeggiator module preset (other steps and rate; the arpeggiator
//      stays off); comb sound
//   7  controller: CC 20 takes the oversampling to 8x (value 127) and, once
//      that is heard, back to 4x (value 0; a controller cannot ask for 2x,
//      so a 2x sound ends at 4x); from an 8x sound: to 4x and back to 8x;
//      comb sound
//   8  controller: CC 23 = 0 turns oscillator 1's filter from comb to mode
//      0; comb sound
//   9  a sequence, each step heard before the next: the arpeggiator preset
//      of 6 and the sound's own back, voice limit 8 then 64, unison 1 then
//      8, all four filters to the heavy sound's own, oscillator 1 to comb;
//      comb sound
// A controller is sent by the render thread at the start of one of its
// calls, as a host hands MIDI to the unit; the change is timed from that
// call. Each setting's window runs until the new value has reached the
// sound (the factor in use, or the value in the live parameter image the
// voices read) and a further 100 ms; the chord is then released and a new
// 8-note chord played.
//
// Counters: longest_ms (the longest call of all runs), longest_median_ms
// (the median over runs of each run's longest call; 0 for a run whose
// change was so short that no call overlapped it), change_ms (median
// length of the change call itself; for a setting, until its value reached
// the sound, for 1 and 7 both steps and the 200 ms between), block_ms (a block's period), late (calls longer than a
// period, per run), fifo (1 when the render thread ran SCHED_FIFO),
// rss_peak_MB (the most the process's resident memory grew above its level
// just before the change, sampled every millisecond while the change ran),
// change_faults (median over runs of the render thread's minor page faults
// in the calls that overlap the change). Settings also report
// first_chord_ms and first_chord_faults (the longest call and the render
// thread's minor page faults, medians over runs, over the 300 ms from the
// first chord played after the setting), not_in_effect (runs in which the
// value did not reach the sound within 10 s) and load (the share of the
// time the render thread spent rendering while the chord was held before
// the setting; near 1 it cannot keep up, and the figures measure that).
//
// BM_RenderDuringModulePreset, module presets loaded through the command
// interface while a 4-note chord of the heavy bench sound sounds at 96 kHz
// 2x (each run restores the sound first). Presets (arg 0): 0 none (the
// chord plays for a while), 1 an effects-matrix block whose 16 cells all
// name effects the sound does not hold, 2 a user wavetable for the
// oscillator that plays one. The window runs from the load call until the
// block's values are live. Counters as for the settings, without the first
// chord's; steady_ms is the median over runs of the longest call over
// 200 ms, 100 ms after the load is over (the loaded sound's own cost, to
// tell it from the load's).
// MORLAVINE_BENCH_NO_FIFO=1 keeps the render thread normal.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSounds.h"
#include "bench/ThreadUsage.h"
#include "engine/GlobalSynth.h"
#include "engine/ICommandHandler.h"
#include "engine/MidiMap.h"
#include "engine/ParamIds.h"
#include "engine/PresetKinds.h"
#include "engine/SynthTypes.h"
#include "engine/VoiceManager.h"
#include "host/au/AUSynthProperties.h"
#include "host/vst/VstSynth.h"
#include "tests/conformance/HostHarness.cpp"
#include "tests/support/TempDataDir.h"

// Allocations of BIG_ALLOCATION bytes or more made by malloc, counted per
// thread: the render thread reads its own count around each call. The
// interposed malloc forwards to the C library's own.
extern "C" void* __libc_malloc(size_t size);
namespace {
const size_t BIG_ALLOCATION = 64 * 1024;
thread_local long t_bigAllocations = 0;
}  // namespace
extern "C" void* malloc(size_t size) {
  if (size >= BIG_ALLOCATION) ++t_bigAllocations;
  return __libc_malloc(size);
}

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
// Each call's start, length and the minor page faults the thread took
// since the end of the call before (the call itself, in practice) are kept
// in a ring the benchmark reads. A MIDI controller handed to it is sent to
// the unit at the start of the next call, inside the timed call.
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
  // The longest call (seconds) of those that overlap [from, to], how many
  // of them took longer than a period, the page faults they took, and the
  // share of the stretch they spent rendering.
  double Longest(double from, double to, int* late, long* faults = nullptr, double* busy = nullptr,
                 long* bigAllocations = nullptr) const {
    const size_t count = Count();
    const size_t first = count > RING ? count - RING : 0;
    double longest = 0.0;
    int over = 0;
    long taken = 0;
    long big = 0;
    double rendering = 0.0;
    for (size_t i = count; i-- > first;) {
      const CALL& c = m_calls[i % RING];
      if (c.start + c.length < from) break;
      if (c.start > to) continue;
      longest = std::max(longest, c.length);
      if (c.length > Period()) ++over;
      taken += c.faults;
      big += c.bigAllocations;
      rendering += c.length;
    }
    if (bigAllocations) *bigAllocations = big;
    if (busy) *busy = to > from ? rendering / (to - from) : 0.0;
    if (late) *late = over;
    if (faults) *faults = taken;
    return longest;
  }
  // Hands a controller (channel 1) to the render thread and waits until a
  // call has sent it; returns that call's start (seconds on the clock).
  double SendController(UInt8 controller, UInt8 value) {
    const size_t sent = m_controllersSent.load(std::memory_order_acquire);
    m_controller.store(PENDING | (static_cast<uint32_t>(controller) << 8) | value, std::memory_order_release);
    while (m_controllersSent.load(std::memory_order_acquire) == sent)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    return m_controllerCall;
  }

 private:
  struct CALL {
    double start;
    double length;
    long faults;
    long bigAllocations;
  };
  static constexpr uint32_t PENDING = 0x80000000u;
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
    long faults = ThreadFaults();
    long big = t_bigAllocations;
    while (!m_done.load()) {
      const Clock::time_point t0 = Clock::now();
      const uint32_t controller = m_controller.exchange(0, std::memory_order_acq_rel);
      if (controller & PENDING) {
        m_host.Controller(0, static_cast<UInt8>(controller >> 8), static_cast<UInt8>(controller & 0x7F));
        m_controllerCall = Seconds(t0);
        m_controllersSent.fetch_add(1, std::memory_order_release);
      }
      m_host.Render(BLOCK);
      const Clock::time_point t1 = Clock::now();
      const long faultsNow = ThreadFaults();
      const size_t i = m_count.load(std::memory_order_relaxed);
      m_calls[i % RING] =
          CALL{Seconds(t0), std::chrono::duration<double>(t1 - t0).count(), faultsNow - faults, t_bigAllocations - big};
      faults = faultsNow;
      big = t_bigAllocations;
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
  std::atomic<uint32_t> m_controller{0};
  std::atomic<size_t> m_controllersSent{0};
  double m_controllerCall = 0.0;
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

// The counters every change reports: each run's longest call overlapping
// the change (seconds), the change call's length (ms), the calls over a
// period, the render thread's page faults and the peak memory growth.
void ReportChanges(benchmark::State& state, CPacedRenderer& renderer, const std::vector<double>& longest,
                   const std::vector<double>& changeMs, const std::vector<double>& late,
                   const std::vector<double>& faults, double rssPeak) {
  state.counters["longest_ms"] = longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end()) * 1e3;
  state.counters["longest_median_ms"] = Median(longest) * 1e3;
  state.counters["change_ms"] = Median(changeMs);
  state.counters["block_ms"] = renderer.Period() * 1e3;
  state.counters["late"] = Median(late);
  state.counters["fifo"] = renderer.Fifo() ? 1.0 : 0.0;
  state.counters["rss_peak_MB"] = rssPeak / (1024.0 * 1024.0);
  state.counters["change_faults"] = Median(faults);
}

// Adds a run's figures of a change that ran from t0 to t1: the longest
// call overlapping it, the calls over a period, their page faults, and the
// change's length.
void RecordChange(const CPacedRenderer& renderer, Clock::time_point t0, Clock::time_point t1,
                  std::vector<double>& longest, std::vector<double>& late, std::vector<double>& faults,
                  std::vector<double>& changeMs) {
  int over = 0;
  long taken = 0;
  longest.push_back(renderer.Longest(Seconds(t0), Seconds(t1), &over, &taken));
  late.push_back(over);
  faults.push_back(static_cast<double>(taken));
  changeMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
}

// Starts the notes and lets them sound for a while (their memory in place);
// returns the share of the last 200 ms the render thread spent rendering.
template <size_t N>
double HoldChord(CHostHarness& host, CPacedRenderer& renderer, const UInt8 (&notes)[N]) {
  for (UInt8 note : notes) host.NoteOn(0, note, 100);
  renderer.WaitBlocks(static_cast<size_t>(0.3 / renderer.Period()));
  const double held = Seconds(Clock::now());
  double busy = 0.0;
  renderer.Longest(held - 0.2, held, nullptr, nullptr, &busy);
  return busy;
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
  std::vector<double> longest, changeMs, late, faults;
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
    RecordChange(renderer, t0, t1, longest, late, faults, changeMs);
    for (unsigned int k = 0; k < ChordNotes(kind); ++k) host.NoteOff(0, CHORD[k]);
    state.ResumeTiming();
  }
  if (failed) state.SkipWithError("a change failed");
  ReportChanges(state, renderer, longest, changeMs, late, faults, rssPeak);
}

// ---------------------------------------------------------------------------
// Single settings made while a chord sounds.

enum RATE { RATE_44K_2X, RATE_44K_4X, RATE_44K_8X, RATE_96K_8X };
enum SETTING {
  SETTING_NONE,
  SETTING_OVERSAMPLING,
  SETTING_OSC1_COMB,
  SETTING_OSC2_4_COMB,
  SETTING_VOICE_LIMIT,
  SETTING_UNISON,
  SETTING_ARP_PRESET,
  SETTING_CC_OVERSAMPLING,
  SETTING_CC_OSC1_FILTER,
  SETTING_SEQUENCE,
};

const UInt8 CC_OVERSAMPLING = 20;
const UInt8 CC_OSC1_FILTER = 23;
const unsigned int SETTING_CHORD_NOTES = 8;
const UInt8 HELD_CHORD[SETTING_CHORD_NOTES] = {48, 52, 55, 59, 60, 64, 67, 71};
const UInt8 NEXT_CHORD[SETTING_CHORD_NOTES] = {50, 53, 57, 60, 62, 65, 69, 72};
// How long a setting may take to reach the sound before the run counts it
// as lost, and how long the window runs on after it did.
const double EFFECT_TIMEOUT_S = 10.0;
const double AFTER_EFFECT_S = 0.1;
// How long the chord sounds at the new factor before the oversampling goes
// back; how long a released chord rings before the next; how long the first
// chord is watched.
const double HEARD_S = 0.2;
const double RELEASE_S = 0.3;
const double FIRST_CHORD_S = 0.3;

double SettingHostRate(RATE rate) { return rate == RATE_96K_8X ? 96000.0 : 44100.0; }

unsigned int SettingFactor(RATE rate) {
  switch (rate) {
    case RATE_44K_2X:
      return 2;
    case RATE_44K_4X:
      return 4;
    default:
      return 8;
  }
}

// A controller's value reaches the setting as value / 127, and a setting
// below 1 is 4x, 1 is 8x: a controller gives 4x (0-126) or 8x (127), never
// 2x. Its step away from the sound's factor goes to 8x (from an 8x sound to
// 4x) and its step back to the sound's factor, or to 4x from a 2x sound.
unsigned int ControllerAwayFactor(unsigned int factor) { return factor == 8 ? 4 : 8; }
unsigned int ControllerBackFactor(unsigned int factor) { return factor == 8 ? 8 : 4; }
UInt8 ControllerForFactor(unsigned int factor) { return factor == 8 ? 127 : 0; }

// The starting sounds of one rate as saved states, and an arpeggiator
// module preset that differs from theirs.
struct SETTING_SOUNDS {
  RATE rate;
  CCFHolder comb;         // combs on all four oscillator filters
  CCFHolder lowPass;      // the heavy sound's own filters
  CCFHolder comb1;        // a comb on oscillator 1, the others the heavy sound's
  CCFHolder combUnison1;  // the comb sound with unison 1
  std::vector<char> arp;  // a whole SYNTH_PRESET holding the module block
  float arpSteps = 0.0f;  // the preset's step count (the sound's differs)
  std::vector<char> soundArp;  // the sounds' own arpeggiator block
  float soundArpSteps = 0.0f;
  unsigned int lowPassModes[OSC_COUNT] = {};  // the heavy sound's filter modes
};

bool MakeSettingSounds(RATE rate, SETTING_SOUNDS& out) {
  out.rate = rate;
  CHostHarness source;
  if (source.Start(44100.0, BLOCK) != noErr) return false;
  ICommandHandler* commands = source.Commands();
  CVstSynth* vst = source.Vst();
  if (!commands || !vst) return false;
  if (!vst->GetMidiMap()->AssignMidiCC(CC_OVERSAMPLING, PARAM_OVERSAMPLING) ||
      !vst->GetMidiMap()->AssignMidiCC(CC_OSC1_FILTER, PARAM_OSC_FILTER_MODE + 0))
    return false;
  BenchSounds::ApplyHeavySound(commands);
  commands->SetIntParam(PARAM_UNISON_COUNT, 8);
  commands->SetIntParam(PARAM_MAX_VOICES, 64);
  commands->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(SettingFactor(rate)));
  for (unsigned int k = 0; k < OSC_COUNT; ++k) out.lowPassModes[k] = commands->GetIntParam(PARAM_OSC_FILTER_MODE + k);
  const float sounding = commands->GetFloatParam(PARAM_ARP_STEPS);
  const float soundingRate = commands->GetFloatParam(PARAM_ARP_RATE);
  out.soundArp.assign(sizeof(SYNTH_PRESET), 0);
  out.soundArpSteps = sounding;
  if (commands->SavePreset(reinterpret_cast<SYNTH_PRESET*>(out.soundArp.data()), PRESET_KIND_ARP, 0) == 0)
    return false;
  out.arp.assign(sizeof(SYNTH_PRESET), 0);
  commands->SetIntParam(PARAM_ARP_STEPS, sounding == 12.0f ? 7 : 12);
  commands->SetFloatParam(PARAM_ARP_RATE, soundingRate == 3.0f ? 5.0f : 3.0f);
  out.arpSteps = commands->GetFloatParam(PARAM_ARP_STEPS);
  if (commands->SavePreset(reinterpret_cast<SYNTH_PRESET*>(out.arp.data()), PRESET_KIND_ARP, 0) == 0) return false;
  commands->SetFloatParam(PARAM_ARP_STEPS, sounding);
  commands->SetFloatParam(PARAM_ARP_RATE, soundingRate);
  out.lowPass = source.SaveState();
  commands->SetIntParam(PARAM_OSC_FILTER_MODE + 0, COMB_MODE);
  out.comb1 = source.SaveState();
  for (unsigned int k = 1; k < OSC_COUNT; ++k) commands->SetIntParam(PARAM_OSC_FILTER_MODE + k, COMB_MODE);
  out.comb = source.SaveState();
  commands->SetIntParam(PARAM_UNISON_COUNT, 1);
  out.combUnison1 = source.SaveState();
  return out.comb && out.lowPass && out.comb1 && out.combUnison1;
}

// Made once per rate and kept (a few small states each): the cases run
// the rates in turn.
const SETTING_SOUNDS* SettingSounds(RATE rate) {
  static std::unique_ptr<SETTING_SOUNDS> cached[RATE_96K_8X + 1];
  // The whole-sound benchmarks' sounds are not needed any more (the long
  // samples alone hold 512 MB).
  CachedSounds().reset();
  std::unique_ptr<SETTING_SOUNDS>& slot = cached[rate];
  if (slot) return slot.get();
  std::unique_ptr<SETTING_SOUNDS> made(new SETTING_SOUNDS);
  if (!MakeSettingSounds(rate, *made)) return nullptr;
  slot = std::move(made);
  return slot.get();
}

CFPropertyListRef StartingSound(const SETTING_SOUNDS& sounds, SETTING setting) {
  switch (setting) {
    case SETTING_OSC1_COMB:
      return sounds.lowPass.Get();
    case SETTING_OSC2_4_COMB:
      return sounds.comb1.Get();
    case SETTING_UNISON:
      return sounds.combUnison1.Get();
    default:
      return sounds.comb.Get();
  }
}

// The value of a parameter in the live image the voices read. Read without
// the engine lock: the poll must not make the render thread wait.
float LiveValue(CHostHarness& host, unsigned int id) {
  return host.Vst()->GetVoiceManager()->GetParamHandler()->GetParam(id);
}

unsigned int FactorInUse(CHostHarness& host) { return host.Vst()->GetGlobalSynth()->GetOversampling(); }

// Polls until the setting has reached the sound; false after the timeout.
template <typename IN_EFFECT>
bool WaitInEffect(IN_EFFECT inEffect) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(EFFECT_TIMEOUT_S));
  while (!inEffect()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Loads an arpeggiator block; a load may convert the buffer in place, so
// each load gets its own copy.
bool LoadArp(ICommandHandler* commands, const std::vector<char>& block) {
  std::vector<char> preset(block);
  return commands->LoadPreset(reinterpret_cast<SYNTH_PRESET*>(preset.data()), PRESET_VERSION_V3, PRESET_KIND_ARP, 0);
}

// Makes the setting (both steps of a there-and-back one) and waits until it
// has reached the sound. t0 receives when it began: the change call's start,
// or the start of the render call that sent the controller.
bool MakeSetting(CHostHarness& host, CPacedRenderer& renderer, const SETTING_SOUNDS& sounds, SETTING setting,
                 Clock::time_point* t0) {
  ICommandHandler* commands = host.Commands();
  const unsigned int factor = SettingFactor(sounds.rate);
  const unsigned int other = factor == 8 ? 4 : 8;
  auto factorIs = [&host](unsigned int f) { return [&host, f] { return FactorInUse(host) == f; }; };
  auto liveIs = [&host](unsigned int id, float v) { return [&host, id, v] { return LiveValue(host, id) == v; }; };
  *t0 = Clock::now();
  switch (setting) {
    case SETTING_NONE:
      SleepSeconds(0.5);
      return true;
    case SETTING_OVERSAMPLING: {
      commands->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(other));
      if (!WaitInEffect(factorIs(other))) return false;
      SleepSeconds(HEARD_S);
      commands->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(factor));
      return WaitInEffect(factorIs(factor));
    }
    case SETTING_OSC1_COMB:
      commands->SetIntParam(PARAM_OSC_FILTER_MODE + 0, COMB_MODE);
      return WaitInEffect(liveIs(PARAM_OSC_FILTER_MODE + 0, static_cast<float>(COMB_MODE)));
    case SETTING_OSC2_4_COMB:
      for (unsigned int k = 1; k < OSC_COUNT; ++k) commands->SetIntParam(PARAM_OSC_FILTER_MODE + k, COMB_MODE);
      return WaitInEffect([&host] {
        for (unsigned int k = 1; k < OSC_COUNT; ++k)
          if (LiveValue(host, PARAM_OSC_FILTER_MODE + k) != static_cast<float>(COMB_MODE)) return false;
        return true;
      });
    case SETTING_VOICE_LIMIT:
      commands->SetIntParam(PARAM_MAX_VOICES, 128);
      return WaitInEffect(liveIs(PARAM_MAX_VOICES, 128.0f));
    case SETTING_UNISON:
      commands->SetIntParam(PARAM_UNISON_COUNT, 8);
      return WaitInEffect(liveIs(PARAM_UNISON_COUNT, 8.0f));
    case SETTING_ARP_PRESET:
      return LoadArp(commands, sounds.arp) && WaitInEffect(liveIs(PARAM_ARP_STEPS, sounds.arpSteps));
    case SETTING_CC_OVERSAMPLING: {
      const unsigned int away = ControllerAwayFactor(factor), back = ControllerBackFactor(factor);
      *t0 = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(renderer.SendController(CC_OVERSAMPLING, ControllerForFactor(away)))));
      if (!WaitInEffect(factorIs(away))) return false;
      SleepSeconds(HEARD_S);
      renderer.SendController(CC_OVERSAMPLING, ControllerForFactor(back));
      return WaitInEffect(factorIs(back));
    }
    case SETTING_CC_OSC1_FILTER:
      *t0 = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(renderer.SendController(CC_OSC1_FILTER, 0))));
      return WaitInEffect(liveIs(PARAM_OSC_FILTER_MODE + 0, 0.0f));
    case SETTING_SEQUENCE: {
      // Each step reaches the sound before the next is made.
      auto set = [&](unsigned int id, float v) {
        commands->SetFloatParam(id, v);
        return WaitInEffect(liveIs(id, v));
      };
      if (!LoadArp(commands, sounds.arp) || !WaitInEffect(liveIs(PARAM_ARP_STEPS, sounds.arpSteps))) return false;
      if (!LoadArp(commands, sounds.soundArp) || !WaitInEffect(liveIs(PARAM_ARP_STEPS, sounds.soundArpSteps)))
        return false;
      if (!set(PARAM_MAX_VOICES, 8.0f) || !set(PARAM_MAX_VOICES, 64.0f)) return false;
      if (!set(PARAM_UNISON_COUNT, 1.0f) || !set(PARAM_UNISON_COUNT, 8.0f)) return false;
      for (unsigned int k = 0; k < OSC_COUNT; ++k)
        if (!set(PARAM_OSC_FILTER_MODE + k, static_cast<float>(sounds.lowPassModes[k]))) return false;
      return set(PARAM_OSC_FILTER_MODE + 0, static_cast<float>(COMB_MODE));
    }
  }
  return false;
}

// args: rate, setting.
void BM_RenderDuringSetting(benchmark::State& state) {
  const RATE rate = static_cast<RATE>(state.range(0));
  const SETTING setting = static_cast<SETTING>(state.range(1));
  const SETTING_SOUNDS* sounds = SettingSounds(rate);
  if (!sounds) {
    state.SkipWithError("the sounds could not be made");
    return;
  }
  CHostHarness host;
  if (host.Start(SettingHostRate(rate), BLOCK) != noErr || !host.Commands() || !host.Vst()) {
    state.SkipWithError("the unit did not start");
    return;
  }
  CPacedRenderer renderer(host);
  std::vector<double> longest, changeMs, late, faults, chordMs, chordFaults, load;
  double rssPeak = 0.0;
  int lost = 0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (host.RestoreState(StartingSound(*sounds, setting)) != noErr) failed = true;
    // The chord sounds for a while before the setting.
    load.push_back(HoldChord(host, renderer, HELD_CHORD));
    state.ResumeTiming();
    CResidentPeak resident;
    Clock::time_point t0;
    const bool inEffect = MakeSetting(host, renderer, *sounds, setting, &t0);
    const Clock::time_point effect = Clock::now();
    if (inEffect) SleepSeconds(AFTER_EFFECT_S);
    const Clock::time_point t1 = Clock::now();
    renderer.WaitBlocks(2);
    state.PauseTiming();
    rssPeak = std::max(rssPeak, resident.Stop());
    if (!inEffect) ++lost;
    int over = 0;
    long taken = 0;
    longest.push_back(renderer.Longest(Seconds(t0), Seconds(t1), &over, &taken));
    late.push_back(over);
    faults.push_back(static_cast<double>(taken));
    changeMs.push_back(std::chrono::duration<double, std::milli>(effect - t0).count());
    // The first chord after the setting, once the held one has rung out.
    for (UInt8 note : HELD_CHORD) host.NoteOff(0, note);
    SleepSeconds(RELEASE_S);
    const Clock::time_point c0 = Clock::now();
    for (UInt8 note : NEXT_CHORD) host.NoteOn(0, note, 100);
    SleepSeconds(FIRST_CHORD_S);
    const Clock::time_point c1 = Clock::now();
    renderer.WaitBlocks(2);
    chordMs.push_back(renderer.Longest(Seconds(c0), Seconds(c1), nullptr, &taken) * 1e3);
    chordFaults.push_back(static_cast<double>(taken));
    for (UInt8 note : NEXT_CHORD) host.NoteOff(0, note);
    state.ResumeTiming();
  }
  if (failed) state.SkipWithError("a setting failed");
  ReportChanges(state, renderer, longest, changeMs, late, faults, rssPeak);
  state.counters["first_chord_ms"] = Median(chordMs);
  state.counters["first_chord_faults"] = Median(chordFaults);
  state.counters["not_in_effect"] = lost;
  state.counters["load"] = Median(load);
}

// ---------------------------------------------------------------------------
// Plain playing: chords that steal the voices of the chords before them.

// The bench sound at a rate and factor with unison 8 and a 64-voice limit,
// its four oscillator filters combs (modes 22, 23, 24, 22) or 24 dB
// low-passes (mode 3).
enum PLAYING_RATE { PLAY_44K_2X, PLAY_44K_4X, PLAY_44K_8X, PLAY_96K_2X, PLAY_96K_4X, PLAY_192K_8X };
enum FILTERS { FILTERS_COMB, FILTERS_LOW_PASS };

double PlayingHostRate(PLAYING_RATE rate) {
  return rate == PLAY_192K_8X ? 192000.0 : rate >= PLAY_96K_2X ? 96000.0 : 44100.0;
}

unsigned int PlayingFactor(PLAYING_RATE rate) {
  switch (rate) {
    case PLAY_44K_2X:
    case PLAY_96K_2X:
      return 2;
    case PLAY_44K_4X:
    case PLAY_96K_4X:
      return 4;
    default:
      return 8;
  }
}

// The sound as a saved state; its MIDI map binds CC 20 to the oversampling.
CCFHolder PlayingSound(unsigned int factor, FILTERS filters) {
  CHostHarness source;
  if (source.Start(44100.0, BLOCK) != noErr || !source.Commands() || !source.Vst()) return CCFHolder();
  ICommandHandler* commands = source.Commands();
  if (!source.Vst()->GetMidiMap()->AssignMidiCC(CC_OVERSAMPLING, PARAM_OVERSAMPLING)) return CCFHolder();
  BenchSounds::ApplyHeavySound(commands);
  commands->SetIntParam(PARAM_UNISON_COUNT, 8);
  commands->SetIntParam(PARAM_MAX_VOICES, 64);
  commands->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(factor));
  const unsigned int comb[OSC_COUNT] = {22, 23, 24, 22};
  for (unsigned int k = 0; k < OSC_COUNT; ++k)
    commands->SetIntParam(PARAM_OSC_FILTER_MODE + k, filters == FILTERS_COMB ? comb[k] : 3);
  return source.SaveState();
}

const unsigned int PLAYED_CHORDS = 10;
const double CHORD_PERIOD_S = 1.5;

// The render thread's calls over one chord's stretch: the longest (ms), its
// page faults and its allocations of BIG_ALLOCATION bytes or more.
struct CHORD_COST {
  double longestMs;
  double faults;
  double bigAllocations;
};

CHORD_COST ChordCost(CPacedRenderer& renderer, double from, double to) {
  long faults = 0, big = 0;
  const double longest = renderer.Longest(from, to, nullptr, &faults, nullptr, &big);
  return CHORD_COST{longest * 1e3, static_cast<double>(faults), static_cast<double>(big)};
}

// Reports the first two chords (their memory mapped in with the sound) and
// the later ones (which take the blocks the stolen voices leave and more):
// the worst of each and the later chords' median faults.
void ReportChords(benchmark::State& state, const std::vector<CHORD_COST>& chords) {
  double firstMs = 0, firstFaults = 0, laterMs = 0, laterFaults = 0, laterBig = 0, firstBig = 0;
  std::vector<double> laterFaultList;
  for (size_t i = 0; i < chords.size(); ++i) {
    const CHORD_COST& c = chords[i];
    if (i < 2) {
      firstMs = std::max(firstMs, c.longestMs);
      firstFaults = std::max(firstFaults, c.faults);
      firstBig += c.bigAllocations;
    } else {
      laterMs = std::max(laterMs, c.longestMs);
      laterFaults = std::max(laterFaults, c.faults);
      laterBig += c.bigAllocations;
      laterFaultList.push_back(c.faults);
    }
  }
  state.counters["first2_ms"] = firstMs;
  state.counters["first2_faults"] = firstFaults;
  state.counters["first2_big_allocs"] = firstBig;
  state.counters["later_ms"] = laterMs;
  state.counters["later_faults_max"] = laterFaults;
  state.counters["later_faults_median"] = Median(laterFaultList);
  state.counters["later_big_allocs"] = laterBig;
}

// The voices the engine has ended to make room for notes: faded out with
// the voice switch's fast release, and cut at once while still sounding.
struct ROOM_STEALS {
  unsigned int faded;
  unsigned int cut;
};

ROOM_STEALS RoomSteals(CHostHarness& host) {
  CVoiceManager* engine = host.Vst()->GetVoiceManager();
  return ROOM_STEALS{engine->GetVoicesFadedForRoom(), engine->GetVoicesCutForRoom()};
}

// args: rate, filters. Ten 8-note chords, 1.5 s apart, never released:
// each note of a chord takes the place of the same note of the chord
// before, whose voices fade out, and the voice limit steals the oldest.
// Counters: the chords' costs (ReportChords), the silent sound's
// baseline_ms, resident_MB (the process's resident memory once the
// sound is in place, before any note) and rss_peak_MB (its most above that
// while the chords play), and the voices ended for filter memory while the
// chords played (all runs): faded (fast release) and cut (ended at once).
void BM_ChordsStealingVoices(benchmark::State& state) {
  const PLAYING_RATE rate = static_cast<PLAYING_RATE>(state.range(0));
  const FILTERS filters = static_cast<FILTERS>(state.range(1));
  CachedSounds().reset();
  CCFHolder sound = PlayingSound(PlayingFactor(rate), filters);
  CHostHarness host;
  if (!sound || host.Start(PlayingHostRate(rate), BLOCK) != noErr) {
    state.SkipWithError("the unit did not start");
    return;
  }
  std::vector<CHORD_COST> chords;
  double resident = 0.0, peak = 0.0, baseline = 0.0;
  const ROOM_STEALS stealsBefore = host.Vst() ? RoomSteals(host) : ROOM_STEALS{0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    const double before = ResidentBytes();
    if (host.RestoreState(sound.Get()) != noErr) {
      state.SkipWithError("the sound did not restore");
      return;
    }
    CPacedRenderer renderer(host);
    SleepSeconds(0.5);
    resident = (ResidentBytes() - before) / (1024.0 * 1024.0);
    const double quiet = Seconds(Clock::now());
    baseline = renderer.Longest(quiet - 0.3, quiet, nullptr) * 1e3;
    state.ResumeTiming();
    CResidentPeak rss;
    for (unsigned int c = 0; c < PLAYED_CHORDS; ++c) {
      const double t0 = Seconds(Clock::now());
      for (UInt8 note : HELD_CHORD) host.NoteOn(0, note, 100);
      SleepSeconds(CHORD_PERIOD_S);
      chords.push_back(ChordCost(renderer, t0, Seconds(Clock::now())));
    }
    peak = rss.Stop() / (1024.0 * 1024.0);
    state.PauseTiming();
    for (UInt8 note : HELD_CHORD) host.NoteOff(0, note);
    renderer.WaitBlocks(2);
    state.ResumeTiming();
  }
  ReportChords(state, chords);
  state.counters["baseline_ms"] = baseline;
  state.counters["resident_MB"] = resident;
  state.counters["rss_peak_MB"] = peak;
  if (host.Vst()) {
    const ROOM_STEALS steals = RoomSteals(host);
    state.counters["faded"] = steals.faded - stealsBefore.faded;
    state.counters["cut"] = steals.cut - stealsBefore.cut;
  }
}

// A pad's chord changes: two 16-note chords of the comb sound (unison 8, a
// 64-voice limit) in turn, CHORD_PERIOD_S apart, each released as the next
// is struck (note-offs then note-ons, at once). args: rate. Counters over
// PAD_CHANGES changes (all runs): faded and cut as above, the pool's
// blocks, and change_ms and change_faults_max, the longest call and the
// most page faults of a change's stretch.
const unsigned int PAD_NOTES = 16;
const unsigned int PAD_CHANGES = 6;
const UInt8 PAD_CHORDS[2][PAD_NOTES] = {{36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83},
                                        {38, 41, 45, 48, 50, 53, 57, 60, 62, 65, 69, 72, 74, 77, 81, 84}};

void BM_PadChordChanges(benchmark::State& state) {
  const PLAYING_RATE rate = static_cast<PLAYING_RATE>(state.range(0));
  CachedSounds().reset();
  CCFHolder sound = PlayingSound(PlayingFactor(rate), FILTERS_COMB);
  CHostHarness host;
  if (!sound || host.Start(PlayingHostRate(rate), BLOCK) != noErr || !host.Vst()) {
    state.SkipWithError("the unit did not start");
    return;
  }
  std::vector<CHORD_COST> chords;
  const ROOM_STEALS before = RoomSteals(host);
  for (auto _ : state) {
    state.PauseTiming();
    if (host.RestoreState(sound.Get()) != noErr) {
      state.SkipWithError("the sound did not restore");
      return;
    }
    CPacedRenderer renderer(host);
    SleepSeconds(0.5);
    state.ResumeTiming();
    for (UInt8 note : PAD_CHORDS[0]) host.NoteOn(0, note, 100);
    SleepSeconds(CHORD_PERIOD_S);
    for (unsigned int c = 1; c <= PAD_CHANGES; ++c) {
      const double t0 = Seconds(Clock::now());
      for (UInt8 note : PAD_CHORDS[(c - 1) % 2]) host.NoteOff(0, note);
      for (UInt8 note : PAD_CHORDS[c % 2]) host.NoteOn(0, note, 100);
      SleepSeconds(CHORD_PERIOD_S);
      chords.push_back(ChordCost(renderer, t0, Seconds(Clock::now())));
    }
    state.PauseTiming();
    for (UInt8 note : PAD_CHORDS[PAD_CHANGES % 2]) host.NoteOff(0, note);
    renderer.WaitBlocks(2);
    state.ResumeTiming();
  }
  double longest = 0.0, faults = 0.0;
  for (const CHORD_COST& c : chords) {
    longest = std::max(longest, c.longestMs);
    faults = std::max(faults, c.faults);
  }
  const ROOM_STEALS after = RoomSteals(host);
  state.counters["change_ms"] = longest;
  state.counters["change_faults_max"] = faults;
  state.counters["faded"] = after.faded - before.faded;
  state.counters["cut"] = after.cut - before.cut;
  const CMemoryPool* pool = host.Vst()->GetGlobalSynth()->GetFilterMemoryPool();
  state.counters["pool_blocks"] = pool ? static_cast<double>(pool->GetTotalCount()) : 0.0;
}

// args: rate. Two mapped controller settings close together, from a 4x
// sound with combs: CC 20 = 127 (to 8x), 1.1 s later CC 20 = 0 (back to
// 4x, while the first may still be built), then an 8-note chord 400 ms
// after. Counters: that chord's cost over 1 s (chord_ms, chord_faults,
// chord_big_allocs), the longest call over the whole sequence, and
// whether the factor ended at 4x.
void BM_TwoControllerSettings(benchmark::State& state) {
  const PLAYING_RATE rate = static_cast<PLAYING_RATE>(state.range(0));
  CachedSounds().reset();
  CCFHolder sound = PlayingSound(4, FILTERS_COMB);
  CHostHarness host;
  if (!sound || host.Start(PlayingHostRate(rate), BLOCK) != noErr || !host.Vst()) {
    state.SkipWithError("the unit did not start");
    return;
  }
  std::vector<double> chordMs, chordFaults, chordBig, longest;
  int wrong = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (host.RestoreState(sound.Get()) != noErr) {
      state.SkipWithError("the sound did not restore");
      return;
    }
    CPacedRenderer renderer(host);
    SleepSeconds(0.3);
    state.ResumeTiming();
    const double t0 = renderer.SendController(CC_OVERSAMPLING, 127);
    SleepSeconds(1.1);
    renderer.SendController(CC_OVERSAMPLING, 0);
    SleepSeconds(0.4);
    const double c0 = Seconds(Clock::now());
    for (UInt8 note : HELD_CHORD) host.NoteOn(0, note, 100);
    SleepSeconds(1.0);
    const double c1 = Seconds(Clock::now());
    const CHORD_COST chord = ChordCost(renderer, c0, c1);
    chordMs.push_back(chord.longestMs);
    chordFaults.push_back(chord.faults);
    chordBig.push_back(chord.bigAllocations);
    longest.push_back(renderer.Longest(t0, c1, nullptr) * 1e3);
    // The latest value wins, whatever was built in between.
    WaitInEffect([&host] { return FactorInUse(host) == 4; });
    if (FactorInUse(host) != 4) ++wrong;
    state.PauseTiming();
    for (UInt8 note : HELD_CHORD) host.NoteOff(0, note);
    renderer.WaitBlocks(2);
    state.ResumeTiming();
  }
  state.counters["chord_ms"] = Median(chordMs);
  state.counters["chord_faults"] = Median(chordFaults);
  state.counters["chord_big_allocs"] = Median(chordBig);
  state.counters["longest_ms"] = longest.empty() ? 0.0 : *std::max_element(longest.begin(), longest.end());
  state.counters["not_4x"] = wrong;
}

// Module presets loaded while a chord sounds.

enum MODULE_PRESET { MODULE_NONE, MODULE_FX_MATRIX, MODULE_WAVETABLE };

const double MODULE_HOST_RATE = 96000.0;
const unsigned int MODULE_FACTOR = 2;
const unsigned int MODULE_CHORD_NOTES = 4;
const UInt8 MODULE_CHORD[MODULE_CHORD_NOTES] = {48, 55, 60, 64};
// The oscillator that plays its user wavetable in the heavy sound.
const unsigned int MODULE_WAVE_OSC = 3;
const unsigned int MODULE_WAVE_MODE = 55;

// The starting sound as a saved state, an effects-matrix block whose 16
// cells all name effects other than the sound's own (all on), and a user
// wavetable block for the oscillator that plays one; each block in a whole
// SYNTH_PRESET.
struct MODULE_SOUNDS {
  CCFHolder sound;
  std::vector<char> fxMatrix;
  float lastCellId = 0.0f;
  std::vector<char> wave;
};

bool MakeModuleSounds(MODULE_SOUNDS& out) {
  CHostHarness source;
  if (source.Start(44100.0, BLOCK) != noErr) return false;
  ICommandHandler* commands = source.Commands();
  if (!commands) return false;
  BenchSounds::ApplyHeavySound(commands);
  commands->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(MODULE_FACTOR));
  out.sound = source.SaveState();
  for (unsigned int c = 0; c < 16; ++c) {
    const unsigned int own = commands->GetIntParam(PARAM_FXMTX_CELL_FX + c);
    unsigned int id = c % 20 + 1;
    if (id == own) id = (c + 1) % 20 + 1;
    commands->SetIntParam(PARAM_FXMTX_CELL_FX + c, id);
    commands->SetIntParam(PARAM_FXMTX_CELL_ON + c, 1);
  }
  out.lastCellId = commands->GetFloatParam(PARAM_FXMTX_CELL_FX + 15);
  out.fxMatrix.assign(sizeof(SYNTH_PRESET), 0);
  if (commands->SavePreset(reinterpret_cast<SYNTH_PRESET*>(out.fxMatrix.data()), PRESET_KIND_FX_MATRIX, 0) == 0)
    return false;
  // A wave with many harmonics, unlike the sound's own.
  out.wave.assign(sizeof(SYNTH_PRESET), 0);
  SYNTH_PRESET* wave = reinterpret_cast<SYNTH_PRESET*>(out.wave.data());
  for (unsigned int k = 0; k < WAVETABLE_LENGTH; ++k) {
    double x = 0.0;
    for (unsigned int h = 1; h <= 60; ++h) x += std::sin(2.0 * 3.14159265358979 * h * k / WAVETABLE_LENGTH) / h;
    wave->data[k] = static_cast<float>(0.5 * x);
  }
  const char name[16] = "bench wave";
  std::memcpy(&wave->data[WAVETABLE_LENGTH], name, sizeof(name));
  return static_cast<bool>(out.sound);
}

const MODULE_SOUNDS* ModuleSounds() {
  static std::unique_ptr<MODULE_SOUNDS> cached;
  CachedSounds().reset();
  if (cached) return cached.get();
  std::unique_ptr<MODULE_SOUNDS> made(new MODULE_SOUNDS);
  if (!MakeModuleSounds(*made)) return nullptr;
  cached = std::move(made);
  return cached.get();
}

// Loads a module block from its own copy (a load may convert it in place)
// and waits until it has reached the sound.
bool LoadModule(CHostHarness& host, const MODULE_SOUNDS& sounds, MODULE_PRESET preset) {
  ICommandHandler* commands = host.Commands();
  switch (preset) {
    case MODULE_NONE:
      SleepSeconds(0.5);
      return true;
    case MODULE_FX_MATRIX: {
      std::vector<char> block(sounds.fxMatrix);
      return commands->LoadPreset(reinterpret_cast<SYNTH_PRESET*>(block.data()), PRESET_VERSION_V3,
                                  PRESET_KIND_FX_MATRIX, 0) &&
             WaitInEffect([&] { return LiveValue(host, PARAM_FXMTX_CELL_FX + 15) == sounds.lastCellId; });
    }
    case MODULE_WAVETABLE: {
      std::vector<char> block(sounds.wave);
      return commands->LoadPreset(reinterpret_cast<SYNTH_PRESET*>(block.data()), PRESET_VERSION_V3,
                                  PRESET_KIND_WAVETABLE, MODULE_WAVE_OSC) &&
             WaitInEffect([&] {
               return LiveValue(host, PARAM_OSC_MODE + MODULE_WAVE_OSC) == static_cast<float>(MODULE_WAVE_MODE);
             });
    }
  }
  return false;
}

// arg: the module preset. The heavy sound at 96 kHz 2x holds a 4-note chord;
// each run restores it, then loads the module preset.
void BM_RenderDuringModulePreset(benchmark::State& state) {
  const MODULE_PRESET preset = static_cast<MODULE_PRESET>(state.range(0));
  const MODULE_SOUNDS* sounds = ModuleSounds();
  if (!sounds) {
    state.SkipWithError("the sounds could not be made");
    return;
  }
  CHostHarness host;
  if (host.Start(MODULE_HOST_RATE, BLOCK) != noErr || !host.Commands() || !host.Vst()) {
    state.SkipWithError("the unit did not start");
    return;
  }
  CPacedRenderer renderer(host);
  std::vector<double> longest, changeMs, late, faults, load, steady;
  double rssPeak = 0.0;
  bool failed = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (host.RestoreState(sounds->sound.Get()) != noErr) failed = true;
    load.push_back(HoldChord(host, renderer, MODULE_CHORD));
    state.ResumeTiming();
    CResidentPeak resident;
    const Clock::time_point t0 = Clock::now();
    if (!LoadModule(host, *sounds, preset)) failed = true;
    const Clock::time_point t1 = Clock::now();
    renderer.WaitBlocks(2);
    state.PauseTiming();
    rssPeak = std::max(rssPeak, resident.Stop());
    RecordChange(renderer, t0, t1, longest, late, faults, changeMs);
    // The loaded sound's own cost: its longest call once the load is over.
    SleepSeconds(0.3);
    const double after = Seconds(Clock::now());
    steady.push_back(renderer.Longest(after - 0.2, after, nullptr) * 1e3);
    for (UInt8 note : MODULE_CHORD) host.NoteOff(0, note);
    state.ResumeTiming();
  }
  if (failed) state.SkipWithError("a module preset did not load");
  ReportChanges(state, renderer, longest, changeMs, late, faults, rssPeak);
  state.counters["load"] = Median(load);
  state.counters["steady_ms"] = Median(steady);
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

// The settings, one rate after the other (the starting sounds are made once
// per rate); fewer runs at 96 kHz 8x.
BENCHMARK(BM_RenderDuringSetting)
    ->ArgNames({"rate", "setting"})
    ->ArgsProduct({{RATE_44K_2X, RATE_44K_4X, RATE_44K_8X},
                   {SETTING_NONE, SETTING_OVERSAMPLING, SETTING_OSC1_COMB, SETTING_OSC2_4_COMB, SETTING_VOICE_LIMIT,
                    SETTING_UNISON, SETTING_ARP_PRESET, SETTING_CC_OVERSAMPLING, SETTING_CC_OSC1_FILTER,
                    SETTING_SEQUENCE}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderDuringSetting)
    ->ArgNames({"rate", "setting"})
    ->ArgsProduct({{RATE_96K_8X},
                   {SETTING_NONE, SETTING_OVERSAMPLING, SETTING_OSC1_COMB, SETTING_OSC2_4_COMB, SETTING_VOICE_LIMIT,
                    SETTING_UNISON, SETTING_ARP_PRESET, SETTING_CC_OVERSAMPLING, SETTING_CC_OSC1_FILTER,
                    SETTING_SEQUENCE}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Plain playing, one sound after the other (each made for its rate).
BENCHMARK(BM_ChordsStealingVoices)
    ->ArgNames({"rate", "filters"})
    ->ArgsProduct({{PLAY_44K_2X, PLAY_44K_4X, PLAY_44K_8X, PLAY_96K_2X, PLAY_96K_4X}, {FILTERS_COMB, FILTERS_LOW_PASS}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The resident memory of the largest blocks (the render thread cannot keep up
// with these chords there: its times measure only that).
BENCHMARK(BM_ChordsStealingVoices)
    ->ArgNames({"rate", "filters"})
    ->Args({PLAY_192K_8X, FILTERS_COMB})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PadChordChanges)
    ->ArgName("rate")
    ->Arg(PLAY_44K_4X)
    ->Arg(PLAY_192K_8X)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TwoControllerSettings)
    ->ArgNames({"rate"})
    ->Arg(PLAY_44K_4X)
    ->Arg(PLAY_96K_4X)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Module presets at 96 kHz 2x.
BENCHMARK(BM_RenderDuringModulePreset)
    ->ArgName("preset")
    ->Arg(MODULE_NONE)
    ->Arg(MODULE_FX_MATRIX)
    ->Arg(MODULE_WAVETABLE)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
