/*
 * Walks a RIFF/WAVE file chunk by chunk, takes the format fields from "fmt " and splits the
 * interleaved "data" chunk into left and right samples. The ok flag is set only when a data chunk
 * for two 32-bit channels lies wholly inside the file. LevelDb gives the combined level of a range
 * of frames.
 */
#pragma once
// Reads back a 32-bit float stereo WAV file as written by the host.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ToolsTestUtil.h"
#include "../support/Signals.h"

struct STEREO_WAV {
  bool ok = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<float> left, right;
};

inline STEREO_WAV ReadStereoWav(const std::string& path) {
  STEREO_WAV wav;
  const std::vector<uint8_t> bytes = ReadBytes(path);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
  if (bytes.size() < 12 || std::memcmp(&bytes[0], "RIFF", 4) || std::memcmp(&bytes[8], "WAVE", 4))
    return wav;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = u32(at + 4);
    if (at + 8 + size > bytes.size()) return wav;
    if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
      wav.format = u16(at + 8);
      wav.channels = u16(at + 10);
      wav.rate = u32(at + 12);
      wav.bits = u16(at + 22);
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      // A data chunk that comes before any "fmt " chunk finds channels still 0 and fails.
      if (wav.channels != 2 || wav.bits != 32) return wav;
      // Each frame is two 4-byte samples; leftover bytes are dropped.
      const size_t frames = size / 8;
      wav.left.resize(frames);
      wav.right.resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        std::memcpy(&wav.left[f], &bytes[at + 8 + f * 8], 4);
        std::memcpy(&wav.right[f], &bytes[at + 12 + f * 8], 4);
      }
      wav.ok = true;
      return wav;
    }
    // RIFF pads an odd-sized chunk with one byte, so an odd size adds one.
    at += 8 + size + (size & 1);
  }
  return wav;
}

// Level in dB of frames [from, to) of both channels together (the RMS over
// both), to clamped to the end; silence reads -300 dB.
inline double LevelDb(const STEREO_WAV& wav, size_t from, size_t to) {
  to = std::min(to, wav.left.size());
  if (to <= from) return -300.0;
  const double l = Signals::Rms(wav.left, from, to), r = Signals::Rms(wav.right, from, to);
  // This is the mean square of both channels; 1e-30 keeps silence at exactly -300 dB, and a 0.5
  // RMS in both channels gives about -6.02 dB.
  return 10.0 * std::log10((l * l + r * r) / 2.0 + 1e-30);
}
