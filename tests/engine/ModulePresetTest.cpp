// Module presets in the parameter store: block layouts, load and save, the
// refusal of blocks that do not fit, wavetables and built-in wave references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/MidiMap.h"
#include "engine/ParamHandler.h"
#include "engine/ParamRanges.h"
#include "engine/PresetKinds.h"
#include "engine/SynthTypes.h"
#include "tables/PresetFactory.h"
#include "engine/ParamIds.h"

namespace {
namespace module_preset_test {

namespace {

// Every word of a fresh image is set to fill, so a word that a save leaves alone, or that a
// refused load would have taken, stands out against the values the store holds.
std::unique_ptr<SYNTH_PRESET> NewImage(float fill) {
  std::unique_ptr<SYNTH_PRESET> p(new SYNTH_PRESET());
  for (unsigned int i = 0; i < PARAM_COUNT; ++i) p->data[i] = fill;
  return p;
}

// A value of id's own range that no other id of a block holds, so a word
// tells which id it came from and a load keeps it as it is: the id's place
// along its range (reserved ids, which take any value, hold their number plus
// a quarter; wavetable samples a place within -1..1).
float Mark(unsigned int id) {
  // The place lies strictly between 0 and 1 and differs for each id. For a range of 0..10 with
  // PARAM_COUNT of 1000, id 3 gives 3.25 / 1000 = 0.00325 and a mark of 0.0325.
  const float place = (static_cast<float>(id) + 0.25f) / static_cast<float>(PARAM_COUNT);
  // Wavetable ids map place 0..1 onto -1..1, so the mark survives the sample clamp that a
  // wavetable load applies.
  if (id >= PARAM_WAVETABLE) return 2.0f * place - 1.0f;
  const ParamRanges::PARAM_RANGE r = ParamRanges::GetRange(id);
  // A span wider than 1e6 marks the reserved ids that take any value. They hold id + 0.25, which
  // still differs for each id.
  if (r.high - r.low > 1.0e6f) return static_cast<float>(id) + 0.25f;
  return r.low + (r.high - r.low) * place;
}

// Word i holds Mark(i). Loading this as a whole preset gives every id its own mark, so any word a
// later save writes can be traced back to the id it came from.
std::unique_ptr<SYNTH_PRESET> MarkedImage() {
  std::unique_ptr<SYNTH_PRESET> p(new SYNTH_PRESET());
  for (unsigned int i = 0; i < PARAM_COUNT; ++i) p->data[i] = Mark(i);
  return p;
}

// The values last set for every id (what a whole-preset save writes).
std::vector<float> Snapshot(CParamHandler& h) {
  // A whole-preset save of instance 0 writes one word per id, and all PARAM_COUNT words are copied
  // out for comparison.
  std::unique_ptr<SYNTH_PRESET> p(new SYNTH_PRESET());
  h.SavePreset(p.get(), PRESET_KIND_SYNTH, 0);
  return std::vector<float>(p->data, p->data + PARAM_COUNT);
}

unsigned int Status(CParamHandler& h) {
  // GetStatus writes into its argument, which can be an oscillator index as a later test shows.
  // Here that value is thrown away and only the status word is kept.
  unsigned int argument = 0;
  return h.GetStatus(argument);
}

// The ids are listed in the order of the block's words: word k of a saved block holds ids[k], and
// the block is 4 bytes per id.
struct BLOCK_CASE {
  unsigned int kind;
  unsigned int instance;
  std::vector<unsigned int> ids;
};

// The documented layouts, written out id by id.
std::vector<BLOCK_CASE> BlockCases() {
  std::vector<BLOCK_CASE> cases;
  {
    // MSEG 3 uses the ids of MSEG 1 shifted by 2 for the rate and settings and by 384 for the
    // points. It gives 9 + 3 * 64 = 201 words, or 804 bytes. Note that the settings are not in
    // ascending order: 799 comes before 795.
    BLOCK_CASE c{PRESET_KIND_MSEG, 2, {178, 779, 783, 787, 791, 799, 795, 803, 807}};
    // Point k takes one id from each of three 64-id lists, and the three are interleaved point by
    // point.
    for (unsigned int k = 0; k < 64; ++k) {
      c.ids.push_back(809 + 384 + k);
      c.ids.push_back(873 + 384 + k);
      c.ids.push_back(937 + 384 + k);
    }
    cases.push_back(c);
  }
  {
    BLOCK_CASE c{PRESET_KIND_MSEG, 0, {176, 777, 781, 785, 789, 797, 793, 801, 805}};
    for (unsigned int k = 0; k < 64; ++k) {
      c.ids.push_back(809 + k);
      c.ids.push_back(873 + k);
      c.ids.push_back(937 + k);
    }
    cases.push_back(c);
  }
  {
    // Seven settings words are followed by 32 steps of five ids each, one from each 32-wide list.
    // That is 167 words, or 668 bytes.
    BLOCK_CASE c{PRESET_KIND_ARP, 0, {180, 181, 528, 529, 530, 531, 532}};
    for (unsigned int s = 0; s < 32; ++s)
      for (unsigned int base : {533u, 565u, 597u, 629u, 661u}) c.ids.push_back(base + s);
    cases.push_back(c);
  }
  {
    // Six settings words are followed by 16 pairs from two 16-id lists. That is 38 words, or 152
    // bytes.
    BLOCK_CASE c{PRESET_KIND_GATE, 0, {182, 183, 184, 694, 695, 696}};
    for (unsigned int s = 0; s < 16; ++s) {
      c.ids.push_back(697 + s);
      c.ids.push_back(713 + s);
    }
    cases.push_back(c);
  }
  {
    // The block holds 1 + 32 + 146 + 10 = 189 words, or 756 bytes. Id 730 is not in it.
    BLOCK_CASE c{PRESET_KIND_FX_MATRIX, 0, {729}};
    for (unsigned int id = 731; id <= 762; ++id) c.ids.push_back(id);
    for (unsigned int id = 185; id <= 330; ++id) c.ids.push_back(id);
    for (unsigned int id = 763; id <= 772; ++id) c.ids.push_back(id);
    cases.push_back(c);
  }
  // Each effect gives its kind, its first float id, its number of float words and the extra ids
  // that follow the floats.
  struct FX {
    unsigned int kind, base, floats;
    std::vector<unsigned int> ints;
  };
  // The entry with base 185 and 8 floats matches the 32-byte reverb loads below: word 7 is id 185
  // + 14 = 199.
  const FX effects[] = {{5, 185, 8, {}},          {6, 275, 9, {765, 767}}, {7, 293, 7, {769}}, {8, 201, 6, {}},
                        {9, 213, 7, {}},          {10, 227, 7, {}},        {11, 307, 6, {771}}, {12, 241, 5, {763}},
                        {13, 251, 12, {}},        {15, 319, 6, {}}};
  for (const FX& fx : effects) {
    for (unsigned int i = 0; i < 2; ++i) {
      BLOCK_CASE c{fx.kind, i, {}};
      // The two instances interleave their ids. For example, delay instance 1 takes 276, 278, ...,
      // 292, then 766 and 768, which makes 11 words, or 44 bytes.
      for (unsigned int k = 0; k < fx.floats; ++k) c.ids.push_back(fx.base + i + 2 * k);
      for (unsigned int id : fx.ints) c.ids.push_back(id + i);
      cases.push_back(c);
    }
  }
  return cases;
}

TEST(ModulePreset, DelayInstance1WritesDocumentedIds) {
  CParamHandler h(nullptr);
  std::unique_ptr<SYNTH_PRESET> image = MarkedImage();
  ASSERT_TRUE(h.LoadPreset(image.get(), PRESET_VERSION_V3, PRESET_KIND_SYNTH, 0));
  std::unique_ptr<SYNTH_PRESET> block = NewImage(-1.0f);
  ASSERT_EQ(h.SavePreset(block.get(), PRESET_KIND_DELAY, 1), 44u);
  // These ids come from the delay's base 275 plus 1 for instance 1, stepping by 2 for nine floats,
  // then the two extra ids plus 1.
  const unsigned int expected[11] = {276, 278, 280, 282, 284, 286, 288, 290, 292, 766, 768};
  for (unsigned int k = 0; k < 11; ++k) EXPECT_EQ(block->data[k], Mark(expected[k])) << "word " << k;
  // The save writes exactly 44 bytes, so word 11 keeps the image's fill.
  EXPECT_EQ(block->data[11], -1.0f) << "nothing written after the block";
}

TEST(ModulePreset, SaveWritesLayoutAndLoadRestoresExactlyTheBlock) {
  // For each layout, a marked source saves the block. A fresh handler then loads it, and the test
  // checks that the listed ids, and only those, changed.
  for (const BLOCK_CASE& c : BlockCases()) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " instance " << c.instance);
    CParamHandler source(nullptr);
    std::unique_ptr<SYNTH_PRESET> image = MarkedImage();
    ASSERT_TRUE(source.LoadPreset(image.get(), PRESET_VERSION_V3, PRESET_KIND_SYNTH, 0));
    std::unique_ptr<SYNTH_PRESET> block = NewImage(-1.0f);
    const unsigned int bytes = source.SavePreset(block.get(), c.kind, c.instance);
    ASSERT_EQ(bytes, 4 * c.ids.size());
    for (size_t k = 0; k < c.ids.size(); ++k)
      ASSERT_EQ(block->data[k], Mark(c.ids[k])) << "word " << k << " should hold id " << c.ids[k];

