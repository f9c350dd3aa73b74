#pragma once
// Hostile saved-state files of the shapes that once cost seconds and
// gigabytes to refuse (a small file that parses into millions of values, a
// dictionary of distinct keys, zero bytes, noise), and a real state with a
// large data item for comparison. Shared by the tools' tests and the state
// reader's benchmark; each is written as it is produced, so that writing a
// 50 MB case holds no 50 MB in memory.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace CraftedStates {

inline const char* Head() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n";
}

// The keys a state needs, with a small "data" item.
inline std::string StateKeys() {
  return "<key>type</key><integer>1635085685</integer>\n"
         "<key>subtype</key><integer>1299338862</integer>\n"
         "<key>manufacturer</key><integer>1414682188</integer>\n"
         "<key>version</key><integer>0</integer>\n"
         "<key>name</key><string>Init</string>\n"
         "<key>data</key><data>AAECAw==</data>\n";
}

enum SHAPE {
  kTrues,         // <dict><key>a</key><array> and `count` <true/>, never closed
  kDistinctKeys,  // a dictionary of `count` distinct keys
  kZeros,         // `count` zero bytes (a sparse file)
  kNoise,         // `count` random bytes
  kDataThenJunk,  // a state whose data item holds `count` bytes, then an unknown element
  kLargeState,    // a whole state whose "mChunkData" holds `count` bytes
};

struct CASE {
  const char* label;
  SHAPE shape;
  uint64_t count;
};

// The cases refused, each within 50 MB: the sizes once measured at seconds
// and hundreds of megabytes.
inline std::vector<CASE> Refused() {
  return {{"2M trues (14 MB)", kTrues, 2000000},
          {"7M trues (49 MB)", kTrues, 7000000},
          {"600k distinct keys (23 MB)", kDistinctKeys, 600000},
          {"2 GB of zero bytes", kZeros, 2000000000ULL},
          {"50 MB of noise", kNoise, 50000000},
          {"36 MB of data, then junk", kDataThenJunk, 27000000}};
}

// `count` bytes of data as base64 in lines of 68, as the writer breaks them.
inline bool PutData(FILE* f, uint64_t count) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string line;
  uint32_t seed = 12345;
  for (uint64_t done = 0; done < count;) {
    line.clear();
    for (int g = 0; g < 17 && done < count; ++g) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t v = seed >> 8;
      const uint64_t left = count - done;
      line += ALPHABET[(v >> 18) & 63];
      line += ALPHABET[(v >> 12) & 63];
      line += left >= 2 ? ALPHABET[(v >> 6) & 63] : '=';
      line += left >= 3 ? ALPHABET[v & 63] : '=';
      done += left >= 3 ? 3 : left;
    }
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
  }
  return true;
}

inline bool Write(const std::string& path, SHAPE shape, uint64_t count) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  auto put = [&](const std::string& s) {
    ok = ok && std::fwrite(s.data(), 1, s.size(), f) == s.size();
  };
  switch (shape) {
    case kTrues: {
      put(std::string(Head()) + "<dict><key>a</key><array>");
      std::string block;
      for (int k = 0; k < 10000; ++k) block += "<true/>";
      for (uint64_t k = 0; k < count; k += 10000)
        put(count - k >= 10000 ? block : block.substr(0, (count - k) * 7));
      break;
    }
    case kDistinctKeys: {
      put(std::string(Head()) + "<dict>");
      char key[64];
      for (uint64_t k = 0; k < count; ++k) {
        std::snprintf(key, sizeof(key), "<key>distinct-key-%09llu</key><true/>\n",
                      static_cast<unsigned long long>(k));
        put(key);
      }
      break;
    }
    case kZeros:
      ok = ftruncate(fileno(f), static_cast<off_t>(count)) == 0;
      break;
    case kNoise: {
      std::vector<unsigned char> block(1 << 16);
      uint32_t seed = 777;
      for (uint64_t k = 0; k < count && ok; k += block.size()) {
        for (unsigned char& b : block) {
          seed = seed * 1664525u + 1013904223u;
          b = static_cast<unsigned char>(seed >> 24);
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), count - k));
        ok = std::fwrite(block.data(), 1, n, f) == n;
      }
      break;
    }
    case kDataThenJunk:
    case kLargeState:
      put(std::string(Head()) + "<dict>\n" + StateKeys() + "<key>mChunkData</key>\n<data>\n");
      ok = ok && PutData(f, count);
      put(shape == kDataThenJunk ? "</data>\n<key>when</key><date>2020-01-01</date>\n</dict>\n</plist>\n"
                                 : "</data>\n</dict>\n</plist>\n");
      break;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace CraftedStates
