// A change of the sound against saves and against another change, as hosts
// make them from their own threads while their render thread plays: one
// thread restores two saved states in turn (or loads two preset files
// through the unit's preset-file property) while two others save, and every
// save holds one of the two sounds whole: the four oscillators' samples, the
// preset image, the author, name and path texts and the MIDI controller map
// all of one sound. A restore and a preset-file load started together end
// with the unit holding one of the two, whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor/Editor.h"
#include "engine/ICommandHandler.h"
#include "engine/ParamIds.h"
#include "host/au/AUSynthProperties.h"
#include "host/vst/StateChunk.h"
#include "host/vst/VstSynth.h"
#include "support/TempDataDir.h"
#include "tests/conformance/HostHarness.h"

namespace {
namespace sound_change_threads_test {

namespace {

using Clock = std::chrono::steady_clock;

// Frames of each oscillator's sample: long enough that a sound's samples
// take a while to copy, short enough for a quick run (shorter under the
// sanitizers, where every copy is slow).
unsigned int SampleFrames() { return ReducedGrid() ? 16384 : 65536; }

// What sets a test sound apart. Every part a save carries differs between
// A and B; C shares A's controller map and path (see the test of a restore
// and a load at once).
struct SOUND_RECIPE {
  const char* tag;  // preset file name (without ".p") and sample name prefix
  float sampleRate;
  unsigned int maxVoices;
  unsigned int unison;
  unsigned int cellEffects[6];  // effect ids in the first six matrix cells
  float level;
  UInt8 learnedController;  // bound to macro 2 by MIDI learn
  const char* author;
  const char* name;
  const char* path;
};

// Delays, echoes and grain shifters in A, reverbs, choruses and phasers in
// B (a change makes the effects of the one and frees those of the other).
// clang-format off
const SOUND_RECIPE SOUND_A = {"SoundA", 32000.0f,  8, 1, { 9, 10, 13, 14, 15, 16}, 0.3f, 21,
                            "Author A", "Sound A", "/sounds/a/Sound A.p"};
const SOUND_RECIPE SOUND_B = {"SoundB", 48000.0f, 12, 2, {17, 18, 19, 20, 11, 12}, 0.7f, 22,
                            "Author B", "Sound B", "/sounds/b/Sound B.p"};
const SOUND_RECIPE SOUND_C = {"SoundC", 22050.0f, 10, 3, { 1,  2,  3,  4,  5,  6}, 0.5f, 21,
                            "Author C", "Sound C", "/sounds/a/Sound A.p"};
// clang-format on

// A saved sound cut into the parts that must all come from one sound. Both
// a state chunk and a preset file hold the oscillator blocks (has-sample
// word, name, loop, root pitch, rate, frames), the preset image and the
// author; the chunk also the name, the path and the controller map.
struct SOUND_PARTS {
  std::vector<uint8_t> oscillator[StateChunk::CHUNK_OSC_COUNT];
  std::vector<uint8_t> preset;
  std::vector<uint8_t> author, name, path, midiMap;
};

// The oscillator blocks from `at`; false when one runs past the end.
bool SplitOscillators(const std::vector<uint8_t>& bytes, size_t& at, SOUND_PARTS& parts) {
  for (std::vector<uint8_t>& block : parts.oscillator) {
    if (bytes.size() - at < 4) return false;
    size_t length = 4;
    if (StateChunk::ReadWord(&bytes[at]) != 0) {
      if (bytes.size() - at < StateChunk::SAMPLE_HEADER_BYTES) return false;
      length = StateChunk::SAMPLE_HEADER_BYTES + 8ull * StateChunk::ReadWord(&bytes[at + 36]);
      if (bytes.size() - at < length) return false;
    }
    block.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    at += length;
  }
  return true;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
}

bool SplitChunk(const std::vector<uint8_t>& chunk, SOUND_PARTS& parts) {
  using namespace StateChunk;
  size_t at = 8;
  if (chunk.size() < at || !SplitOscillators(chunk, at, parts) || chunk.size() - at != BODY_BYTES) return false;
  parts.preset = Slice(chunk, at, PRESET_BYTES_V3);
  parts.author = Slice(chunk, at + PRESET_BYTES_V3, AUTHOR_BYTES);
  parts.name = Slice(chunk, at + PRESET_BYTES_V3 + AUTHOR_BYTES, NAME_BYTES);
  parts.path = Slice(chunk, at + PRESET_BYTES_V3 + AUTHOR_BYTES + NAME_BYTES, PATH_BYTES);
  parts.midiMap = Slice(chunk, at + BODY_MAP_OFFSET, MIDI_MAP_BYTES);
  return true;
}

// A preset file: version, kind, two signature words, the oscillator
// blocks, the author (24 bytes) and the preset image.
bool SplitPresetFile(const std::vector<uint8_t>& file, SOUND_PARTS& parts) {
  using namespace StateChunk;
  size_t at = 16;
  if (file.size() < at || !SplitOscillators(file, at, parts) || file.size() - at != AUTHOR_BYTES + PRESET_BYTES_V3)
    return false;
  parts.author = Slice(file, at, AUTHOR_BYTES);
  parts.preset = Slice(file, at + AUTHOR_BYTES, PRESET_BYTES_V3);
  return true;
}

// How the unit's sound is saved.
enum SAVE_KIND { SAVE_STATE, SAVE_PRESET_FILE };

bool Split(SAVE_KIND kind, const std::vector<uint8_t>& bytes, SOUND_PARTS& parts) {
  return kind == SAVE_STATE ? SplitChunk(bytes, parts) : SplitPresetFile(bytes, parts);
}

// Which sound each part of a save comes from, for the failure message:
// "samples ABAB preset A author B ...", a part that A and B share left out;
// '?' for a part of neither.
std::string Describe(SAVE_KIND kind, const std::vector<uint8_t>& saved, const SOUND_PARTS& a, const SOUND_PARTS& b) {
  SOUND_PARTS s;
  if (!Split(kind, saved, s)) return "unreadable (" + std::to_string(saved.size()) + " bytes)";
  std::string text = "samples ";
  auto which = [&](const std::vector<uint8_t>& part, const std::vector<uint8_t>& pa, const std::vector<uint8_t>& pb) {
    text += part == pa ? 'A' : part == pb ? 'B' : '?';
  };
  for (unsigned int k = 0; k < StateChunk::CHUNK_OSC_COUNT; ++k)
    which(s.oscillator[k], a.oscillator[k], b.oscillator[k]);
  const struct {
    const char* label;
    const std::vector<uint8_t> SOUND_PARTS::*part;
  } rest[] = {{" preset ", &SOUND_PARTS::preset},
              {" author ", &SOUND_PARTS::author},
              {" name ", &SOUND_PARTS::name},
              {" path ", &SOUND_PARTS::path},
              {" map ", &SOUND_PARTS::midiMap}};
  for (const auto& r : rest) {
    if (a.*r.part == b.*r.part) continue;  // says nothing about which sound
    text += r.label;
    which(s.*r.part, a.*r.part, b.*r.part);
  }
  return text;
}

// The preset file the unit's property gives for its current sound.
std::vector<uint8_t> SavedPresetFile(AudioUnit unit) {
  CFDataRef data = nullptr;
  UInt32 size = sizeof(data);
  if (AudioUnitGetProperty(unit, kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &data, &size) != noErr ||
      !data)
    return {};
  const UInt8* bytes = CFDataGetBytePtr(data);
  std::vector<uint8_t> copy(bytes, bytes + CFDataGetLength(data));
  CFRelease(data);
  return copy;
}

std::vector<uint8_t> Save(CHostHarness& host, SAVE_KIND kind) {
  if (kind == SAVE_PRESET_FILE) return SavedPresetFile(host.Unit());
  CCFHolder state = host.SaveState();
  return state ? CHostHarness::ChunkOf(state.Get()) : std::vector<uint8_t>();
}

OSStatus LoadPresetFile(CHostHarness& host, const std::string& path) {
  char message[256] = {0};
  AUSynthPresetFileLoad load{path.c_str(), message, sizeof(message)};
  return AudioUnitSetProperty(host.Unit(), kAUSynthProperty_PresetFile, kAudioUnitScope_Global, 0, &load, sizeof(load));
}

// A test sound as a saved state and as a preset file.
struct SAVED_SOUND {
  CCFHolder state;
  std::string file;
};

// The host's render thread while it lives: a chord in 64-frame blocks,
// paced at the host rate (a change ends the notes: they start again every
// few blocks). Each block takes the engine lock as the changes and saves
// do, so they meet it in every stretch.
class CHostRenderThread {
 public:
  explicit CHostRenderThread(CHostHarness& host) : m_host(host), m_thread([this] { _Run(); }) {}
  ~CHostRenderThread() { Stop(); }
  // Ends the thread; the number of renders that failed.
  int Stop() {
    m_done.store(true);
    if (m_thread.joinable()) m_thread.join();
    return m_errors;
  }

