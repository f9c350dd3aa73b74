// Cost of the filter and drive stages at 4x oversampling: ns per
// oversampled sample of one voice for each oscillator filter mode (mono),
// each bus filter mode (per stereo frame), the 12 and 24 dB modes again
// with the control at 0, and each drive type. Then the filter channels of a
// mode run side by side (FilterLanes::Run) against the same channels one by
// one: ns per sample of one channel.

#include <benchmark/benchmark.h>

#include <random>

#include "dsp/BusDrive.h"
#include "dsp/BusFilter.h"
#include "dsp/FilterLanes.h"
#include "dsp/OscDrive.h"
#include "dsp/OscFilter.h"
#include "tests/dsp/FilterFixture.h"

namespace {

std::vector<float> Noise(size_t n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> x(n);
  for (auto& v : x) v = d(rng);
  return x;
}

void SetPerSample(benchmark::State& state, unsigned int n) {
  state.counters["ns/sample"] =
      benchmark::Counter(static_cast<double>(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void RunOscFilter(benchmark::State& state, float control) {
  CFilterFixture f(4);
  f.Set(PARAM_OSC_FILTER_MODE, static_cast<float>(state.range(0)));
  f.Set(PARAM_OSC_CUTOFF, 0.6f);
  f.Set(PARAM_OSC_RES, 0.5f);
  f.Set(PARAM_OSC_CONTROL, control);
  f.Set(PARAM_OSC_FILTER_KEYSCALE, 0.5f);
  COscFilter filter(&f.synth);
  filter.SetInstance(0);
  filter.SetSampleRate(f.Rate());
  auto voice = f.NewVoice(60);
  filter.Reset(voice.get());
  filter.StartVoice(voice.get());
  const unsigned int n = f.Block();
  const std::vector<float> src = Noise(n);
  std::vector<float> buf(n);
  for (auto _ : state) {
    buf = src;
    filter.UpdateParams(CFilterFixture::HOST_BLOCK);
    filter.Process(voice.get(), buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  SetPerSample(state, n);
}

void BM_OscFilter(benchmark::State& state) { RunOscFilter(state, 0.3f); }
// The control at 0 (the default): the 12 and 24 dB modes hold their
// damping through a run.
void BM_OscFilterControl0(benchmark::State& state) { RunOscFilter(state, 0.0f); }

void RunBusFilter(benchmark::State& state, float control) {
  CFilterFixture f(4);
  f.Set(PARAM_BUS_FILTER_MODE, static_cast<float>(state.range(0)));
  f.Set(PARAM_BUS_CUTOFF, 0.6f);
  f.Set(PARAM_BUS_RES, 0.5f);
  f.Set(PARAM_BUS_CONTROL, control);
  f.Set(PARAM_BUS_STEREO, 0.7f);
  CBusFilter filter(&f.synth);
  filter.SetInstance(0);
  filter.SetSampleRate(f.Rate());
  auto voice = f.NewVoice(60);
  filter.Reset(voice.get());
  filter.StartVoice(voice.get());
  const unsigned int n = f.Block();
  const std::vector<float> src = Noise(n);
  std::vector<float> l(n), r(n);
  for (auto _ : state) {
    l = src;
    r = src;
    filter.UpdateParams(CFilterFixture::HOST_BLOCK);
    filter.Process(voice.get(), l.data(), r.data(), n);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  SetPerSample(state, n);
}

void BM_BusFilter(benchmark::State& state) { RunBusFilter(state, 0.3f); }
void BM_BusFilterControl0(benchmark::State& state) { RunBusFilter(state, 0.0f); }

void BM_OscDrive(benchmark::State& state) {
  CFilterFixture f(4);
  f.Set(PARAM_OSC_DRIVE_TYPE, static_cast<float>(state.range(0)));
  f.Set(PARAM_OSC_DRIVE, 0.6f);
  COscDrive drive(&f.synth);
  drive.SetInstance(0);
  const unsigned int n = f.Block();
  const std::vector<float> src = Noise(n);
  std::vector<float> buf(n);
  for (auto _ : state) {
    buf = src;
    drive.UpdateParams(CFilterFixture::HOST_BLOCK);
    drive.Process(nullptr, buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  SetPerSample(state, n);
}

void BM_BusDrive(benchmark::State& state) {
  CFilterFixture f(4);
  f.Set(PARAM_BUS_DRIVE_TYPE, static_cast<float>(state.range(0)));
  f.Set(PARAM_BUS_DRIVE, 0.6f);
  CBusDrive drive(&f.synth);
  drive.SetInstance(0);
  const unsigned int n = f.Block();
  const std::vector<float> src = Noise(n);
  std::vector<float> l(n), r(n);
  for (auto _ : state) {
    l = src;
    r = src;
    drive.UpdateParams(CFilterFixture::HOST_BLOCK);
    drive.Process(nullptr, l.data(), r.data(), n);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  SetPerSample(state, n);
}

}  // namespace

// lanes channels of mode (8 or 16, each its own cutoff) over stretches of
// 128 samples, or of 8 (a control tick at 8x: the coefficients change
// between runs), side by side or one by one; the control at 0.3, or at 0
// (the 12 and 24 dB modes hold their damping).
const unsigned int LANE_SAMPLES = 128;
struct LANE_BENCH {
  std::vector<CFilterChannel> channels;
  std::vector<std::vector<float>> blocks;
  std::vector<unsigned int> combIndex, bellIndex;
  std::vector<CFilterChannel*> ch;
  std::vector<float*> x;

  LANE_BENCH(int mode, unsigned int lanes, float control, float cutoff = 0.01f)
      : channels(lanes), combIndex(lanes, 0), bellIndex(3 * lanes, 0), ch(lanes), x(lanes) {
    const unsigned int len = 64;  // comb line length
    const unsigned int words = 3 * len + FilterBank::EXTRA_WORDS;
    blocks.assign(lanes, std::vector<float>(words, 0.0f));
    for (unsigned int i = 0; i < lanes; ++i) {
      CFilterChannel& c = channels[i];
      c.SetGains(1.2f, 0.8f, true);
      c.SetLineLength(len);
      c.Bind(mode, blocks[i].data(), words * sizeof(float), &combIndex[i], &bellIndex[3 * i]);
      c.Compute(mode, cutoff + 0.002f * static_cast<float>(i), 0.5f, 0.5f, control, 176400.0f, 0.001f);
      ch[i] = &c;
    }
  }
};
void RunLanes(benchmark::State& state, bool sideBySide, float control) {
  const int mode = static_cast<int>(state.range(0));
  const unsigned int lanes = static_cast<unsigned int>(state.range(1));
  const unsigned int stretch = static_cast<unsigned int>(state.range(2));
  LANE_BENCH b(mode, lanes, control);
  const std::vector<float> src = Noise(LANE_SAMPLES * lanes);
  std::vector<float> buf(src.size());
  for (auto _ : state) {
    buf = src;
    for (unsigned int at = 0; at < LANE_SAMPLES; at += stretch) {
      for (unsigned int i = 0; i < lanes; ++i) b.x[i] = buf.data() + i * LANE_SAMPLES + at;
      if (sideBySide) {
        FilterLanes::Run(mode, b.ch.data(), lanes, b.x.data(), stretch);
      } else {
        for (unsigned int i = 0; i < lanes; ++i) FilterLanes::Run(mode, &b.ch[i], 1, &b.x[i], stretch);
      }
    }
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  SetPerSample(state, LANE_SAMPLES * lanes);
}
void BM_FilterLanes(benchmark::State& state) { RunLanes(state, true, 0.3f); }
void BM_FilterChannels(benchmark::State& state) { RunLanes(state, false, 0.3f); }
void BM_FilterLanesControl0(benchmark::State& state) { RunLanes(state, true, 0.0f); }

// The same channels side by side with new coefficients every two samples
// (a control tick at 2x under a moving cutoff): each channel takes in turn
// the coefficients of two settings made beforehand, so that the figure is
// the lanes' own (gathering, the kernels), not the coefficients' making.
void BM_FilterTicks(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const unsigned int lanes = static_cast<unsigned int>(state.range(1));
  const float control = state.range(2) ? 0.3f : 0.0f;
  const unsigned int K = 2;
  LANE_BENCH b(mode, lanes, control), lo(mode, lanes, control, 0.008f), hi(mode, lanes, control, 0.012f);
  const std::vector<float> src = Noise(LANE_SAMPLES * lanes);
  std::vector<float> buf(src.size());
  FilterLanes::CTicks run;
  for (auto _ : state) {
    buf = src;
    for (unsigned int i = 0; i < lanes; ++i) b.x[i] = buf.data() + i * LANE_SAMPLES;
    run.Begin(mode, b.ch.data(), lanes, b.x.data());
    for (unsigned int at = 0, t = 0; at < LANE_SAMPLES; at += K, ++t) {
      const LANE_BENCH& from = t % 2 ? hi : lo;
      for (unsigned int i = 0; i < lanes; ++i) b.channels[i].CopyCoefficients(from.channels[i]);
      run.Tick(K, true);
    }
    run.End();
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  SetPerSample(state, LANE_SAMPLES * lanes);
}

BENCHMARK(BM_OscFilter)->DenseRange(1, 24);
BENCHMARK(BM_BusFilter)->DenseRange(1, 24);
BENCHMARK(BM_OscFilterControl0)->DenseRange(3, 8);
BENCHMARK(BM_BusFilterControl0)->DenseRange(3, 8);
BENCHMARK(BM_OscDrive)->DenseRange(0, 6);
BENCHMARK(BM_BusDrive)->DenseRange(0, 6);
BENCHMARK(BM_FilterLanes)->ArgsProduct({benchmark::CreateDenseRange(1, 24, 1), {8, 16}, {128, 8}});
BENCHMARK(BM_FilterChannels)->ArgsProduct({benchmark::CreateDenseRange(1, 24, 1), {8, 16}, {128, 8}});
BENCHMARK(BM_FilterLanesControl0)->ArgsProduct({benchmark::CreateDenseRange(3, 8, 1), {8, 16}, {128}});
BENCHMARK(BM_FilterTicks)->ArgsProduct({{2, 3, 6, 7, 8}, {8, 16}, {0, 1}});
