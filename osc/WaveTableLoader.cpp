/*
 * Reads a WAV file's first channel into samples the loader owns, checking the header, then the
 * format chunk, then reading the data chunk; the old samples are freed only once the format
 * passes.
 */
#include "osc/WaveTableLoader.h"

#include <cstdio>

#include "osc/WaveLib.h"
#include "platform/RegularFile.h"

CWaveTableLoader::~CWaveTableLoader() { _Free(); }

void CWaveTableLoader::_Free() {
  delete[] m_samples;
  m_samples = nullptr;
  m_count = 0;
}

bool CWaveTableLoader::Load(const char* path, std::string* error) {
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
  // From here a failing data read leaves the loader empty (null, 0).
  _Free();
  float* channels[1] = {nullptr};
  uint32_t frames = 0;
  // Asks for one channel, at most MAX_FRAMES frames.
  const bool ok = WaveLib::readDataChunk(file, fileSize, format, channels, frames, nullptr, 1, MAX_FRAMES, error);
  if (ok) {
    m_samples = channels[0];
    m_count = frames;
  }
  // Freed and closed whether or not the read succeeded.
  WaveLib::freeFormatChunk(format);
  fclose(file);
  return ok;
}
