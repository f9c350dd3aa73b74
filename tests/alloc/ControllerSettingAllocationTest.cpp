// Settings that rebuild memory, sent by MIDI controllers through the MIDI
// CC map: the render thread that receives them hands them to the
// instrument's own thread and goes on rendering, allocating, freeing and
// mapping in nothing for them; the settings reach the sound once built.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "engine/EffectsMatrix.h"
#include "engine/GlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/PresetKinds.h"
#include "engine/VoiceManager.h"
#include "host/vst/VstTestHost.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/ThreadFaults.h"

namespace {
namespace controller_setting_allocation_test {

namespace {

const VstInt32 BLOCK = 64;
// "comb-"
const unsigned int COMB_MODE = 22;
// New memory the render thread may map in while a setting takes effect: at
// most 1 MB (the filter memory of the new setting is mapped in ahead).
const long MAX_RENDER_FAULTS = 256;

struct RENDER_COST {
  unsigned long allocations = 0;
  unsigned long frees = 0;
  long faults = 0;
  bool reached = false;
};

class ControllerSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_host.Start(BLOCK, 44100.0f);
    // The test host records the time queries of every block.
    m_host.calls.reserve(1u << 20);
    m_engine = m_host.effect->GetVoiceManager();
    // Four filtered oscillators, the first through a comb, unison 4: the
    // filter memory grows with the factor and the comb writes whole blocks.
    m_engine->SetIntParam(PARAM_UNISON_COUNT, 4);
    m_engine->SetIntParam(PARAM_MAX_VOICES, 16);
    for (unsigned int k = 0; k < 4; ++k) {
      m_engine->SetIntParam(PARAM_OSC_ON + k, 1);
      m_engine->SetIntParam(PARAM_OSC_FILTER_MODE + k, 3);
    }
    m_engine->SetIntParam(PARAM_OSC_FILTER_MODE, COMB_MODE);
    ASSERT_TRUE(m_host.effect->GetMidiMap()->AssignMidiCC(20, PARAM_OVERSAMPLING));
    ASSERT_TRUE(m_host.effect->GetMidiMap()->AssignMidiCC(23, PARAM_OSC_FILTER_MODE));
  }
  void Chord() { m_host.SendMidi({{0x90, 48, 100}, {0x90, 55, 100}, {0x90, 60, 100}, {0x90, 64, 100}}); }
  // Level of the left output over a few blocks.
  double Level(int blocks) {
    double level = 0.0;
    for (int b = 0; b < blocks; ++b) {
      Render();
      level += Signals::Rms(m_left);
    }
    return level;
  }
  void Render() {
    float* outs[2] = {m_left.data(), m_right.data()};
    m_host.effect->processReplacing(nullptr, outs, BLOCK);
  }
  // Sends the controller, then renders on this thread (paced a little, so
  // that the instrument's thread gets to build) until reached() holds and a
  // few blocks beyond, counting what the render thread allocates, frees and
  // maps in meanwhile.
  RENDER_COST Send(int controller, int value, const std::function<bool()>& reached) {
    RENDER_COST cost;
    m_host.SendMidi({{0xB0, controller, value}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const long faultsBefore = ThreadMinorFaults();
    {
      CAllocationScope armed(CAllocationScope::THIS_THREAD);
      int after = 0;
      while (after < 8 && std::chrono::steady_clock::now() < end) {
        Render();
        if (cost.reached || reached()) {
          cost.reached = true;
          ++after;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      cost.allocations = armed.Count();
      cost.frees = armed.Frees();
    }
    cost.faults = ThreadMinorFaults() - faultsBefore;
    return cost;
  }

  CVstTestHost m_host;
  CVoiceManager* m_engine = nullptr;
  std::vector<float> m_left = std::vector<float>(BLOCK), m_right = std::vector<float>(BLOCK);
};

TEST_F(ControllerSettingTest, OversamplingAndFilterModeFromControllersCostTheRenderThreadNothing) {
  CGlobalSynth* synth = m_host.effect->GetGlobalSynth();
  Chord();
  ASSERT_GT(Level(10), 1e-3);
  ASSERT_EQ(synth->GetOversampling(), 2u);  // the factory sound's

  // Controller 20 at its top: 8x oversampling (the factor changes at a
  // block boundary, the voices starting over).
  const RENDER_COST eightTimes = Send(20, 127, [&]() { return synth->GetOversampling() == 8u; });
  EXPECT_TRUE(eightTimes.reached);
  EXPECT_EQ(eightTimes.allocations, 0u);
  EXPECT_EQ(eightTimes.frees, 0u);
  EXPECT_LE(eightTimes.faults, MAX_RENDER_FAULTS);
  Chord();
  EXPECT_GT(Level(10), 1e-3);

  // Controller 23 at 0: oscillator 1's filter from the comb to mode 0,
  // under the sounding chord.
  const RENDER_COST filterOff =
      Send(23, 0, [&]() { return m_engine->GetParamHandler()->GetParamDeffered(PARAM_OSC_FILTER_MODE) == 0.0f; });
  EXPECT_TRUE(filterOff.reached);
  EXPECT_EQ(filterOff.allocations, 0u);
  EXPECT_EQ(filterOff.frees, 0u);
  EXPECT_LE(filterOff.faults, MAX_RENDER_FAULTS);
  EXPECT_EQ(synth->GetParam(PARAM_OSC_FILTER_MODE), 0.0f);  // live in the blocks since
  EXPECT_GT(Level(4), 1e-3);

  // And back down to 4x.
  const RENDER_COST fourTimes = Send(20, 0, [&]() { return synth->GetOversampling() == 4u; });
  EXPECT_TRUE(fourTimes.reached);
  EXPECT_EQ(fourTimes.allocations, 0u);
  EXPECT_EQ(fourTimes.frees, 0u);
}

// The block that applies a new factor gives every effect in the matrix's
// cells the factor, rate and block size again: the distortions (both
// instances), which run at the factor, and one of every other type, which
// run at the host rate, neither allocate nor free there, from 2x up to 8x
// and down to 4x.
TEST_F(ControllerSettingTest, AnOversamplingChangeCostsTheEffectsInTheCellsNothing) {
  CGlobalSynth* synth = m_host.effect->GetGlobalSynth();
  auto place = [&](unsigned int cell, unsigned int effectId) {
    m_engine->SetIntParam(PARAM_FXMTX_CELL_FX + cell, effectId);
    m_engine->SetIntParam(PARAM_FXMTX_CELL_ON + cell, 1);
  };
  // Instance 0 of each type (ids 1, 3, ..., 19) in the cells from 0 on,
  // the distortion's instance 1 in cell 12.
  for (unsigned int type = 0; type < FX_TYPE_COUNT; ++type) place(type, 2 * type + 1);
  place(12, 16);
  Chord();
  ASSERT_GT(Level(10), 1e-3);
  ASSERT_EQ(synth->GetOversampling(), 2u);  // the factory sound's
  for (const int value : {127, 0}) {
    const unsigned int factor = value ? 8u : 4u;
    SCOPED_TRACE(factor);
    const RENDER_COST cost = Send(20, value, [&]() { return synth->GetOversampling() == factor; });
    EXPECT_TRUE(cost.reached);
    EXPECT_EQ(cost.allocations, 0u);
    EXPECT_EQ(cost.frees, 0u);
    EXPECT_LE(cost.faults, MAX_RENDER_FAULTS);
    Chord();
    EXPECT_GT(Level(10), 1e-3);
  }
}

// Controller moves faster than the instrument's thread builds: each
// setting coalesces to the latest value, which takes effect once.
TEST_F(ControllerSettingTest, ControllerMovesInQuickSuccessionEndAtTheLatestValue) {
  CGlobalSynth* synth = m_host.effect->GetGlobalSynth();
  Chord();
  Render();
  for (int k = 0; k < 9; ++k) m_host.SendMidi({{0xB0, 20, k % 2 ? 127 : 0}});
  m_host.SendMidi({{0xB0, 20, 127}});
  const RENDER_COST cost = Send(23, 0, [&]() {
    return synth->GetOversampling() == 8u && m_engine->GetParamHandler()->GetParamDeffered(PARAM_OSC_FILTER_MODE) == 0.0f;
  });
  EXPECT_TRUE(cost.reached);
  EXPECT_EQ(cost.allocations, 0u);
  m_engine->ApplyPostedSettings();  // nothing left to make
  EXPECT_EQ(m_engine->GetFloatParam(PARAM_OVERSAMPLING), 1.0f);
  for (int b = 0; b < 4; ++b) Render();
  EXPECT_EQ(synth->GetOversampling(), 8u);
}

// Every setting that rebuilds memory, from a controller under a sounding
// chord: the render thread allocates and frees nothing for it and maps in
// little; a save and a read of the parameter right after the controller's
// block hold the new value, built or still pending; the value reaches the
// sound, which plays on.
struct CONTROLLER_ROW {
  const char* name;
  unsigned int id;
  int controllerValue;  // 0..127, the setting's value times 127
  float busMode;        // of the sound before: 0 shared buses, 1 per voice
};

void PrintTo(const CONTROLLER_ROW& row, std::ostream* out) { *out << row.name; }

const CONTROLLER_ROW CONTROLLER_ROWS[] = {
    {"Oversampling8x", PARAM_OVERSAMPLING, 127, 1.0f},
    {"VoiceLimit1", PARAM_MAX_VOICES, 0, 1.0f},
    {"Unison1", PARAM_UNISON_COUNT, 0, 1.0f},
    {"BusesShared", PARAM_BUS_MODE, 0, 1.0f},
    {"BusesPerVoice", PARAM_BUS_MODE, 127, 0.0f},
    {"OscFilter1Off", PARAM_OSC_FILTER_MODE + 0, 0, 1.0f},
    {"OscFilter2Off", PARAM_OSC_FILTER_MODE + 1, 0, 1.0f},
    {"OscFilter3Off", PARAM_OSC_FILTER_MODE + 2, 0, 1.0f},
    {"OscFilter4Mode1", PARAM_OSC_FILTER_MODE + 3, 127, 1.0f},
    {"BusFilter1OffPerVoice", PARAM_BUS_FILTER_MODE + 0, 0, 1.0f},
    {"BusFilter2OffPerVoice", PARAM_BUS_FILTER_MODE + 1, 0, 1.0f},
    {"BusFilter1Mode1Shared", PARAM_BUS_FILTER_MODE + 0, 127, 0.0f},
    {"BusFilter2Mode1Shared", PARAM_BUS_FILTER_MODE + 1, 127, 0.0f},
};

const int TABLE_CONTROLLER = 21;

class ControllerSettingTableTest : public ControllerSettingTest,
                                   public ::testing::WithParamInterface<CONTROLLER_ROW> {
 protected:
  void SetUp() override {
    ControllerSettingTest::SetUp();
    const CONTROLLER_ROW& row = GetParam();
    m_engine->SetIntParam(PARAM_BUS_MODE, static_cast<unsigned int>(row.busMode));
    for (unsigned int k = 0; k < 2; ++k) m_engine->SetIntParam(PARAM_BUS_FILTER_MODE + k, 3);
    ASSERT_TRUE(m_host.effect->GetMidiMap()->AssignMidiCC(TABLE_CONTROLLER, row.id));
  }
  // Renders one block on this thread, adding what it allocated, freed and
  // mapped in to cost.
  void CountedRender(RENDER_COST& cost) {
    const long faultsBefore = ThreadMinorFaults();
    {
      CAllocationScope armed(CAllocationScope::THIS_THREAD);
      Render();
      cost.allocations += armed.Count();
      cost.frees += armed.Frees();
    }
    cost.faults += ThreadMinorFaults() - faultsBefore;
  }
  std::unique_ptr<SYNTH_PRESET> m_saved{new SYNTH_PRESET()};
};

TEST_P(ControllerSettingTableTest, ASettingFromAControllerCostsTheRenderThreadNothingAndIsSavedAtOnce) {
  const CONTROLLER_ROW& row = GetParam();
  const float value = static_cast<float>(row.controllerValue) / 127.0f;
  CGlobalSynth* synth = m_host.effect->GetGlobalSynth();
  CParamHandler* store = m_engine->GetParamHandler();
  ASSERT_NE(store->GetParamDeffered(row.id), value) << "the row changes nothing";
  Chord();
  ASSERT_GT(Level(10), 1e-3);
  // The image the saves below are written into, its pages mapped in.
  ASSERT_EQ(m_engine->SavePreset(m_saved.get(), PRESET_KIND_SYNTH, 0), PRESET_BYTES);

  RENDER_COST cost;
  m_host.SendMidi({{0xB0, TABLE_CONTROLLER, row.controllerValue}});
  CountedRender(cost);
  // Right after the controller's block: what a save holds and the
  // parameter reads, whether or not the setting is built yet.
  ASSERT_EQ(m_engine->SavePreset(m_saved.get(), PRESET_KIND_SYNTH, 0), PRESET_BYTES);
  EXPECT_EQ((*m_saved)[row.id], value);
  EXPECT_EQ(m_engine->GetFloatParam(row.id), value);

  // Until the value is in place and live in the blocks, and a few blocks
  // beyond (paced a little, so that the instrument's thread gets to build).
  auto reached = [&]() {
    if (row.id == PARAM_OVERSAMPLING && synth->GetOversampling() != 8u) return false;
    return store->GetParamDeffered(row.id) == value && synth->GetParam(row.id) == value;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int after = 0;
  while (after < 8 && std::chrono::steady_clock::now() < end) {
    CountedRender(cost);
    if (after > 0 || reached()) {
      ++after;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(after, 8) << "the setting did not reach the sound";
  EXPECT_EQ(cost.allocations, 0u);
  EXPECT_EQ(cost.frees, 0u);
  EXPECT_LE(cost.faults, MAX_RENDER_FAULTS);
  // The chord plays on (an oversampling change starts the voices over).
  if (row.id != PARAM_OVERSAMPLING) {
    EXPECT_GT(Level(4), 1e-3);
  }
  Chord();
  EXPECT_GT(Level(10), 1e-3);
  ASSERT_EQ(m_engine->SavePreset(m_saved.get(), PRESET_KIND_SYNTH, 0), PRESET_BYTES);
  EXPECT_EQ((*m_saved)[row.id], value);
  EXPECT_EQ(m_engine->GetFloatParam(row.id), value);
}

INSTANTIATE_TEST_SUITE_P(EverySetting, ControllerSettingTableTest, ::testing::ValuesIn(CONTROLLER_ROWS),
                         [](const ::testing::TestParamInfo<CONTROLLER_ROW>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace controller_setting_allocation_test
}  // namespace
