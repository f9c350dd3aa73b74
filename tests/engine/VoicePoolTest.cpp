// The voice pool: taking and returning unison sets, running dry, growing
// while voices sound, and pooled voices starting exactly as constructed ones.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ModulationFixture.h"
#include "engine/VoicePool.h"

namespace {
namespace voice_pool_test {

namespace {

using VoicePoolTest = ModulationFixture;

TEST_F(VoicePoolTest, TakesAndReturnsWholeUnisonSetsAndRunsDryWithoutGrowing) {
  CMemoryPool* blocks = synth.GetFilterMemoryPool();
  blocks->SetCapacity(64, 256);
  CVoicePool pool(&synth);
  EXPECT_EQ(pool.Take(60, 1.0f, 1), nullptr);  // nothing made yet
  ASSERT_TRUE(pool.Reserve(10));
  EXPECT_TRUE(pool.Reserve(4));  // never drops voices
  EXPECT_EQ(pool.GetTotalCount(), 10u);

  CVoice* a = pool.Take(60, 0.5f, 4);
  CVoice* b = pool.Take(62, 0.25f, 4);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 2u);
  EXPECT_EQ(pool.Take(64, 1.0f, 4), nullptr);  // too few left: refused, nothing taken
  EXPECT_EQ(pool.GetFreeCount(), 2u);
  EXPECT_EQ(blocks->GetUsedCount(), 8u * 12u);
  for (CVoice* v : {a, b}) {
    ASSERT_EQ(v->GetUnisonCount(), 4u);
    EXPECT_EQ(v->GetVoice(0), v);
    for (unsigned int k = 1; k < 4; ++k) {
      EXPECT_EQ(v->GetVoice(k)->GetUnisonVoice(), k);
      EXPECT_EQ(v->GetVoice(k)->GetUnisonCount(), 0u);
      EXPECT_EQ(*v->GetVoice(k)->GetPitch(), *v->GetPitch());
    }
  }
  EXPECT_EQ(*b->GetVelocity(), 0.25f);

  // Growing while a and b sound keeps them whole.
  ASSERT_TRUE(pool.Reserve(40));
  EXPECT_EQ(pool.GetFreeCount(), 32u);
  CVoice* c = pool.Take(64, 1.0f, 99);  // clamped to eight
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetUnisonCount(), 8u);
  EXPECT_EQ(*a->GetVoice(3)->GetPitch(), 60);

