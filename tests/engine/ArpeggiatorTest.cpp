// The arpeggiator driven through the MIDI processor: note orders of the
// modes, step timing at a known tempo, shuffle, rests, ties, key release and
// pedal, held-key limit, and settings from damaged presets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "MidiTestSupport.h"
#include "engine/ParamIds.h"
#include "tables/TimeScale.h"

namespace {
namespace arpeggiator_test {

namespace {

// Default block length for RunUntil; the step lengths below are not multiples of it, so generated
// notes fall mid-block.
const unsigned int BLOCK = 512;
// 44.1 kHz, 120 BPM, 1/16: 5512.5 samples per base step, so a step lasts
// 5513 samples and a half-gated note 2756.
const unsigned int STEP_1_16 = 5513;
const unsigned int HALF_NOTE_1_16 = 2756;
// Rate index for 1/64 steps: 1378.125 samples at 120 BPM, truncated plus one gives 1379, so the
// note-order tests wait 1379 samples per expected start.
const float RATE_1_64 = 6.0f;  // 1379-sample steps: quick runs for note orders

// One emitted event with the absolute sample it landed on, so events from different blocks can be
// compared and subtracted.
struct TIMED_EVENT {
  unsigned int time;  // absolute sample position
  MIDI_EVENT event;
};

// Drives the processor block by block with input queued at absolute times, and collects everything
// it emits into out in emission order.
class ArpeggiatorTest : public ::testing::Test {
 protected:
  // Turns a plain arpeggiator on at 44.1 kHz and runs one block with no keys before any test
  // input. That block's output is checked here and kept out of out, and now starts at BLOCK as the
  // origin for every later position.
  void SetUp() override {
    SetPlainArpeggiator(ctx);
    ctx.Set(PARAM_VOICE_MODE, 0.0f);
    proc.SetSampleRate(44100.0f);
    ctx.Set(PARAM_ARP_ON, 1.0f);
    std::vector<MIDI_EVENT> first = RunBlock(proc, BLOCK);
    EXPECT_EQ(Describe(first), "7");
    now = BLOCK;
  }

  // Queues a MIDI message at an absolute sample position (not before now).
  void At(unsigned int time, unsigned char status, unsigned char d1, unsigned char d2) {
    // The message waits in pending until the block that holds its time; its offset is set then.
    pending.push_back({time, MakeMidi(0, status, d1, d2)});
  }
  // Each key gets its own note-on at velocity 100, in the given order. RunUntil pushes them in
  // that order, which is the press order that the newest-key and held-key-limit tests depend on.
  void Keys(unsigned int time, std::vector<int> notes) {
    for (int n : notes) At(time, 0x90, static_cast<unsigned char>(n), 100);
  }

  // Runs blocks until the absolute position reaches end.
  void RunUntil(unsigned int end, unsigned int block = BLOCK) {
    // Runs whole blocks only, so now stops at the first block boundary at or after end, possibly
    // hundreds of samples beyond it.
    while (now < end) {
      for (auto it = pending.begin(); it != pending.end();) {
        // Each pending message due inside this block is pushed with its offset from the block
        // start: time 1000 with now at 512 gives offset 488. Later messages stay for their own
        // block.
        if (it->first < now + block) {
          it->second.deltaFrames = static_cast<int>(it->first - now);
          proc.PushEvent(&it->second);
          it = pending.erase(it);
        } else {
          ++it;
        }
      }
      // Output offsets count from this block's start; adding now makes them absolute, so offset
      // 100 in the block at 1024 becomes 1124.
      for (const MIDI_EVENT& e : RunBlock(proc, block)) out.push_back({now + e.frameOffset, e});
      now += block;
    }
  }

  // Every collected event of one kind, in emission order, with its absolute time.
  std::vector<TIMED_EVENT> Kind(unsigned int kind) const {
    std::vector<TIMED_EVENT> r;
    for (const TIMED_EVENT& t : out)
      if (t.event.kind == kind) r.push_back(t);
    return r;
  }

