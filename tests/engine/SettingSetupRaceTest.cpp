// Settings that rebuild memory meeting set-up calls and each other. A
// setting's build lets go of the engine lock between its holds; a set-up
// call made there (a sample-rate change, as the host layer makes it, or a
// reset) may free and rebuild the filter memory the build saw. The build
// must write nothing into memory that was freed, and what goes live must
// be the latest value, on memory mapped in for it. And among settings from
// two threads, the latest value set is the one in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "dsp/FilterBank.h"
#include "engine/AccessLock.h"
#include "engine/PresetKinds.h"
#include "engine/GlobalSynth.h"
#include "engine/MemoryPool.h"
#include "engine/ParamIds.h"
#include "engine/Voice.h"
#include "engine/VoiceManager.h"
#include "support/Resident.h"
#include "support/ThreadFaults.h"

namespace {
namespace setting_setup_race_test {

namespace {

const unsigned int BLOCK = 128;
// Pages the render thread may map in over a chord's blocks (its own stack
// and buffers), far below a comb's blocks (7 pages each here).
const long MAX_CHORD_FAULTS = 24;

// A small engine: 22.05 kHz, 2x, unison 2, a 4-voice limit, per-voice
// buses (or bus 0 on, through a low-pass, running once on the mix), two
// oscillators through low-pass filters.
struct SMALL_ENGINE {
  explicit SMALL_ENGINE(bool busOnMix = false) : vm(&synth) {
    synth.GetRandom().Seed(1);
    synth.SetParam(PARAM_UNISON_COUNT, 2.0f);
    synth.SetParam(PARAM_MAX_VOICES, 4.0f);
    synth.SetParam(PARAM_BUS_MODE, busOnMix ? 0.0f : 1.0f);
    if (busOnMix) {
      synth.SetParam(PARAM_BUS_ON + 0, 1.0f);
      synth.SetParam(PARAM_BUS_FILTER_MODE + 0, 3.0f);
    }
    for (unsigned int k = 0; k < 2; ++k) {
      synth.SetParam(PARAM_OSC_ON + k, 1.0f);
      synth.SetParam(PARAM_OSC_FILTER_MODE + k, 3.0f);
    }
    synth.SetParam(PARAM_OVERSAMPLING, 2.0f);  // 2x
    vm.TakeOversamplingSetting();
    SetUp(22050.0f);
    vm.SetBlockSize(BLOCK);
  }
  // What the host layer does for a new rate, under the engine lock.
  void SetUp(float rate) {
    CAutoLock lock(vm.GetParamHandler()->GetLock());
    vm.Reset();
    const bool factorChanged = vm.TakeOversamplingSetting();
    synth.SetSampleRate(rate);
    vm.SetSampleRate(rate);
    if (factorChanged && vm.GetBlockSize()) vm.SetBlockSize(vm.GetBlockSize());
  }
  // Renders blocks; returns the render thread's page faults over them.
  // With out, appends each block's left then right channel to it.
  long Blocks(unsigned int count, double* level = nullptr, std::vector<float>* out = nullptr) {
    std::vector<float> left(BLOCK), right(BLOCK);
    long faults = 0;
    for (unsigned int b = 0; b < count; ++b) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      const long before = ThreadMinorFaults();
      vm.Generate(left.data(), right.data(), BLOCK);
      faults += ThreadMinorFaults() - before;
      if (level)
        for (float v : left) *level += std::fabs(v);
      if (out) {
        out->insert(out->end(), left.begin(), left.end());
        out->insert(out->end(), right.begin(), right.end());
      }
    }
    return faults;
  }
  // Whether every free block of the live pool is mapped in for bytes of
  // each (0: whole blocks).
  bool FreeBlocksResident(unsigned int bytes) {
    CAutoLock lock(vm.GetParamHandler()->GetLock());
    const CMemoryPool* pool = synth.GetFilterMemoryPool();
    std::vector<PAGE_SPAN> spans;
    pool->CollectNext(static_cast<unsigned int>(pool->GetFreeCount()), &bytes, 1, spans);
    for (const PAGE_SPAN& s : spans)
      if (!AllResident(s.start, s.bytes)) return false;
    return !spans.empty();
  }
  // Whether the live pool is built for the engine as it is: blocks sized
  // for its rate and factor, as many as its voice limit and unison hold,
  // and the bus voice's blocks of bus 0 mapped in whole (for a comb on the
  // bus running once on the mix).
  testing::AssertionResult PoolFitsTheEngine(bool busVoiceWhole) {
    CAutoLock lock(vm.GetParamHandler()->GetLock());
    const CMemoryPool* pool = synth.GetFilterMemoryPool();
    const unsigned int blockBytes = CVoiceManager::FilterBlockBytes(vm.GetSampleRate() * synth.GetOversampling());
    if (pool->GetBlockSize() != blockBytes)
      return testing::AssertionFailure() << "blocks of " << pool->GetBlockSize() << " bytes, " << blockBytes << " due";
    const unsigned int due = CVoiceManager::VoiceMemoryBlocks(synth.GetParam(PARAM_MAX_VOICES),
                                                              synth.GetParam(PARAM_UNISON_COUNT), blockBytes);
    if (pool->GetTotalCount() < due)
      return testing::AssertionFailure() << pool->GetTotalCount() << " blocks, " << due << " due";
    if (busVoiceWhole)
      for (void* block : vm.GetBusVoice()->GetBusState(0)->memory)
        if (!block || !AllResident(block, blockBytes))
          return testing::AssertionFailure() << "a bus voice block not mapped in whole";
    return testing::AssertionSuccess();
  }
  CGlobalSynth synth;
  CVoiceManager vm;
};

enum SETUP { SETUP_NEW_RATE, SETUP_SAME_RATE, SETUP_RESET };
// A setting's tries: the last one puts the value in place whatever a
// set-up call did meanwhile.
const unsigned int SETTING_TRIES = 4;

// A setting made on one thread while set-up calls land between the holds
// of its build: the setting ends in place, on a live pool built for the
// engine as it is and mapped in for the setting (a build made for memory
// that a set-up call replaced never goes live), and the next chord maps
// nothing in on the render thread. A set-up call at every try spends all
// the tries, and the last still builds what the value needs.
TEST(SettingBesideSetupCall, EndsInPlaceOnLiveMemoryMappedInForIt) {
  const struct {
    const char* what;
    unsigned int id;
    float value;
    bool busOnMix;
  } settings[] = {
      {"oscillator filter to a comb", PARAM_OSC_FILTER_MODE + 0, 22.0f, false},
      // The bus voice's blocks are mapped in beside the render.
      {"bus on the mix to a comb", PARAM_BUS_FILTER_MODE + 0, 22.0f, true},
      {"unison 3", PARAM_UNISON_COUNT, 3.0f, false},
      {"voice limit 16, past the pool", PARAM_MAX_VOICES, 16.0f, false},
      {"oversampling 4x", PARAM_OVERSAMPLING, 0.0f, false},
  };
  // The voice limit's row takes more blocks than the small engine's pool
  // holds: its build grows the pool.
  const unsigned int blockBytes = CVoiceManager::FilterBlockBytes(2 * 22050.0f);
  ASSERT_GT(CVoiceManager::VoiceMemoryBlocks(16.0f, 2.0f, blockBytes),
            CVoiceManager::VoiceMemoryBlocks(4.0f, 2.0f, blockBytes));
  for (const auto& setting : settings)
    for (SETUP setup : {SETUP_NEW_RATE, SETUP_SAME_RATE, SETUP_RESET})
      // The set-up call lands at a step of the build (0: before it built
      // anything; 1: after it built its memory, before it maps in any that
      // the render may be using), at its first try or at every try.
      for (unsigned int step : {0u, 1u})
        for (bool everyTry : {false, true}) {
          const bool factor = setting.id == PARAM_OVERSAMPLING;
          // Whether the call makes the build try again: it changed the memory
          // the build saw (a memory of its own for another factor, built
          // after the call or for the same rate, still fits).
          const bool retries = setup == SETUP_NEW_RATE ? !(factor && step == 0) : setup == SETUP_SAME_RATE && !factor;
          // At every try, one kind of call that makes it try again is
          // enough: a new rate for a factor's memory of its own, else the
          // same rate (which replaces the pool as a new one does).
          if (everyTry && (!retries || setup != (factor ? SETUP_NEW_RATE : SETUP_SAME_RATE))) continue;
          SCOPED_TRACE(testing::Message() << setting.what << ", set-up " << setup << ", step " << step
                                          << (everyTry ? " of every try" : ""));
          SMALL_ENGINE e(setting.busOnMix);
          e.Blocks(1);  // the first block applies the set-up
          for (int k = 0; k < 3; ++k) e.vm.StartVoice(45 + 5 * k, 0.8f, false);
          e.Blocks(2);
          float rate = 22050.0f;
          unsigned int tries = 0, setups = 0;
          const unsigned int setupsDue = everyTry ? SETTING_TRIES : 1u;
          e.vm.SetBuildStepHook([&](unsigned int at) {
            if (at == 0) ++tries;
            if (at != step || setups == setupsDue) return;
            ++setups;
            if (setup == SETUP_RESET) {
              CAutoLock lock(e.vm.GetParamHandler()->GetLock());
              e.vm.Reset();
              return;
            }
            if (setup == SETUP_NEW_RATE) rate = 23000.0f + 1000.0f * static_cast<float>(setups);
            e.SetUp(rate);
          });
          std::thread([&]() { e.vm.SetFloatParam(setting.id, setting.value); }).join();
          e.vm.SetBuildStepHook(nullptr);
          EXPECT_EQ(setups, setupsDue);
          EXPECT_EQ(tries, everyTry ? SETTING_TRIES : retries ? 2u : 1u);
          EXPECT_EQ(e.vm.GetFloatParam(setting.id), setting.value);
          e.Blocks(2);  // applies the value (a new factor, a sound reset)
          EXPECT_EQ(e.synth.GetParam(setting.id), setting.value);
          EXPECT_EQ(e.vm.GetSampleRate(), rate);
          EXPECT_TRUE(e.PoolFitsTheEngine(setting.busOnMix));
          const bool combInVoices = setting.id == PARAM_OSC_FILTER_MODE + 0;
          EXPECT_TRUE(e.FreeBlocksResident(combInVoices ? 0u : FilterBank::RESET_WORDS * sizeof(float)));
          // A chord on the memory now live.
          e.vm.Reset();
          for (int k = 0; k < 4; ++k) e.vm.StartVoice(50 + 4 * k, 0.8f, false);
          double level = 0.0;
          EXPECT_LE(e.Blocks(6, &level), MAX_CHORD_FAULTS);
          EXPECT_GT(level, 1e-3);
        }
}

// A mapped controller's value (posted from the render thread) and an
// editor-thread setting whose call waits for another controller value
// being built: the one set last is in place, in the sound and in a save,
// whichever of the two waiting gets its turn first. A controller value
// posted after the editor's call began is the later; one posted before it
// began is older and gives way to the editor's.
TEST(LatestSetting, AControllerValuePostedWhileAnEditorSettingWaitsIsTheOneInPlace) {
  const struct {
    const char* what;
    bool controllerFirst;
    float expected;
  } orders[] = {
      {"controller, editor, controller", false, 10.0f},
      {"controller, controller, editor", true, 6.0f},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.what);
    SMALL_ENGINE e;
    e.Blocks(1);
    // Sets a value as a mapped controller does, from the render thread.
    auto controller = [&e](float value) {
      std::thread([&e, value]() {
        CVoiceManager::CRenderScope rendering(e.vm);
        e.vm.SetFloatParam(PARAM_MAX_VOICES, value);
      }).join();
    };
    std::thread editor;
    std::atomic<bool> first{true}, stamped{false}, hookDone{false};
    e.vm.SetBuildStepHook([&](unsigned int at) {
      if (at == 2) stamped = true;  // the editor's call marked the postings so far
      if (at != 0 || !first.exchange(false)) return;
      // The first controller value is being built on the instrument's own
      // thread: the editor's call waits for it, and the second controller
      // value comes before that call began or while it waits.
      if (order.controllerFirst) controller(10.0f);
      editor = std::thread([&]() { e.vm.SetFloatParam(PARAM_MAX_VOICES, 6.0f); });
      while (!stamped) std::this_thread::yield();
      if (!order.controllerFirst) controller(10.0f);
      hookDone = true;
    });
    controller(5.0f);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hookDone && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(hookDone) << "the first controller value was never built";
    editor.join();
    e.vm.ApplyPostedSettings();
    e.vm.SetBuildStepHook(nullptr);
    e.Blocks(1);
    EXPECT_EQ(e.vm.GetFloatParam(PARAM_MAX_VOICES), order.expected);
    EXPECT_EQ(e.synth.GetParam(PARAM_MAX_VOICES), order.expected);
    static SYNTH_PRESET saved;
    ASSERT_GT(e.vm.SavePreset(&saved, PRESET_KIND_SYNTH, 0), 0u);
    EXPECT_EQ(saved[PARAM_MAX_VOICES], order.expected);
  }
}

// A note start writes no more of its voice's filter blocks than its own
// state, the words at their head, comb or not: the rest of every block it
// takes holds what it held (here a pattern written into the free blocks
// the chord takes).
TEST(NoteStart, AChordWritesOnlyTheHeadOfItsFilterBlocks) {
  for (float mode : {3.0f, 22.0f, 24.0f}) {
    SCOPED_TRACE(testing::Message() << "filter mode " << mode);
    SMALL_ENGINE e;
    for (unsigned int k = 0; k < 2; ++k) e.synth.SetParam(PARAM_OSC_FILTER_MODE + k, mode);
    e.synth.SetParam(PARAM_BUS_FILTER_MODE + 0, mode);
    e.Blocks(1);
    std::vector<PAGE_SPAN> spans;
    unsigned int blockBytes = 0;
    {
      CAutoLock lock(e.vm.GetParamHandler()->GetLock());
      CMemoryPool* pool = e.synth.GetFilterMemoryPool();
      blockBytes = pool->GetBlockSize();
      const unsigned int whole = 0;
      pool->CollectNext(static_cast<unsigned int>(pool->GetFreeCount()), &whole, 1, spans);
      for (const PAGE_SPAN& s : spans) std::memset(s.start, 0x5A, s.bytes);
    }
    for (int k = 0; k < 4; ++k) e.vm.StartVoice(48 + 3 * k, 0.8f, false);
    const size_t head = FilterBank::RESET_WORDS * sizeof(float);
    unsigned int blocks = 0, written = 0;
    for (unsigned int v = 0; v < e.vm.GetVoiceCount(); ++v)
      for (unsigned int u = 0; u < e.vm.GetVoiceAt(v)->GetUnisonCount(); ++u) {
        CVoice* sub = e.vm.GetVoiceAt(v)->GetVoice(u);
        std::vector<void*> held;
        for (unsigned int osc = 0; osc < 4; ++osc)
          for (void* b : sub->GetOscFXState(osc)->memory) held.push_back(b);
        for (unsigned int bus = 0; bus < 2; ++bus)
          for (void* b : sub->GetBusState(bus)->memory) held.push_back(b);
        for (void* b : held) {
          if (!b) continue;
          ++blocks;
          const unsigned char* p = static_cast<const unsigned char*>(b);
          for (size_t i = head; i < blockBytes; ++i)
            if (p[i] != 0x5A) {
              ++written;
              break;
            }
        }
      }
    EXPECT_EQ(blocks, 4u * 2u * VOICE_FILTER_BLOCKS);
    EXPECT_EQ(written, 0u);
  }
}

// A chord sounds on filter blocks whatever they held as on cleared ones: a
// comb starts its lines' first lap with its note (in an oscillator filter
// and in a bus per voice, with each sub-voice; in a bus running once on
// the mix, with the first note after all have ended), and when it comes
// back under sounding notes after a low-pass (a comb on oscillator 1
// keeping the voices' blocks whole meanwhile). The blocks hold what an
// earlier chord's combs left in them, or NaN: three engines go through the
// same rows one after the other, one with its blocks cleared at that
// point, and give the same bits. Each comb at the lowest cutoff (the delay
// is the whole line), a low and a middle one.
TEST(NoteStart, ACombSoundsOnBlocksAnEarlierChordLeftAsOnClearedOnes) {
  enum WHERE { OSCILLATOR, BUS_PER_VOICE, BUS_ON_THE_MIX };
  const char* const names[] = {"oscillator 2", "bus 1 per voice", "bus 1 on the mix"};
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const size_t head = FilterBank::RESET_WORDS;
  SMALL_ENGINE engines[3];  // blocks cleared, NaN, as the earlier chord left them
  for (SMALL_ENGINE& e : engines) {
    e.synth.SetParam(PARAM_BUS_ON, 1.0f);
    e.synth.SetParam(PARAM_OSC_FILTER_MODE, 22.0f);
  }
  for (WHERE where : {OSCILLATOR, BUS_PER_VOICE, BUS_ON_THE_MIX}) {
    const bool osc = where == OSCILLATOR;
    const unsigned int modeId = osc ? PARAM_OSC_FILTER_MODE + 1 : PARAM_BUS_FILTER_MODE;
    for (SMALL_ENGINE& e : engines) {
      e.synth.SetParam(PARAM_BUS_MODE, where == BUS_ON_THE_MIX ? 0.0f : 1.0f);
      e.synth.SetParam(PARAM_OSC_FILTER_MODE + 1, 3.0f);
      e.synth.SetParam(PARAM_BUS_FILTER_MODE, 3.0f);
      e.synth.SetParam(osc ? PARAM_OSC_RES + 1 : PARAM_BUS_RES, 0.9f);
      e.synth.SetParam(osc ? PARAM_OSC_CONTROL + 1 : PARAM_BUS_CONTROL, 0.5f);
      e.synth.SetParam(osc ? PARAM_OSC_FILTER_KEYSCALE + 1 : PARAM_BUS_KEYSCALE, 0.0f);
      e.synth.SetParam(osc ? PARAM_OSC_FILTER_VELSCALE + 1 : PARAM_BUS_VELSCALE, 0.0f);
    }
    for (float mode : {22.0f, 23.0f, 24.0f})
      for (float cutoff : {0.0f, 0.125f, 0.5f})
        for (bool duringTheNotes : {false, true}) {
          SCOPED_TRACE(testing::Message() << names[where] << ", mode " << mode << ", cutoff " << cutoff
                                          << (duringTheNotes ? ", back during the notes" : ", with the chord"));
          std::vector<float> out[3];
          for (int k = 0; k < 3; ++k) {
            SMALL_ENGINE& e = engines[k];
            e.synth.SetParam(modeId, mode);
            e.synth.SetParam(osc ? PARAM_OSC_CUTOFF + 1 : PARAM_BUS_CUTOFF, cutoff);
            for (int n = 0; n < 2; ++n) e.vm.StartVoice(45 + 4 * n, 0.8f, false);
            std::vector<float> before;
            e.Blocks(12, nullptr, &before);  // the combs' lines all written (a line is 2,268 samples, 9 blocks)
            auto setting = [&e, modeId](float value) {
              std::thread([&e, modeId, value]() { e.vm.SetFloatParam(modeId, value); }).join();
            };
            if (duringTheNotes) {
              setting(3.0f);
              e.Blocks(2, nullptr, &before);
            } else {
              e.vm.Reset();  // every note ends
            }
            if (k < 2) {
              const float fill = k ? NaN : 0.0f;
              CAutoLock lock(e.vm.GetParamHandler()->GetLock());
              auto fillBeyondHead = [fill, head](const FILTER_STATE* s) {
                for (void* block : s->memory)
                  std::fill(static_cast<float*>(block) + head, static_cast<float*>(block) + s->blockSize / 4, fill);
              };
              if (!duringTheNotes) {
                // The blocks the next chord takes, and the bus voice's.
                std::vector<PAGE_SPAN> spans;
                const unsigned int whole = 0;
                e.synth.GetFilterMemoryPool()->CollectNext(2 * 2 * VOICE_FILTER_BLOCKS, &whole, 1, spans);
                for (const PAGE_SPAN& s : spans) std::fill_n(static_cast<float*>(s.start), s.bytes / 4, fill);
                for (unsigned int bus = 0; bus < 2; ++bus) fillBeyondHead(e.vm.GetBusVoice()->GetBusState(bus));
              } else if (where == BUS_ON_THE_MIX) {
                fillBeyondHead(e.vm.GetBusVoice()->GetBusState(0));
              } else {
                for (unsigned int v = 0; v < e.vm.GetVoiceCount(); ++v)
                  for (unsigned int u = 0; u < e.vm.GetVoiceAt(v)->GetUnisonCount(); ++u) {
                    CVoice* sub = e.vm.GetVoiceAt(v)->GetVoice(u);
                    fillBeyondHead(osc ? static_cast<FILTER_STATE*>(sub->GetOscFXState(1)) : sub->GetBusState(0));
                  }
              }
            }
            if (duringTheNotes) {
              setting(mode);
            } else {
              for (int n = 0; n < 2; ++n) e.vm.StartVoice(50 + 3 * n, 0.8f, false);
            }
            e.Blocks(22, nullptr, &out[k]);  // two and a half lines
            e.vm.Reset();
          }
          float peak = 0.0f;
          for (float v : out[0]) peak = std::fabs(v) > peak ? std::fabs(v) : peak;
          EXPECT_GT(peak, 1e-3f);
          EXPECT_TRUE(out[1] == out[0]) << "on NaN";
          EXPECT_TRUE(out[2] == out[0]) << "on the earlier chord's lines";
        }
  }
}

}  // namespace

}  // namespace setting_setup_race_test
}  // namespace
