// Damaged stored values, loaded through the state chunk or a preset file,
// must play no louder than the sound's own controls can make it, and never
// play anything that is not a number; a sound the instrument saved must load
// and play exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/Signals.h"
#include "VstTestHost.h"
#include "bench/BenchSounds.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/ParamRanges.h"
#include "engine/PresetFile.h"
#include "engine/SynthTypes.h"
#include "engine/VoiceManager.h"
#include "host/vst/StateChunk.h"
#include "tables/PresetFactory.h"

namespace {
namespace damaged_sound_level_test {

namespace {

using Bytes = std::vector<unsigned char>;

const float NAN_WORD = std::numeric_limits<float>::quiet_NaN();
const float INF_WORD = std::numeric_limits<float>::infinity();

// Where a fresh chunk's preset image starts: header and four empty
// oscillator blocks.
const size_t CHUNK_IMAGE = 24;

void PutFloat(Bytes& b, size_t at, float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  StateChunk::WriteWord(b.data() + at, w);
}

struct LEVEL {
  double peakDb;
  double rmsDb;
  bool finite;
};

// A C major chord at velocity 100 for a second, released, and half a second
// of its tail.
LEVEL PlayChord(CVstTestHost& host) {
  // Every render starts its random generator alike, so that two loads
  // compare sample for sample.
  host.effect->SetRandomSeed(1);
  std::vector<float> all;
  auto run = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      host.Render(512);
      all.insert(all.end(), host.left.begin(), host.left.end());
      all.insert(all.end(), host.right.begin(), host.right.end());
    }
  };
  host.SendMidi({{0x90, 48, 100}, {0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}});
  run(86);
  host.SendMidi({{0x80, 48, 0}, {0x80, 60, 0}, {0x80, 64, 0}, {0x80, 67, 0}});
  run(43);
  return LEVEL{Signals::Db(Signals::PeakAbs(all)), Signals::Db(Signals::Rms(all)), Signals::AllFinite(all)};
}

struct WORDS {
  unsigned int first, last;  // preset ids
  float value;
};

struct DAMAGE {
  const char* label;
  std::vector<WORDS> words;
};

enum FILL { FILL_VALUE, FILL_LOW, FILL_HIGH, FILL_FACTORY };

// The factory sound's chunk with the given words replaced: by the damaged
// value, or by a legitimate one of the word's own (the low or high end of
// its range, its factory value).
Bytes DamagedChunk(const DAMAGE& d, FILL fill = FILL_VALUE) {
  // A fresh instance's chunk, made once.
  static const Bytes factory = [] {
    CVstTestHost fresh;
    return GetChunk(fresh.effect);
  }();
  Bytes chunk = factory;
  for (const WORDS& w : d.words) {
    for (unsigned int id = w.first; id <= w.last; ++id) {
      float v = w.value;
      if (fill != FILL_VALUE && id < PARAM_WAVETABLE) {
        const ParamRanges::PARAM_RANGE r = ParamRanges::GetRange(id);
        // Reserved words have no behaviour: they keep the factory value.
        const bool any = r.high - r.low > 1.0e6f;
        v = fill == FILL_FACTORY || any ? PRESET_FACTORY_RESET[id] : fill == FILL_LOW ? r.low : r.high;
      } else if (fill != FILL_VALUE && id < PARAM_WAVETABLE_NAME) {
        v = fill == FILL_LOW ? -1.0f : fill == FILL_HIGH ? 1.0f : PRESET_FACTORY_RESET[id];
      } else if (fill != FILL_VALUE) {
        v = PRESET_FACTORY_RESET[id];
      }
      PutFloat(chunk, CHUNK_IMAGE + 4 * id, v);
    }
  }
  return chunk;
}

// The chord's peak after loading the chunk.
LEVEL PlayChunk(const Bytes& chunk) {
  CVstTestHost host;
  host.Start();
  if (host.effect->setChunk(const_cast<unsigned char*>(chunk.data()), static_cast<VstInt32>(chunk.size())) != 1)
    return LEVEL{1000.0, 1000.0, false};
  return PlayChord(host);
}

// The loudest the damaged words' own controls can make the sound: each
// word at the low end of its range, at the high end, or at its factory value.
double LoudestLegitimatePeak(const DAMAGE& d) {
  double loudest = -600.0;
  for (FILL fill : {FILL_LOW, FILL_HIGH, FILL_FACTORY}) {
    const LEVEL level = PlayChunk(DamagedChunk(d, fill));
    EXPECT_TRUE(level.finite) << d.label << " fill " << fill;
    if (level.peakDb > loudest) loudest = level.peakDb;
  }
  return loudest;
}

// Rounding in the mix may move a peak by a few thousandths of a dB.
const double PEAK_TOLERANCE_DB = 0.01;

TEST(DamagedSoundLevel, DamagedStateChunksPlayNoLouderThanTheControlsCan) {
  const unsigned int WT0 = PARAM_WAVETABLE;
  const DAMAGE cases[] = {
      // Chunk words 512-1023 are ids 506-1017.
      {"chunk words 512-1023 = 1e30", {{506, 1017, 1e30f}}},
      {"amp envelope velocity scaling 1e30", {{PARAM_ENV_VELSCALE + 3, PARAM_ENV_VELSCALE + 3, 1e30f}}},
      {"amp envelope velocity scaling -1e30", {{PARAM_ENV_VELSCALE + 3, PARAM_ENV_VELSCALE + 3, -1e30f}}},
      {"envelope scalings -inf", {{PARAM_ENV_KEYSCALE, PARAM_ENV_VELSCALE + 3, -INF_WORD}}},
      {"plain settings 361-1604 = -1e30", {{361, 1604, -1e30f}}},
      {"plain settings 361-1604 = 1e30", {{361, 1604, 1e30f}}},
      {"plain settings 361-1604 = NaN", {{361, 1604, NAN_WORD}}},
      {"MSEG points 1e30, MSEG 1 on", {{PARAM_MSEG_ON, PARAM_MSEG_ON, 1.0f}, {809, 1576, 1e30f}}},
      {"wavetable words 1e30 on a playing wavetable",
       {{PARAM_OSC_MODE, PARAM_OSC_MODE, 55.0f}, {WT0, WT0 + WAVETABLE_LENGTH - 1, 1e30f}}},
      {"wavetable words NaN on a playing wavetable",
       {{PARAM_OSC_MODE, PARAM_OSC_MODE, 55.0f}, {WT0, WT0 + WAVETABLE_LENGTH - 1, NAN_WORD}}},
      {"wavetable names NaN", {{PARAM_WAVETABLE_NAME, PARAM_COUNT - 1, NAN_WORD}}},
  };
  for (const DAMAGE& d : cases) {
    const LEVEL level = PlayChunk(DamagedChunk(d));
    EXPECT_TRUE(level.finite) << d.label;
    EXPECT_LE(level.peakDb, LoudestLegitimatePeak(d) + PEAK_TOLERANCE_DB) << d.label << " (RMS " << level.rmsDb
                                                                          << " dBFS)";
  }
}

// A version-1 preset file whose body is all 1e30 (or -1e30), loaded as a
// host loads a preset file: read and checked, then handed to the engine. It
// played the demo at +40 dBFS: the damage switched the output DC blockers
// off, and the DC of 64 voices of 8-voice unison reached the output limit.
// Every word now lands in its range and the blockers stay on. (On this chord
// the host controls alone, all at 1, reach +33 dBFS: its level tells
// nothing here.)
TEST(DamagedSoundLevel, DamagedVersion1PresetLandsInRangeWithTheDcBlockersOn) {
  for (float value : {1e30f, -1e30f}) {
    Bytes file(8 + 24 + 6148, 0);
    StateChunk::WriteWord(file.data(), PRESET_VERSION_V1);
    for (size_t at = 8 + 24; at < file.size(); at += 4) PutFloat(file, at, value);
    CVstTestHost host;
    host.Start();
    CPresetFile preset(host.effect->GetGlobalSynth());
    ASSERT_TRUE(preset.LoadFromMemory(nullptr, file.data(), file.size(), "damaged.p"));
    CVoiceManager* vm = host.effect->GetVoiceManager();
    ASSERT_TRUE(vm->LoadPreset(preset.GetBuffer(), preset.GetVersion(), 0, 0));
    for (unsigned int id = 0; id < PARAM_WAVETABLE; ++id) {
      const float v = vm->GetFloatParam(id);
      const ParamRanges::PARAM_RANGE r = ParamRanges::GetRange(id);
      ASSERT_TRUE(v >= r.low && v <= r.high) << value << ": id " << id << " = " << v;
    }
    EXPECT_EQ(vm->GetFloatParam(PARAM_DC_BLOCK_OFF), 0.0f) << value;
    const LEVEL level = PlayChord(host);
    EXPECT_TRUE(level.finite) << value;
  }
}

// A sound the instrument saved goes through the load unchanged: its state
// reads back byte for byte (so it plays as it did).
TEST(DamagedSoundLevel, SavedSoundsLoadUnchanged) {
  for (bool heavy : {false, true}) {
    CVstTestHost a;
    a.Start();
    if (heavy) BenchSounds::ApplyHeavySound(a.effect->GetVoiceManager());
    const Bytes chunk = GetChunk(a.effect);
    CVstTestHost b;
    b.Start();
    ASSERT_EQ(b.effect->setChunk(const_cast<unsigned char*>(chunk.data()), static_cast<VstInt32>(chunk.size())), 1);
    EXPECT_TRUE(GetChunk(b.effect) == chunk) << (heavy ? "heavy" : "factory");
  }
}

}  // namespace

}  // namespace damaged_sound_level_test
}  // namespace
