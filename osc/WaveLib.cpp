/*
 * Reads and writes RIFF/WAVE files on C streams, keeping every multi-byte field little-endian
 * whatever the host's byte order. Reading is a fixed sequence of calls sharing one stream
 * position: getFileSize rewinds and gives the bound every later check uses, isValidHeader leaves
 * the stream at 0, readFormatChunk scans from offset 12 and leaves the stream after the format
 * chunk body, and readDataChunk scans for "data" from wherever that left it. Writing builds the
 * header in memory and streams interleaved samples through CSafeFile, whose Commit decides
 * success.
 */
#include "osc/WaveLib.h"

#include "engine/SafeFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Little-endian decoding byte by byte, so the result does not depend on the host's byte order.
uint16_t GetU16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutU16(unsigned char* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void PutU32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// fseek takes a long, so a position beyond LONG_MAX is refused rather than truncated.
bool SeekTo(FILE* file, uint64_t pos) {
  if (pos > uint64_t(LONG_MAX)) return false;
  return fseek(file, long(pos), SEEK_SET) == 0;
}

// A short read, whether at end of file or on error, counts as failure.
bool ReadExact(FILE* file, void* dst, size_t n) { return fread(dst, 1, n, file) == n; }

// Finds the first offset in [start, fileSize - 4] holding the four bytes of
// tag, as a byte-by-byte scan would (the match may lie inside another chunk's
// payload), reading in blocks. Leaves the stream just after the tag.
bool FindTag(FILE* file, uint64_t start, uint32_t fileSize, const char* tag, uint64_t& at) {
  unsigned char buf[4096];
  uint64_t pos = start;
  while (pos + 4 <= fileSize) {
    size_t want = size_t(std::min<uint64_t>(sizeof(buf), fileSize - pos));
    if (!SeekTo(file, pos)) return false;
    size_t got = fread(buf, 1, want, file);
    // Fewer than 4 bytes means no tag can fit in the rest of the file, or the read failed.
    if (got < 4) return false;
    for (size_t i = 0; i + 4 <= got; ++i) {
      if (memcmp(buf + i, tag, 4) == 0) {
        at = pos + i;
        return SeekTo(file, at + 4);
      }
    }
    // The next block starts 3 bytes before this one ended, so a tag that straddles two blocks is
    // still found. For example, a 4096-byte block read at 12 is followed by a read at 4105.
    // Because got is at least 4, pos always advances.
    pos += got - 3;
  }
  return false;
}

// Reads the u32 size that follows a tag found at offset at, and the number of
// bytes the file holds after that size field.
bool ReadChunkSize(FILE* file, uint64_t at, uint32_t fileSize, uint32_t& size, uint64_t& left) {
  // The size field itself must lie inside the file. For example, with fileSize 100 and a tag at
  // 12, left is 100 - 20 = 80.
  if (at + 8 > fileSize) return false;
  unsigned char raw[4];
  if (!ReadExact(file, raw, 4)) return false;
  size = GetU32(raw);
  left = uint64_t(fileSize) - (at + 8);
  return true;
}

// How one sample is stored, from the sample format and the bit depth.
enum SAMPLE_KIND { KIND_NONE, KIND_INT8, KIND_INT16, KIND_INT24, KIND_INT32, KIND_FLOAT32, KIND_FLOAT64 };

// Only these six combinations are read; any other format or bit depth gives KIND_NONE, which both
// readers refuse.
SAMPLE_KIND KindOf(uint16_t sampleFormat, uint16_t bits) {
  if (sampleFormat == WAVE_FORMAT_PCM) {
    switch (bits) {
      case 8: return KIND_INT8;
      case 16: return KIND_INT16;
      case 24: return KIND_INT24;
      case 32: return KIND_INT32;
      default: return KIND_NONE;
    }
  }
  if (sampleFormat == WAVE_FORMAT_IEEE_FLOAT) {
    if (bits == 32) return KIND_FLOAT32;
    if (bits == 64) return KIND_FLOAT64;
  }
  return KIND_NONE;
}

// One sample of the file, converted to float.
inline float DecodeSample(const unsigned char* p, SAMPLE_KIND kind) {
  switch (kind) {
    case KIND_INT8:
      // 8-bit WAV samples are unsigned around 128, so byte 0 gives -1.0 and byte 255 gives
      // 0.9921875.
      return float(int(p[0]) - 128) * 0.0078125f;
    case KIND_INT16:
      return float(int16_t(GetU16(p))) * (1.0f / 32768.0f);
    case KIND_INT24: {
      int32_t s = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
      // Sign extension of a 24-bit value: the bytes 00 00 80 give 0x800000, which becomes -8388608
      // and so -1.0.
      if (s & 0x800000) s -= 0x1000000;
      return float(s) * (1.0f / 8388608.0f);
    }
    case KIND_INT32:
      // The sample is scaled in double, since an int32 is exact there, and rounded to float only
      // once.
      return float(double(int32_t(GetU32(p))) * (1.0 / 2147483648.0));
    case KIND_FLOAT32: {
      const uint32_t u = GetU32(p);
      float f;
      memcpy(&f, &u, sizeof(f));
      // A NaN or infinity in a file would poison every stage it reaches.
      return std::isfinite(f) ? f : 0.0f;
    }
    case KIND_FLOAT64: {
      // The low word comes first, as in the file.
      const uint64_t u = uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32);
      double d;
      memcpy(&d, &u, sizeof(d));
      if (!std::isfinite(d)) return 0.0f;
      // Finite doubles beyond the float range are clamped, so the conversion cannot produce an
      // infinity.
      return float(std::max(-double(FLT_MAX), std::min(double(FLT_MAX), d)));
    }
    case KIND_NONE:
      break;
  }
  return 0.0f;
}