  // Note starts as text; starts at the same sample are joined with '+'.
  std::string Starts(size_t maxGroups = 1000) const {
    std::string s;
    size_t groups = 0;
    unsigned int last = 0;
    bool any = false;
    for (const TIMED_EVENT& t : Kind(MIDI_EVENT_NOTE_ON)) {
      // A start at the same sample as the previous one joins that group instead of opening a new
      // one.
      bool chord = any && t.time == last;
      // The limit counts groups, not notes: with maxGroups 2, "60+64 72+76" is kept whole and the
      // third group ends the string.
      if (!chord && ++groups > maxGroups) break;
      if (any) s += chord ? "+" : " ";
      s += std::to_string(t.event.note);
      last = t.time;
      any = true;
    }
    return s;
  }

  // The synth context; it is declared before proc, which is built from its synth and parameter
  // lock.
  CMidiTestSynth ctx;
  CMidiProcessor proc{&ctx.synth, &ctx.params.GetLock()};
  // Input not yet pushed, with its absolute due time; entries are erased as they are pushed.
  std::vector<std::pair<unsigned int, VstMidiEvent>> pending;
  // Everything the processor has emitted since the last clear.
  std::vector<TIMED_EVENT> out;
  // Absolute sample position of the next block's first sample.
  unsigned int now = 0;
};

// Each case sets mode, octave range and 1/64 rate, presses its keys together and reads as many
// starts as it expects. Mode 0 climbs the sorted keys and then the octave above, and mode 1 is the
// reverse. Modes 2 and 3 turn at the ends without repeating them, and mode 5 sounds all keys per
// octave. Mode 6 plays only 64, the key pressed last. Octaves 0 keeps to the held keys.
TEST_F(ArpeggiatorTest, ModesPlayTheHeldKeysInOrder) {
  struct CASE {
    float mode, octaves;
    std::vector<int> keys;
    size_t groups;
    const char* expected;
  } cases[] = {
      {0, 1, {64, 60, 67}, 7, "60 64 67 72 76 79 60"},
      {1, 1, {64, 60, 67}, 7, "79 76 72 67 64 60 79"},
      {2, 0, {60, 64, 67}, 6, "60 64 67 64 60 64"},
      {3, 0, {60, 64, 67}, 5, "67 64 60 64 67"},
      {2, 1, {60, 64, 67}, 11, "60 64 67 72 76 79 76 72 67 64 60"},
      {2, 0, {60}, 3, "60 60 60"},
      {5, 2, {60, 64}, 4, "60+64 72+76 84+88 60+64"},
      {6, 1, {60, 64}, 4, "64 76 64 76"},
  };
  for (const CASE& c : cases) {
    ctx.Set(PARAM_ARP_MODE, c.mode);
    ctx.Set(PARAM_ARP_OCTAVES, c.octaves);
    ctx.Set(PARAM_ARP_RATE, RATE_1_64);
    out.clear();
    Keys(now, c.keys);
    // Waits one 1379-sample step per expected group plus 100 samples; Starts ignores any starts
    // beyond the expected count.
    RunUntil(now + 1379 * static_cast<unsigned int>(c.groups) + 100);
    EXPECT_EQ(Starts(c.groups), c.expected) << "mode " << c.mode << " octaves " << c.octaves;
    // Releases every key and runs one block, so the next case starts with nothing held.
    for (int k : c.keys) At(now, 0x80, static_cast<unsigned char>(k), 0);
    RunUntil(now + BLOCK);
  }
}

// Mode 4 draws keys at random, so only the pitches are checked, not their order.
TEST_F(ArpeggiatorTest, RandomModePicksHeldKeysOverTheOctaves) {
  ctx.Set(PARAM_ARP_MODE, 4.0f);
  ctx.Set(PARAM_ARP_OCTAVES, 1.0f);
  ctx.Set(PARAM_ARP_RATE, RATE_1_64);
  Keys(now, {60, 64, 67});
  RunUntil(now + 1379 * 30);
  std::vector<TIMED_EVENT> starts = Kind(MIDI_EVENT_NOTE_ON);
  ASSERT_GE(starts.size(), 29u);
  for (size_t i = 0; i < starts.size(); ++i) {
    int n = starts[i].event.note;
    // Starts 0-2 must lie in the keys' own octave, 3-5 an octave up, 6-8 back down, and so on:
    // start 4 with note 76 maps to key 64.
    int octave = static_cast<int>(i / 3) % 2;  // a full pass per octave
    int key = n - 12 * octave;
    EXPECT_TRUE(key == 60 || key == 64 || key == 67) << i << ": " << n;
  }
}

TEST_F(ArpeggiatorTest, StepsLastTheTempoSyncedLength) {
  unsigned int press = now + 100;  // a key at frame 100 of a block
  Keys(press, {60});
  At(press + 300, 0xB0, 7, 127);   // a controller between generated notes
  // Three steps plus 10 samples: starts at 0, 5513, 11026 and 16539 after the press give four
  // note-ons and at least three note-offs.
  RunUntil(press + 3 * STEP_1_16 + 10);

  // Exactly one first-key-press event, carrying the press's own offset of 100 in its block.
  std::vector<TIMED_EVENT> first = Kind(MIDI_EVENT_FIRST_KEY_PRESS);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].event.frameOffset, 100u);
  std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
  std::vector<TIMED_EVENT> off = Kind(MIDI_EVENT_NOTE_OFF);
  ASSERT_EQ(on.size(), 4u);
  ASSERT_GE(off.size(), 3u);
  EXPECT_EQ(on[0].event.frameOffset, 100u);
  EXPECT_EQ(on[0].event.legato, 0);
  // The key's velocity 100 is scaled into 0..1 as 100/127.
  EXPECT_FLOAT_EQ(on[0].event.velocity, 100.0f / 127.0f);
  for (unsigned int i = 0; i < 3; ++i) {
    // Start i falls at press + i × 5513, and each note lasts 2756 samples.
    EXPECT_EQ(on[i].time, press + i * STEP_1_16) << i;
    EXPECT_EQ(off[i].time - on[i].time, HALF_NOTE_1_16) << i;
  }
  // Output must stay in time order, with the passed-through controller merged among the generated
  // notes.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1].time, out[i].time) << i;
}

TEST_F(ArpeggiatorTest, EveryNoteRateStepsAsLongAsTheSharedTimeScaleSays) {
  // The arpeggiator keeps its own table of note lengths: each rate's step,
  // from one note start to the next, lasts what the time scale shared with
  // the envelopes, LFOs and effects gives at the tempo (120 BPM), to a
  // sample. The long multiples (two to 256 whole notes) run in long blocks.
  for (unsigned int index = 2; index <= 30; ++index) {
    ctx.Set(PARAM_ARP_RATE, static_cast<float>(index));
    out.clear();
    // 8192-sample blocks for indices above 20 keep the block count per case small; all timings are
    // absolute samples either way.
    const unsigned int block = index > 20 ? 8192 : BLOCK;
    const unsigned int press = now + 10;
    // Step length in samples from the shared table; 0.125 s, for example, gives 5512.5.
    const double step = TimeScale::ToSeconds(index, 120.0f) * 44100.0;
    Keys(press, {60});
    // Runs past the third start at press + 2 × step. The release and the second run then flush the
    // pattern before the next rate.
    RunUntil(press + static_cast<unsigned int>(2.0 * step) + 10, block);
    At(now, 0x80, 60, 0);
    RunUntil(now + static_cast<unsigned int>(step) + block, block);
    std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
    ASSERT_GE(on.size(), 3u) << index;
    // Allowed to be off by one sample, because a step is its length truncated plus one: 5512.5 is
    // measured as 5513.
    EXPECT_NEAR(static_cast<double>(on[1].time - on[0].time), step, 1.0) << "rate " << index;
    EXPECT_NEAR(static_cast<double>(on[2].time - on[1].time), step, 1.0) << "rate " << index;
  }
}

// With full shuffle, step 1 starts half a base step late, at 5513 + 2756. Its note still ends on
// the step's last sample, press + 11025, and step 2 is back on the grid at 11026.
TEST_F(ArpeggiatorTest, ShuffleDelaysOddSteps) {
  ctx.Set(PARAM_ARP_SHUFFLE, 1.0f);
  unsigned int press = now;
  Keys(press, {60});
  RunUntil(press + 3 * STEP_1_16 + 10);
  std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
  std::vector<TIMED_EVENT> off = Kind(MIDI_EVENT_NOTE_OFF);
  ASSERT_GE(on.size(), 3u);
  ASSERT_GE(off.size(), 2u);
  EXPECT_EQ(on[0].time, press);
  EXPECT_EQ(on[1].time, press + STEP_1_16 + 2756);
  EXPECT_EQ(off[1].time, press + STEP_1_16 + 5512);  // the step's last sample
  EXPECT_EQ(on[2].time, press + 2 * STEP_1_16);
}

// Step 1 of a four-step row has velocity 0. No note sounds at press + 5513, and the key order does
// not advance, so 64 comes at step 2 instead of being skipped.
TEST_F(ArpeggiatorTest, ZeroStepVelocityIsARestThatKeepsTheNoteOrder) {
  ctx.Set(PARAM_ARP_STEPS, 4.0f);
  ctx.Set(PARAM_ARP_STEP_VELOCITY + 1, 0.0f);
  unsigned int press = now;
  Keys(press, {60, 64, 67});
  RunUntil(press + 4 * STEP_1_16 + 10);
  std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
  ASSERT_EQ(on.size(), 4u);
  EXPECT_EQ(Starts(), "60 64 67 60");
  EXPECT_EQ(on[1].time, press + 2 * STEP_1_16);
  EXPECT_EQ(on[2].time, press + 3 * STEP_1_16);
  EXPECT_EQ(on[3].time, press + 4 * STEP_1_16);
}

TEST_F(ArpeggiatorTest, EachStepPlaysItsOwnRowOfPitchLengthGateAndVelocity) {
  // Four steps, each row different: step s lasts its length times the rate
  // step, plays the key transposed by its pitch, sounds for its gate times
  // the global gate of that length, at the key's velocity times its own.
  // Two passes: the rows repeat with the step.
  const struct {
    float pitch, lengthIndex, gate, velocity;
    double ratio;  // the length's note value in whole notes / 1/16
  } rows[4] = {
      {0.0f, 0.0f, 1.0f, 1.0f, 1.0},
      {7.0f, 1.0f, 0.5f, 0.5f, 0.5},
      {-5.0f, 15.0f, 0.3f, 0.3f, 0.75},
      {12.0f, 2.0f, 0.8f, 0.75f, 0.25},
  };
  // Base 1/16 step of 5512.5 samples, a global gate of 0.6, and key velocity 100 as a fraction.
  const double gate = 0.6, base = 5512.5, keyVelocity = 100.0 / 127.0;
  ctx.Set(PARAM_ARP_STEPS, 4.0f);
  ctx.Set(PARAM_ARP_GATE, static_cast<float>(gate));
  for (unsigned int s = 0; s < 4; ++s) {
    ctx.Set(PARAM_ARP_STEP_PITCH + s, rows[s].pitch);
    ctx.Set(PARAM_ARP_STEP_LENGTH + s, rows[s].lengthIndex);
    ctx.Set(PARAM_ARP_STEP_GATE + s, rows[s].gate);
    ctx.Set(PARAM_ARP_STEP_VELOCITY + s, rows[s].velocity);
  }
  const unsigned int press = now;
  Keys(press, {60});
  // Two passes of four steps, each pass 5513 + 2757 + 4135 + 1379 = 13784 samples, from lengths
  // 5512.5, 2756.25, 4134.375 and 1378.125.
  RunUntil(press + 2 * 13784 + 10);
  const std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
  const std::vector<TIMED_EVENT> off = Kind(MIDI_EVENT_NOTE_OFF);
  ASSERT_GE(on.size(), 8u);
  ASSERT_GE(off.size(), 8u);
  double start = press;
  for (unsigned int k = 0; k < 8; ++k) {
    const auto& r = rows[k % 4];
    const double length = r.ratio * base;
    SCOPED_TRACE(testing::Message() << "step " << k);
    EXPECT_EQ(on[k].time, static_cast<unsigned int>(start));
    // Row 2 transposes by -5, so key 60 plays 55.
    EXPECT_EQ(on[k].event.note, 60 + static_cast<int>(r.pitch));
    EXPECT_NEAR(on[k].event.velocity, keyVelocity * r.velocity, 1e-5);
    EXPECT_EQ(off[k].event.note, on[k].event.note);
    // Row 1 gives 0.5 × 0.6 × 2756.25 = 826.875, floored to 826, within one sample.
    EXPECT_NEAR(static_cast<double>(off[k].time - on[k].time), std::floor(r.gate * gate * length), 1.0);
    // A step lasts its length truncated, plus one sample.
    start += std::floor(length) + 1.0;
  }
}

TEST_F(ArpeggiatorTest, TiedStepHoldsThePreviousNoteToItsEnd) {
  // Step 1 is tied: step 0's note runs to its step's last sample, press + 5512, instead of the
  // half gate, and step 1's note arrives marked legato.
  ctx.Set(PARAM_ARP_STEP_TIE + 1, 1.0f);
  unsigned int press = now;
  Keys(press, {60, 64});
  RunUntil(press + 2 * STEP_1_16 + 10);
  std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
  std::vector<TIMED_EVENT> off = Kind(MIDI_EVENT_NOTE_OFF);
  ASSERT_GE(on.size(), 2u);
  ASSERT_GE(off.size(), 1u);
  EXPECT_EQ(off[0].time, press + STEP_1_16 - 1);
  EXPECT_EQ(on[1].event.legato, 1);
}

TEST_F(ArpeggiatorTest, ReleasingTheLastKeyStopsTheNoteAndTheClock) {
  unsigned int press = now;
  Keys(press, {60});
  // Releasing the only key at press + 1000 ends its note there, before the 2756-sample gate, and
  // no step starts in the next three steps.
  At(press + 1000, 0x80, 60, 0);
  RunUntil(press + 3 * STEP_1_16);
  EXPECT_EQ(Kind(MIDI_EVENT_NOTE_ON).size(), 1u);
  std::vector<TIMED_EVENT> off = Kind(MIDI_EVENT_NOTE_OFF);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].time, press + 1000);

  // With the pedal down the pattern goes on until the pedal comes up.
  out.clear();
  press = now;
  // Sustain goes down before the key, and the key lasts only 100 samples. Steps 0, 1 and 2 still
  // play, and the pedal release at 2 × 5513 + 1000 ends the third note and stops the clock.
  At(press, 0xB0, 64, 127);
  Keys(press, {62});
  At(press + 100, 0x80, 62, 0);
  At(press + 2 * STEP_1_16 + 1000, 0xB0, 64, 0);
  RunUntil(press + 5 * STEP_1_16);
  std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
  off = Kind(MIDI_EVENT_NOTE_OFF);
  ASSERT_EQ(on.size(), 3u);
  ASSERT_EQ(off.size(), 3u);
  EXPECT_EQ(off[2].time, press + 2 * STEP_1_16 + 1000);
  // The pedal events themselves reach the voices too.
  EXPECT_EQ(Describe({Kind(MIDI_EVENT_CONTROLLER)[0].event, Kind(MIDI_EVENT_CONTROLLER)[1].event}),
            "8:64=1 8:64=0");
}

