// What starting a chord costs the host's render thread, against what its
// calls cost without notes. The unit runs at a host rate in 64-frame blocks
// with the heavy bench sound at unison 8 and a 64-voice limit, its four
// oscillator filters combs (modes 22, 23, 24, 22) or 24 dB low-passes
// (mode 3), at an oversampling factor; the sound is restored from a saved
// state on the benchmark's thread. A render thread (SCHED_FIFO when the
// system permits it; MORLAVINE_BENCH_NO_FIFO=1 keeps it normal) then plays
// blocks each at its time on the clock: SILENT_BLOCKS without notes, then
// CHORDS 8-note chords CHORD_GAP_S of audio apart, never released (each
// note takes the place of the same note of the chord before). A chord's
// notes are sent at the start of its call, so that call holds the notes'
// starts and the block's render, timed together (wall time).
//
// What to read: the note-on calls against a block with the chord sounding
// (first_x_held, later_x_held), at every rate and oversampling factor, the
// first chord on a fresh pool included, and their page faults. A call
// without notes renders no voice, so a note-on call, which renders the
// chord it starts, costs tens to hundreds of times one (first_x_silent).
//
// Arguments: host rate (Hz), oversampling factor, filters (0 combs, 1
// low-passes). Counters (times in ms):
//   silent_ms         median call without notes; silent_worst_ms and
//                     silent_faults, the longest of them and the most
//                     faults in one (the first block swaps in a pool built
//                     for a factor other than the unit's)
//   block_ms          a block's period (64 frames / rate)
//   first_ms          the first chord's note-on call (its pool fresh)
//   first_x_silent    first_ms / silent_ms; first_x_block, / block_ms;
//                     first_x_held, / held_ms
//   first_cpu_ms      the render thread's processor time in that call (a
//                     wall time well above it was a wait: a fault, or
//                     another thread on the core)
//   first_faults      the render thread's minor page faults in that call
//   second_ms         the second chord's note-on call
//   later_ms          the worst note-on call of chords 3..CHORDS
//   later_x_silent, later_x_block, later_x_held, later_cpu_ms (of the
//   worst call), later_faults (the most in one call)
//   later_median_ms   their median
//   held_ms           median call while the first chord sounds (not its
//                     first): what the notes themselves cost a block
//   setup_ms          the sound's restore (wall, benchmark thread)
//   rss_MB            the process's resident memory once the sound is set;
//                     rss_setup_MB, its growth over the restore
//   pool_blocks, pool_block_bytes, pool_MB: the filter memory pool after
//                     the chords; pool_setup_blocks, its blocks once the
//                     sound was set (a pool built for another factor than
//                     the unit's is held beside it until the first block
//                     swaps it in)
//   fifo              1 when the render thread ran SCHED_FIFO
// With Iterations above 1, times are medians over runs and later_ms,
// later_faults the worst of all.
// MORLAVINE_BENCH_CHORD_GAP_S shortens (or lengthens) the gap between
// chords: a block of the sounding chords takes longer than its period at
// every rate (the thread then renders back to back), and 10 chords 1.5 s
// apart take minutes at the high rates. MORLAVINE_BENCH_VERBOSE=1 prints
// each chord's call.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/BenchSounds.h"
#include "bench/ThreadUsage.h"
#include "engine/GlobalSynth.h"
#include "engine/ICommandHandler.h"
#include "engine/MemoryPool.h"
#include "engine/ParamIds.h"
#include "host/vst/VstSynth.h"
#include "tests/conformance/HostHarness.cpp"

