/*
 * Decides from a path's spelling alone whether its last component ends in an extension, ignoring
 * letter case and requiring at least one character before the dot; the wave test is that check
 * with "wav".
 */
#include "engine/FileNames.h"

#include <cstring>
#include <strings.h>

namespace {

const char WAVE_EXTENSION[] = "wav";

}  // namespace

namespace FileUtils {

bool HasExtension(const std::string& path, const char* extension) {
  const char* ext = extension && extension[0] == '.' ? extension + 1 : extension;
  if (!ext || !*ext) return true;
  const size_t n = std::strlen(ext);
  const size_t sep = path.rfind('/');
  const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  // At least one character before the dot.
  if (path.size() < nameStart + n + 2) return false;
  // For "a/x.wav": n is 3, the size is 7, and the dot is looked for at index 3.
  const size_t dot = path.size() - n - 1;
  return path[dot] == '.' && strncasecmp(path.c_str() + dot + 1, ext, n) == 0;
}

bool IsWavePath(const std::string& path) { return HasExtension(path, WAVE_EXTENSION); }

}  // namespace FileUtils