// All Sound Off (a reset) and All Notes Off (delete all voices) pass to the
// voices and end the pattern: the held keys are gone.
TEST_F(ArpeggiatorTest, AllNotesOffAndAllSoundOffEndThePattern) {
  // CC 120 comes out as a reset event and CC 123 as delete-all, each at the message's own time,
  // 100 samples into step 2. No note-on may come at or after it, and the earlier steps' notes came
  // before.
  for (unsigned char cc : {120, 123}) {
    SCOPED_TRACE(static_cast<int>(cc));
    out.clear();
    const unsigned int press = now;
    Keys(press, {60, 64});
    At(press + 2 * STEP_1_16 + 100, 0xB0, cc, 0);
    RunUntil(press + 6 * STEP_1_16);
    const unsigned int kind = cc == 120 ? MIDI_EVENT_RESET : MIDI_EVENT_DELETE_ALL;
    ASSERT_EQ(Kind(kind).size(), 1u);
    EXPECT_EQ(Kind(kind)[0].time, press + 2 * STEP_1_16 + 100);
    for (const TIMED_EVENT& t : Kind(MIDI_EVENT_NOTE_ON)) EXPECT_LT(t.time, press + 2 * STEP_1_16 + 100);
    EXPECT_GE(Kind(MIDI_EVENT_NOTE_ON).size(), 2u);
  }
}

