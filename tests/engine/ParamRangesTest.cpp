// The ranges of the stored parameter words and the sanitiser every load
// applies: hostile words land in their ranges, sound saved by the instrument
// is left bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/ParamIds.h"
#include "engine/ParamRanges.h"
#include "engine/Params.h"
#include "engine/SynthTypes.h"
#include "tables/PresetFactory.h"

namespace {
namespace param_ranges_test {

namespace {

using ParamRanges::GetRange;
using ParamRanges::SanitizeValue;

const float INF = std::numeric_limits<float>::infinity();

TEST(ParamRanges, FactoryImageIsLeftBitForBit) {
  std::unique_ptr<SYNTH_PRESET> image(new SYNTH_PRESET(PRESET_FACTORY_RESET));
  ParamRanges::SanitizePreset(*image);
  EXPECT_EQ(0, std::memcmp(image.get(), &PRESET_FACTORY_RESET, PRESET_BYTES));
  for (unsigned int id = 0; id < Params::PARAM_COUNT_V2; ++id) {
    const ParamRanges::PARAM_RANGE r = GetRange(id);
    EXPECT_TRUE(PRESET_FACTORY_RESET[id] >= r.low && PRESET_FACTORY_RESET[id] <= r.high) << "id " << id;
  }
}

// Every hostile value lands in the id's range; one that is not a number
// takes the factory value; a value inside the range is kept.
TEST(ParamRanges, HostileWordsLandInTheirRanges) {
  const float hostile[] = {NAN, INF, -INF, 1e30f, -1e30f, 1e6f, -1.0f, 2.0f, 0.5f, -0.0f};
  for (unsigned int id = 0; id < Params::PARAM_COUNT_V2; ++id) {
    const ParamRanges::PARAM_RANGE r = GetRange(id);
    ASSERT_LE(r.low, r.high) << "id " << id;
    for (float v : hostile) {
      const float s = SanitizeValue(id, v);
      ASSERT_TRUE(std::isfinite(s) && s >= r.low && s <= r.high) << "id " << id << " value " << v << " -> " << s;
      if (std::isnan(v)) {
        ASSERT_EQ(s, PRESET_FACTORY_RESET[id]) << "id " << id;
      } else if (v >= r.low && v <= r.high) {
        ASSERT_EQ(s, v) << "id " << id;
      }
    }
  }
}

// The ranges the editor's controls give a few settings whose reading is
// easy to get wrong (signed steps, counts from 1, the MSEG end mark).
TEST(ParamRanges, EditorRangesOfSignedAndCountedSettings) {
  const struct {
    unsigned int id;
    float low, high;
  } rows[] = {
      {PARAM_OSC_OCTAVE + 3, -5.0f, 4.0f},        {PARAM_OSC_SEMITONE, -7.0f, 7.0f},
      {PARAM_TRANSPOSE, -24.0f, 24.0f},           {PARAM_BEND_RANGE, -24.0f, 24.0f},
      {PARAM_ARP_STEP_PITCH + 31, -24.0f, 24.0f}, {PARAM_UNISON_COUNT, 1.0f, 8.0f},
      {PARAM_MAX_VOICES, 1.0f, 64.0f},            {PARAM_ARP_STEPS, 1.0f, 32.0f},
      {PARAM_TG_STEPS, 1.0f, 16.0f},              {PARAM_ENV_VELSCALE + 3, 0.0f, 1.0f},
      {MsegPointId(PARAM_MSEG_POINT_TIME, 3, 63), -1.0f, 16.0f},
      {MsegPointId(PARAM_MSEG_POINT_LEVEL, 2, 0), 0.0f, 1.0f},
      {MsegPointId(PARAM_MSEG_POINT_CURVE, 1, 5), -1.0f, 1.0f},
      {PARAM_MOD_TARGET + 29, 0.0f, 284.0f},      {PARAM_FXMTX_CELL_FX + 15, 0.0f, 20.0f},
      {PARAM_DC_BLOCK_OFF, 0.0f, 0.0f},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(GetRange(row.id).low, row.low) << "id " << row.id;
    EXPECT_EQ(GetRange(row.id).high, row.high) << "id " << row.id;
  }
}

TEST(ParamRanges, WholeImageBoundsWavetablesAndKeepsNames) {
  std::unique_ptr<SYNTH_PRESET> image(new SYNTH_PRESET(PRESET_FACTORY_RESET));
  const float words[] = {NAN, INF, -1e30f, 3.0f, -0.25f};
  for (unsigned int k = 0; k < 5; ++k) (*image)[PARAM_WAVETABLE + WAVETABLE_LENGTH * 2 + 100 + k] = words[k];
  const float taken[] = {0.0f, 0.0f, -1.0f, 1.0f, -0.25f};
  // A name is bytes: a NaN's bit pattern is a name like any other.
  const char name[16] = {'\xff', '\xff', '\xff', '\x7f', 'W', 'a', 'v', 'e'};
  std::memcpy(&(*image)[PARAM_WAVETABLE_NAME + 4], name, sizeof(name));
  (*image)[PARAM_COUNT - 1] = NAN;
  ParamRanges::SanitizePreset(*image);
  for (unsigned int k = 0; k < 5; ++k)
    EXPECT_EQ((*image)[PARAM_WAVETABLE + WAVETABLE_LENGTH * 2 + 100 + k], taken[k]) << k;
  EXPECT_EQ(0, std::memcmp(&(*image)[PARAM_WAVETABLE_NAME + 4], name, sizeof(name)));
  EXPECT_TRUE(std::isnan((*image)[PARAM_COUNT - 1])) << "the last word is reserved bytes";
}

}  // namespace

}  // namespace param_ranges_test
}  // namespace