// The sub-format of an extensible format chunk is a GUID whose first two
// bytes are a format tag and whose other fourteen are always these.
const unsigned char SUBFORMAT_GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A few format tags by name, for the message that refuses them.
std::string FormatName(uint16_t tag) {
  // Tag 0x0055 gives "MP3 (format 0x0055)"; an unlisted tag such as 0x1234 gives "format 0x1234".
  const char* name = nullptr;
  switch (tag) {
    case 0x0002: name = "ADPCM"; break;
    case 0x0006: name = "A-law"; break;
    case 0x0007: name = "mu-law"; break;
    case 0x0011: name = "IMA ADPCM"; break;
    case 0x0031: name = "GSM 6.10"; break;
    case 0x0050: name = "MPEG"; break;
    case 0x0055: name = "MP3"; break;
    default: break;
  }
  char code[16];
  snprintf(code, sizeof(code), "0x%04X", unsigned(tag));
  return name ? std::string(name) + " (format " + code + ")" : std::string("format ") + code;
}

template <typename T>
T Refuse(std::string* error, const std::string& why, T result) {
  // Sets the message only when the caller asked for one, and returns result so each failure is a
  // single return statement.
  if (error) *error = why;
  return result;
}

}  // namespace

namespace WaveLib {

// Any seek or tell failure gives 0, which isValidHeader then rejects as shorter than 12 bytes.
uint32_t getFileSize(FILE* file) {
  if (!file) return 0;
  if (fseek(file, 0, SEEK_END) != 0) return 0;
  long end = ftell(file);
  if (fseek(file, 0, SEEK_SET) != 0 || end < 0) return 0;
  if (uint64_t(end) > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  return uint32_t(end);
}

bool isValidHeader(FILE* file, uint32_t fileSize) {
  if (!file || fileSize < 12) return false;
  unsigned char head[12];
  bool ok = SeekTo(file, 0) && ReadExact(file, head, sizeof(head)) &&
            memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
  // The rewind happens even after a failed check; a failed rewind turns the result false.
  return SeekTo(file, 0) && ok;
}

WAVEFORMATEX_TAG* readFormatChunk(FILE* file, uint32_t fileSize, std::string* error) {
  WAVEFORMATEX_TAG* const none = nullptr;
  if (!file) return Refuse(error, "no file", none);
  uint64_t at = 0;
  // The search starts past the 12-byte RIFF/WAVE header.
  if (!FindTag(file, 12, fileSize, "fmt ", at)) return Refuse(error, "no format chunk", none);
  uint32_t size = 0;
  uint64_t left = 0;
  if (!ReadChunkSize(file, at, fileSize, size, left)) return Refuse(error, "the format chunk is cut off", none);
  // The first 16 bytes hold the fields every format needs.
  if (size < 16) return Refuse(error, "a format chunk of " + std::to_string(size) + " bytes, too short", none);
  if (size > left) return Refuse(error, "the format chunk is cut off", none);

  // Only the first 40 bytes carry fields read here: the 18 of the plain
  // format and the extensible format's valid bits, channel mask and
  // sub-format; the rest is skipped.
  unsigned char body[40] = {};
  // The stream is placed after the whole declared body, including any skipped bytes, because
  // readDataChunk begins its search from the current position.
  if (!ReadExact(file, body, std::min<uint32_t>(size, sizeof(body))) || !SeekTo(file, at + 8 + size))
    return Refuse(error, "the format chunk cannot be read", none);

  WAVEFORMATEX_TAG fmt;
  fmt.formatTag = GetU16(body);
  fmt.channels = GetU16(body + 2);
  fmt.samplesPerSec = GetU32(body + 4);
  fmt.avgBytesPerSec = GetU32(body + 8);
  fmt.blockAlign = GetU16(body + 12);
  fmt.bitsPerSample = GetU16(body + 14);
  fmt.extraSize = size >= 18 ? GetU16(body + 16) : 0;

  if (fmt.formatTag == WAVE_FORMAT_EXTENSIBLE) {
    // The extensible fields end at byte 40: the sub-format tag sits at 24 and the fourteen fixed
    // GUID bytes at 26..39.
    if (size < 40) return Refuse(error, "an extensible WAV whose format chunk has no sub-format", none);
    const uint16_t sub = GetU16(body + 24);
    if (memcmp(body + 26, SUBFORMAT_GUID_TAIL, sizeof(SUBFORMAT_GUID_TAIL)) != 0)
      return Refuse(error, "an extensible WAV of an unknown sub-format; only integer PCM and float samples are read",
                    none);
    if (sub != WAVE_FORMAT_PCM && sub != WAVE_FORMAT_IEEE_FLOAT)
      return Refuse(error, "an extensible WAV of sub-format " + FormatName(sub) +
                               "; only integer PCM and float samples are read", none);
    fmt.sampleFormat = sub;
  } else if (fmt.formatTag == WAVE_FORMAT_PCM || fmt.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
    fmt.sampleFormat = fmt.formatTag;
  } else {
    return Refuse(error, "a WAV of " + FormatName(fmt.formatTag) + "; only integer PCM and float samples are read",
                  none);
  }
  if (fmt.channels == 0) return Refuse(error, "a WAV of no channels", none);
  if (fmt.samplesPerSec == 0) return Refuse(error, "a WAV of sample rate 0", none);
  const bool isFloat = fmt.sampleFormat == WAVE_FORMAT_IEEE_FLOAT;
  if (KindOf(fmt.sampleFormat, fmt.bitsPerSample) == KIND_NONE)
    return Refuse(error, "a WAV of " + std::to_string(fmt.bitsPerSample) + "-bit " +
                             (isFloat ? "float samples; floats are read in 32 or 64 bits"
                                      : "integer samples; integers are read in 8, 16, 24 or 32 bits"),
                  none);
  // The product is taken in 64 bits so that a wrapped 32-bit product cannot
  // make a nonsense rate look consistent.
  if (fmt.blockAlign == 0 || uint32_t(fmt.bitsPerSample / 8) * fmt.channels != fmt.blockAlign)
    return Refuse(error, "its frame size (" + std::to_string(fmt.blockAlign) + " bytes) disagrees with " +
                             std::to_string(fmt.channels) + " channels of " + std::to_string(fmt.bitsPerSample) +
                             " bits",
                  none);
  // For example, 44100 Hz with 2 channels of 16 bits gives a blockAlign of 4 and must declare
  // 176400 bytes per second.
  if (fmt.avgBytesPerSec == 0 || uint64_t(fmt.samplesPerSec) * fmt.blockAlign != fmt.avgBytesPerSec)
    return Refuse(error, "its byte rate disagrees with its sample rate and frame size", none);

  // Allocation failure is reported as a message, not thrown; the record is freed with
  // freeFormatChunk.
  WAVEFORMATEX_TAG* record = new (std::nothrow) WAVEFORMATEX_TAG(fmt);
  return record ? record : Refuse(error, "not enough memory", none);
}

void freeFormatChunk(WAVEFORMATEX_TAG* format) { delete format; }

void freeChannels(float** channels, uint32_t count) {
  if (!channels) return;
  for (uint32_t c = 0; c < count; ++c) {
    delete[] channels[c];
    channels[c] = nullptr;
  }
}

bool readDataChunk(FILE* file, uint32_t fileSize, const WAVEFORMATEX_TAG* format, float** channels,
                   uint32_t& frames, float* peak, uint32_t maxChannels, uint32_t maxFrames, std::string* error) {
  frames = 0;
  // frames is cleared first, so every failure path below leaves it 0.
  if (!file || !format || !channels || maxChannels == 0) return Refuse(error, "nothing to read into", false);
  const uint16_t bits = format->bitsPerSample;
  const uint32_t fileChannels = format->channels;
  const uint32_t align = format->blockAlign;
  const uint32_t bytesPerSample = bits / 8u;
  const SAMPLE_KIND kind = KindOf(format->sampleFormat, bits);
  // The format is checked again here because the record may not have come from readFormatChunk,
  // and de-interleaving relies on align being exactly bytesPerSample times the channel count.
  if (kind == KIND_NONE || fileChannels == 0 || align != bytesPerSample * fileChannels)
    return Refuse(error, "a sample format that cannot be read", false);

  // This is where readFormatChunk left the stream, so the data chunk found is the first one after
  // the format chunk.
  long current = ftell(file);
  if (current < 0) return Refuse(error, "the file cannot be read", false);
  uint64_t at = 0;
  if (!FindTag(file, uint64_t(current), fileSize, "data", at))
    return Refuse(error, "no data chunk after the format chunk", false);
  uint32_t size = 0;
  uint64_t left = 0;
  if (!ReadChunkSize(file, at, fileSize, size, left)) return Refuse(error, "the data chunk is cut off", false);
  if (size == 0) return Refuse(error, "an empty data chunk", false);
  // A data chunk that is not a whole number of frames is refused. For example, size 400 with align
  // 4 gives 100 frames, but size 402 is refused.
  if (size % align != 0) return Refuse(error, "a data chunk that does not hold whole frames", false);
  if (size > left)
    return Refuse(error, "the data chunk is cut off (" + std::to_string(size) + " bytes declared, " +
                             std::to_string(left) + " in the file)",
                  false);

  // The length is known from the header: a file longer than the caller
  // keeps is refused before its samples are converted.
  const uint32_t count = size / align;
  if (count > maxFrames)
    return Refuse(error, std::to_string(count) + " frames long; at most " + std::to_string(maxFrames) +
                             " frames can be loaded",
                  false);
  // Channels beyond maxChannels are still stepped over, because each frame advances by the file's
  // full align.
  const uint32_t kept = std::min(fileChannels, maxChannels);
  // Every slot is nulled before allocating, so freeChannels after a partial failure deletes only
  // arrays that exist.
  for (uint32_t c = 0; c < kept; ++c) channels[c] = nullptr;
  for (uint32_t c = 0; c < kept; ++c) {
    channels[c] = new (std::nothrow) float[count];
    if (!channels[c]) {
      freeChannels(channels, kept);
      return Refuse(error, "not enough memory for " + std::to_string(count) + " frames", false);
    }
  }

  // Blocks of up to 1024 frames, kept small for files with very wide frames.
  const uint32_t blockFrames = std::max(1u, std::min(1024u, 65536u / align));
  std::vector<unsigned char> block;
  block.resize(size_t(blockFrames) * align);
  // best keeps the sign of the loudest sample, while bestMag is the value compared.
  float best = 0.0f;
  float bestMag = 0.0f;
  uint32_t done = 0;
  while (done < count) {
    const uint32_t n = std::min(blockFrames, count - done);
    if (!ReadExact(file, block.data(), size_t(n) * align)) {
      freeChannels(channels, kept);
      return Refuse(error, "the samples cannot be read", false);
    }
    for (uint32_t f = 0; f < n; ++f) {
      const unsigned char* frame = block.data() + size_t(f) * align;
      for (uint32_t c = 0; c < kept; ++c) {
        const float v = DecodeSample(frame + c * bytesPerSample, kind);
        channels[c][done + f] = v;
        // The strict comparison keeps the first of equal magnitudes; all-zero data reports a peak
        // of 0.
        if (std::fabs(v) > bestMag) {
          bestMag = std::fabs(v);
          best = v;
        }
      }
    }
    done += n;
  }
  if (peak) *peak = best;
  frames = count;
  return true;
}

bool saveToFile(const char* path, float** channels, uint32_t channelCount, float sampleRate,
                uint32_t frames, std::string* error) {
  // Binding why to a local when no error is wanted lets the code below assign messages
  // unconditionally.
  std::string ignored;
  std::string& why = error ? *error : ignored;
  // Every early return for bad arguments leaves this message.
  why = "nothing to save";
  if (!path || !*path || !channels || channelCount == 0 || frames == 0) return false;
  // The negated comparisons also reject NaN, and the upper bound keeps the conversion within
  // uint32.
  if (!(sampleRate > 0.0f) || !(sampleRate < 4294967296.0f)) return false;
  const uint32_t rate = uint32_t(sampleRate);
  // A rate between 0 and 1 truncates to 0.
  if (rate == 0) return false;  // would write a rate no reader accepts
  for (uint32_t c = 0; c < channelCount; ++c)
    if (!channels[c]) return false;
  why = std::string(path) + ": too long for a WAV file";
  // Every size field of the header must hold its value exactly.
  const uint64_t dataBytes = uint64_t(channelCount) * frames * 4u;
  const uint64_t blockAlign = uint64_t(channelCount) * 4u;
  // blockAlign must fit the 16-bit field, which limits a file to 16383 channels.
  if (dataBytes + 38u > 0xFFFFFFFFull || blockAlign > 0xFFFFu ||
      uint64_t(rate) * blockAlign > 0xFFFFFFFFull)
    return false;

  unsigned char header[WAVE_FLOAT_HEADER_BYTES];
  memcpy(header, "RIFF", 4);
  PutU32(header + 4, uint32_t(dataBytes + 38u));
  memcpy(header + 8, "WAVE", 4);
  memcpy(header + 12, "fmt ", 4);
  // The format body is 18 bytes: the 16 plain fields plus an extraSize of 0 written at 36.
  PutU32(header + 16, 18);
  PutU16(header + 20, WAVE_FORMAT_IEEE_FLOAT);
  PutU16(header + 22, uint16_t(channelCount));
  PutU32(header + 24, rate);
  // This equals rate times frame size; the product was bounded above, so it fits.
  PutU32(header + 28, uint32_t(rate * blockAlign));
  PutU16(header + 32, uint16_t(blockAlign));
  PutU16(header + 34, 32);
  PutU16(header + 36, 0);
  memcpy(header + 38, "data", 4);
  PutU32(header + 42, uint32_t(dataBytes));

  CSafeFile file;
  if (!file.Open(path, why)) return false;
  bool ok = file.Write(header, sizeof(header));
  // Interleave and encode little-endian through a bounded buffer.
  unsigned char buf[16384];
  size_t used = 0;
  for (uint32_t f = 0; ok && f < frames; ++f) {
    for (uint32_t c = 0; c < channelCount; ++c) {
      uint32_t u;
      // The float's bits are copied and written little-endian, so the file's bytes are the same on
      // any host.
      memcpy(&u, &channels[c][f], sizeof(u));
      PutU32(buf + used, u);
      used += 4;
      // 16384 is a multiple of 4, so a flush never splits a sample.
      if (used == sizeof(buf)) {
        ok = file.Write(buf, used);
        used = 0;
        if (!ok) break;
      }
    }
  }
  if (ok && used) file.Write(buf, used);
  if (!file.Commit(why)) return false;
  // On success the message is left empty.
  why.clear();
  return true;
}

}  // namespace WaveLib