    CParamHandler target(nullptr);
    // The fresh handler's own values are the baseline, so any id outside the block must keep them.
    const std::vector<float> before = Snapshot(target);
    target.ClearStatus();
    ASSERT_TRUE(target.LoadPreset(block.get(), PRESET_VERSION_V3, c.kind, c.instance, bytes));
    // The status word after a successful module load is compared as a whole.
    EXPECT_EQ(Status(target), 0x67F7u);
    std::vector<float> expected = before;
    // Only the listed ids take their marks; every other id must equal the fresh handler's value.
    for (unsigned int id : c.ids) expected[id] = Mark(id);
    const std::vector<float> after = Snapshot(target);
    for (unsigned int id = 0; id < PARAM_COUNT; ++id) ASSERT_EQ(after[id], expected[id]) << "id " << id;
    // Modulatable ids are live at once, the rest with the next block.
    target.Update();
    for (unsigned int id : c.ids) ASSERT_EQ(target.GetParam(id), Mark(id)) << "id " << id;
  }
}

// An all-zero 756-byte matrix block turns the cell switch off but keeps bypass at 1. So bypass is
// not one of the block's 189 words.
TEST(ModulePreset, EffectsMatrixBlockLeavesBypassAlone) {
  CParamHandler h(nullptr);
  h.SetParam(PARAM_FXMTX_BYPASS, 1.0f);
  h.SetParam(PARAM_FXMTX_CELL_ON, 1.0f);
  std::unique_ptr<SYNTH_PRESET> block = NewImage(0.0f);
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_FX_MATRIX, 0, 756));
  EXPECT_EQ(h.GetParamDeffered(PARAM_FXMTX_BYPASS), 1.0f);
  EXPECT_EQ(h.GetParamDeffered(PARAM_FXMTX_CELL_ON), 0.0f);
}

