#pragma once
// Reads the first channel of a WAV file, unscaled, for the user wavetable.

#include <cstdint>
#include <string>

class CWaveTableLoader {
 public:
  CWaveTableLoader() = default;
  ~CWaveTableLoader();
  CWaveTableLoader(const CWaveTableLoader&) = delete;
  CWaveTableLoader& operator=(const CWaveTableLoader&) = delete;

  // The longest file read: 2^24 frames, the longest wave a wavetable is
  // resampled from. A longer file is refused from its header.
  static constexpr uint32_t MAX_FRAMES = 1u << 24;

  // A file that cannot be opened or fails the header or format checks keeps
  // the previous samples; one that fails later leaves the loader empty.
  // error (when given) names the problem or the kind of file refused.
  bool Load(const char* path, std::string* error = nullptr);

  // Owned by the loader; null and 0 when empty.
  float* GetSamples() const { return m_samples; }
  uint32_t GetCount() const { return m_count; }

 private:
  void _Free();

  float* m_samples = nullptr;
  uint32_t m_count = 0;
};