  for (CVoice* v : {b, a, c}) pool.Return(v);
  EXPECT_EQ(pool.GetFreeCount(), 40u);
  EXPECT_EQ(blocks->GetUsedCount(), 0u);
  pool.Return(nullptr);
  EXPECT_EQ(pool.GetFreeCount(), 40u);
}

// What the engine did before the pool: voices constructed and deleted in
// one order. The same order through the pool, with the returned voices'
// state scribbled over, must give every voice the same state, the same
// random phase and the same filter blocks (as offsets from the first block
// handed out).
struct VOICE_PRINT {
  unsigned int unisonIndex;
  int note;
  float velocity;
  float randomPhase;
  unsigned int envStage[4];
  unsigned int switchState;
  std::vector<std::ptrdiff_t> blocks;
};

bool operator==(const VOICE_PRINT& x, const VOICE_PRINT& y) {
  return x.unisonIndex == y.unisonIndex && x.note == y.note && x.velocity == y.velocity &&
         x.randomPhase == y.randomPhase && std::memcmp(x.envStage, y.envStage, sizeof(x.envStage)) == 0 &&
         x.switchState == y.switchState && x.blocks == y.blocks;
}

void PrintSet(CVoice* main, const char*& origin, std::vector<VOICE_PRINT>& out) {
  for (unsigned int k = 0; k < main->GetUnisonCount(); ++k) {
    CVoice* v = main->GetVoice(k);
    VOICE_PRINT p{v->GetUnisonVoice(), *v->GetPitch(), *v->GetVelocity(), v->GetOscState(0)->randomPhase, {},
                  v->GetVoiceSwitchState()->state, {}};
    for (unsigned int e = 0; e < 4; ++e) p.envStage[e] = v->GetEnvState(e)->stage;
    for (unsigned int osc = 0; osc < 4; ++osc)
      for (void* m : v->GetOscFXState(osc)->memory) {
        if (!origin) origin = static_cast<const char*>(m);
        p.blocks.push_back(static_cast<const char*>(m) - origin);
      }
    for (unsigned int bus = 0; bus < 2; ++bus)
      for (void* m : v->GetBusState(bus)->memory) p.blocks.push_back(static_cast<const char*>(m) - origin);
    out.push_back(p);
  }
}

void Scribble(CVoice* main) {
  for (unsigned int k = 0; k < main->GetUnisonCount(); ++k) {
    CVoice* v = main->GetVoice(k);
    std::memset(v->GetOscState(1), 0x5A, sizeof(OSC_STATE));
    std::memset(v->GetLfoState(2), 0x5A, sizeof(LFO_STATE));
    v->GetEnvState(AMP_ENV_INDEX)->stage = ENV_STAGE_RELEASE;
    v->GetVoiceSwitchState()->state = VOICE_SWITCH_SILENT;
    *v->GetGate() = 0;
  }
}

TEST_F(VoicePoolTest, PooledVoicesStartAsConstructedOnesInTheSameOrder) {
  const unsigned int unisons[] = {8, 3, 1, 8, 5};
  std::vector<VOICE_PRINT> printed[2];
  for (int run = 0; run < 2; ++run) {
    synth.GetFilterMemoryPool()->SetCapacity(64, 600);
    synth.GetRandom().Seed(77);
    const char* origin = nullptr;
    CVoicePool pool(&synth);
    pool.Reserve(64);
    std::vector<CVoice*> live;
    for (unsigned int n = 0; n < 5; ++n) {
      SetPlain(PARAM_UNISON_COUNT, static_cast<float>(unisons[n]));
      CVoice* v = run == 0 ? new CVoice(&synth, 40 + n, 0.1f * n, kRate, 0) : pool.Take(40 + n, 0.1f * n, unisons[n]);
      ASSERT_NE(v, nullptr);
      PrintSet(v, origin, printed[run]);
      live.push_back(v);
      if (n == 1 || n == 3) {  // the oldest ends
        CVoice* old = live.front();
        live.erase(live.begin());
        Scribble(old);
        if (run == 0)
          delete old;
        else
          pool.Return(old);
      }
    }
    for (CVoice* v : live) {
      if (run == 0)
        delete v;
      else
        pool.Return(v);
    }
    EXPECT_EQ(synth.GetFilterMemoryPool()->GetUsedCount(), 0u);
  }
  ASSERT_EQ(printed[0].size(), printed[1].size());
  for (size_t i = 0; i < printed[0].size(); ++i) EXPECT_TRUE(printed[0][i] == printed[1][i]) << i;
}

// Each filter's blocks are mapped in the way that filter writes them (a
// comb writes its whole blocks, other modes the first words): a voice that
// ends gives its blocks back so that the next voice takes each one for the
// same filter again.
TEST_F(VoicePoolTest, BlocksGoBackToTheSameFilterOfTheNextVoice) {
  synth.GetFilterMemoryPool()->SetCapacity(64, 256);
  CVoicePool pool(&synth);
  ASSERT_TRUE(pool.Reserve(8));
  // The filter (0-11: two blocks per oscillator filter, then per bus
  // filter) of every block a unison set holds.
  auto slots = [](CVoice* main, std::vector<std::pair<void*, unsigned int>>& out) {
    for (unsigned int k = 0; k < main->GetUnisonCount(); ++k) {
      CVoice* v = main->GetVoice(k);
      unsigned int slot = 0;
      for (unsigned int osc = 0; osc < 4; ++osc)
        for (void* m : v->GetOscFXState(osc)->memory) out.push_back({m, slot++});
      for (unsigned int bus = 0; bus < 2; ++bus)
        for (void* m : v->GetBusState(bus)->memory) out.push_back({m, slot++});
    }
  };
  for (unsigned int unison : {1u, 4u}) {
    std::vector<std::pair<void*, unsigned int>> first, again;
    CVoice* v = pool.Take(60, 1.0f, unison);
    ASSERT_NE(v, nullptr);
    slots(v, first);
    pool.Return(v);
    v = pool.Take(62, 1.0f, unison);
    ASSERT_NE(v, nullptr);
    slots(v, again);
    pool.Return(v);
    ASSERT_EQ(again.size(), first.size());
    for (const auto& block : again) {
      const auto before = std::find_if(first.begin(), first.end(), [&](const auto& b) { return b.first == block.first; });
      ASSERT_NE(before, first.end()) << "unison " << unison;
      EXPECT_EQ(before->second, block.second) << "unison " << unison;
    }
  }
}

}  // namespace

}  // namespace voice_pool_test
}  // namespace