TEST(ModulePreset, RefusedBlocksChangeNothing) {
  struct REFUSAL {
    const char* what;
    unsigned int version, kind, instance, bytes;
  };
  // Each short length is one byte under the layout's size: 804, 668, 152, 756, 44, 480, 65552 and
  // 4 bytes. Effects have instances 0 and 1 only; MSEGs and oscillators have 0 to 3. Kind 18 and
  // the all-ones kind are unknown.
  const REFUSAL cases[] = {
      {"delay into instance 2", PRESET_VERSION_V3, PRESET_KIND_DELAY, 2, PRESET_BYTES},
      {"reverb into instance 3", PRESET_VERSION_V3, PRESET_KIND_REVERB, 3, PRESET_BYTES},
      {"equalizer into instance 2", PRESET_VERSION_V3, PRESET_KIND_EQ, 2, PRESET_BYTES},
      {"MSEG 4", PRESET_VERSION_V3, PRESET_KIND_MSEG, 4, PRESET_BYTES},
      {"wavetable of oscillator 4", PRESET_VERSION_V3, PRESET_KIND_WAVETABLE, 4, PRESET_BYTES},
      {"wave reference of oscillator 4", PRESET_VERSION_V3, PRESET_KIND_WAVE_REF, 4, PRESET_BYTES},
      {"short MSEG", PRESET_VERSION_V3, PRESET_KIND_MSEG, 0, 803},
      {"short arpeggiator", PRESET_VERSION_V3, PRESET_KIND_ARP, 0, 667},
      {"short trance gate", PRESET_VERSION_V3, PRESET_KIND_GATE, 0, 151},
      {"short effects matrix", PRESET_VERSION_V3, PRESET_KIND_FX_MATRIX, 0, 755},
      {"short delay", PRESET_VERSION_V3, PRESET_KIND_DELAY, 0, 43},
      {"short distortion", PRESET_VERSION_V3, PRESET_KIND_DISTORTION, 1, 24},
      {"short V1 distortion", PRESET_VERSION_V1, PRESET_KIND_DISTORTION, 1, 23},
      {"short CC map", PRESET_VERSION_V3, PRESET_KIND_CC_MAP, 0, 479},
      {"CC map without a registered map", PRESET_VERSION_V3, PRESET_KIND_CC_MAP, 0, PRESET_BYTES},
      {"short wavetable", PRESET_VERSION_V3, PRESET_KIND_WAVETABLE, 0, 65551},
      {"short wave reference", PRESET_VERSION_V3, PRESET_KIND_WAVE_REF, 0, 3},
      {"empty body", PRESET_VERSION_V3, PRESET_KIND_REVERB, 0, 0},
      {"kind 18", PRESET_VERSION_V3, 18, 0, PRESET_BYTES},
      {"kind 0xFFFFFFFF", PRESET_VERSION_V3, 0xFFFFFFFFu, 0, PRESET_BYTES},
      {"short whole preset", PRESET_VERSION_V3, PRESET_KIND_SYNTH, 0, PRESET_BYTES - 1},
      {"short V1 whole preset", PRESET_VERSION_V1, PRESET_KIND_SYNTH, 0, 6147},
      {"short V2 whole preset", PRESET_VERSION_V2, PRESET_KIND_SYNTH, 0, 6419},
  };
  for (const REFUSAL& c : cases) {
    SCOPED_TRACE(c.what);
    CParamHandler h(nullptr);
    // Bypass is set to a value other than the one a fresh handler has, so a refused load that
    // touched it would show in the snapshot.
    h.SetParam(PARAM_FXMTX_BYPASS, 1.0f);
    h.ClearStatus();
    const std::vector<float> before = Snapshot(h);
    std::unique_ptr<SYNTH_PRESET> block = NewImage(0.75f);
    // A refusal must return false, raise no status bit and change neither the stored nor the live
    // values.
    EXPECT_FALSE(h.LoadPreset(block.get(), c.version, c.kind, c.instance, c.bytes));
    EXPECT_EQ(Status(h), 0u);
    EXPECT_TRUE(Snapshot(h) == before);
    h.Update();
    // The live values are compared only for the modulatable ids.
    for (unsigned int id = 0; id < MODULATABLE_PARAM_COUNT; ++id) ASSERT_EQ(h.GetParam(id), before[id]);
  }
}

