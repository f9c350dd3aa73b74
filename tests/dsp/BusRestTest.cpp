// The bus stages' rest rules: a stage that says it rests on a zero block
// gives +0/-0 for a block of +0/-0 and leaves the voice's state as it was,
// so that skipping it gives the same sound; a stage that does not rest
// either changes its state or gives a nonzero sample. Measured by running
// each stage on a zero block, over a table of settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "FilterFixture.h"
#include "dsp/BusDrive.h"
#include "dsp/BusFilter.h"
#include "dsp/BusProcessor.h"
#include "dsp/BusShaper.h"
#include "dsp/LoFi.h"
#include "engine/Buffers.h"

namespace {
namespace bus_rest_test {

namespace {

const unsigned int BUS = 1;

bool AllZero(const std::vector<float>& x) {
  uint32_t bits = 0;
  for (float v : x) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    bits |= b;
  }
  return (bits << 1) == 0;
}

// A zero block with both signs of zero (per-voice buses: a bus holds x
// times 0), or +0 alone (the mixes the shared buses run on).
std::vector<float> SignedZeros(unsigned int n, bool negative = true) {
  std::vector<float> x(n, 0.0f);
  for (unsigned int i = 0; i < n && negative; i += 3) x[i] = -0.0f;
  return x;
}

bool AllPositiveZero(const std::vector<float>& x) {
  uint32_t bits = 0;
  for (float v : x) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    bits |= b;
  }
  return bits == 0;
}

std::vector<float> Noise(unsigned int n, unsigned int seed) {
  std::vector<float> x(n);
  uint32_t s = seed * 2654435761u + 1u;
  for (auto& v : x) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(s >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
  }
  return x;
}

// The state words of the bus filter's blocks, the shaper's and the lo-fi's.
std::vector<float> State(CVoice* voice) {
  const BUS_STATE* s = voice->GetBusState(BUS);
  std::vector<float> w;
  for (unsigned int c = 0; c < 2; ++c) {
    const float* m = static_cast<const float*>(s->memory[c]);
    for (unsigned int k = 0; k < FilterBank::RESET_WORDS; ++k) w.push_back(m[k]);
  }
  w.insert(w.end(), s->shaperLeft, s->shaperLeft + 4);
  w.insert(w.end(), s->shaperRight, s->shaperRight + 4);
  const float* lofi = &s->lofiLeftHoldPhase;
  w.insert(w.end(), lofi, lofi + 11);
  return w;
}

// Same values, +0 and -0 alike.
bool SameState(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t k = 0; k < a.size(); ++k)
    if (!(a[k] == b[k]) && !(a[k] != a[k] && b[k] != b[k])) return false;
  return true;
}

struct BusRest : ::testing::Test {
  CFilterFixture f;
  std::unique_ptr<CVoice> voice = f.NewVoice(60);
  unsigned int n = f.Block();

  // Runs stage on a zero block (after UpdateParams) and says whether it
  // gave +0/-0 and kept the state; then on a block of +0, which must stay
  // +0 to the bit (the shared buses skip on the mixes, which hold +0).
  template <class STAGE>
  bool ZeroBlockIsUntouched(STAGE& stage) {
    bool untouched = true;
    for (bool negative : {true, false}) {
      std::vector<float> l = SignedZeros(n, negative), r = SignedZeros(n, negative);
      const std::vector<float> before = State(voice.get());
      stage.UpdateParams(CFilterFixture::HOST_BLOCK);
      stage.Process(voice.get(), l.data(), r.data(), n);
      const bool kept = SameState(before, State(voice.get()));
      untouched = untouched && kept && (negative ? AllZero(l) && AllZero(r) : AllPositiveZero(l) && AllPositiveZero(r));
    }
    return untouched;
  }
  template <class STAGE>
  void Feed(STAGE& stage, unsigned int seed) {
    std::vector<float> l = Noise(n, seed), r = Noise(n, seed + 1);
    stage.UpdateParams(CFilterFixture::HOST_BLOCK);
    stage.Process(voice.get(), l.data(), r.data(), n);
  }
};

}  // namespace

