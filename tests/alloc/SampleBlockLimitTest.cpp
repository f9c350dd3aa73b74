// A stored sample's declared length against the longest sample the
// instrument keeps (the WAV reader's limit), in every reader that takes
// sample blocks: the preset file, the engine's sample from memory and the
// state chunk. A block beyond the limit is refused from its header, before
// its frames are read or memory is taken for them, and what was loaded
// before stays as it was.
//
// Where the table says so, a long block really holds its frames (a file
// with a hole, memory that is mapped but never touched), so that its length
// is the only thing wrong with it; none of them is written, and none is read
// unless a reader reads it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/GlobalSynth.h"
#include "engine/ICommandHandler.h"
#include "engine/ParamIds.h"
#include "engine/PresetFile.h"
#include "engine/VoiceManager.h"
#include "editor/Editor.h"
#include "host/vst/StateChunk.h"
#include "host/vst/VstTestHost.h"
#include "osc/SampleLoader.h"
#include "support/AllocationCounter.h"
#include "support/TempDataDir.h"

namespace {
namespace sample_block_limit_test {

namespace {

using Bytes = std::vector<unsigned char>;

const uint32_t LIMIT = CSampleLoader::MAX_FRAMES;
// Far below the memory of any refused sample: records, names, one read
// block, a preset image.
const size_t SMALL_BYTES = 1u << 20;

// What a reader does with a block of the length.
enum OUTCOME {
  LOADED,          // the sample is taken
  NOTHING_LOADED,  // the block is taken and loads nothing
  EMPTIED,         // the oscillator is left without a sample
  LENGTH_PASSES,   // the header's length is within the limit (the frames are not loaded here: too costly)
  TOO_LONG,        // refused from the header
};

// Whether a file or chunk holds the frames its block declares.
enum FRAMES {
  HELD,      // all of them (past the header, a file's hole or untouched memory)
  NOT_HELD,  // none: the rest of the file or chunk follows the block's header
};

struct READER_CASE {
  OUTCOME outcome;
  FRAMES held;
};

struct LENGTH_CASE {
  const char* name;
  uint32_t frames;
  READER_CASE preset;  // a preset file
  OUTCOME memory;      // ICommandHandler::LoadSampleFromMemory
  READER_CASE chunk;   // the state chunk
};

const LENGTH_CASE LENGTHS[] = {
    {"no frames", 0, {NOTHING_LOADED, HELD}, EMPTIED, {NOTHING_LOADED, HELD}},
    {"three frames", 3, {LOADED, HELD}, LOADED, {LOADED, HELD}},
    // The preset file reads its frames: cut short after the header, it shows
    // the length passed. The chunk's check reads none of its frames.
    {"the limit", LIMIT, {LENGTH_PASSES, NOT_HELD}, LENGTH_PASSES, {LENGTH_PASSES, HELD}},
    {"one past the limit", LIMIT + 1, {TOO_LONG, HELD}, TOO_LONG, {TOO_LONG, HELD}},
    {"2^27 frames", 1u << 27, {TOO_LONG, HELD}, TOO_LONG, {TOO_LONG, HELD}},
    // 32 GiB: more than a chunk's signed 32-bit size can hold.
    {"the largest count", 0xFFFFFFFFu, {TOO_LONG, NOT_HELD}, TOO_LONG, {TOO_LONG, NOT_HELD}},
};

const float SMALL_SAMPLE[2][3] = {{0.5f, -1.0f, 0.25f}, {0.125f, 0.5f, -0.75f}};

// Anonymous memory that costs nothing until it is touched: its pages read
// as zeros and only those written take memory.
class CZeroMapping {
 public:
  explicit CZeroMapping(size_t bytes) : m_bytes(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    m_data = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  ~CZeroMapping() {
    if (m_data) munmap(m_data, m_bytes);
  }
  CZeroMapping(const CZeroMapping&) = delete;
  CZeroMapping& operator=(const CZeroMapping&) = delete;
  unsigned char* Data() const { return m_data; }
  size_t Size() const { return m_bytes; }

 private:
  unsigned char* m_data;
  size_t m_bytes;
};

void PutWord(Bytes& b, uint32_t w) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(w >> (8 * i)));
}
void PutFloat(Bytes& b, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  PutWord(b, w);
}
void PutText(Bytes& b, const char* text, size_t width) {
  const size_t n = std::strlen(text);
  b.insert(b.end(), text, text + n);
  b.insert(b.end(), width - n, 0);
}

// One oscillator's sample block up to its frame count: has-sample, name,
// loop start and end, root pitch, rate, frames (the layout preset files and
// state chunks share).
void PutBlockHeader(Bytes& b, uint32_t frames) {
  PutWord(b, 1);
  PutText(b, "long", 16);
  PutWord(b, 0);
  PutWord(b, 2);
  PutWord(b, 64);
  PutFloat(b, 44100.0f);
  PutWord(b, frames);
}

void PutSmallFrames(Bytes& b) {
  for (const float* channel : SMALL_SAMPLE)
    for (int i = 0; i < 3; ++i) PutFloat(b, channel[i]);
}

// The engine's side of what a load may change: the four oscillators'
// samples with their loops, root pitches and names.
struct ENGINE_SAMPLES {
  struct OSC {
    std::vector<float> left, right;
    float rate = 0.0f;
    unsigned int loopStart = 0, loopEnd = 0, rootPitch = 0;
    std::string name;
    bool operator==(const OSC& o) const {
      return left == o.left && right == o.right && rate == o.rate && loopStart == o.loopStart &&
             loopEnd == o.loopEnd && rootPitch == o.rootPitch && name == o.name;
    }
  } osc[4];