// A wave reference cannot be saved, and neither can an unknown kind, an instance out of range or a
// CC map with no map registered. Each returns 0 bytes and leaves the first word at -1.
TEST(ModulePreset, SaveOfUnknownKindOrInstanceWritesNothing) {
  CParamHandler h(nullptr);
  const struct {
    unsigned int kind, instance;
  } cases[] = {{PRESET_KIND_WAVE_REF, 0}, {18, 0},  {1000, 0}, {PRESET_KIND_DELAY, 2},
               {PRESET_KIND_MSEG, 4},     {PRESET_KIND_WAVETABLE, 4}, {PRESET_KIND_CC_MAP, 0}};
  for (const auto& c : cases) {
    std::unique_ptr<SYNTH_PRESET> block = NewImage(-1.0f);
    EXPECT_EQ(h.SavePreset(block.get(), c.kind, c.instance), 0u) << "kind " << c.kind << " instance " << c.instance;
    EXPECT_EQ(block->data[0], -1.0f);
  }
}

TEST(ModulePreset, V1DistortionBlockGetsItsCurveSetting) {
  CParamHandler h(nullptr);
  h.SetParam(PARAM_DIST_CURVE + 1, 3.0f);
  std::unique_ptr<SYNTH_PRESET> block = NewImage(0.0f);
  // A V1 distortion block is six floats (24 bytes) holding 0.1 to 0.6. Word 6 lies beyond it and
  // must not be read.
  for (unsigned int k = 0; k < 6; ++k) block->data[k] = 0.1f * (k + 1);
  block->data[6] = 9.0f;  // beyond a V1 block
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V1, PRESET_KIND_DISTORTION, 1, 24));
  // The six words go to the odd ids of distortion instance 1, stepping by 2.
  for (unsigned int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(h.GetParam(PARAM_FX_DISTORTION + 1 + 2 * k), 0.1f * (k + 1));
  // The V1 layout has no curve word, yet the load sets the instance's curve setting from 3 back to
  // 0.
  EXPECT_EQ(h.GetParamDeffered(PARAM_DIST_CURVE + 1), 0.0f);
}