 private:
  void _Run() {
    const UInt32 frames = 64;
    const Clock::duration period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / m_host.SampleRate()));
    Clock::time_point next = Clock::now();
    for (int block = 0; !m_done.load(); ++block) {
      if (block % 8 == 0)
        for (UInt8 note : {48, 55, 60, 64}) m_host.NoteOn(0, note, 100);
      if (m_host.Render(frames) != noErr) ++m_errors;
      // A block that ended late is followed a period later (as in a slow,
      // instrumented build), so that the lock is free between blocks.
      next = std::max(next + period, Clock::now() + period / 2);
      std::this_thread::sleep_until(next);
    }
  }

  CHostHarness& m_host;
  std::atomic<bool> m_done{false};
  int m_errors = 0;
  std::thread m_thread;
};

// How the sound changes.
enum CHANGE_KIND { CHANGE_RESTORE, CHANGE_PRESET_FILE };

class SoundChangeThreadsTest : public ::testing::Test {
 protected:
  // The sounds are made once for the tests of a suite.
  struct SOUNDS {
    CTempDataDir dir;
    SAVED_SOUND a, b, c;
  };
  static std::unique_ptr<SOUNDS>& Sounds() {
    static std::unique_ptr<SOUNDS> sounds;
    return sounds;
  }
  static void TearDownTestSuite() { Sounds().reset(); }