  explicit ENGINE_SAMPLES(ICommandHandler* engine) {
    for (unsigned int k = 0; k < 4; ++k) {
      float *l = nullptr, *r = nullptr;
      unsigned int n = 0;
      engine->GetSample(k, &l, &r, n, &osc[k].rate);
      if (l && r) {
        osc[k].left.assign(l, l + n);
        osc[k].right.assign(r, r + n);
      }
      osc[k].loopStart = engine->GetSampleLoopStart(k);
      osc[k].loopEnd = engine->GetSampleLoopEnd(k);
      osc[k].rootPitch = engine->GetSampleRootPitch(k);
      const char* name = engine->GetLoadedSamplePath(k);
      osc[k].name = name ? name : "";
    }
  }
  bool operator==(const ENGINE_SAMPLES& o) const {
    for (unsigned int k = 0; k < 4; ++k)
      if (!(osc[k] == o.osc[k])) return false;
    return true;
  }
};

// What was loaded before each case: a five-frame sample on oscillator 1.
void LoadEarlierSample(ICommandHandler* engine) {
  float left[5] = {0.1f, 0.2f, -1.0f, 0.3f, 0.4f};
  float right[5] = {-0.5f, 0.5f, 0.25f, 0.0f, 1.0f};
  char name[] = "earlier";
  ASSERT_TRUE(engine->LoadSampleFromMemory(1, left, right, 5, 48000.0f, name));
  engine->SetSampleLoop(1, 1, 3);
  engine->SetSampleRootPitch(1, 57);
}

void ExpectSmallSampleOn(ICommandHandler* engine, unsigned int osc) {
  float *l = nullptr, *r = nullptr;
  unsigned int n = 0;
  engine->GetSample(osc, &l, &r, n, nullptr);
  ASSERT_EQ(n, 3u);
  // Normalised to the peak of 1 the small sample already has.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(l[i], SMALL_SAMPLE[0][i]);
    EXPECT_EQ(r[i], SMALL_SAMPLE[1][i]);
  }
}

// Writes head, then a hole of holeBytes (stored as nothing), then tail.
bool WriteWithHole(const std::string& path, const Bytes& head, uint64_t holeBytes, const Bytes& tail) {
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  if (fd < 0) return false;
  const off_t tailAt = static_cast<off_t>(head.size() + holeBytes);
  const bool ok = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                  pwrite(fd, tail.data(), tail.size(), tailAt) == static_cast<ssize_t>(tail.size());
  close(fd);
  return ok;
}

// A whole preset file whose oscillator 0 block declares frames; the frames
// are real for the small sample, a hole when held, absent when not.
bool WritePresetFile(const std::string& path, const LENGTH_CASE& c) {
  Bytes head;
  PutWord(head, PRESET_VERSION_V3);
  PutWord(head, 0);
  PutWord(head, CHUNK_SIGANTURE_V2);
  PutWord(head, CHUNK_CONTROL_WORD_V2);
  PutBlockHeader(head, c.frames);
  if (c.frames == 3) PutSmallFrames(head);
  const uint64_t hole = c.preset.held == HELD && c.frames != 3 ? uint64_t{c.frames} * 8u : 0u;
  Bytes tail;
  for (int k = 1; k < 4; ++k) PutWord(tail, 0);
  PutText(tail, "Long sample", 24);
  tail.resize(tail.size() + PRESET_BYTES, 0);
  return WriteWithHole(path, head, hole, tail);
}

TEST(SampleBlockLimit, APresetFileIsRefusedFromTheLengthItsBlockDeclares) {
  CTempDataDir dir;
  CGlobalSynth synth;
  CVoiceManager engine(&synth);
  const std::string earlierPath = dir.Path() + "/Earlier.p";
  const std::string path = dir.Path() + "/Long.p";
  for (const LENGTH_CASE& c : LENGTHS) {
    SCOPED_TRACE(c.name);
    // What was loaded before: a preset file with its sample on oscillator 1.
    CPresetFile file(&synth);
    LoadEarlierSample(&engine);
    file.SetAuthor("Earlier author");
    (*file.GetBuffer())[3] = 0.625f;
    ASSERT_TRUE(file.SaveToFile(&engine, 0, PRESET_BYTES, earlierPath.c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(file.LoadFromFile(&engine, earlierPath.c_str(), nullptr, nullptr));
    const ENGINE_SAMPLES samplesBefore(&engine);
    const Bytes imageBefore(reinterpret_cast<unsigned char*>(file.GetBuffer()),
                            reinterpret_cast<unsigned char*>(file.GetBuffer()) + PRESET_BYTES);

    ASSERT_TRUE(WritePresetFile(path, c));
    bool loaded;
    size_t largest;
    {
      CAllocationScope scope;
      loaded = file.LoadFromFile(&engine, path.c_str(), nullptr, nullptr);
      largest = scope.LargestBytes();
    }
    switch (c.preset.outcome) {
      case LOADED:
        ASSERT_TRUE(loaded);
        ExpectSmallSampleOn(&engine, 0);
        EXPECT_EQ(engine.GetSampleRootPitch(0), 64u);
        EXPECT_EQ(file.GetAuthor(), "Long sample");
        break;
      case NOTHING_LOADED:
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(ENGINE_SAMPLES(&engine) == samplesBefore);
        EXPECT_EQ(file.GetAuthor(), "Long sample");
        break;
      case LENGTH_PASSES:
        // Past the length check, refused only because the file does not
        // hold the frames.
        EXPECT_FALSE(loaded);
        EXPECT_EQ(file.GetLoadError(), PRESET_LOAD_BAD_SAMPLE_BLOCK);
        EXPECT_LT(largest, SMALL_BYTES);
        break;
      case TOO_LONG: {
        EXPECT_FALSE(loaded);
        EXPECT_EQ(file.GetLoadError(), PRESET_LOAD_SAMPLE_TOO_LONG);
        const std::string& detail = file.GetLoadDetail();
        EXPECT_NE(detail.find("oscillator 1"), std::string::npos) << detail;
        EXPECT_NE(detail.find(std::to_string(c.frames) + " frames"), std::string::npos) << detail;
        EXPECT_NE(detail.find(std::to_string(LIMIT)), std::string::npos) << detail;
        EXPECT_LT(largest, SMALL_BYTES);
        break;
      }
      default:
        FAIL();
    }
    if (!loaded) {
      // The earlier preset and its sample are still what is loaded.
      EXPECT_TRUE(ENGINE_SAMPLES(&engine) == samplesBefore);
      EXPECT_EQ(file.GetAuthor(), "Earlier author");
      EXPECT_EQ(file.GetName(), "Earlier");
      EXPECT_EQ(file.GetPath(), earlierPath);
      EXPECT_EQ(file.GetKind(), 0u);
      EXPECT_EQ(std::memcmp(imageBefore.data(), file.GetBuffer(), PRESET_BYTES), 0);
    }
    unlink(path.c_str());
  }
}

TEST(SampleBlockLimit, TheEngineRefusesASampleFromMemoryLongerThanTheLimit) {
  CGlobalSynth synth;
  CVoiceManager vm(&synth);
  ICommandHandler* engine = &vm;
  // Zeros for up to 2^27 frames, the channels of every case but the small
  // one. The largest count runs past them: a refused sample's frames are
  // never read.
  CZeroMapping frames(size_t{1u << 27} * sizeof(float));
  ASSERT_NE(frames.Data(), nullptr);
  float* zeros = reinterpret_cast<float*>(frames.Data());
  for (const LENGTH_CASE& c : LENGTHS) {
    SCOPED_TRACE(c.name);
    if (c.memory == LENGTH_PASSES) {
      // Copying the limit's 512 MiB is too costly here: the decision all
      // readers share, on its edge.
      EXPECT_TRUE(CSampleLoader::IsWithinLimit(c.frames));
      EXPECT_FALSE(CSampleLoader::IsWithinLimit(uint64_t{c.frames} + 1));
      continue;
    }
    LoadEarlierSample(engine);
    engine->SetSampleRootPitch(0, 50);
    const ENGINE_SAMPLES before(engine);
    float small[2][3];
    std::memcpy(small, SMALL_SAMPLE, sizeof(small));
    float* left = c.frames == 3 ? small[0] : zeros;
    float* right = c.frames == 3 ? small[1] : zeros;
    char name[] = "from memory";
    bool taken;
    size_t largest;
    {
      CAllocationScope scope;
      taken = engine->LoadSampleFromMemory(0, left, right, c.frames, 44100.0f, name);
      largest = scope.LargestBytes();
    }
    switch (c.memory) {
      case LOADED:
        ASSERT_TRUE(taken);
        ExpectSmallSampleOn(engine, 0);
        EXPECT_STREQ(engine->GetLoadedSamplePath(0), "from memory");
        break;
      case EMPTIED: {
        EXPECT_TRUE(taken);
        float *l = nullptr, *r = nullptr;
        unsigned int n = 99;
        engine->GetSample(0, &l, &r, n, nullptr);
        EXPECT_EQ(n, 0u);
        break;
      }
      case TOO_LONG:
        EXPECT_FALSE(taken);
        EXPECT_LT(largest, SMALL_BYTES);
        EXPECT_TRUE(ENGINE_SAMPLES(engine) == before);
        break;
      default:
        FAIL();
    }
  }
}

// A chunk whose oscillator 0 block declares frames, in memory that costs
// nothing for the frames the block holds.
struct LONG_CHUNK {
  std::unique_ptr<CZeroMapping> memory;
  size_t size = 0;
};

LONG_CHUNK MakeChunk(const LENGTH_CASE& c, const Bytes& body) {
  Bytes head;
  PutWord(head, StateChunk::CHUNK_SIGANTURE_V2);
  PutWord(head, StateChunk::CHUNK_CONTROL_WORD_V2);
  PutBlockHeader(head, c.frames);
  if (c.frames == 3) PutSmallFrames(head);
  const uint64_t hole = c.chunk.held == HELD && c.frames != 3 ? uint64_t{c.frames} * 8u : 0u;
  Bytes tail;
  for (int k = 1; k < 4; ++k) PutWord(tail, 0);
  tail.insert(tail.end(), body.begin(), body.end());
  LONG_CHUNK chunk;
  chunk.size = static_cast<size_t>(head.size() + hole + tail.size());
  chunk.memory.reset(new CZeroMapping(chunk.size));
  if (!chunk.memory->Data()) return chunk;
  std::memcpy(chunk.memory->Data(), head.data(), head.size());
  std::memcpy(chunk.memory->Data() + head.size() + hole, tail.data(), tail.size());
  return chunk;
}

TEST(SampleBlockLimit, AStateChunkIsRefusedFromTheLengthItsBlockDeclares) {
  CVstTestHost host;
  CVoiceManager* engine = host.effect->GetVoiceManager();
  // The body of a chunk the instrument wrote: preset, texts, map, trailer.
  const Bytes fresh = GetChunk(host.effect);
  ASSERT_EQ(fresh.size(), StateChunk::CHUNK_BYTES_WITHOUT_SAMPLES + 16);
  const Bytes body(fresh.end() - StateChunk::BODY_BYTES, fresh.end());
  for (const LENGTH_CASE& c : LENGTHS) {
    SCOPED_TRACE(c.name);
    LoadEarlierSample(engine);
    engine->SetFloatParam(PARAM_OSC_LEVEL + 2, 0.375f);
    host.effect->GetEditorObject()->SetPresetName("Earlier");
    const ENGINE_SAMPLES samplesBefore(engine);
    Bytes presetBefore(PRESET_BYTES);
    engine->SavePreset(reinterpret_cast<SYNTH_PRESET*>(presetBefore.data()), 0, 0);

    const LONG_CHUNK chunk = MakeChunk(c, body);
    ASSERT_NE(chunk.memory->Data(), nullptr);
    StateChunk::CHUNK_VIEW view;
    const bool parsed = StateChunk::Parse(chunk.memory->Data(), chunk.size, view);
    if (c.chunk.outcome == LENGTH_PASSES) {
      // Decoding and copying the limit's 512 MiB is too costly here; the
      // reader's check of the whole chunk takes it, frames unread.
      ASSERT_TRUE(parsed);
      EXPECT_TRUE(view.samples[0].present);
      EXPECT_EQ(view.samples[0].frames, c.frames);
      continue;
    }
    VstInt32 taken;
    size_t largest;
    {
      CAllocationScope scope;
      taken = host.effect->setChunk(chunk.memory->Data(), static_cast<VstInt32>(chunk.size));
      largest = scope.LargestBytes();
    }
    switch (c.chunk.outcome) {
      case LOADED:
        ASSERT_EQ(taken, 1);
        ExpectSmallSampleOn(engine, 0);
        EXPECT_STREQ(engine->GetLoadedSamplePath(0), "long");
        break;
      case NOTHING_LOADED:
        ASSERT_EQ(taken, 1);
        EXPECT_TRUE(ENGINE_SAMPLES(engine) == samplesBefore);
        break;
      case TOO_LONG: {
        EXPECT_FALSE(parsed);
        EXPECT_EQ(taken, 0);
        EXPECT_LT(largest, SMALL_BYTES);
        EXPECT_TRUE(ENGINE_SAMPLES(engine) == samplesBefore);
        Bytes presetAfter(PRESET_BYTES);
        engine->SavePreset(reinterpret_cast<SYNTH_PRESET*>(presetAfter.data()), 0, 0);
        EXPECT_TRUE(presetAfter == presetBefore);
        EXPECT_EQ(host.effect->GetEditorObject()->GetPresetName(), "Earlier");
        break;
      }
      default:
        FAIL();
    }
  }
}

}  // namespace

}  // namespace sample_block_limit_test
}  // namespace