TEST(ModulePreset, CcMapRoundTripThroughRegisteredMap) {
  CGlobalSynth synth;
  CMidiMap map;
  synth.SetMidiMap(&map);
  CParamHandler h(&synth);
  ASSERT_TRUE(map.AssignMidiCC(7, 300));
  std::unique_ptr<SYNTH_PRESET> block = NewImage(-1.0f);
  // The block is 120 words (480 bytes), and word n holds the parameter id for CC n.
  ASSERT_EQ(h.SavePreset(block.get(), PRESET_KIND_CC_MAP, 0), 480u);
  unsigned int word7 = 0;
  // The word holds the id's integer bits, not a float value, so it is read with memcpy.
  std::memcpy(&word7, &block->data[7], 4);
  EXPECT_EQ(word7, 300u);
  // Nothing is written past the 120 words.
  EXPECT_EQ(block->data[120], -1.0f);

  map.ResetMidiMap();
  // At 479 bytes the block is refused, and the reset map stays empty for CC 7.
  EXPECT_FALSE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_CC_MAP, 0, 479));
  EXPECT_EQ(map.GetParamID(7), 0u);
  h.ClearStatus();
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_CC_MAP, 0, 480));
  EXPECT_EQ(map.GetParamID(7), 300u);
  // The other words restore the rest of the map; CC 1 comes back as the map held it when the block
  // was saved.
  EXPECT_EQ(map.GetParamID(1), 1577u);
  EXPECT_EQ(Status(h), 0x67F7u);
  // Locals are destroyed in reverse order, so map dies before synth. Clearing the pointer first
  // keeps synth from holding a dead address.
  synth.SetMidiMap(nullptr);
}

std::vector<float> RampTable() {
  std::vector<float> t(WAVETABLE_LENGTH);
  // Sample i is -1 + 2i / WAVETABLE_LENGTH: it starts at -1 and stays just under 1.
  for (unsigned int i = 0; i < WAVETABLE_LENGTH; ++i) t[i] = -1.0f + 2.0f * i / WAVETABLE_LENGTH;
  return t;
}