TEST_F(ArpeggiatorTest, HeldKeyLimitDropsTheOldestExceptInMonoMode) {
  // With a limit of 2 held keys, the oldest key, 60, drops out of the pattern.
  ctx.Set(PARAM_MAX_VOICES, 2.0f);
  ctx.Set(PARAM_ARP_RATE, RATE_1_64);
  Keys(now, {60, 64, 67});
  RunUntil(now + 4 * 1379);
  EXPECT_EQ(Starts(4), "64 67 64 67");
  for (int k : {64, 67}) At(now, 0x80, static_cast<unsigned char>(k), 0);
  RunUntil(now + BLOCK);

  // Mode 6 ignores the limit, so 60 stays held. After 67 and 64 are released at 1879, the third
  // and fourth steps fall back to 60.
  ctx.Set(PARAM_ARP_MODE, 6.0f);
  Keys(now, {60, 64, 67});
  At(now + 1379 + 500, 0x80, 67, 0);
  At(now + 1379 + 500, 0x80, 64, 0);
  out.clear();
  RunUntil(now + 4 * 1379);
  EXPECT_EQ(Starts(4), "67 67 60 60");
  At(now, 0x80, 60, 0);
  RunUntil(now + BLOCK);

  // A limit of 0 from a damaged preset keeps just the newest key.
  ctx.Set(PARAM_MAX_VOICES, 0.0f);
  // Both an ordered mode and mode 6 play only 67, the last key pressed.
  for (float mode : {0.0f, 6.0f}) {
    ctx.Set(PARAM_ARP_MODE, mode);
    out.clear();
    Keys(now, {60, 64, 67});
    RunUntil(now + 3 * 1379);
    EXPECT_EQ(Starts(3), "67 67 67") << "mode " << mode;
    At(now, 0x80, 67, 0);
    RunUntil(now + BLOCK);
  }
}