namespace {

using Clock = std::chrono::steady_clock;

const UInt32 BLOCK = 64;
const unsigned int SILENT_BLOCKS = 300;
const unsigned int CHORDS = 10;
const double CHORD_GAP_S = 1.5;
const UInt8 CHORD[8] = {48, 52, 55, 59, 60, 64, 67, 71};
enum FILTERS { FILTERS_COMB, FILTERS_LOW_PASS };

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ChordGapSeconds() {
  const char* gap = std::getenv("MORLAVINE_BENCH_CHORD_GAP_S");
  const double s = gap ? std::atof(gap) : 0.0;
  return s > 0.0 ? s : CHORD_GAP_S;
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

// The bench sound at unison 8, a 64-voice limit and the factor, as a saved
// state (made on a unit of its own at 44.1 kHz).
CCFHolder ChordSound(unsigned int factor, FILTERS filters) {
  CHostHarness source;
  if (source.Start(44100.0, BLOCK) != noErr || !source.Commands()) return CCFHolder();
  ICommandHandler* commands = source.Commands();
  BenchSounds::ApplyHeavySound(commands);
  commands->SetIntParam(PARAM_UNISON_COUNT, 8);
  commands->SetIntParam(PARAM_MAX_VOICES, 64);
  commands->SetFloatParam(PARAM_OVERSAMPLING, BenchSounds::OversamplingSetting(factor));
  const unsigned int comb[OSC_COUNT] = {22, 23, 24, 22};
  for (unsigned int k = 0; k < OSC_COUNT; ++k)
    commands->SetIntParam(PARAM_OSC_FILTER_MODE + k, filters == FILTERS_COMB ? comb[k] : 3);
  return source.SaveState();
}

// One call of the render thread: its length and the minor page faults the
// thread took in it.
struct CALL {
  double ms;
  long faults;
  double cpuMs;  // processor time, taken for the chords' calls only
};

// Plays the blocks on a thread of its own, each at its time on the clock (a
// block that ends late is followed at once by the next), and keeps every
// call. chordAt[c] is the block whose call starts chord c.
class CChordPlayer {
 public:
  CChordPlayer(CHostHarness& host, unsigned int blocks, const std::vector<unsigned int>& chordAt)
      : m_host(host), m_calls(blocks), m_chordAt(chordAt) {
    m_thread = std::thread([this] { _Run(); });
  }
  ~CChordPlayer() { Join(); }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  const std::vector<CALL>& Calls() const { return m_calls; }
  bool Fifo() const { return m_fifo; }

 private:
  void _Run() {
    const char* noFifo = std::getenv("MORLAVINE_BENCH_NO_FIFO");
    if (!(noFifo && noFifo[0] == '1')) {
      sched_param param{};
      param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
      m_fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(BLOCK / m_host.SampleRate()));
    Clock::time_point next = Clock::now();
    size_t chord = 0;
    for (size_t i = 0; i < m_calls.size(); ++i) {
      const bool starts = chord < m_chordAt.size() && m_chordAt[chord] == i;
      const double c0 = starts ? ThreadMs() : 0.0;
      const long f0 = ThreadFaults();
      const Clock::time_point t0 = Clock::now();
      if (starts) {
        for (UInt8 note : CHORD) m_host.NoteOn(0, note, 100);
        ++chord;
      }
      m_host.Render(BLOCK);
      const Clock::time_point t1 = Clock::now();
      m_calls[i] = CALL{Ms(t1 - t0), ThreadFaults() - f0, starts ? ThreadMs() - c0 : 0.0};
      next += period;
      if (t1 > next + period) next = t1;
      std::this_thread::sleep_until(next);
    }
  }

  CHostHarness& m_host;
  std::vector<CALL> m_calls;
  std::vector<unsigned int> m_chordAt;
  bool m_fifo = false;
  std::thread m_thread;
};

// args: rate (Hz), factor, filters.
void BM_ChordStart(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const unsigned int factor = static_cast<unsigned int>(state.range(1));
  const FILTERS filters = static_cast<FILTERS>(state.range(2));
  CCFHolder sound = ChordSound(factor, filters);
  if (!sound) {
    state.SkipWithError("the sound could not be made");
    return;
  }
  const unsigned int gap = static_cast<unsigned int>(ChordGapSeconds() * rate / BLOCK);
  std::vector<unsigned int> chordAt;
  for (unsigned int c = 0; c < CHORDS; ++c) chordAt.push_back(SILENT_BLOCKS + c * gap);
  const unsigned int blocks = chordAt.back() + gap;
  std::vector<double> silent, first, firstCpu, firstFaults, second, laterMedian, held, setup, rss, rssSetup;
  double later = 0.0, laterCpu = 0.0, laterFaults = 0.0, poolBlocks = 0.0, poolSetupBlocks = 0.0,
         silentWorst = 0.0, silentFaults = 0.0, poolBlockBytes = 0.0;
  bool fifo = false;
  for (auto _ : state) {
    CHostHarness host;
    if (host.Start(rate, BLOCK) != noErr || !host.Vst()) {
      state.SkipWithError("the unit did not start");
      return;
    }
    const double before = ResidentBytes();
    const Clock::time_point s0 = Clock::now();
    if (host.RestoreState(sound.Get()) != noErr) {
      state.SkipWithError("the sound did not restore");
      return;
    }
    setup.push_back(Ms(Clock::now() - s0));
    rss.push_back(ResidentBytes() / (1024.0 * 1024.0));
    rssSetup.push_back((ResidentBytes() - before) / (1024.0 * 1024.0));
    const CMemoryPool* pool = host.Vst()->GetGlobalSynth()->GetFilterMemoryPool();
    poolSetupBlocks = static_cast<double>(pool->GetTotalCount());

    CChordPlayer player(host, blocks, chordAt);
    player.Join();
    fifo = player.Fifo();
    // The live pool: one built for a factor other than the one the unit
    // started with was swapped in by the first block.
    poolBlocks = static_cast<double>(pool->GetTotalCount());
    poolBlockBytes = static_cast<double>(pool->GetBlockSize());
    const std::vector<CALL>& calls = player.Calls();
    std::vector<double> quiet;
    for (unsigned int i = 0; i < SILENT_BLOCKS; ++i) {
      quiet.push_back(calls[i].ms);
      silentWorst = std::max(silentWorst, calls[i].ms);
      silentFaults = std::max(silentFaults, static_cast<double>(calls[i].faults));
    }
    silent.push_back(Median(quiet));
    first.push_back(calls[chordAt[0]].ms);
    firstCpu.push_back(calls[chordAt[0]].cpuMs);
    firstFaults.push_back(static_cast<double>(calls[chordAt[0]].faults));
    second.push_back(calls[chordAt[1]].ms);
    std::vector<double> later3;
    for (unsigned int c = 2; c < CHORDS; ++c) {
      const CALL& call = calls[chordAt[c]];
      later3.push_back(call.ms);
      if (call.ms > later) {
        later = call.ms;
        laterCpu = call.cpuMs;
      }
      laterFaults = std::max(laterFaults, static_cast<double>(call.faults));
    }
    laterMedian.push_back(Median(later3));
    std::vector<double> sounding;
    for (unsigned int i = chordAt[0] + 1; i < chordAt[1]; ++i) sounding.push_back(calls[i].ms);
    held.push_back(Median(sounding));
    if (std::getenv("MORLAVINE_BENCH_VERBOSE")) {
      for (unsigned int c = 0; c < CHORDS; ++c)
        std::fprintf(stderr, "  chord %u: %.3f ms (cpu %.3f), %ld faults\n", c + 1, calls[chordAt[c]].ms,
                     calls[chordAt[c]].cpuMs, calls[chordAt[c]].faults);
    }
  }
  const double silentMs = Median(silent), blockMs = BLOCK * 1000.0 / rate, heldMs = Median(held);
  state.counters["silent_ms"] = silentMs;
  state.counters["silent_worst_ms"] = silentWorst;
  state.counters["silent_faults"] = silentFaults;
  state.counters["block_ms"] = blockMs;
  state.counters["first_ms"] = Median(first);
  state.counters["first_x_silent"] = Median(first) / silentMs;
  state.counters["first_x_block"] = Median(first) / blockMs;
  state.counters["first_x_held"] = Median(first) / heldMs;
  state.counters["first_cpu_ms"] = Median(firstCpu);
  state.counters["first_faults"] = Median(firstFaults);
  state.counters["second_ms"] = Median(second);
  state.counters["later_ms"] = later;
  state.counters["later_x_silent"] = later / silentMs;
  state.counters["later_x_block"] = later / blockMs;
  state.counters["later_x_held"] = later / heldMs;
  state.counters["later_cpu_ms"] = laterCpu;
  state.counters["later_faults"] = laterFaults;
  state.counters["later_median_ms"] = Median(laterMedian);
  state.counters["held_ms"] = heldMs;
  state.counters["setup_ms"] = Median(setup);
  state.counters["rss_MB"] = Median(rss);
  state.counters["rss_setup_MB"] = Median(rssSetup);
  state.counters["pool_blocks"] = poolBlocks;
  state.counters["pool_setup_blocks"] = poolSetupBlocks;
  state.counters["pool_block_bytes"] = poolBlockBytes;
  state.counters["pool_MB"] = poolBlocks * poolBlockBytes / (1024.0 * 1024.0);
  state.counters["fifo"] = fifo ? 1.0 : 0.0;
}

}  // namespace

BENCHMARK(BM_ChordStart)
    ->ArgNames({"rate", "factor", "filters"})
    ->ArgsProduct({{44100, 96000, 192000}, {2, 4, 8}, {FILTERS_COMB, FILTERS_LOW_PASS}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