// A name is four float words, 16 bytes. The 17th byte stays zero, so a name of full length still
// ends, and the string stops at its first zero byte.
std::string NameOf(CParamHandler& h, unsigned int osc, bool live) {
  char name[17] = {0};
  for (unsigned int w = 0; w < 4; ++w) {
    unsigned int id = PARAM_WAVETABLE_NAME + 4 * osc + w;
    float v = live ? h.GetParam(id) : h.GetParamDeffered(id);
    std::memcpy(name + 4 * w, &v, 4);
  }
  return name;
}

TEST(ModulePreset, WavetableRoundTripSwitchesOscillatorToWavetable) {
  CParamHandler source(nullptr);
  std::vector<float> table = RampTable();
  char name[16] = "Ramp Up";
  source.SetOscWaveTable(table.data(), name, 1);
  std::unique_ptr<SYNTH_PRESET> block = NewImage(0.0f);
  const unsigned int bytes = source.SavePreset(block.get(), PRESET_KIND_WAVETABLE, 1);
  // 65552 bytes is the samples plus a 16-byte name, which puts WAVETABLE_LENGTH at 65536 / 4 =
  // 16384.
  ASSERT_EQ(bytes, 65552u);
  EXPECT_EQ(block->data[100], table[100]);

  CParamHandler target(nullptr);
  target.Update();
  target.ClearStatus();
  // A sample of oscillator 1's table is read before the load, to show that loading into oscillator
  // 2 leaves other tables alone.
  const float otherTable = target.GetParam(PARAM_WAVETABLE + WAVETABLE_LENGTH * 1 + 4096);
  // The block saved from oscillator 1 loads into oscillator 2; the instance need not match.
  ASSERT_TRUE(target.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_WAVETABLE, 2, bytes));
  EXPECT_EQ(Status(target), 0x6001u);
  // Mode 55 is one above the highest built-in wave, 54. It is set at once in the deferred store,
  // while the live mode changes only at Update.
  EXPECT_EQ(target.GetParamDeffered(PARAM_OSC_MODE + 2), 55.0f);
  EXPECT_EQ(target.GetParam(PARAM_OSC_MODE + 2), 1.0f) << "the mode goes live with the next block";
  for (unsigned int i = 0; i < WAVETABLE_LENGTH; i += 97)
    ASSERT_EQ(target.GetParam(PARAM_WAVETABLE + WAVETABLE_LENGTH * 2 + i), table[i]);
  EXPECT_EQ(NameOf(target, 2, true), "Ramp Up");
  EXPECT_EQ(target.GetParam(PARAM_WAVETABLE + WAVETABLE_LENGTH * 1 + 4096), otherTable);
  target.Update();
  EXPECT_EQ(target.GetParam(PARAM_OSC_MODE + 2), 55.0f);
  EXPECT_EQ(NameOf(target, 2, true), "Ramp Up");
}

// A damaged or crafted wavetable block is taken as a WAV file's samples
// are: values that are not numbers become 0, the rest stay within -1..1, so
// one bad value cannot silence or blow up the oscillator.
TEST(ModulePreset, WavetableSamplesThatAreNotNumbersOrTooLargeAreMadeSafe) {
  std::vector<float> table = RampTable();
  std::unique_ptr<SYNTH_PRESET> block = NewImage(0.0f);
  // The ramp samples fill the first WAVETABLE_LENGTH words, and the name follows them.
  std::memcpy(block->data, table.data(), WAVETABLE_LENGTH * sizeof(float));
  const struct {
    unsigned int index;
    float stored, taken;
  } samples[] = {
      {0, NAN, 0.0f},        {1, INFINITY, 0.0f}, {2, -INFINITY, 0.0f}, {3, 3e38f, 1.0f},
      {4, -3e38f, -1.0f},    {5, 1.0f, 1.0f},     {6, -0.25f, -0.25f},  {7, 1.0000001f, 1.0f},
  };
  for (const auto& s : samples) block->data[s.index] = s.stored;
  const char name[16] = "Crafted";
  std::memcpy(&block->data[WAVETABLE_LENGTH], name, sizeof(name));
  CParamHandler h(nullptr);
  // Each non-number sample becomes 0, each finite sample is clamped to -1..1, and the live and
  // deferred stores agree.
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_WAVETABLE, 0, 65552));
  for (const auto& s : samples) {
    EXPECT_EQ(h.GetParam(PARAM_WAVETABLE + s.index), s.taken) << s.index;
    EXPECT_EQ(h.GetParamDeffered(PARAM_WAVETABLE + s.index), s.taken) << s.index;
  }
  // Every 101st sample after the eight altered ones must keep its ramp value.
  for (unsigned int i = 8; i < WAVETABLE_LENGTH; i += 101)
    ASSERT_EQ(h.GetParam(PARAM_WAVETABLE + i), table[i]);
  EXPECT_EQ(NameOf(h, 0, true), "Crafted");
}