// At 1000 Hz and 999 BPM a 1/96 step would be 60.06 / 24 ≈ 2.5 samples, or 3 after truncating plus
// one. The steps come every 5 samples instead.
TEST_F(ArpeggiatorTest, StepIsNeverShorterThanFiveSamples) {
  proc.SetSampleRate(1000.0f);
  ctx.synth.SetHostTempo(999.0f);
  ctx.Set(PARAM_ARP_RATE, 13.0f);  // 1/96
  unsigned int press = now;
  Keys(press, {60});
  RunUntil(press + 64);
  std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
  ASSERT_GE(on.size(), 10u);
  for (size_t i = 1; i < on.size(); ++i) EXPECT_EQ(on[i].time - on[i - 1].time, 5u);
}

// The range starts at 3 octaves (60, 72, 84 in mode 0) and drops to 1 before the fourth step.
// Every later note must fold back to 60 or 72 in ascending, descending, chord and newest-key
// modes.
TEST_F(ArpeggiatorTest, LoweringTheOctaveRangeMidPhraseFoldsBack) {
  for (float mode : {0.0f, 1.0f, 5.0f, 6.0f}) {
    ctx.Set(PARAM_ARP_MODE, mode);
    ctx.Set(PARAM_ARP_OCTAVES, 3.0f);
    ctx.Set(PARAM_ARP_RATE, RATE_1_64);
    out.clear();
    Keys(now, {60});
    RunUntil(now + 3 * 1379 - 100);  // up to the third octave
    ctx.Set(PARAM_ARP_OCTAVES, 1.0f);
    RunUntil(now + 12 * 1379);
    std::vector<TIMED_EVENT> on = Kind(MIDI_EVENT_NOTE_ON);
    ASSERT_GE(on.size(), 10u);
    for (size_t i = 3; i < on.size(); ++i) {
      EXPECT_TRUE(on[i].event.note == 60 || on[i].event.note == 72) << "mode " << mode << " step " << i << ": "
                                                                      << on[i].event.note;
    }
    At(now, 0x80, 60, 0);
    RunUntil(now + BLOCK);
  }
}

