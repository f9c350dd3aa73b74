// Writing 32-bit float WAV files and reading them back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include "WavFixture.h"
#include "osc/WavFileSave.h"
#include "osc/WaveLib.h"
#include "osc/WaveTableLoader.h"

namespace {
namespace wave_writer_test {

using namespace wavtest;

namespace {

// Assembles a 32-bit value from four bytes, least significant first, which is the byte order of
// WAV header fields. The caller must keep at + 3 inside b.
uint32_t U32At(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Compares bit patterns rather than values. Under == a -0.0f read back as +0.0f would still pass;
// here the sign of zero and denormal payloads must match exactly.
bool SameBits(float a, float b) { return memcmp(&a, &b, sizeof(float)) == 0; }

}  // namespace

TEST(WaveWriter, StereoHeaderLayout) {
  ScratchDir dir;
  float l[3] = {0.0f, 1.0f, -1.0f};
  float r[3] = {0.5f, -0.5f, 0.25f};
  float* ch[2] = {l, r};
  const std::string path = dir.File("s.wav");
  ASSERT_TRUE(WaveLib::saveToFile(path.c_str(), ch, 2, 48000.9f, 3));
  const Bytes b = ReadAll(path);
  // 70 bytes = 12 (RIFF header) + 8 + 18 (fmt chunk) + 8 (data chunk header), which is 46, plus 3
  // frames × 2 channels × 4 bytes = 24.
  ASSERT_EQ(b.size(), 70u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size counts everything after its own first 8 bytes: 70 − 8 = 62.
  EXPECT_EQ(U32At(b, 4), 62u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  // A fmt size of 18 is the 16-byte base layout plus the 2-byte extra-size field checked at offset
  // 36.
  EXPECT_EQ(U32At(b, 16), 18u);
  EXPECT_EQ(b[20] | b[21] << 8, 3);   // IEEE float
  EXPECT_EQ(b[22] | b[23] << 8, 2);   // channels
  EXPECT_EQ(U32At(b, 24), 48000u);    // rate truncated
  // The byte rate is the rate times the block align: 48000 × (2 channels × 4 bytes).
  EXPECT_EQ(U32At(b, 28), 48000u * 8);
  EXPECT_EQ(b[32] | b[33] << 8, 8);   // block align
  EXPECT_EQ(b[34] | b[35] << 8, 32);  // bits
  EXPECT_EQ(b[36] | b[37] << 8, 0);   // extra size
  EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "data");
  EXPECT_EQ(U32At(b, 42), 24u);
  // Interleaved frame by frame, channel 0 first.
  float second;
  // Sample data starts at offset 46, so offset 50 holds the second stored float. Reading r[0] =
  // 0.5 there, not l[1], confirms the interleaving.
  uint32_t u = U32At(b, 46 + 4);
  memcpy(&second, &u, 4);
  EXPECT_EQ(second, 0.5f);
  EXPECT_EQ(dir.EntryCount(), 1u);  // no temporary file left behind
}

TEST(WaveWriter, FloatFileReadsBackIdentical) {
  ScratchDir dir;
  const uint32_t frames = 5000;  // several read blocks
  std::vector<float> l(frames), r(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    // Scaling by 1.7 pushes samples past ±1. The bit-exact check below therefore also shows that
    // float output is not clipped.
    l[i] = std::sin(0.01f * float(i)) * 1.7f;
    r[i] = (i % 7 == 0) ? -0.0f : float(i) * 1e-40f;  // signed zeros and denormals survive
  }
  float* ch[2] = {l.data(), r.data()};
  const std::string path = dir.File("rt.wav");
  ASSERT_TRUE(WaveLib::saveToFile(path.c_str(), ch, 2, 44100.0f, frames));

  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The reader calls run in this order on the one open file. Each takes the size from getFileSize,
  // and readDataChunk also needs the format chunk returned before it.
  const uint32_t size = WaveLib::getFileSize(f);
  ASSERT_TRUE(WaveLib::isValidHeader(f, size));
  WAVEFORMATEX_TAG* fmt = WaveLib::readFormatChunk(f, size);
  ASSERT_NE(fmt, nullptr);
  EXPECT_EQ(fmt->samplesPerSec, 44100u);
  float* back[2] = {nullptr, nullptr};
  uint32_t n = 0;
  // back receives one buffer per channel and n the frame count. Both buffers and fmt are released
  // by the free calls at the end.
  ASSERT_TRUE(WaveLib::readDataChunk(f, size, fmt, back, n, nullptr));
  ASSERT_EQ(n, frames);
  for (uint32_t i = 0; i < frames; ++i) {
    ASSERT_TRUE(SameBits(back[0][i], l[i])) << i;
    ASSERT_TRUE(SameBits(back[1][i], r[i])) << i;
  }
  WaveLib::freeChannels(back, 2);
  WaveLib::freeFormatChunk(fmt);
  fclose(f);
}

TEST(WaveWriter, WavetableFileRoundTrip) {
  ScratchDir dir;
  std::vector<float> wave(16384);
  // A ramp from −1 in steps of 1/8192, with every value exactly representable as a float, so the
  // exact vector comparison at the end is meaningful.
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = float(i) / 8192.0f - 1.0f;
  const std::string path = dir.File("table.wav");
  CWavFileSave saver;
  ASSERT_TRUE(saver.Save(path.c_str(), wave.data(), 16384));
  const Bytes b = ReadAll(path);
  // 65582 = 46 header bytes + 16384 mono samples × 4 bytes (65536, the data size checked below).
  ASSERT_EQ(b.size(), 65582u);
  EXPECT_EQ(U32At(b, 24), 44100u);
  // One channel of 32-bit floats: 44100 × 4 = 176400 bytes per second.
  EXPECT_EQ(U32At(b, 28), 176400u);
  EXPECT_EQ(U32At(b, 42), 65536u);
  CWaveTableLoader loader;
  ASSERT_TRUE(loader.Load(path.c_str()));
  ASSERT_EQ(loader.GetCount(), 16384u);
  EXPECT_EQ(std::vector<float>(loader.GetSamples(), loader.GetSamples() + 16384), wave);
}

TEST(WaveWriter, InvalidArgumentsCreateNothing) {
  ScratchDir dir;
  float data[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  float* ch[2] = {data, nullptr};
  const std::string path = dir.File("bad.wav");
  const char* p = path.c_str();
  EXPECT_FALSE(WaveLib::saveToFile(nullptr, ch, 1, 44100.0f, 4));
  EXPECT_FALSE(WaveLib::saveToFile(p, nullptr, 1, 44100.0f, 4));
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 0, 44100.0f, 4));
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 1, 0.0f, 4));
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 1, -44100.0f, 4));
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 1, NAN, 4));
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 1, INFINITY, 4));
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 1, 0.5f, 4));  // would be written as rate 0
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 1, 44100.0f, 0));
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 2, 44100.0f, 4));  // a null channel
  // 0x40000000 frames × 4 bytes = 2^32, one more than a 32-bit data size field can hold.
  EXPECT_FALSE(WaveLib::saveToFile(p, ch, 1, 44100.0f, 0x40000000u));  // sizes overflow the header
  CWavFileSave saver;
  EXPECT_FALSE(saver.Save(nullptr, data, 4));
  EXPECT_FALSE(saver.Save(p, nullptr, 4));
  EXPECT_FALSE(saver.Save(p, data, 0));
  // None of the rejected calls may leave either the target or a temporary file in the folder.
  EXPECT_EQ(dir.EntryCount(), 0u);
}