TEST_F(BusRest, FilterRestsInEveryModeWithoutDelayCarrierOrBiasUntilItHoldsState) {
  CBusFilter filter(&f.synth);
  filter.SetInstance(BUS);
  filter.SetSampleRate(f.Rate());
  for (int mode = 0; mode <= FilterBank::MODE_COUNT; ++mode)
    for (float res : {0.0f, 0.9f}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " res " << res);
      f.Set(PARAM_BUS_FILTER_MODE + BUS, static_cast<float>(mode));
      f.Set(PARAM_BUS_RES + BUS, res);
      f.Set(PARAM_BUS_CONTROL + BUS, 0.6f);
      filter.Reset(voice.get());
      filter.StartVoice(voice.get());
      // Delay lines, the ring's carrier and the analog low-pass's bias.
      const bool moves =
          FilterBank::IsCombMode(mode) || mode == FilterBank::MODE_RING_LP || mode == FilterBank::MODE_ANALOG_LP1;
      const bool rests = filter.RestsOnZero(voice.get());
      EXPECT_EQ(rests, !moves);
      if (rests) {
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(ZeroBlockIsUntouched(filter));
        EXPECT_TRUE(filter.RestsOnZero(voice.get()));
      }
      // Sound leaves state behind: a kernel filter no longer rests.
      Feed(filter, static_cast<unsigned int>(mode));
      const bool kernel = mode > FilterBank::MODE_OFF && mode < FilterBank::MODE_COUNT;
      EXPECT_EQ(filter.RestsOnZero(voice.get()), !kernel);
      if (kernel) {
        // and a zero block then moves the state or gives sound.
        EXPECT_FALSE(ZeroBlockIsUntouched(filter));
      }
    }
}

TEST_F(BusRest, FilterFoundAtRestStopsRestingAfterAPassAloneOrAsALane) {
  // A rest once found is remembered until a pass binds the blocks; passes
  // run here and passes recorded into a lane and run with the lanes both
  // end it.
  CBusFilter filter(&f.synth);
  filter.SetInstance(BUS);
  filter.SetSampleRate(f.Rate());
  f.Set(PARAM_BUS_FILTER_MODE + BUS, static_cast<float>(FilterBank::MODE_LP24));
  filter.Reset(voice.get());
  filter.StartVoice(voice.get());
  std::vector<float> ticks(FILTER_LANE::TICK_INPUTS * n);
  FILTER_LANE lane = {};
  lane.ticks = ticks.data();
  lane.capacity = n;
  FILTER_LANE* lanes[1] = {&lane};
  for (bool asLane : {false, true}) {
    SCOPED_TRACE(asLane ? "lane" : "alone");
    std::vector<float> zl = SignedZeros(n), zr = SignedZeros(n);
    filter.UpdateParams(CFilterFixture::HOST_BLOCK);
    filter.Process(voice.get(), zl.data(), zr.data(), n);
    ASSERT_TRUE(filter.RestsOnZero(voice.get()));
    ASSERT_TRUE(filter.RestsOnZero(voice.get()));
    std::vector<float> l = Noise(n, 7), r = Noise(n, 8);
    filter.UpdateParams(CFilterFixture::HOST_BLOCK);
    filter.Process(voice.get(), l.data(), r.data(), n, asLane ? &lane : nullptr);
    if (asLane) {
      ASSERT_EQ(2u, lane.channels);
      filter.RunLanes(lanes, 1);
    }
    EXPECT_FALSE(filter.RestsOnZero(voice.get()));
    filter.Reset(voice.get());
  }
}

TEST_F(BusRest, FilterDoesNotRestWhileItsKeyTrackingGlides) {
  CBusFilter filter(&f.synth);
  filter.SetInstance(BUS);
  filter.SetSampleRate(f.Rate());
  f.Set(PARAM_BUS_FILTER_MODE + BUS, static_cast<float>(FilterBank::MODE_LP24));
  filter.Reset(voice.get());
  voice->GetBusState(BUS)->filterGlideSteps = 5;
  f.Set(PARAM_FILTER_GLIDE, 1.0f);
  EXPECT_FALSE(filter.RestsOnZero(voice.get()));
  f.Set(PARAM_FILTER_GLIDE, 0.0f);
  EXPECT_TRUE(filter.RestsOnZero(voice.get()));
}

TEST_F(BusRest, DriveRestsBypassedOrOnEveryCurveThroughTheOrigin) {
  CBusDrive drive(&f.synth);
  drive.SetInstance(BUS);
  for (int type = 0; type <= Drive::TYPE_COUNT; ++type)
    for (float amount : {0.0f, 0.3f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " amount " << amount);
      f.Set(PARAM_BUS_DRIVE_TYPE + BUS, static_cast<float>(type));
      f.Set(PARAM_BUS_DRIVE + BUS, amount);
      const bool rests = drive.RestsOnZero();
      EXPECT_EQ(rests, amount == 0.0f || type != Drive::TYPE_HYPERBOLIC);
      EXPECT_EQ(ZeroBlockIsUntouched(drive), rests);
    }
}

TEST_F(BusRest, ShaperRestsOnlyWhenOff) {
  CBusShaper shaper(&f.synth);
  shaper.SetInstance(BUS);
  shaper.SetSampleRate(f.Rate());
  for (float drive : {0.0f, 0.2f, 1.0f})
    for (float treble : {0.0f, 0.7f}) {
      SCOPED_TRACE(::testing::Message() << "drive " << drive << " treble " << treble);
      f.Set(PARAM_BUS_DS_DRIVE + BUS, drive);
      f.Set(PARAM_BUS_DS_COLOR + BUS, 0.5f);
      f.Set(PARAM_BUS_DS_TREBLE + BUS, treble);
      shaper.Reset(voice.get());
      const bool rests = shaper.RestsOnZero();
      EXPECT_EQ(rests, drive == 0.0f);
      EXPECT_EQ(ZeroBlockIsUntouched(shaper), rests);
    }
}

