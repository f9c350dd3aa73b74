/*
 * Holds one stereo sample as two owned float arrays, filled either from a WAV file through the
 * WaveLib reader or by copying caller buffers, then scaled by the inverse of its peak magnitude.
 * _Free clears the arrays, frame count and rate together, and _Normalize relies on m_frames,
 * m_left and m_right already describing the new data. Load releases the old sample before reading
 * samples, while LoadFromMemory builds its copies first.
 */
#include "osc/SampleLoader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "osc/WaveLib.h"
#include "platform/RegularFile.h"

namespace {
// Below this peak a sample counts as silent and is left unscaled.
const float SILENCE_PEAK = 1e-12f;
}

CSampleLoader::~CSampleLoader() { _Free(); }

void CSampleLoader::_Free() {
  delete[] m_left;
  delete[] m_right;
  m_left = nullptr;
  m_right = nullptr;
  m_frames = 0;
  m_sampleRate = 0.0f;
}

void CSampleLoader::_Normalize(float peak) {
  // The scale is 1/|peak|: a peak of 0.5 doubles every value, and a peak at or below SILENCE_PEAK
  // leaves the data as it is.
  const float magnitude = std::fabs(peak);
  const float scale = magnitude > SILENCE_PEAK ? 1.0f / magnitude : 1.0f;
  if (scale == 1.0f) return;
  for (uint32_t i = 0; i < m_frames; ++i) {
    m_left[i] *= scale;
    m_right[i] *= scale;
  }
}

bool CSampleLoader::Load(const char* path, std::string* error) {
  if (error) error->clear();
  if (!path) return false;
  FILE* file = Platform::OpenRegularFile(path);
  if (!file) {
    if (error) *error = "cannot be opened";
    return false;
  }
  const uint32_t fileSize = WaveLib::getFileSize(file);
  WAVEFORMATEX_TAG* format = nullptr;
  if (!WaveLib::isValidHeader(file, fileSize)) {
    if (error) *error = "not a WAV file (no RIFF/WAVE header)";
    fclose(file);
    return false;
  }
  if (!(format = WaveLib::readFormatChunk(file, fileSize, error))) {
    fclose(file);
    return false;
  }
  // From here on a failure leaves the loader empty, since the old arrays are already released.
  _Free();
  float* channels[2] = {nullptr, nullptr};
  uint32_t frames = 0;
  float peak = 0.0f;
  bool ok = WaveLib::readDataChunk(file, fileSize, format, channels, frames, &peak, 2, MAX_FRAMES, error);
  // A mono file fills only channel 0; the copy gives both getters data.
  if (ok && !channels[1]) {
    channels[1] = new (std::nothrow) float[frames];
    if (channels[1]) {
      memcpy(channels[1], channels[0], sizeof(float) * frames);
    } else {
      WaveLib::freeChannels(channels, 2);
      if (error) *error = "not enough memory for " + std::to_string(frames) + " frames";
      ok = false;
    }
  }
  if (ok) {
    m_left = channels[0];
    m_right = channels[1];
    m_frames = frames;
    m_sampleRate = float(format->samplesPerSec);
    _Normalize(peak);
  }
  WaveLib::freeFormatChunk(format);
  fclose(file);
  return ok;
}

bool CSampleLoader::LoadFromMemory(const float* left, const float* right, uint32_t frames,
                                   float sampleRate) {
  if (frames == 0) {
    _Free();
    return true;
  }
  if (!IsWithinLimit(frames) || !left || !std::isfinite(sampleRate) || !(sampleRate > 0.0f)) return false;
  if (!right) right = left;
  float* newLeft = new (std::nothrow) float[frames];
  float* newRight = new (std::nothrow) float[frames];
  if (!newLeft || !newRight) {
    delete[] newLeft;
    delete[] newRight;
    return false;
  }
  float peak = 0.0f;
  // Non-finite inputs are stored as 0 and so never raise the peak.
  for (uint32_t i = 0; i < frames; ++i) {
    const float l = std::isfinite(left[i]) ? left[i] : 0.0f;
    const float r = std::isfinite(right[i]) ? right[i] : 0.0f;
    newLeft[i] = l;
    newRight[i] = r;
    peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
  }
  // The old sample is released only after both copies succeed, so a failed allocation keeps it.
  _Free();
  m_left = newLeft;
  m_right = newRight;
  m_frames = frames;
  m_sampleRate = sampleRate;
  _Normalize(peak);
  return true;
}