TEST(ModulePreset, WaveReferenceSetsBuiltInWave) {
  CParamHandler h(nullptr);
  h.ClearStatus();
  std::unique_ptr<SYNTH_PRESET> block = NewImage(0.0f);
  // A wave reference is one float word, here wave 12, loaded into oscillator 3.
  block->data[0] = 12.0f;
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_WAVE_REF, 3, 4));
  EXPECT_EQ(Status(h), 0x6001u);
  h.Update();
  EXPECT_EQ(h.GetParam(PARAM_OSC_MODE + 3), 12.0f);
  // Only the addressed oscillator changes; oscillator 0 keeps mode 1.
  EXPECT_EQ(h.GetParam(PARAM_OSC_MODE), 1.0f);
  // Even after a load, a wave reference cannot be saved.
  EXPECT_EQ(h.SavePreset(block.get(), PRESET_KIND_WAVE_REF, 3), 0u);

  // Only built-in waves 0-54 can be referred to.
  for (float bad : {55.0f, 60.0f, -1.0f, NAN, INFINITY}) {
    // Each value outside 0..54, NaN and infinity included, is refused with no status raised and
    // the mode left at 1.
    h.ClearStatus();
    block->data[0] = bad;
    EXPECT_FALSE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_WAVE_REF, 0, 4)) << bad;
    EXPECT_EQ(Status(h), 0u);
    EXPECT_EQ(h.GetParamDeffered(PARAM_OSC_MODE), 1.0f);
  }
}

TEST(ModulePreset, SetOscWaveTableSwitchesModeAtNextBlock) {
  CParamHandler h(nullptr);
  h.Update();
  h.ClearStatus();
  std::vector<float> table = RampTable();
  // The zero after "Saw" ends the name; the bytes after it are not read.
  char name[16] = {'S', 'a', 'w', 0, 'x', 'y', 'z'};
  h.SetOscWaveTable(table.data(), name, 2);
  unsigned int argument = 99;
  const unsigned int status = h.GetStatus(argument);
  EXPECT_TRUE(status & STATUS_WAVETABLE);
  EXPECT_TRUE(status & STATUS_DEFERRED);
  // The argument is overwritten with the oscillator index, 2.
  EXPECT_EQ(argument, 2u);
  // The mask holds one bit per oscillator with a pending table, 1 << 2 = 0x4.
  EXPECT_EQ(h.GetWaveTableOscMask(), 0x4u);
  EXPECT_EQ(h.GetParam(PARAM_WAVETABLE + WAVETABLE_LENGTH * 2 + 5), table[5]) << "the table is live at once";
  EXPECT_EQ(NameOf(h, 2, true), "Saw");
  h.Update();
  EXPECT_EQ(h.GetParam(PARAM_OSC_MODE + 2), 55.0f) << "the oscillator's mode follows the editor's";
  EXPECT_EQ(NameOf(h, 2, true), "Saw");

  // A second oscillator between the same two blocks keeps both reloads; a
  // null name keeps the present one.
  h.SetOscWaveTable(table.data(), nullptr, 0);
  // Oscillators 0 and 2 are both pending, bits 0 and 2, so the mask is 0x5.
  EXPECT_EQ(h.GetWaveTableOscMask(), 0x5u);
  // A null name leaves the oscillator's existing name in both stores.
  EXPECT_EQ(NameOf(h, 0, true), "Default Wave");
  EXPECT_EQ(NameOf(h, 0, false), "Default Wave");

  // An oscillator above 3 or a missing table changes nothing.
  h.ClearStatus();
  // Oscillator 4 is out of range and a null table is ignored. Neither call raises status or
  // switches a mode.
  h.SetOscWaveTable(table.data(), name, 4);
  h.SetOscWaveTable(nullptr, name, 1);
  EXPECT_EQ(Status(h), 0u);
  EXPECT_EQ(h.GetParamDeffered(PARAM_OSC_MODE + 1), 1.0f);
  EXPECT_NE(h.GetParam(PARAM_WAVETABLE + WAVETABLE_LENGTH * 1 + 5), table[5]);
}