TEST_F(BusRest, LoFiRestsWithoutHoldOrDither) {
  CLoFi lofi(&f.synth);
  lofi.SetInstance(BUS);
  lofi.SetSampleRate(f.Rate());
  struct CASE {
    float rate, bit, noise;
    bool rests;
  };
  const CASE cases[] = {
      {0.0f, 0.0f, 0.0f, true},  {0.0f, 0.0f, 0.8f, true},  {0.0f, 0.6f, 0.0f, true},
      {0.0f, 0.6f, 0.8f, false}, {0.5f, 0.0f, 0.0f, false}, {0.5f, 0.6f, 0.0f, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " " << c.bit << " " << c.noise);
    f.Set(PARAM_BUS_LF_RATE + BUS, c.rate);
    f.Set(PARAM_BUS_LF_BIT + BUS, c.bit);
    f.Set(PARAM_BUS_LF_NOISE + BUS, c.noise);
    f.Set(PARAM_BUS_LF_STEREO + BUS, 0.5f);
    lofi.Reset(voice.get());
    EXPECT_EQ(lofi.RestsOnZero(), c.rests);
    if (c.rests) {
      EXPECT_TRUE(ZeroBlockIsUntouched(lofi));
    } else {
      // A moving stage leaves its mark on the state within a few blocks.
      bool untouched = true;
      for (int k = 0; k < 4; ++k) untouched = ZeroBlockIsUntouched(lofi) && untouched;
      EXPECT_FALSE(untouched);
    }
  }
  // A modulated rate engages the hold whatever its stored value.
  f.Set(PARAM_BUS_LF_RATE + BUS, 0.0f);
  f.Set(PARAM_BUS_LF_BIT + BUS, 0.0f);
  f.mod.AddSource(PARAM_BUS_LF_RATE + BUS, 0.0f, 0.5f);
  EXPECT_FALSE(lofi.RestsOnZero());
  f.mod.ClearSources();
}

// The whole bus on a zero block with every stage engaged but at rest, and
// with a stage that is not (the hyperbolic drive's offset), per voice and on
// the shared mono voice: the resting bus gives +0/-0 and keeps its state.
TEST_F(BusRest, ProcessorSkipsOnlyWhatRests) {
  auto mono = f.NewVoice(60);
  f.Set(PARAM_BUS_ON + BUS, 1.0f);
  f.Set(PARAM_BUS_SEND, 0.0f);
  f.Set(PARAM_BUS_FILTER_MODE + BUS, static_cast<float>(FilterBank::MODE_LP24));
  f.Set(PARAM_BUS_DRIVE + BUS, 0.5f);
  f.Set(PARAM_BUS_LF_BIT + BUS, 0.5f);
  for (float busMode : {0.0f, 1.0f})
    for (float order : {0.0f, 1.0f})
      for (int drive : {Drive::TYPE_SOFT_CLIP, Drive::TYPE_HYPERBOLIC}) {
        SCOPED_TRACE(::testing::Message() << "bus mode " << busMode << " order " << order << " drive " << drive);
        f.Set(PARAM_BUS_MODE, busMode);
        CVoice* target = busMode == 0.0f ? mono.get() : voice.get();
        f.Set(PARAM_BUS_ORDER + BUS, order);
        f.Set(PARAM_BUS_DRIVE_TYPE + BUS, static_cast<float>(drive));
        CBusProcessor bus(&f.synth);
        bus.SetInstance(BUS);
        bus.SetMonoVoice(mono.get());
        bus.SetSampleRate(f.Rate());
        bus.Reset(voice.get());
        bus.StartVoice(voice.get());
        CStereoBuffer buses[2];
        for (auto& b : buses) b.SetSamplesCount(n);
        for (int blk = 0; blk < 3; ++blk) {
          const std::vector<float> z = SignedZeros(n);
          std::memcpy(buses[BUS].GetLeftBuffer(), z.data(), n * sizeof(float));
          std::memcpy(buses[BUS].GetRightBuffer(), z.data(), n * sizeof(float));
          const std::vector<float> before = State(target);
          bus.UpdateParams(CFilterFixture::HOST_BLOCK);
          bus.Process(voice.get(), buses, n);
          EXPECT_TRUE(SameState(before, State(target)));
          const std::vector<float> l(buses[BUS].GetLeftBuffer(), buses[BUS].GetLeftBuffer() + n);
          EXPECT_EQ(AllZero(l), drive != Drive::TYPE_HYPERBOLIC);
        }
      }
}

}  // namespace bus_rest_test
}  // namespace
