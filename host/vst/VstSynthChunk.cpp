// The state chunk: getChunk writes the instrument's whole state as one block
// of bytes, setChunk reads it back. The reader checks the whole chunk before
// it changes anything, so a refused chunk leaves the instrument as it was.

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/AccessLock.h"
#include "engine/FileUtils.h"
#include "engine/ICommandHandler.h"
#include "engine/ParamHandler.h"
#include "engine/ParamIds.h"
#include "engine/ParamRanges.h"
#include "engine/Params.h"
#include "engine/SoundChange.h"
#include "engine/SynthTypes.h"
#include "engine/VoiceManager.h"
#include "editor/Editor.h"
#include "host/vst/StateChunk.h"
#include "host/vst/VstSynth.h"
#include "osc/SampleLoader.h"
#include "platform/Utf8.h"

namespace StateChunk {

uint32_t ReadWord(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void WriteWord(unsigned char* p, uint32_t word) {
  p[0] = static_cast<unsigned char>(word);
  p[1] = static_cast<unsigned char>(word >> 8);
  p[2] = static_cast<unsigned char>(word >> 16);
  p[3] = static_cast<unsigned char>(word >> 24);
}

namespace {

float ReadFloat(const unsigned char* p) {
  const uint32_t word = ReadWord(p);
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

void WriteFloat(unsigned char* p, float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  WriteWord(p, word);
}

// A text field up to its first zero, never beyond its width.
void ReadText(const unsigned char* field, size_t width, char* out) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  std::memcpy(out, field, n);
  out[n] = 0;
}

// text cut to width - 1 characters; the rest of the field stays zero.
void WriteText(unsigned char* field, size_t width, const char* text) {
  std::memset(field, 0, width);
  if (!text) return;
  // Cut on a character boundary: half a character would make the stored
  // name ill-formed.
  const size_t n = Platform::Utf8PrefixLength(text, strnlen(text, width), width - 1);
  std::memcpy(field, text, n);
}

}  // namespace

bool Parse(const void* data, size_t size, CHUNK_VIEW& view) {
  if (!data || size < 8) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  size_t at = 0;
  view.hasOscSection = ReadWord(bytes) == CHUNK_SIGANTURE_V2 && ReadWord(bytes + 4) == CHUNK_CONTROL_WORD_V2;
  for (CHUNK_SAMPLE& s : view.samples) std::memset(&s, 0, sizeof(s));

  if (view.hasOscSection) {
    at = 8;
    for (CHUNK_SAMPLE& s : view.samples) {
      if (size - at < 4) return false;
      if (ReadWord(bytes + at) == 0) {
        at += 4;
        continue;
      }
      if (size - at < SAMPLE_HEADER_BYTES) return false;
      const unsigned char* block = bytes + at;
      ReadText(block + 4, SAMPLE_NAME_BYTES, s.name);
      s.loopStart = ReadWord(block + 20);
      s.loopEnd = ReadWord(block + 24);
      s.rootPitch = ReadWord(block + 28);
      s.rate = ReadFloat(block + 32);
      s.frames = ReadWord(block + 36);
      at += SAMPLE_HEADER_BYTES;
      if (s.frames == 0) continue;  // nothing to load; the oscillator keeps its sample
      // A sample longer than any the instrument keeps is refused from its
      // declared length, before its frames are decoded or copied.
      if (!CSampleLoader::IsWithinLimit(s.frames)) return false;
      // 64-bit arithmetic: 8 * N cannot wrap for any 32-bit N.
      const uint64_t sampleBytes = static_cast<uint64_t>(s.frames) * 8u;
      if (sampleBytes > static_cast<uint64_t>(size - at)) return false;
      // A rate the player could not step through would freeze or crash it.
      if (!std::isfinite(s.rate) || !(s.rate > 0.0f)) return false;
      if (s.rootPitch > MAX_ROOT_PITCH) s.rootPitch = MAX_ROOT_PITCH;
      s.left = bytes + at;
      s.right = bytes + at + static_cast<size_t>(s.frames) * 4u;
      s.present = true;
      at += static_cast<size_t>(sampleBytes);
    }
  }

  // The body has one of the sizes a writer gave it; any other size is a
  // chunk cut short on its way, whose preset and texts would be read from
  // the wrong bytes.
  const unsigned char* body = bytes + at;
  const size_t remaining = size - at;
  const bool trailer = remaining >= BODY_BYTES && ReadWord(body + BODY_TRAILER_OFFSET) == CHUNK_TRAILER_SIGNATURE &&
                       ReadWord(body + BODY_TRAILER_OFFSET + 4) == CHUNK_TRAILER_CONTROL_WORD;
  view.midiMap = nullptr;
  if (remaining == BODY_BYTES_V1 || remaining == BODY_BYTES_V1_LONG) {
    view.presetVersion = PRESET_VERSION_V1;
    view.presetBytes = PRESET_BYTES_V1;
  } else if (remaining == BODY_BYTES_V2) {
    view.presetVersion = PRESET_VERSION_V2;
    view.presetBytes = PRESET_BYTES_V2;
  } else if (remaining == BODY_MAP_OFFSET || remaining == BODY_BYTES || (remaining > BODY_BYTES && trailer)) {
    // A body of the written size whose trailer is damaged still carries the
    // preset; only the map is left out. A longer body is taken only with
    // the trailer where the layout puts it.
    view.presetVersion = PRESET_VERSION_V3;
    view.presetBytes = PRESET_BYTES_V3;
    if (trailer) view.midiMap = body + BODY_MAP_OFFSET;
  } else {
    return false;
  }
  view.preset = body;
  const unsigned char* texts = body + view.presetBytes;
  ReadText(texts, AUTHOR_BYTES, view.author);
  ReadText(texts + AUTHOR_BYTES, NAME_BYTES, view.name);
  ReadText(texts + AUTHOR_BYTES + NAME_BYTES, PATH_BYTES, view.path);
  return true;
}

}  // namespace StateChunk

using namespace StateChunk;

namespace {

// The name a loaded sample is saved under: a file path gives its file name
// without folder and extension; a bare name (what a restored chunk left)
// stays whole, so that a name with dots survives any number of round trips.
std::string SampleNameOf(const char* path) {
  if (!path) return std::string();
  const std::string text(path);
  if (text.find('/') == std::string::npos) return text;
  return FileUtils::ExtractFileName(text);
}

// A damaged chunk can hold any number where hosts and the modulation expect
// 0..1: the modulatable parameters and every host-visible parameter are
// brought into that range after the load.
void ClampUnitParams(ICommandHandler* commands) {
  auto clamp = [commands](unsigned int id) {
    const float v = commands->GetFloatParam(id);
    if (v < 0.0f) commands->SetFloatParam(id, 0.0f);
    if (v > 1.0f) commands->SetFloatParam(id, 1.0f);
  };
  for (unsigned int id = 0; id < MODULATABLE_PARAM_COUNT; ++id) clamp(id);
  for (int index = 0; index < Params::HOST_PARAM_COUNT; ++index) {
    const int id = Params::VstParamToSynthParam(index);
    if (id >= static_cast<int>(MODULATABLE_PARAM_COUNT)) clamp(static_cast<unsigned int>(id));
  }
}

// What a save takes of the sound in one hold of the engine lock: the preset
// image with its texts, the MIDI map, and the samples, shared.
struct SAVED_STATE {
  std::vector<unsigned char> body;  // preset image, then author, name, path
  unsigned char midiMap[MIDI_MAP_BYTES];
  SAVED_SAMPLE samples[CHUNK_OSC_COUNT];
};

}  // namespace

size_t CVstSynth::WriteState(const std::function<unsigned char*(size_t)>& allocate) {
  ICommandHandler* commands = _Commands();
  CAccessLock* engine = GetEngineLock();
  if (!m_editor || !commands || !engine) return 0;
  SAVED_STATE state;
  state.body.assign(CVstSynth::STAGING_BYTES, 0);
  std::string author, name, path;
  {
    // One hold of bounded length for the whole sound: the image and the map
    // are copied, the samples shared (a change replaces them, never writes
    // them), the texts copied. Everything else is done after it.
    CAutoLock lock(*engine);
    if (commands->SavePreset(reinterpret_cast<SYNTH_PRESET*>(state.body.data()), 0, 0) != PRESET_BYTES_V3) return 0;
    m_editor->GetPresetTexts(author, name, path);
    m_voiceManager->SaveSamples(state.samples);
    m_midiMap.SaveMidiMap(state.midiMap);
  }
  unsigned char* texts = state.body.data() + PRESET_BYTES_V3;
  WriteText(texts, AUTHOR_BYTES, author.c_str());
  WriteText(texts + AUTHOR_BYTES, NAME_BYTES, name.c_str());
  // The sound's file is stored whole or not at all: a path cut to the
  // field would name another file, which a restored editor would show and
  // step from as the sound's own.
  WriteText(texts + AUTHOR_BYTES + NAME_BYTES, PATH_BYTES, path.size() < PATH_BYTES ? path.c_str() : "");

  uint64_t total = CHUNK_BYTES_WITHOUT_SAMPLES;
  for (const SAVED_SAMPLE& o : state.samples) {
    if (!o.sampleMode) {
      total += 4;
      continue;
    }
    const bool data = o.data && o.data->GetLeft() && o.data->GetRight();
    total += SAMPLE_HEADER_BYTES + (data ? static_cast<uint64_t>(o.data->GetFrames()) * 8u : 0u);
  }
  // The size travels as the host's signed 32-bit count.
  if (total > static_cast<uint64_t>(INT_MAX)) return 0;
  unsigned char* chunk = allocate(static_cast<size_t>(total));
  if (!chunk) return 0;

  unsigned char* p = chunk;
  WriteWord(p, CHUNK_SIGANTURE_V2);
  WriteWord(p + 4, CHUNK_CONTROL_WORD_V2);
  p += 8;
  for (const SAVED_SAMPLE& o : state.samples) {
    WriteWord(p, o.sampleMode ? 1 : 0);
    if (!o.sampleMode) {
      p += 4;
      continue;
    }
    const bool data = o.data && o.data->GetLeft() && o.data->GetRight();
    const unsigned int frames = data ? o.data->GetFrames() : 0;
    const std::string sampleName = SampleNameOf(o.path.c_str());
    std::memset(p + 4, 0, SAMPLE_NAME_BYTES);
    std::memcpy(p + 4, sampleName.data(),
                Platform::Utf8PrefixLength(sampleName.data(), sampleName.size(), SAMPLE_NAME_BYTES));
    WriteWord(p + 20, o.loopStart);
    WriteWord(p + 24, o.loopEnd);
    WriteWord(p + 28, o.rootPitch);
    WriteFloat(p + 32, o.data ? o.data->GetSampleRate() : 0.0f);
    WriteWord(p + 36, frames);
    p += SAMPLE_HEADER_BYTES;
    if (frames == 0) continue;
    const float* left = o.data->GetLeft();
    const float* right = o.data->GetRight();
    for (unsigned int i = 0; i < frames; ++i) WriteFloat(p + 4u * i, left[i]);
    p += static_cast<size_t>(frames) * 4u;
    for (unsigned int i = 0; i < frames; ++i) WriteFloat(p + 4u * i, right[i]);
    p += static_cast<size_t>(frames) * 4u;
  }
  std::memcpy(p, state.body.data(), CVstSynth::STAGING_BYTES);
  p += CVstSynth::STAGING_BYTES;
  std::memcpy(p, state.midiMap, MIDI_MAP_BYTES);
  p += MIDI_MAP_BYTES;
  WriteWord(p, CHUNK_TRAILER_SIGNATURE);
  WriteWord(p + 4, CHUNK_TRAILER_CONTROL_WORD);
  return static_cast<size_t>(total);
}

VstInt32 CVstSynth::getChunk(void** data, bool) {
  if (!data || !m_presetBuffer) return 0;
  unsigned char* chunk = nullptr;
  const size_t size = WriteState([&chunk](size_t bytes) {
    chunk = static_cast<unsigned char*>(std::calloc(bytes, 1));
    return chunk;
  });
  if (size == 0) {
    std::free(chunk);
    return 0;
  }
  // The chunk handed out before is freed once it is no longer the
  // instrument's: a host that copies it under the engine lock is done with
  // it when the lock comes free.
  void* previous = nullptr;
  {
    CAutoLock lock(*GetEngineLock());
    previous = m_chunk;
    m_chunk = chunk;
  }
  std::free(previous);
  *data = chunk;
  return static_cast<VstInt32>(size);
}

VstInt32 CVstSynth::setChunk(void* data, VstInt32 byteSize, bool) {
  ICommandHandler* commands = _Commands();
  if (!data || byteSize < 8 || !m_editor || !commands) return 0;

  // Everything is checked before anything changes.
  CHUNK_VIEW view;
  if (!Parse(data, static_cast<size_t>(byteSize), view)) return 0;

  // The image the engine loads: the body's preset bytes, the rest zero.
  std::vector<unsigned char> image(PRESET_BYTES_V3, 0);
  std::memcpy(image.data(), view.preset, view.presetBytes);
  SOUND_CHANGE change;
  change.image = reinterpret_cast<SYNTH_PRESET*>(image.data());
  change.version = view.presetVersion;
  // The samples as the engine keeps them, made here before any lock (the
  // chunk's floats may be unaligned: they are decoded, not cast).
  for (unsigned int k = 0; k < CHUNK_OSC_COUNT; ++k) {
    const CHUNK_SAMPLE& s = view.samples[k];
    SOUND_SAMPLE& sample = change.samples[k];
    if (!view.hasOscSection) {
      sample.action = SOUND_SAMPLE_DEFAULT_ROOT;
      continue;
    }
    if (!s.present) continue;
    std::shared_ptr<CSampleLoader> loader;
    {
      std::vector<float> left(s.frames), right(s.frames);
      for (uint32_t i = 0; i < s.frames; ++i) {
        left[i] = ReadFloat(s.left + 4u * i);
        right[i] = ReadFloat(s.right + 4u * i);
      }
      loader.reset(new (std::nothrow) CSampleLoader);
      // A sample the engine cannot take (out of memory) leaves the
      // oscillator's own, as before.
      if (!loader || !loader->LoadFromMemory(left.data(), right.data(), s.frames, s.rate)) continue;
    }
    sample.action = SOUND_SAMPLE_REPLACE;
    sample.data = std::move(loader);
    sample.name = s.name;
    sample.loopStart = s.loopStart;
    sample.loopEnd = s.loopEnd;
    sample.rootPitch = s.rootPitch;
  }

  // The sound's file in the form the editor names files in (a state saved
  // before that form may hold "//" or "." parts): a state saved from this
  // one names it alike.
  const std::string author(view.author), name(view.name), path(FileUtils::AbsolutePath(view.path));
  const unsigned char* midiMap = view.midiMap;
  // The rest of the sound goes in with the preset and samples, in the same
  // hold of the engine lock: the values clamped (so no block plays them
  // unclamped), the MIDI map (the render thread reads it for every
  // controller), and the texts a save reads.
  change.underLock = [this, commands, midiMap, &author, &name, &path]() {
    ClampUnitParams(commands);
    if (midiMap) m_midiMap.LoadMidiMap(midiMap);
    m_editor->RecordHostTexts(author, name, path);
  };
  // The editor takes the preset's texts and rereads its controls on its own
  // thread: at once when that is this thread or no window is open, else at
  // the window's next idle. Before another change can begin.
  change.afterLock = [this, &author, &name, &path]() { m_editor->RestoreFromHost(author, name, path); };
  return m_voiceManager->ChangeSound(change) ? 1 : 0;
}
