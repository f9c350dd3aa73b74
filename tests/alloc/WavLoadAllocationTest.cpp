// Memory a WAV load takes: a file longer than the loader keeps is refused
// from its header, before its samples are converted, whatever its size.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/PresetFile.h"
#include "osc/SampleLoader.h"
#include "osc/WaveTableLoader.h"
#include "support/AllocationCounter.h"
#include "support/TempDataDir.h"

namespace {
namespace wav_load_allocation_test {

namespace {

// Far below any frame count refused here: small records, messages and one
// read block.
const size_t SMALL_BYTES = 1u << 20;

void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// An 8-bit mono WAV of `frames` frames of silence, written as a header and
// a hole (the file system stores no data for it).
std::string WriteLongWav(const std::string& path, uint32_t frames) {
  std::vector<uint8_t> h;
  const char* riff = "RIFF";
  h.insert(h.end(), riff, riff + 4);
  PutU32(h, uint32_t(36u + frames));
  const char* wave = "WAVEfmt ";
  h.insert(h.end(), wave, wave + 8);
  PutU32(h, 16);
  const uint8_t fmt[16] = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0};
  h.insert(h.end(), fmt, fmt + 16);
  const char* data = "data";
  h.insert(h.end(), data, data + 4);
  PutU32(h, frames);
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  if (fd < 0) return "";
  const bool ok = write(fd, h.data(), h.size()) == ssize_t(h.size()) && ftruncate(fd, off_t(h.size()) + frames) == 0;
  close(fd);
  return ok ? path : "";
}

}  // namespace

TEST(WavLoadAllocation, AFileLongerThanTheLoaderKeepsIsRefusedFromItsHeader) {
  CTempDataDir dir;
  struct Case {
    const char* name;
    uint32_t frames;
  };
  const Case cases[] = {
      {"one frame past the wavetable limit", CWaveTableLoader::MAX_FRAMES + 1},
      {"one frame past the sample limit", CSampleLoader::MAX_FRAMES + 1},
      {"256 MiB", 1u << 28},
      {"the largest data chunk a file can address", 0xFFFFFFFFu - 44u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteLongWav(dir.Path() + "/long.wav", c.frames);
    ASSERT_FALSE(path.empty());
    const std::string frames = std::to_string(c.frames) + " frames";

    std::string error;
    {
      CWaveTableLoader table;
      CAllocationScope scope;
      EXPECT_FALSE(table.Load(path.c_str(), &error));
      EXPECT_LT(scope.LargestBytes(), SMALL_BYTES);
    }
    EXPECT_NE(error.find(frames), std::string::npos) << error;

    // As both tools reach it: a preset path naming the WAV.
    {
      CPresetFile file(nullptr);
      CAllocationScope scope;
      EXPECT_FALSE(file.LoadFromFile(nullptr, path.c_str(), nullptr, nullptr));
      EXPECT_LT(scope.LargestBytes(), SMALL_BYTES);
      EXPECT_EQ(file.GetLoadError(), PRESET_LOAD_BAD_WAVE);
      EXPECT_NE(file.GetLoadDetail().find(frames), std::string::npos) << file.GetLoadDetail();
    }

    if (c.frames <= CSampleLoader::MAX_FRAMES) continue;
    {
      CSampleLoader sample;
      CAllocationScope scope;
      EXPECT_FALSE(sample.Load(path.c_str(), &error));
      EXPECT_LT(scope.LargestBytes(), SMALL_BYTES);
    }
    EXPECT_NE(error.find(frames), std::string::npos) << error;
    unlink(path.c_str());
  }
}

TEST(WavLoadAllocation, AFileAtTheWavetableLimitLoadsTakingWhatItKeeps) {
  CTempDataDir dir;
  const std::string path = WriteLongWav(dir.Path() + "/limit.wav", CWaveTableLoader::MAX_FRAMES);
  ASSERT_FALSE(path.empty());
  CWaveTableLoader table;
  CAllocationScope scope;
  ASSERT_TRUE(table.Load(path.c_str()));
  EXPECT_EQ(table.GetCount(), CWaveTableLoader::MAX_FRAMES);
  EXPECT_EQ(scope.LargestBytes(), size_t(CWaveTableLoader::MAX_FRAMES) * sizeof(float));
  EXPECT_EQ(table.GetSamples()[CWaveTableLoader::MAX_FRAMES - 1], -1.0f);  // a zero byte is the 8-bit minimum
}

}  // namespace wav_load_allocation_test
}  // namespace