  void SetUp() override {
    ASSERT_EQ(m_host.Start(44100.0, 512), noErr);
    std::unique_ptr<SOUNDS>& sounds = Sounds();
    if (!sounds) {
      std::unique_ptr<SOUNDS> made(new SOUNDS);
      ASSERT_TRUE(made->dir.Valid());
      CHostHarness source;
      ASSERT_EQ(source.Start(44100.0, 512), noErr);
      ASSERT_NO_FATAL_FAILURE(Make(source, SOUND_A, made->dir, made->a));
      ASSERT_NO_FATAL_FAILURE(Make(source, SOUND_B, made->dir, made->b));
      ASSERT_NO_FATAL_FAILURE(Make(source, SOUND_C, made->dir, made->c));
      sounds = std::move(made);
    }
    m_a = &sounds->a;
    m_b = &sounds->b;
    m_c = &sounds->c;
  }

  // Builds the sound on source through the instrument, as a user would:
  // settings, a sample on every oscillator, a controller learned for macro
  // 2, the preset texts; then saves it both ways.
  static void Make(CHostHarness& source, const SOUND_RECIPE& recipe, const CTempDataDir& dir, SAVED_SOUND& out) {
    ICommandHandler* commands = source.Commands();
    ASSERT_NE(commands, nullptr);
    commands->SetIntParam(PARAM_MAX_VOICES, recipe.maxVoices);
    commands->SetIntParam(PARAM_UNISON_COUNT, recipe.unison);
    for (unsigned int c = 0; c < 6; ++c) {
      commands->SetIntParam(PARAM_FXMTX_CELL_FX + c, recipe.cellEffects[c]);
      commands->SetIntParam(PARAM_FXMTX_CELL_ON + c, 1);
    }
    const unsigned int frames = SampleFrames();
    std::vector<float> left(frames), right(frames);
    for (unsigned int k = 0; k < StateChunk::CHUNK_OSC_COUNT; ++k) {
      commands->SetFloatParam(PARAM_OSC_LEVEL + k, recipe.level);
      commands->SetIntParam(PARAM_OSC_ON + k, 1);
      commands->SetIntParam(PARAM_OSC_MODE + k, StateChunk::OSC_MODE_SAMPLE);
      // A different tone on every oscillator of every sound.
      const float step = 0.001f * static_cast<float>(1 + k) * recipe.sampleRate / 1000.0f;
      for (unsigned int i = 0; i < frames; ++i) {
        left[i] = 0.5f * std::sin(step * static_cast<float>(i));
        right[i] = 0.5f * std::cos(step * static_cast<float>(i));
      }
      std::string name = std::string(recipe.tag) + "-" + std::to_string(k);
      ASSERT_TRUE(commands->LoadSampleFromMemory(k, left.data(), right.data(), frames, recipe.sampleRate, &name[0]));
      commands->SetSampleLoop(k, 100 + k, frames - 100 - k);
      commands->SetSampleRootPitch(k, static_cast<unsigned int>(recipe.sampleRate / 1000.0f) + k);
    }
    source.Vst()->StartMidiLearn(PARAM_MACRO + 1);
    source.Controller(0, recipe.learnedController, 64, 0);
    ASSERT_EQ(source.Render(64), noErr);
    ASSERT_EQ(source.Vst()->GetAssignedMidiCC(PARAM_MACRO + 1), recipe.learnedController);
    source.Vst()->GetEditorObject()->RestoreFromHost(recipe.author, recipe.name, recipe.path);

    OSStatus err = -1;
    out.state = source.SaveState(&err);
    ASSERT_EQ(err, noErr);
    const std::vector<uint8_t> file = SavedPresetFile(source.Unit());
    ASSERT_FALSE(file.empty());
    out.file = dir.Path() + "/" + recipe.tag + ".p";
    FILE* f = std::fopen(out.file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    ASSERT_EQ(std::fclose(f), 0);
    ASSERT_TRUE(written);
  }

  OSStatus Change(CHANGE_KIND kind, const SAVED_SOUND& sound) {
    return kind == CHANGE_RESTORE ? m_host.RestoreState(sound.state.Get()) : LoadPresetFile(m_host, sound.file);
  }

  // The unit's save of the sound after the change, made alone, twice (the
  // second time from the other sound): what a save beside that change must
  // give.
  void Expected(CHANGE_KIND change, SAVE_KIND save, const SAVED_SOUND& sound, const SAVED_SOUND& other,
                std::vector<uint8_t>& out) {
    ASSERT_EQ(Change(change, sound), noErr);
    out = Save(m_host, save);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(Change(change, other), noErr);
    ASSERT_EQ(Change(change, sound), noErr);
    ASSERT_TRUE(Save(m_host, save) == out) << "the same change saves differently";
  }

  CHostHarness m_host;
  const SAVED_SOUND* m_a = nullptr;
  const SAVED_SOUND* m_b = nullptr;
  const SAVED_SOUND* m_c = nullptr;
};

// ---------------------------------------------------------------------------
// A save beside changes

struct SAVE_BESIDE_CASE {
  CHANGE_KIND change;
  SAVE_KIND save;
  const char* name;
};

void PrintTo(const SAVE_BESIDE_CASE& c, std::ostream* os) { *os << c.name; }

class SaveBesideChanges : public SoundChangeThreadsTest, public ::testing::WithParamInterface<SAVE_BESIDE_CASE> {};

// One thread changes the sound to A, B, A, ... a bounded number of times;
// another saves as long as the changes go on. Every save is A or B whole.
TEST_P(SaveBesideChanges, EverySaveIsOneSoundWhole) {
  const CHANGE_KIND change = GetParam().change;
  const SAVE_KIND save = GetParam().save;
  std::vector<uint8_t> expectedA, expectedB;
  ASSERT_NO_FATAL_FAILURE(Expected(change, save, *m_b, *m_a, expectedB));
  ASSERT_NO_FATAL_FAILURE(Expected(change, save, *m_a, *m_b, expectedA));
  SOUND_PARTS a, b;
  ASSERT_TRUE(Split(save, expectedA, a));
  ASSERT_TRUE(Split(save, expectedB, b));
  for (unsigned int k = 0; k < StateChunk::CHUNK_OSC_COUNT; ++k) ASSERT_NE(a.oscillator[k], b.oscillator[k]);
  ASSERT_NE(a.preset, b.preset);
  ASSERT_NE(a.author, b.author);

  // Enough changes for the saves to meet each step of one many times, few
  // enough for a few seconds under the sanitizers. The changes begin from A.
  // Preset-file loads take longer than restores and leave saves more
  // chances to meet them half done: fewer of them.
  const int CHANGES = change == CHANGE_RESTORE ? (ReducedGrid() ? 12 : 40) : (ReducedGrid() ? 8 : 20);
  const int MAX_SAVES = 5000;

  // Two threads save, as a host that autosaves beside the user's own save;
  // each save after a pause of its own, so that the saves fall anywhere in
  // a change rather than keeping step with the changes.
  struct SAVER {
    int saves = 0, failed = 0, mixed = 0, sawA = 0, sawB = 0;
    std::vector<std::string> examples;
  } savers[2];
  std::atomic<int> started{0};
  std::atomic<bool> done{false};
  auto start = [&] {
    started.fetch_add(1);
    while (started.load() < 3) std::this_thread::yield();
  };
  auto saveLoop = [&](SAVER& r, unsigned int seed) {
    start();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pause(0, 4000);
    while (!done.load() && r.saves < MAX_SAVES) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
      const std::vector<uint8_t> saved = Save(m_host, save);
      ++r.saves;
      if (saved.empty())
        ++r.failed;
      else if (saved == expectedA)
        ++r.sawA;
      else if (saved == expectedB)
        ++r.sawB;
      else if (++r.mixed <= 3)
        r.examples.push_back(Describe(save, saved, a, b));
    }
  };
  CHostRenderThread renderer(m_host);
  std::thread first(saveLoop, std::ref(savers[0]), 7u);
  std::thread second(saveLoop, std::ref(savers[1]), 11u);
  int changeErrors = 0;
  start();
  for (int i = 1; i <= CHANGES; ++i)
    if (Change(change, (i & 1) ? *m_b : *m_a) != noErr) ++changeErrors;
  done.store(true);
  first.join();
  second.join();
  EXPECT_EQ(renderer.Stop(), 0);
  EXPECT_EQ(changeErrors, 0);