// Generated pitches may pass 127: key 120 with three octaves reaches 156. With every step at +24,
// key 127 plays 151 and 163, and the next octaves, 175 and 187, are held at 170.
TEST_F(ArpeggiatorTest, NotesAboveTheKeyboardSoundUpToTheTuningTableEnd) {
  ctx.Set(PARAM_ARP_RATE, RATE_1_64);
  ctx.Set(PARAM_ARP_OCTAVES, 3.0f);
  Keys(now, {120});
  RunUntil(now + 4 * 1379);
  EXPECT_EQ(Starts(4), "120 132 144 156");
  At(now, 0x80, 120, 0);
  ctx.Set(PARAM_ARP_STEP_PITCH + 0, 24.0f);
  for (unsigned int s = 0; s < 32; ++s) ctx.Set(PARAM_ARP_STEP_PITCH + s, 24.0f);
  RunUntil(now + BLOCK);
  out.clear();
  Keys(now, {127});
  RunUntil(now + 4 * 1379);
  EXPECT_EQ(Starts(4), "151 163 170 170");
}

// Each case starts from a plain arpeggiator and writes one huge, negative, out-of-range or NaN
// value; step-row parameters get it in all 32 steps. Four keys held for 20 steps and then released
// must give pitches in 0..170, velocities in 0..1, and as many note-offs as note-ons per pitch.
TEST_F(ArpeggiatorTest, DamagedSettingsStayInBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct CASE {
    unsigned int id;
    float value;
  } cases[] = {
      {PARAM_ARP_STEPS, 0.0f},         {PARAM_ARP_STEPS, -3.0f},          {PARAM_ARP_STEPS, 1000.0f},
      {PARAM_ARP_STEPS, nan},          {PARAM_ARP_RATE, 34.0f},           {PARAM_ARP_RATE, 1e9f},
      {PARAM_ARP_RATE, -7.0f},         {PARAM_ARP_RATE, nan},             {PARAM_ARP_STEP_LENGTH, 40.0f},
      {PARAM_ARP_STEP_LENGTH, -1e9f},  {PARAM_ARP_OCTAVES, 1000.0f},      {PARAM_ARP_OCTAVES, -5.0f},
      {PARAM_ARP_MODE, 99.0f},         {PARAM_ARP_MODE, -1e9f},           {PARAM_ARP_STEP_PITCH, 1e9f},
      {PARAM_ARP_STEP_PITCH, -1e9f},   {PARAM_ARP_STEP_PITCH, nan},       {PARAM_ARP_SHUFFLE, 50.0f},
      {PARAM_ARP_GATE, -2.0f},         {PARAM_ARP_STEP_VELOCITY, 7.0f},   {PARAM_MAX_VOICES, -1.0f},
      {PARAM_MAX_VOICES, 1e9f},        {PARAM_MAX_VOICES, nan},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
    SetPlainArpeggiator(ctx);
    ctx.Set(PARAM_ARP_RATE, RATE_1_64);
    ctx.Set(c.id, c.value);
    if (c.id == PARAM_ARP_STEP_LENGTH || c.id == PARAM_ARP_STEP_PITCH || c.id == PARAM_ARP_STEP_VELOCITY)
      for (unsigned int s = 0; s < 32; ++s) ctx.Set(c.id + s, c.value);
    out.clear();
    Keys(now, {60, 64, 67, 72});
    RunUntil(now + 20 * 1379);
    for (int k : {60, 64, 67, 72}) At(now, 0x80, static_cast<unsigned char>(k), 0);
    RunUntil(now + BLOCK);
    ASSERT_FALSE(out.empty());
    // Note-ons minus note-offs per pitch; a non-zero count at the end is a note left sounding.
    std::map<int, int> sounding;
    for (const TIMED_EVENT& t : out) {
      if (t.event.kind == MIDI_EVENT_NOTE_ON) {
        EXPECT_GE(t.event.note, 0);
        EXPECT_LE(t.event.note, 170);
        EXPECT_GE(t.event.velocity, 0.0f);
        EXPECT_LE(t.event.velocity, 1.0f);
        ++sounding[t.event.note];
      } else if (t.event.kind == MIDI_EVENT_NOTE_OFF) {
        --sounding[t.event.note];
      }
    }
    for (const auto& s : sounding) EXPECT_EQ(s.second, 0) << "note " << s.first << " left sounding";
  }
}