TEST(WaveWriter, FailedSaveLeavesNoFile) {
  ScratchDir dir;
  float data[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  float* ch[1] = {data};
  // Into a folder that does not exist.
  const std::string missing = dir.File("no/such/folder/x.wav");
  EXPECT_FALSE(WaveLib::saveToFile(missing.c_str(), ch, 1, 44100.0f, 4));
  EXPECT_FALSE(CWavFileSave().Save(missing.c_str(), data, 4));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(dir.EntryCount(), 0u);

  // Over something that cannot be replaced (a folder): the written temporary
  // file is removed again and the folder stays.
  std::filesystem::create_directories(dir.File("taken/inner"));
  // The target path names the existing folder, so the final replacement step fails.
  EXPECT_FALSE(WaveLib::saveToFile(dir.File("taken").c_str(), ch, 1, 44100.0f, 4));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken")));
  // The single remaining entry is the "taken" folder itself.
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(WaveWriter, SaveReplacesAnExistingFile) {
  ScratchDir dir;
  // Writes an existing 1000-byte file at the target path first.
  const std::string path = dir.Write("old.wav", Bytes(1000, 0xAB));
  float data[2] = {0.25f, -0.5f};
  ASSERT_TRUE(CWavFileSave().Save(path.c_str(), data, 2));
  // 54 = 46 header bytes + 2 samples × 4 bytes. No trace of the 1000 old bytes remains.
  EXPECT_EQ(ReadAll(path).size(), 54u);
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(WaveWriter, WriteFailurePartWayKeepsTheOldFile) {
  // A file size limit makes the writes fail after the first kilobyte.
  ScratchDir dir;
  const Bytes old(600, 0x5A);
  const std::string path = dir.Write("keep.wav", old);
  std::vector<float> wave(16384, 0.5f);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // A 1024-byte limit lets the header through, but the 65582-byte wavetable file fails well before
  // completion.
  small.rlim_cur = 1024;
  // With SIGXFSZ ignored, writing past the limit returns an error instead of terminating the test
  // process.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved1 = CWavFileSave().Save(path.c_str(), wave.data(), 16384);
  float* ch[1] = {wave.data()};
  const bool saved2 = WaveLib::saveToFile(path.c_str(), ch, 1, 44100.0f, 16384);
  // The limit is restored before the signal disposition, so no write can meet the small limit
  // while the signal is live again.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved1);
  EXPECT_FALSE(saved2);
  // The old 600 bytes must survive unchanged, so the target may only be replaced after a complete
  // write.
  EXPECT_EQ(ReadAll(path), old);
  EXPECT_EQ(dir.EntryCount(), 1u);  // the partial temporary files are gone
}

}  // namespace wave_writer_test
}  // namespace