TEST(ModulePreset, DamagedWordsTakeTheFactoryValue) {
  // An MSEG block (rate, settings, points) and a reverb block with words
  // that are not numbers: like a whole preset, the store keeps only numbers.
  CParamHandler h(nullptr);
  // The block size sets how many samples UpdateParam fills into a buffer.
  h.SetBlockSize(64);
  std::unique_ptr<SYNTH_PRESET> block = NewImage(0.5f);
  block->data[0] = NAN;       // MSEG 2 rate (id 177)
  block->data[2] = INFINITY;  // MSEG 2 loop start (id 782)
  // For MSEG 2, word 0 is rate id 177 and word 2 is id 782; the other words load 0.5 as given.
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_MSEG, 1, 804));
  h.Update();
  // A word that is not a number takes the factory value of its id.
  EXPECT_EQ(h.GetParam(PARAM_MSEG_RATE + 1), PRESET_FACTORY_RESET[PARAM_MSEG_RATE + 1]);
  EXPECT_EQ(h.GetParam(PARAM_MSEG_LOOP_START + 1), PRESET_FACTORY_RESET[PARAM_MSEG_LOOP_START + 1]);
  EXPECT_EQ(h.GetParam(PARAM_MSEG_LOOP + 1), 0.5f);  // MSEG 2 loop switch: loaded as given
  h.UpdateParam(PARAM_MSEG_RATE + 1, 64);
  // The rate's ramp toward its new value stays finite to the last of the 64 samples.
  EXPECT_TRUE(std::isfinite(h.GetParamBuffer(PARAM_MSEG_RATE + 1)[63]));

  block = NewImage(0.25f);
  // A negative NaN is replaced just as a plain NaN is.
  block->data[7] = -NAN;  // reverb 1 mix (id 199)
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_REVERB, 0, 32));
  EXPECT_EQ(h.GetParam(PARAM_FX_REVERB + 14), PRESET_FACTORY_RESET[PARAM_FX_REVERB + 14]);
  // The reverb's first word, 0.25, is finite and loads as given.
  EXPECT_EQ(h.GetParam(PARAM_FX_REVERB), 0.25f);
}

TEST(ModulePreset, ModuleLoadGlidesModulatableIds) {
  CParamHandler h(nullptr);
  h.SetBlockSize(64);
  std::unique_ptr<SYNTH_PRESET> block = NewImage(0.0f);
  block->data[7] = 1.0f;  // reverb 1 mix (id 185 + 14)
  ASSERT_TRUE(h.LoadPreset(block.get(), PRESET_VERSION_V3, PRESET_KIND_REVERB, 0, 32));
  EXPECT_EQ(h.GetParam(PARAM_FX_REVERB + 14), 1.0f);
  // The ramp buffer is filled over 10 samples, from the old value toward 1.
  h.UpdateParam(PARAM_FX_REVERB + 14, 10);
  const float* b = h.GetParamBuffer(PARAM_FX_REVERB + 14);
  // The ramp has risen by sample 9 but has not yet reached the loaded value.
  EXPECT_GT(b[9], b[0]);
  EXPECT_LT(b[9], 1.0f) << "the new value is reached over the ramp, not at once";
}

}  // namespace

}  // namespace module_preset_test
}  // namespace
