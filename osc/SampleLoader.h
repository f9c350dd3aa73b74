#pragma once
// Reads a WAV file (or takes two channels from memory) as a stereo sample,
// peak-normalised so that its largest magnitude is 1, polarity kept.

#include <cstdint>
#include <string>

class CSampleLoader {
 public:
  CSampleLoader() = default;
  ~CSampleLoader();
  CSampleLoader(const CSampleLoader&) = delete;
  CSampleLoader& operator=(const CSampleLoader&) = delete;

  // A mono file gives both channels the same data; of a file with more than
  // two channels the first two are kept. A file that cannot be opened or
  // fails the header or format checks keeps the previous sample; one that
  // fails later leaves the loader empty (no arrays, 0 frames). error (when
  // given) names the problem or the kind of file refused.
  bool Load(const char* path, std::string* error = nullptr);

  // The longest sample kept, from a file or from memory: 2^26 frames (about
  // 25 minutes at 44.1 kHz, 512 MiB as two channels of floats), so that a
  // state holding the sample still fits the host's signed 32-bit chunk size.
  // A longer file is refused from its header, before its samples are read or
  // any memory is taken for them.
  static constexpr uint32_t MAX_FRAMES = 1u << 26;

  // Whether a sample of this many frames can be kept (0 to MAX_FRAMES). The
  // WAV reader holds a file's data chunk to MAX_FRAMES; the other readers of
  // a stored sample (preset file, state chunk, sample from memory) ask this
  // of the length a block's header declares, before anything is read or
  // allocated for its frames.
  static constexpr bool IsWithinLimit(uint64_t frames) { return frames <= MAX_FRAMES; }

  // Copies frames values of both channels (a null right channel copies the
  // left one). Non-finite values are stored as 0. 0 frames leave the loader
  // empty; otherwise more than MAX_FRAMES frames, a null left channel or a
  // rate that is not finite and positive is refused, before anything is
  // read or allocated, and the previous sample kept.
  bool LoadFromMemory(const float* left, const float* right, uint32_t frames, float sampleRate);

  // Owned by the loader; null, null, 0 and 0 when empty.
  float* GetLeft() const { return m_left; }
  float* GetRight() const { return m_right; }
  float GetSampleRate() const { return m_sampleRate; }
  uint32_t GetFrames() const { return m_frames; }

 private:
  void _Free();
  void _Normalize(float peak);

  float* m_left = nullptr;
  float* m_right = nullptr;
  float m_sampleRate = 0.0f;
  uint32_t m_frames = 0;
};
