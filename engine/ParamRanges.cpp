// The ranges of the parameter words, written down as runs of consecutive
// ids sharing one range and expanded into a flat table at compile time. The
// static_assert below checks that the runs cover ids 0-1604 once each, in
// order, so a missing or doubled run fails the build.
#include "engine/ParamRanges.h"

#include <cmath>
#include <limits>

#include "engine/ParamIds.h"
#include "engine/Params.h"
#include "tables/PresetFactory.h"

namespace ParamRanges {

namespace {

constexpr float ANY = std::numeric_limits<float>::max();

struct RANGE_RUN {
  unsigned int first;  // first id of the run
  unsigned int count;  // number of consecutive ids
  float low;
  float high;
};

// Ranges that recur.
constexpr float UNIT_LOW = 0.0f, UNIT_HIGH = 1.0f;            // knobs, step levels
constexpr float SWITCH_LOW = 0.0f, SWITCH_HIGH = 1.0f;        // on/off settings
constexpr float FILTER_MODE_HIGH = 24.0f;                     // 25 filter types
constexpr float DRIVE_TYPE_HIGH = 6.0f;                       // 7 drive types
constexpr float TIME_SYNC_HIGH = 33.0f;                       // 34 tempo-sync indices
constexpr float SEMITONES_24 = 24.0f;                         // transpose, bend, arp step pitch
constexpr float MSEG_LAST_STEP = 16.0f;                       // MSEG time axis in steps
constexpr float MSEG_LAST_POINT = static_cast<float>(MSEG_POINT_COUNT - 1);

// Every id 0-1604 in order. A list selection runs from 0 to its last entry;
// the integer settings stored as counts or signed steps keep the values the
// editor stores for them.
constexpr RANGE_RUN RUNS[] = {
    // Modulatable ids: the knobs' 0..1, as hosts and the modulation expect.
    {0, MODULATABLE_PARAM_COUNT, UNIT_LOW, UNIT_HIGH},
    {361, 1, -ANY, ANY},                                          // reserved
    {PARAM_MOD_SOURCE, PARAM_MOD_SLOT_COUNT, 0.0f, 29.0f},        // sources 0-29
    {PARAM_MOD_TARGET, PARAM_MOD_SLOT_COUNT, 0.0f, 284.0f},       // targets 0-284
    {PARAM_OSC_ON, OSC_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_OSC_INVERT, OSC_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_OSC_MODE, OSC_COUNT, 0.0f, 56.0f},                     // 55 waves, wavetable, sample
    {PARAM_OSC_OCTAVE, OSC_COUNT, -5.0f, 4.0f},
    {PARAM_OSC_SEMITONE, OSC_COUNT, -7.0f, 7.0f},
    {PARAM_OSC_FREE_PHASE, OSC_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_OSC_FILTER_MODE, OSC_COUNT, 0.0f, FILTER_MODE_HIGH},
    {PARAM_OSC_DRIVE_TYPE, OSC_COUNT, 0.0f, DRIVE_TYPE_HIGH},
    {PARAM_OSC_FX_TYPE, OSC_FX_SLOT_COUNT * OSC_COUNT, 0.0f, 6.0f},  // 7 slot effects
    {PARAM_BUS_ON, BUS_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_BUS_MODE, 1, SWITCH_LOW, SWITCH_HIGH},                 // mono, poly
    {PARAM_BUS_FILTER_MODE, BUS_COUNT, 0.0f, FILTER_MODE_HIGH},
    {475, 2, -ANY, ANY},                                          // reserved
    {PARAM_BUS_DRIVE_TYPE, BUS_COUNT, 0.0f, DRIVE_TYPE_HIGH},
    {PARAM_BUS_ORDER, BUS_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_GLIDE_MODE, 1, 0.0f, 1.0f},                            // legato, slide
    {PARAM_FILTER_GLIDE, 1, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_TRANSPOSE, 1, -SEMITONES_24, SEMITONES_24},
    {484, 1, -ANY, ANY},                                          // reserved
    {PARAM_DECLICK, 1, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_UNISON_DETUNE, 2, UNIT_LOW, UNIT_HIGH},                // detune, spread (host-visible)
    {PARAM_UNISON_COUNT, 1, 1.0f, 8.0f},
    {PARAM_VOICE_MODE, 1, 0.0f, 2.0f},                            // poly, retrigger, legato
    {PARAM_MAX_VOICES, 1, 1.0f, 64.0f},
    {PARAM_LFO_ON, 4, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_LFO_SHAPE, 4, 0.0f, 10.0f},                            // 11 shapes
    {PARAM_LFO_TRIGGER, 4, 0.0f, 2.0f},                           // poly, free, first key
    {PARAM_LFO_SYNC, 4, 0.0f, TIME_SYNC_HIGH},
    {PARAM_ENV_ON, 4, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_ENV_KEYSCALE, 4, UNIT_LOW, UNIT_HIGH},                 // 0 none .. 1 full
    {PARAM_ENV_VELSCALE, 4, UNIT_LOW, UNIT_HIGH},                 // 0 none .. 1 full
    {PARAM_ENV_SYNC, 4, 0.0f, TIME_SYNC_HIGH},
    {PARAM_ENV_MODE, 4, 0.0f, 1.0f},                              // exp, var
    {PARAM_ARP_ON, 1, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_ARP_STEPS, 1, 1.0f, static_cast<float>(ARP_STEP_COUNT)},
    {PARAM_ARP_RATE, 1, 0.0f, TIME_SYNC_HIGH},
    {PARAM_ARP_MODE, 1, 0.0f, 6.0f},                              // 7 modes
    {PARAM_ARP_OCTAVES, 1, 0.0f, 3.0f},                           // 1-4 octaves
    {532, 1, -ANY, ANY},                                          // reserved
    {PARAM_ARP_STEP_PITCH, ARP_STEP_COUNT, -SEMITONES_24, SEMITONES_24},
    {PARAM_ARP_STEP_LENGTH, ARP_STEP_COUNT, 0.0f, TIME_SYNC_HIGH},
    {PARAM_ARP_STEP_GATE, ARP_STEP_COUNT, UNIT_LOW, UNIT_HIGH},
    {PARAM_ARP_STEP_VELOCITY, ARP_STEP_COUNT, UNIT_LOW, UNIT_HIGH},
    {PARAM_ARP_STEP_TIE, ARP_STEP_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_TG_ON, 1, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_TG_STEPS, 1, 1.0f, static_cast<float>(TG_STEP_COUNT)},
    {PARAM_TG_SYNC, 1, 0.0f, TIME_SYNC_HIGH},
    {PARAM_TG_STEREO, 1, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_TG_STEP_LEFT, 2 * TG_STEP_COUNT, SWITCH_LOW, SWITCH_HIGH},  // left and right steps
    {PARAM_FXMTX_SPLIT, 1, 0.0f, static_cast<float>(FXMTX_COLUMN_COUNT)},
    {PARAM_FXMTX_BYPASS, 1, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_FXMTX_CELL_ON, FXMTX_CELL_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_FXMTX_CELL_FX, FXMTX_CELL_COUNT, 0.0f, 20.0f},         // none and 20 effects
    {PARAM_TREMOLO_SYNC, 8, 0.0f, TIME_SYNC_HIGH},                // tremolo, delay L/R, echoes
    {PARAM_DIST_CURVE, 2, 0.0f, 2.0f},                            // 3 curves
    {PARAM_MSEG_ON, MSEG_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_MSEG_LOOP, MSEG_COUNT, SWITCH_LOW, SWITCH_HIGH},
    {PARAM_MSEG_LOOP_START, MSEG_COUNT, 0.0f, MSEG_LAST_POINT},
    {PARAM_MSEG_LOOP_END, MSEG_COUNT, 0.0f, MSEG_LAST_POINT},
    {PARAM_MSEG_CURVE_MODE, MSEG_COUNT, 0.0f, 2.0f},              // curve, steps, smooth steps
    {PARAM_MSEG_SYNC, MSEG_COUNT, 0.0f, TIME_SYNC_HIGH},
    {PARAM_MSEG_TRIGGER, MSEG_COUNT, 0.0f, 2.0f},                 // poly, mono, first key
    {PARAM_MSEG_LEVEL_SNAP, MSEG_COUNT, 0.0f, 12.0f},
    {PARAM_MSEG_TIME_SNAP, MSEG_COUNT, 0.0f, 6.0f},
    // The points of MSEG 1-4: times in steps (-1 ends the list), levels and
    // curves as the MSEG editor draws them.
    {MsegPointId(PARAM_MSEG_POINT_TIME, 0, 0), MSEG_POINT_COUNT, -1.0f, MSEG_LAST_STEP},
    {MsegPointId(PARAM_MSEG_POINT_LEVEL, 0, 0), MSEG_POINT_COUNT, 0.0f, 1.0f},
    {MsegPointId(PARAM_MSEG_POINT_CURVE, 0, 0), MSEG_POINT_COUNT, -1.0f, 1.0f},
    {MsegPointId(PARAM_MSEG_POINT_TIME, 1, 0), MSEG_POINT_COUNT, -1.0f, MSEG_LAST_STEP},
    {MsegPointId(PARAM_MSEG_POINT_LEVEL, 1, 0), MSEG_POINT_COUNT, 0.0f, 1.0f},
    {MsegPointId(PARAM_MSEG_POINT_CURVE, 1, 0), MSEG_POINT_COUNT, -1.0f, 1.0f},
    {MsegPointId(PARAM_MSEG_POINT_TIME, 2, 0), MSEG_POINT_COUNT, -1.0f, MSEG_LAST_STEP},
    {MsegPointId(PARAM_MSEG_POINT_LEVEL, 2, 0), MSEG_POINT_COUNT, 0.0f, 1.0f},
    {MsegPointId(PARAM_MSEG_POINT_CURVE, 2, 0), MSEG_POINT_COUNT, -1.0f, 1.0f},
    {MsegPointId(PARAM_MSEG_POINT_TIME, 3, 0), MSEG_POINT_COUNT, -1.0f, MSEG_LAST_STEP},
    {MsegPointId(PARAM_MSEG_POINT_LEVEL, 3, 0), MSEG_POINT_COUNT, 0.0f, 1.0f},
    {MsegPointId(PARAM_MSEG_POINT_CURVE, 3, 0), MSEG_POINT_COUNT, -1.0f, 1.0f},
    {PARAM_MACRO, MACRO_COUNT, UNIT_LOW, UNIT_HIGH},
    {PARAM_OVERSAMPLING, 1, 0.0f, 2.0f},                          // 4x, 8x, 2x
    {PARAM_EXCITER, 1, 0.0f, 2.0f},                               // normal, bright, soft
    {PARAM_BEND_RANGE, 1, -SEMITONES_24, SEMITONES_24},
    // No control switches the output DC blockers off (the engine's own tests
    // do, through SetParam): a loaded sound keeps them. Without them the DC
    // of a sound's voices adds up to the output limit, +40 dBFS.
    {PARAM_DC_BLOCK_OFF, 1, 0.0f, 0.0f},
    {1585, 20, -ANY, ANY},                                        // reserved
};

const unsigned int ID_COUNT = Params::PARAM_COUNT_V2;  // 1605 parameter words

struct RANGE_TABLE {
  PARAM_RANGE v[ID_COUNT];
};

constexpr RANGE_TABLE BuildRanges() {
  RANGE_TABLE t{};
  for (const RANGE_RUN& r : RUNS)
    for (unsigned int k = 0; k < r.count; ++k)
      if (r.first + k < ID_COUNT) t.v[r.first + k] = PARAM_RANGE{r.low, r.high};
  return t;
}

// ---- Build-time checks of the run list ----

// Each run starts where the one before ended, the last ends at id 1604, and
// no range is empty.
constexpr bool RunsCoverEveryIdOnce() {
  unsigned int next = 0;
  for (const RANGE_RUN& r : RUNS) {
    if (r.first != next || r.count == 0 || !(r.low <= r.high)) return false;
    next = r.first + r.count;
  }
  return next == ID_COUNT;
}
static_assert(RunsCoverEveryIdOnce(), "range runs must cover ids 0-1604 once each, in order");

constexpr RANGE_TABLE RANGES = BuildRanges();

float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

PARAM_RANGE GetRange(unsigned int id) { return id < ID_COUNT ? RANGES.v[id] : PARAM_RANGE{-ANY, ANY}; }

float SanitizeValue(unsigned int id, float value) {
  if (id >= ID_COUNT) return std::isfinite(value) ? value : 0.0f;
  if (!std::isfinite(value)) return PRESET_FACTORY_RESET[id];
  return Clamp(value, RANGES.v[id].low, RANGES.v[id].high);
}

float SanitizeWaveSample(float value) { return std::isfinite(value) ? Clamp(value, -1.0f, 1.0f) : 0.0f; }

namespace {

// Writes the word only when it changes: the factory image, which every
// parameter store loads as it is made (on any thread), is only ever read.
void Store(float& word, float value) {
  if (!(value == word)) word = value;
}

}  // namespace

void SanitizePreset(SYNTH_PRESET& image) {
  for (unsigned int id = 0; id < ID_COUNT; ++id) Store(image[id], SanitizeValue(id, image[id]));
  for (unsigned int k = 0; k < OSC_COUNT * WAVETABLE_LENGTH; ++k)
    Store(image[PARAM_WAVETABLE + k], SanitizeWaveSample(image[PARAM_WAVETABLE + k]));
}

}  // namespace ParamRanges