TEST_F(ArpeggiatorTest, CrowdedOutputNeverLeavesNotesHanging) {
  // Sixteen-note chords every five samples in one large block: far more
  // events than the output list holds.
  proc.SetSampleRate(1000.0f);
  ctx.synth.SetHostTempo(999.0f);
  // Same 5-sample minimum steps as above, with mode 5 sounding every held key at each step; a
  // limit of 64 keeps every held key.
  ctx.Set(PARAM_ARP_RATE, 13.0f);
  ctx.Set(PARAM_ARP_MODE, 5.0f);
  ctx.Set(PARAM_MAX_VOICES, 64.0f);
  std::vector<int> keys;
  for (int k = 40; k < 60; ++k) keys.push_back(k);
  Keys(now, keys);
  // One 8192-sample block holds about 1638 five-sample steps of chords, and the output must exceed
  // half the list's capacity.
  RunUntil(now + 8192, 8192);
  EXPECT_GT(out.size(), MIDI_EVENT_CAPACITY / 2);
  // All keys are released 10 samples into the next block, and that whole block lets every note-off
  // come out.
  for (int k : keys) At(now + 10, 0x80, static_cast<unsigned char>(k), 0);
  RunUntil(now + 8192, 8192);
  std::map<int, int> sounding;
  for (const TIMED_EVENT& t : out) {
    if (t.event.kind == MIDI_EVENT_NOTE_ON) ++sounding[t.event.note];
    if (t.event.kind == MIDI_EVENT_NOTE_OFF) --sounding[t.event.note];
  }
  for (const auto& s : sounding) EXPECT_EQ(s.second, 0) << "note " << s.first;
}

}  // namespace

}  // namespace arpeggiator_test
}  // namespace