  SAVER all;
  for (const SAVER& r : savers) {
    all.saves += r.saves;
    all.failed += r.failed;
    all.mixed += r.mixed;
    all.sawA += r.sawA;
    all.sawB += r.sawB;
    all.examples.insert(all.examples.end(), r.examples.begin(), r.examples.end());
  }
  EXPECT_EQ(all.failed, 0) << "of " << all.saves << " saves";
  std::string shown;
  for (const std::string& e : all.examples) shown += "\n  " + e;
  EXPECT_EQ(all.mixed, 0) << "of " << all.saves << " saves (" << all.sawA << " A, " << all.sawB
                          << " B) mix the two sounds, as:" << shown;
  // The last change is the sound the unit holds.
  EXPECT_TRUE(Save(m_host, save) == ((CHANGES & 1) ? expectedB : expectedA));
}

INSTANTIATE_TEST_SUITE_P(
    SoundChangeThreads, SaveBesideChanges,
    ::testing::Values(SAVE_BESIDE_CASE{CHANGE_RESTORE, SAVE_STATE, "StateSavesBesideRestores"},
                      SAVE_BESIDE_CASE{CHANGE_PRESET_FILE, SAVE_STATE, "StateSavesBesidePresetFileLoads"},
                      SAVE_BESIDE_CASE{CHANGE_RESTORE, SAVE_PRESET_FILE, "PresetFileSavesBesideRestores"},
                      SAVE_BESIDE_CASE{CHANGE_PRESET_FILE, SAVE_PRESET_FILE, "PresetFileSavesBesidePresetFileLoads"}),
    [](const ::testing::TestParamInfo<SAVE_BESIDE_CASE>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Two changes at once

// Waits until `until`, spinning for the last stretch so that the two
// threads' offsets hold to a few microseconds.
void WaitUntil(Clock::time_point until) {
  if (until - Clock::now() > std::chrono::milliseconds(2))
    std::this_thread::sleep_until(until - std::chrono::milliseconds(1));
  while (Clock::now() < until) {
  }
}

// A restore of A and a load of B's preset file start together while the
// host renders, one of them later by an offset that sweeps from the
// restore's whole length ahead of the load to the load's whole length
// behind it, so that every stretch of the one meets every stretch of the
// other. Each round (the first from sound C, each other from where the last
// ended) ends with the unit holding A (the restore last) or B (the load
// last) whole. C shares A's controller map and path, which a preset file
// does not carry: B loaded after A keeps them, as B loaded after C does.
TEST_F(SoundChangeThreadsTest, RestoreAndPresetFileLoadAtOnceEndAsOneSoundWhole) {
  std::vector<uint8_t> expectedA, expectedB;
  ASSERT_EQ(m_host.RestoreState(m_c->state.Get()), noErr);
  Clock::time_point t0 = Clock::now();
  ASSERT_EQ(m_host.RestoreState(m_a->state.Get()), noErr);
  const double restoreSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  expectedA = Save(m_host, SAVE_STATE);
  ASSERT_EQ(m_host.RestoreState(m_c->state.Get()), noErr);
  t0 = Clock::now();
  ASSERT_EQ(LoadPresetFile(m_host, m_b->file), noErr);
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  expectedB = Save(m_host, SAVE_STATE);
  // In the other order: B after A is B as after C.
  ASSERT_EQ(m_host.RestoreState(m_a->state.Get()), noErr);
  ASSERT_EQ(LoadPresetFile(m_host, m_b->file), noErr);
  ASSERT_TRUE(Save(m_host, SAVE_STATE) == expectedB);
  SOUND_PARTS a, b;
  ASSERT_TRUE(SplitChunk(expectedA, a));
  ASSERT_TRUE(SplitChunk(expectedB, b));
  ASSERT_NE(a.preset, b.preset);

  const int ROUNDS = ReducedGrid() ? 10 : 32;
  CHostRenderThread renderer(m_host);
  int neither = 0, endedA = 0, endedB = 0, errors = 0;
  std::vector<std::string> examples;
  ASSERT_EQ(m_host.RestoreState(m_c->state.Get()), noErr);
  for (int round = 0; round < ROUNDS; ++round) {
    // Seconds the restore starts after the load (negative: before it).
    const double offset = -restoreSeconds + (loadSeconds + restoreSeconds) * (round + 0.5) / ROUNDS;
    const Clock::time_point begin = Clock::now() + std::chrono::milliseconds(2);
    auto at = [&](double seconds) {
      return begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    OSStatus restored = -1, loaded = -1;
    std::thread restorer([&] {
      WaitUntil(at(std::max(0.0, offset)));
      restored = m_host.RestoreState(m_a->state.Get());
    });
    std::thread loader([&] {
      WaitUntil(at(std::max(0.0, -offset)));
      loaded = LoadPresetFile(m_host, m_b->file);
    });
    restorer.join();
    loader.join();
    if (restored != noErr || loaded != noErr) ++errors;
    const std::vector<uint8_t> saved = Save(m_host, SAVE_STATE);
    if (saved == expectedA) {
      ++endedA;
    } else if (saved == expectedB) {
      ++endedB;
    } else {
      ++neither;
      if (examples.size() < 3) examples.push_back(Describe(SAVE_STATE, saved, a, b));
    }
  }
  EXPECT_EQ(renderer.Stop(), 0);
  EXPECT_EQ(errors, 0);
  std::string shown;
  for (const std::string& e : examples) shown += "\n  " + e;
  EXPECT_EQ(neither, 0) << "of " << ROUNDS << " rounds (" << endedA << " ended A, " << endedB
                        << " B) end with neither sound whole, as:" << shown;
}

}  // namespace

}  // namespace sound_change_threads_test
}  // namespace
