// Loading and saving WAV files: a 10-second stereo sample, a wavetable, and
// a file far longer than a wavetable, refused from its header.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "osc/SampleLoader.h"
#include "osc/WavFileSave.h"
#include "osc/WaveLib.h"
#include "osc/WaveTableLoader.h"

namespace {

std::string ScratchPath(const char* name) {
  return "/tmp/morlavine_bench_" + std::to_string(long(getpid())) + "_" + name;
}

void BM_SampleLoadFloatStereo10s(benchmark::State& state) {
  const uint32_t frames = 441000;
  std::vector<float> l(frames), r(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    l[i] = std::sin(0.01f * float(i));
    r[i] = std::cos(0.013f * float(i));
  }
  float* ch[2] = {l.data(), r.data()};
  const std::string path = ScratchPath("sample.wav");
  if (!WaveLib::saveToFile(path.c_str(), ch, 2, 44100.0f, frames)) {
    state.SkipWithError("cannot write the test file");
    return;
  }
  CSampleLoader loader;
  for (auto _ : state) {
    bool ok = loader.Load(path.c_str());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * frames * 8);
  remove(path.c_str());
}
BENCHMARK(BM_SampleLoadFloatStereo10s)->Unit(benchmark::kMillisecond);

void BM_WavetableSave(benchmark::State& state) {
  std::vector<float> wave(16384, 0.25f);
  const std::string path = ScratchPath("table.wav");
  CWavFileSave saver;
  for (auto _ : state) {
    bool ok = saver.Save(path.c_str(), wave.data(), 16384);
    benchmark::DoNotOptimize(ok);
  }
  remove(path.c_str());
}
BENCHMARK(BM_WavetableSave)->Unit(benchmark::kMicrosecond);

// A 256 MiB 8-bit mono WAV (a header and a hole in the file) given as a
// wavetable: refused from the data chunk's size, so the time does not grow
// with the file.
void BM_WavetableLoadRefusesA256MiBFile(benchmark::State& state) {
  const uint32_t frames = 1u << 28;
  const unsigned char header[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 16, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0,
                                    1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 16};
  const std::string path = ScratchPath("long.wav");
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  const bool written = fd >= 0 && write(fd, header, sizeof(header)) == ssize_t(sizeof(header)) &&
                       ftruncate(fd, off_t(sizeof(header)) + frames) == 0;
  if (fd >= 0) close(fd);
  if (!written) {
    state.SkipWithError("cannot write the test file");
    remove(path.c_str());
    return;
  }
  for (auto _ : state) {
    CWaveTableLoader loader;
    bool ok = loader.Load(path.c_str());
    benchmark::DoNotOptimize(ok);
  }
  remove(path.c_str());
}
BENCHMARK(BM_WavetableLoadRefusesA256MiBFile)->Unit(benchmark::kMicrosecond);

}  // namespace
