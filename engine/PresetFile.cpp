#include "engine/PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/ICommandHandler.h"
#include "engine/IGlobalSynth.h"
#include "engine/ParamHandler.h"
#include "engine/ParamIds.h"
#include "engine/PresetKinds.h"
#include "engine/SafeFile.h"
#include "engine/SoundChange.h"
#include "osc/SampleLoader.h"
#include "osc/WaveTable.h"
#include "tables/PresetFactory.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

const char PRESET_LOAD_FROM_DEFAULT_PRESET[] = "?";
const char PRESET_LOAD_FACTORY_RESET[] = "??";

namespace {

// The number of sample blocks in a whole preset file: _Parse reads and _WriteImage writes exactly
// this many, one per oscillator.
const unsigned int OSC_COUNT_IN_FILE = 4;
// BodyBytes' lengths for versions 1 and 2. A whole preset of either version must hold at least
// this many bytes after its author, and bytes past it are left unread.
const unsigned int BODY_BYTES_V1 = 6148;
const unsigned int BODY_BYTES_V2 = 6420;
// A built-in wave reference file is three little-endian words: the version, the kind and the wave
// index, in the order LoadWaveTable reads them.
const unsigned int WAVE_REF_BYTES = 12;
// The root pitch each oscillator is given when a whole preset carries no sample blocks.
const unsigned int DEFAULT_ROOT_PITCH = 60;
// Built-in waves are modes 0-54; mode 55 is the user wavetable.
const unsigned int BUILT_IN_WAVE_COUNT = 55;
const char FACTORY_AUTHOR[] = "Factory reset";
const char FACTORY_NAME[] = "Default";
const char UNKNOWN_AUTHOR[] = "Unknown author";

// The first word alone tells a preset file apart: any other value is refused as
// PRESET_LOAD_BAD_VERSION before anything more is read.
bool IsKnownVersion(unsigned int v) {
  return v == PRESET_VERSION_V1 || v == PRESET_VERSION_V2 || v == PRESET_VERSION_V3;
}

// Body length of a version: the longest body a file of it holds.
unsigned int BodyBytes(unsigned int version) {
  // A version 3 file may fill the whole image, PRESET_BYTES.
  return version == PRESET_VERSION_V1 ? BODY_BYTES_V1 : version == PRESET_VERSION_V2 ? BODY_BYTES_V2 : PRESET_BYTES;
}

// Assembles the word byte by byte, so the result does not depend on the host's byte order: the
// bytes 01 02 00 00 give 0x0201 = 513.
uint32_t Word(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// The inverse of Word: 513 is written as 01 02 00 00.
void PutWord(unsigned char* b, uint32_t w) {
  b[0] = static_cast<unsigned char>(w);
  b[1] = static_cast<unsigned char>(w >> 8);
  b[2] = static_cast<unsigned char>(w >> 16);
  b[3] = static_cast<unsigned char>(w >> 24);
}

// memcpy copies the bit pattern as it is, so NaNs and infinities survive a round trip through
// FloatToWord and back unchanged.
float WordToFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof(f));
  return f;
}

uint32_t FloatToWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof(w));
  return w;
}

// The preset writer over the shared safe file: the target is never left
// truncated and a failure is named in error.
class CSafeFileWriter {
 public:
  // The error string is held by reference: the open and the commit report into the caller's
  // string, which SaveToFile passes as m_saveError.
  CSafeFileWriter(const std::string& path, std::string& error) : m_error(error) { m_file.Open(path, m_error); }
  bool IsOpen() const { return m_file.IsOpen(); }
  void Write(const void* data, size_t bytes) { m_file.Write(data, bytes); }
  void WriteWord(uint32_t w) {
    unsigned char b[4];
    PutWord(b, w);
    Write(b, 4);
  }
  // Writes floats in little-endian order.
  void WriteFloats(const float* data, size_t count) {
    unsigned char chunk[4096];
    while (count > 0) {
      // Up to 1024 floats (4096 bytes) are staged per pass: 2500 floats go out as 1024, 1024 and
      // 452. A count of 0 writes nothing and never touches data.
      const size_t n = count < sizeof(chunk) / 4 ? count : sizeof(chunk) / 4;
      for (size_t i = 0; i < n; ++i) PutWord(chunk + 4 * i, FloatToWord(data[i]));
      Write(chunk, 4 * n);
      data += n;
      count -= n;
    }
  }
  // False (target untouched) on any failure along the way.
  bool Finish() { return m_file.Commit(m_error); }

 private:
  CSafeFile m_file;
  std::string& m_error;
};

// The same writes into memory.
class CMemoryWriter {
 public:
  // Appends to the caller's vector, which must outlive the writer. Nothing is cleared here; the
  // Save...ToMemory callers clear it first.
  explicit CMemoryWriter(std::vector<unsigned char>& out) : m_out(out) {}
  void Write(const void* data, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (bytes > 0) m_out.insert(m_out.end(), p, p + bytes);
  }
  void WriteWord(uint32_t w) {
    unsigned char b[4];
    PutWord(b, w);
    Write(b, 4);
  }
  void WriteFloats(const float* data, size_t count) {
    // Writes word by word with no staging buffer and gives the same bytes as
    // CSafeFileWriter::WriteFloats.
    for (size_t i = 0; i < count; ++i) WriteWord(FloatToWord(data[i]));
  }

 private:
  std::vector<unsigned char>& m_out;
};

}  // namespace

// A value that matches no case falls through to "unreadable".
const char* CPresetFile::DescribeLoadError(PRESET_LOAD_ERROR error) {
  switch (error) {
    case PRESET_LOAD_OK: return "no problem";
    case PRESET_LOAD_CANNOT_OPEN: return "cannot be opened";
    case PRESET_LOAD_TOO_SHORT: return "too short to be a preset file";
    case PRESET_LOAD_BAD_VERSION: return "wrong magic: not a preset file of a known version";
    case PRESET_LOAD_BAD_KIND: return "unknown preset kind";
    case PRESET_LOAD_BAD_SAMPLE_BLOCK: return "damaged oscillator sample block";
    case PRESET_LOAD_SHORT_BODY: return "cut short: the parameter block is incomplete";
    case PRESET_LOAD_OUT_OF_MEMORY: return "not enough memory to read it";
    case PRESET_LOAD_NOT_WHOLE: return "a module preset, not a whole preset";
    case PRESET_LOAD_SAMPLE_REFUSED: return "the engine could not take its samples";
    case PRESET_LOAD_BAD_WAVE: return "named .wav, but not a WAV file a wavetable can be read from";
    case PRESET_LOAD_SAMPLE_TOO_LONG: return "a sample longer than the instrument can load";
    case PRESET_LOAD_CANCELLED: return "cancelled";
    case PRESET_LOAD_WRONG_KIND: return "the wrong kind of file";
  }
  return "unreadable";
}

const char* CPresetFile::DescribeKind(unsigned int kind) {
  // Indexed by kind number, so the order must follow the kinds from 0 (a whole preset) up to
  // PRESET_KIND_LAST. More entries than the array size fail to compile; fewer would leave null
  // entries.
  static const char* const KINDS[PRESET_KIND_LAST + 1] = {
      "a whole preset",      "an MSEG preset",     "an Arpeggiator preset", "a Trancegate preset",
      "an FX Matrix preset", "a Reverb preset",    "a Delay preset",        "an Echoes preset",
      "a Chorus preset",     "a Flanger preset",   "a Phaser preset",       "a Distortion preset",
      "a Tremolo preset",    "an EQ preset",       "a MIDI CC map",         "a GrainShifter preset",
      "a wavetable",         "a reference to a built-in wave",
  };
  // Kinds past the table get a fixed text, so a kind word from a damaged file can still be
  // described.
  return kind <= PRESET_KIND_LAST ? KINDS[kind] : "a file of an unknown kind";
}

// ANY_KIND takes every kind and WAVE_KINDS takes both wave kinds. Any other negative value takes
// none, and a non-negative value takes only the kind it names.
bool CPresetFile::_KindTaken(int asked, unsigned int kind) {
  if (asked == ANY_KIND) return true;
  if (asked == WAVE_KINDS) return kind == PRESET_KIND_WAVETABLE || kind == PRESET_KIND_WAVE_REF;
  return asked >= 0 && kind == static_cast<unsigned int>(asked);
}

// Text for the wrong-kind message. Both callers reach it only after _KindTaken has refused, so
// asked is never ANY_KIND here.
std::string CPresetFile::_DescribeAsked(int asked) {
  if (asked == WAVE_KINDS)
    return std::string(DescribeKind(PRESET_KIND_WAVETABLE)) + " or " + DescribeKind(PRESET_KIND_WAVE_REF);
  return DescribeKind(static_cast<unsigned int>(asked));
}

// Takes a snapshot of the image, version, kind and texts for Restore. It returns false, leaving
// kept.image empty, when the copy cannot be allocated.
bool CPresetFile::Keep(KEPT& kept) const {
  kept.image.reset(new (std::nothrow) SYNTH_PRESET);
  if (!kept.image) return false;
  std::memcpy(kept.image.get(), m_buffer, PRESET_BYTES);
  kept.version = m_version;
  kept.kind = m_kind;
  // Only the texts are copied under m_textLock, matching the getters and setters; the image is
  // copied without it.
  std::lock_guard<std::mutex> texts(m_textLock);
  kept.author = m_author;
  kept.name = m_name;
  kept.path = m_path;
  return true;
}

void CPresetFile::Restore(const KEPT& kept) {
  // A kept state whose allocation failed restores nothing and leaves the current state as it is.
  if (!kept.image) return;
  std::memcpy(m_buffer, kept.image.get(), PRESET_BYTES);
  m_version = kept.version;
  m_kind = kept.kind;
  std::lock_guard<std::mutex> texts(m_textLock);
  m_author = kept.author;
  m_name = kept.name;
  m_path = kept.path;
}

// Gives, for example, "the wrong kind of file: " followed by the detail set where the kind was
// refused.
std::string CPresetFile::DescribeLoadFailure() const {
  std::string text = DescribeLoadError(m_loadError);
  if (!m_loadDetail.empty()) text += ": " + m_loadDetail;
  return text;
}

// One oscillator sample block as read; the name has room for a terminator.
struct SAMPLE_BLOCK {
  bool isSample = false;
  // SAMPLE_NAME_BYTES bytes are read raw; the extra byte, set to 0 after reading, ends the string
  // even when the file fills every byte.
  char name[CPresetFile::SAMPLE_NAME_BYTES + 1] = {0};
  unsigned int loopStart = 0;
  unsigned int loopEnd = 0;
  unsigned int rootPitch = 0;
  float rate = 0.0f;
  // A block that declares 0 frames carries no channel data: left and right stay empty and _Commit
  // skips the block.
  unsigned int frames = 0;
  // These own the decoded channels until _Commit has handed them on. The sink path frees them
  // right after the engine-side copy is made.
  std::unique_ptr<float[]> left;
  std::unique_ptr<float[]> right;
};

struct CPresetFile::PARSED {
  PRESET_LOAD_ERROR error = PRESET_LOAD_OK;
  std::string detail;
  unsigned int version = 0;
  unsigned int kind = 0;
  // True only when the signature pair was found. Without it, _Commit gives every oscillator the
  // default root pitch instead of loading a sample.
  bool hasSampleBlocks = false;
  SAMPLE_BLOCK samples[OSC_COUNT_IN_FILE];
  // Read only for whole presets. The extra byte ends the string, as with the sample name.
  char author[AUTHOR_BYTES + 1] = {0};
  // The new image: the old buffer with the body read over its start.
  std::unique_ptr<SYNTH_PRESET> body;
};

// Sequential byte source that knows how much is left.
class CPresetFile::CReader {
 public:
  virtual ~CReader() = default;
  virtual bool Read(void* data, size_t bytes) = 0;
  // Moves back over bytes just read.
  virtual bool Back(size_t bytes) = 0;
  // The bytes left before the end. _Parse checks each declared sample length against this before
  // it allocates.
  virtual uint64_t Remaining() const = 0;
  bool ReadWord(uint32_t& w) {
    unsigned char b[4];
    if (!Read(b, 4)) return false;
    w = Word(b);
    return true;
  }
  // count little-endian floats.
  bool ReadFloats(float* data, size_t count) {
    // Uses the same 1024-float chunking as the writer. A short read fails the whole call and may
    // leave data partly filled.
    unsigned char chunk[4096];
    while (count > 0) {
      const size_t n = count < sizeof(chunk) / 4 ? count : sizeof(chunk) / 4;
      if (!Read(chunk, 4 * n)) return false;
      for (size_t i = 0; i < n; ++i) data[i] = WordToFloat(Word(chunk + 4 * i));
      data += n;
      count -= n;
    }
    return true;
  }
};

class CPresetFile::CFileReader : public CPresetFile::CReader {
 public:
  // Opens the path, then refuses anything fstat does not report as a regular file. On refusal
  // m_file is null and IsOpen is false.
  explicit CFileReader(const char* path) {
    m_file = Platform::OpenRegularFile(path);
    if (!m_file) return;
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
      fclose(m_file);
      m_file = nullptr;
      return;
    }
    // The size is fixed at open, so Read never goes past it even if the file grows later.
    m_size = static_cast<uint64_t>(st.st_size);
  }
  ~CFileReader() override {
    if (m_file) fclose(m_file);
  }
  bool IsOpen() const { return m_file != nullptr; }
  bool Read(void* data, size_t bytes) override {
    // A request beyond the recorded size fails without reading, and m_pos moves only after a full
    // read.
    if (bytes > Remaining() || fread(data, 1, bytes, m_file) != bytes) return false;
    m_pos += bytes;
    return true;
  }
  bool Back(size_t bytes) override {
    // Only bytes already read can be stepped back over; _Parse uses this to give back the 8 bytes
    // of a signature pair that was not there.
    if (bytes > m_pos || fseeko(m_file, -static_cast<off_t>(bytes), SEEK_CUR) != 0) return false;
    m_pos -= bytes;
    return true;
  }
  uint64_t Remaining() const override { return m_pos < m_size ? m_size - m_pos : 0; }

 private:
  FILE* m_file = nullptr;
  uint64_t m_size = 0;
  uint64_t m_pos = 0;
};

class CPresetFile::CMemoryReader : public CPresetFile::CReader {
 public:
  // The data is not copied: the caller's bytes must stay valid while the reader is in use.
  CMemoryReader(const void* data, size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(size) {}
  bool Read(void* data, size_t bytes) override {
    // m_pos never exceeds m_size, so m_size - m_pos cannot wrap, and any read past the end is
    // refused.
    if (bytes > m_size - m_pos) return false;
    if (bytes > 0) std::memcpy(data, m_data + m_pos, bytes);
    m_pos += bytes;
    return true;
  }
  bool Back(size_t bytes) override {
    if (bytes > m_pos) return false;
    m_pos -= bytes;
    return true;
  }
  uint64_t Remaining() const override { return m_size - m_pos; }

 private:
  const unsigned char* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// The buffer starts value-initialised, then Reset(nullptr, true) puts in the factory image,
// version 3, the whole-preset kind and the factory texts. No default preset is read at
// construction.
CPresetFile::CPresetFile(IGlobalSynth* synth) : m_synth(synth), m_buffer(new SYNTH_PRESET()) { Reset(nullptr, true); }

CPresetFile::~CPresetFile() { delete m_buffer; }

// Returns copies, so a caller holds no reference into text that another load may change.
std::string CPresetFile::GetAuthor() const {
  std::lock_guard<std::mutex> texts(m_textLock);
  return m_author;
}

std::string CPresetFile::GetName() const {
  std::lock_guard<std::mutex> texts(m_textLock);
  return m_name;
}

std::string CPresetFile::GetPath() const {
  std::lock_guard<std::mutex> texts(m_textLock);
  return m_path;
}

void CPresetFile::SetAuthor(const std::string& author) {
  std::lock_guard<std::mutex> texts(m_textLock);
  m_author = author;
}

void CPresetFile::SetName(const std::string& name) {
  std::lock_guard<std::mutex> texts(m_textLock);
  m_name = name;
}

void CPresetFile::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> texts(m_textLock);
  m_path = path;
}

// With factory false, the user's default preset is tried first, and the factory image is used only
// when that load fails. Either way the kind ends up as a whole preset.
void CPresetFile::Reset(ICommandHandler* handler, bool factory) {
  if (factory || !_LoadDefault(handler)) {
    std::memcpy(m_buffer, &PRESET_FACTORY_RESET, PRESET_BYTES);
    m_version = PRESET_VERSION_V3;
    // When the default preset does load, its author and name come from _Commit instead.
    SetAuthor(FACTORY_AUTHOR);
    SetName(FACTORY_NAME);
  }
  m_kind = PRESET_KIND_SYNTH;
}

bool CPresetFile::_LoadDefault(ICommandHandler* handler) {
  // Only a real file counts as a default preset: an empty path, "?" or "??"
  // mean none (a default of "?" would otherwise load itself without end),
  // and the file must hold a whole preset.
  if (!m_synth || m_inDefault) return false;
  const std::string path = m_synth->GetDefaultPresetPath();
  if (path.empty() || path == PRESET_LOAD_FROM_DEFAULT_PRESET || path == PRESET_LOAD_FACTORY_RESET) return false;
  if (FileUtils::IsWavePath(path)) return false;
  m_inDefault = true;
  // The path is put back afterwards, because _Commit sets it to the default file's path.
  const std::string keepPath = GetPath();
  // wholeOnly makes a module preset used as the default fail with PRESET_LOAD_NOT_WHOLE, so Reset
  // falls back to the factory image.
  const bool ok = _LoadPresetPath(handler, path.c_str(), true);
  SetPath(keepPath);
  m_inDefault = false;
  return ok;
}

bool CPresetFile::LoadFromFile(ICommandHandler* handler, const char* path, const char* filter,
                               const char* extension, const char* folder, int kind) {
  // The path is held whole: a long one is read as named or not at all,
  // never as the shorter name of another file.
  std::string chosen;
  // This stays the outcome for any path that the later steps do not settle otherwise.
  m_loadError = PRESET_LOAD_CANNOT_OPEN;
  m_loadDetail.clear();
  m_askedPath.clear();
  if (path) {
    chosen = path;
  } else if (!FileUtils::ShowLoadFileDialog(chosen, filter, extension, folder)) {
    m_loadError = PRESET_LOAD_CANCELLED;
    return false;
  }
  const char* pathBuffer = chosen.c_str();
  m_askedPath = chosen;

  // m_askedPath records the file that was asked for. The two sentinels name no file, so it is left
  // empty for them.
  if (std::strcmp(pathBuffer, PRESET_LOAD_FROM_DEFAULT_PRESET) == 0 ||
      std::strcmp(pathBuffer, PRESET_LOAD_FACTORY_RESET) == 0)
    m_askedPath.clear();
  if (std::strcmp(pathBuffer, PRESET_LOAD_FROM_DEFAULT_PRESET) == 0) {
    // Reset may load the default preset file and set the path to it; the path is cleared
    // afterwards so that it names no file.
    Reset(handler, false);
    SetPath(std::string());
    m_loadError = PRESET_LOAD_OK;
    return true;
  }
  if (std::strcmp(pathBuffer, PRESET_LOAD_FACTORY_RESET) == 0) {
    Reset(handler, true);
    SetPath(std::string());
    m_loadError = PRESET_LOAD_OK;
    return true;
  }
  if (FileUtils::IsWavePath(pathBuffer)) {
    // A wave file holds a wavetable or a built-in wave reference: where
    // another kind was asked for, it is not read at all.
    if (!_KindTaken(kind, PRESET_KIND_WAVETABLE) && !_KindTaken(kind, PRESET_KIND_WAVE_REF)) {
      m_loadError = PRESET_LOAD_WRONG_KIND;
      m_loadDetail = "a wave file, where " + _DescribeAsked(kind) + " was asked for";
      return false;
    }
    const bool ok = LoadWaveTable(pathBuffer);
    // LoadWaveTable sets only m_loadDetail, so the error code is set here from its outcome.
    m_loadError = PRESET_LOAD_OK;
    if (!ok) {
      // Whether the file opened at all, so that a damaged one is not said
      // to be missing.
      FILE* file = Platform::OpenRegularFile(pathBuffer);
      m_loadError = file ? PRESET_LOAD_BAD_WAVE : PRESET_LOAD_CANNOT_OPEN;
      if (file) fclose(file);
    }
    return ok;
  }
  return _LoadPresetPath(handler, pathBuffer, false, kind);
}

bool CPresetFile::_LoadPresetPath(ICommandHandler* handler, const char* path, bool wholeOnly, int kind) {
  // A nested default-preset read restores the error and detail that were there before it, so a
  // load that the caller asked for keeps its own result.
  const PRESET_LOAD_ERROR outer = m_loadError;
  const std::string outerDetail = m_loadDetail;
  const bool ok = _LoadPresetPathChecked(handler, path, wholeOnly, kind);
  // A default preset read on the way (Reset) does not hide the outcome of
  // the file asked for.
  if (m_inDefault) {
    m_loadError = outer;
    m_loadDetail = outerDetail;
  }
  return ok;
}

bool CPresetFile::_LoadPresetPathChecked(ICommandHandler* handler, const char* path, bool wholeOnly, int kind) {
  m_loadError = PRESET_LOAD_CANNOT_OPEN;
  CFileReader reader(path);
  if (!reader.IsOpen()) return false;
  PARSED parsed;
  const bool read = _Parse(reader, parsed);
  m_loadError = parsed.error;
  m_loadDetail = parsed.detail;
  if (!read) return false;
  // The whole-only test comes before the kind test, so a module preset read as the default reports
  // NOT_WHOLE rather than WRONG_KIND.
  if (wholeOnly && parsed.kind != PRESET_KIND_SYNTH) {
    m_loadError = PRESET_LOAD_NOT_WHOLE;
    return false;
  }
  // Checked before the commit: a whole preset's samples would reach the
  // engine there.
  if (!_KindTaken(kind, parsed.kind)) {
    m_loadError = PRESET_LOAD_WRONG_KIND;
    m_loadDetail = std::string(DescribeKind(parsed.kind)) + ", where " + _DescribeAsked(kind) + " was asked for";
    return false;
  }
  // A failure inside _Commit leaves the image and texts as they were.
  return _Commit(handler, parsed, path);
}

// Reads a whole preset into a SOUND_CHANGE instead of going through a command handler: the samples
// are decoded into the change, and the texts are set at once.
bool CPresetFile::ReadSound(const char* path, SOUND_CHANGE& change) {
  m_loadError = PRESET_LOAD_CANNOT_OPEN;
  m_loadDetail.clear();
  if (!path) return false;
  // Runs read with the samples it decodes going to a change of its own,
  // then hands them to change with this object's image and version.
  auto readInto = [this, &change](auto read) {
    SOUND_CHANGE taken;
    SOUND_CHANGE* outer = m_soundSink;
    // While read runs, a nested _Commit (a file read, or the default preset read by Reset)
    // delivers its samples to taken. The outer sink is put back whether read succeeds or not.
    m_soundSink = &taken;
    const bool ok = read();
    m_soundSink = outer;
    if (!ok) return false;
    change.image = m_buffer;
    change.version = m_version;
    for (unsigned int osc = 0; osc < OSC_COUNT_IN_FILE; ++osc) change.samples[osc] = std::move(taken.samples[osc]);
    return true;
  };
  const bool factory = std::strcmp(path, PRESET_LOAD_FACTORY_RESET) == 0;
  if (factory || std::strcmp(path, PRESET_LOAD_FROM_DEFAULT_PRESET) == 0) {
    // The user's default preset (its samples decoded as a file's are) or,
    // without a usable one, the factory image.
    readInto([&] {
      Reset(nullptr, factory);
      return true;
    });
    SetPath(std::string());
    m_loadError = PRESET_LOAD_OK;
    return true;
  }
  if (FileUtils::IsWavePath(path)) {
    // A wavetable is read as LoadFromFile reads it, so that a damaged one
    // is told as such; a readable one is no whole preset.
    if (LoadFromFile(nullptr, path, nullptr, nullptr)) m_loadError = PRESET_LOAD_NOT_WHOLE;
    return false;
  }
  CFileReader reader(path);
  if (!reader.IsOpen()) return false;
  PARSED parsed;
  const bool read = _Parse(reader, parsed);
  m_loadError = parsed.error;
  m_loadDetail = parsed.detail;
  if (!read) return false;
  if (parsed.kind != PRESET_KIND_SYNTH) {
    m_loadError = PRESET_LOAD_NOT_WHOLE;
    return false;
  }
  // deferTexts is false, so the texts are set right away instead of travelling with the change.
  return readInto([&] { return _Commit(nullptr, parsed, path, false); });
}

bool CPresetFile::LoadFromMemory(ICommandHandler* handler, const void* data, size_t size, const char* path) {
  // Null data with a positive size is refused. Null data with size 0 reaches the parser, which
  // fails with TOO_SHORT.
  m_loadError = PRESET_LOAD_TOO_SHORT;
  if (!data && size > 0) return false;
  CMemoryReader reader(data, size);
  PARSED parsed;
  const bool read = _Parse(reader, parsed);
  m_loadError = parsed.error;
  m_loadDetail = parsed.detail;
  if (!read) return false;
  // Memory loads have no kind filter: a module block from memory is committed just as a whole
  // preset is.
  return _Commit(handler, parsed, path ? path : "");
}

bool CPresetFile::_Parse(CReader& reader, PARSED& parsed) {
  // fail sets only the error code; a detail is filled in only for the too-long sample case.
  auto fail = [&parsed](PRESET_LOAD_ERROR error) {
    parsed.error = error;
    return false;
  };
  uint32_t version = 0;
  uint32_t kind = 0;
  if (!reader.ReadWord(version)) return fail(PRESET_LOAD_TOO_SHORT);
  if (!IsKnownVersion(version)) return fail(PRESET_LOAD_BAD_VERSION);
  if (!reader.ReadWord(kind)) return fail(PRESET_LOAD_TOO_SHORT);
  if (kind > PRESET_KIND_LAST) return fail(PRESET_LOAD_BAD_KIND);
  parsed.version = version;
  parsed.kind = kind;

  if (kind == PRESET_KIND_SYNTH) {
    // The sample blocks are present only after the signature pair.
    uint32_t signature = 0;
    uint32_t control = 0;
    if (!reader.ReadWord(signature) || !reader.ReadWord(control)) return fail(PRESET_LOAD_SHORT_BODY);
    // A file without the pair has its author right after the kind. Its first 8 author bytes were
    // read as the pair and are given back by Back(8).
    if (signature == CHUNK_SIGANTURE_V2 && control == CHUNK_CONTROL_WORD_V2) {
      parsed.hasSampleBlocks = true;
      for (SAMPLE_BLOCK& block : parsed.samples) {
        uint32_t isSample = 0;
        // isSample must be exactly 0 or 1; any other value marks the block as damaged.
        if (!reader.ReadWord(isSample) || isSample > 1) return fail(PRESET_LOAD_BAD_SAMPLE_BLOCK);
        if (isSample == 0) continue;
        block.isSample = true;
        uint32_t rate = 0;
        if (!reader.Read(block.name, SAMPLE_NAME_BYTES) || !reader.ReadWord(block.loopStart) ||
            !reader.ReadWord(block.loopEnd) || !reader.ReadWord(block.rootPitch) || !reader.ReadWord(rate) ||
            !reader.ReadWord(block.frames))
          return fail(PRESET_LOAD_BAD_SAMPLE_BLOCK);
        block.name[SAMPLE_NAME_BYTES] = 0;
        block.rate = WordToFloat(rate);
        // A zero-frame block ends after its header, and the next block follows it directly.
        if (block.frames == 0) continue;
        // A sample longer than any the instrument keeps is refused from its
        // declared length, before its frames are read or memory is taken
        // for them, whatever the file holds.
        if (!CSampleLoader::IsWithinLimit(block.frames)) {
          // The oscillator is counted from 1: &block - parsed.samples is its index 0-3.
          parsed.detail = "the sample of oscillator " + std::to_string(&block - parsed.samples + 1) + " is " +
                          std::to_string(block.frames) + " frames long; at most " +
                          std::to_string(CSampleLoader::MAX_FRAMES) + " frames can be loaded";
          return fail(PRESET_LOAD_SAMPLE_TOO_LONG);
        }
        // Two channels of frames floats must fit in what is left, and the
        // rate must be usable; both come from the file.
        if (!std::isfinite(block.rate) || !(block.rate > 0.0f)) return fail(PRESET_LOAD_BAD_SAMPLE_BLOCK);
        // Each frame takes 8 bytes, 4 per channel, so 100,000 frames need 800,000 bytes left. A
        // shorter file fails here, so a false length never causes a large allocation.
        if (static_cast<uint64_t>(block.frames) * 8u > reader.Remaining()) return fail(PRESET_LOAD_BAD_SAMPLE_BLOCK);
        // nothrow makes a length that is allowed but cannot be allocated report OUT_OF_MEMORY
        // instead of throwing.
        block.left.reset(new (std::nothrow) float[block.frames]);
        block.right.reset(new (std::nothrow) float[block.frames]);
        if (!block.left || !block.right) return fail(PRESET_LOAD_OUT_OF_MEMORY);
        if (!reader.ReadFloats(block.left.get(), block.frames) || !reader.ReadFloats(block.right.get(), block.frames))
          return fail(PRESET_LOAD_BAD_SAMPLE_BLOCK);
      }
    } else if (!reader.Back(8)) {
      return fail(PRESET_LOAD_SHORT_BODY);
    }
    if (!reader.Read(parsed.author, AUTHOR_BYTES)) return fail(PRESET_LOAD_SHORT_BODY);
    parsed.author[AUTHOR_BYTES] = 0;
  }

  // The body lands at the start of a copy of the current image; a module
  // block must be whole, a preset body must have its version's full length.
  const uint64_t left = reader.Remaining();
  const unsigned int bodyMax = BodyBytes(version);
  // For example, a version 2 whole preset with 7000 bytes left reads 6420 and ignores the rest,
  // while one with 6000 left fails with SHORT_BODY. A module block's bytes are also capped at its
  // version's body length.
  const unsigned int bytes = left < bodyMax ? static_cast<unsigned int>(left) : bodyMax;
  const unsigned int required =
      kind == PRESET_KIND_SYNTH ? bodyMax : CParamHandler::GetModuleBlockBytes(version, kind);
  // A required length of 0 means the version and kind have no block to read, and the file is
  // refused as a bad kind.
  if (required == 0) return fail(PRESET_LOAD_BAD_KIND);
  if (bytes < required) return fail(PRESET_LOAD_SHORT_BODY);
  parsed.body.reset(new (std::nothrow) SYNTH_PRESET);
  if (!parsed.body) return fail(PRESET_LOAD_OUT_OF_MEMORY);
  // The body is read over a copy of the current image, so words past what the file gives keep
  // their current values.
  std::memcpy(parsed.body.get(), m_buffer, PRESET_BYTES);
  unsigned char* body = reinterpret_cast<unsigned char*>(parsed.body->data);
  // The image's little-endian words are the floats as they stand on the
  // little-endian hosts the instrument runs on.
  if (!reader.Read(body, bytes)) return fail(PRESET_LOAD_SHORT_BODY);
  return true;
}

bool CPresetFile::_Commit(ICommandHandler* handler, PARSED& parsed, const char* path, bool deferTexts) {
  // A sink is used only for a whole preset while ReadSound has set one. Otherwise the handler
  // takes the samples, and with neither, no samples are delivered.
  SOUND_CHANGE* sink = parsed.kind == PRESET_KIND_SYNTH ? m_soundSink : nullptr;
  SOUND_SAMPLE samples[OSC_COUNT_IN_FILE];
  if (sink) {
    // Each sample as the engine keeps it, made here rather than under the
    // engine's lock; the file's copy goes as soon as it is made.
    for (unsigned int osc = 0; osc < OSC_COUNT_IN_FILE; ++osc) {
      SAMPLE_BLOCK& block = parsed.samples[osc];
      SOUND_SAMPLE& sample = samples[osc];
      if (!parsed.hasSampleBlocks) {
        // A file with no sample blocks resets every oscillator to the default root pitch, matching
        // the handler branch below.
        sample.action = SOUND_SAMPLE_DEFAULT_ROOT;
        continue;
      }
      // An oscillator without a sample keeps its default-constructed SOUND_SAMPLE.
      if (!block.isSample || block.frames == 0) continue;
      std::shared_ptr<CSampleLoader> loader(new (std::nothrow) CSampleLoader);
      if (!loader || !loader->LoadFromMemory(block.left.get(), block.right.get(), block.frames, block.rate)) {
        // Failing here returns before the image changes, so the buffer and texts stay as they
        // were.
        m_loadError = PRESET_LOAD_SAMPLE_REFUSED;
        return false;
      }
      block.left.reset();
      block.right.reset();
      sample.action = SOUND_SAMPLE_REPLACE;
      sample.data = std::move(loader);
      sample.name = block.name;
      sample.loopStart = block.loopStart;
      sample.loopEnd = block.loopEnd;
      sample.rootPitch = block.rootPitch;
    }
  } else if (handler && parsed.kind == PRESET_KIND_SYNTH) {
    for (unsigned int osc = 0; osc < OSC_COUNT_IN_FILE; ++osc) {
      SAMPLE_BLOCK& block = parsed.samples[osc];
      if (!parsed.hasSampleBlocks) {
        handler->SetSampleRootPitch(osc, DEFAULT_ROOT_PITCH);
        continue;
      }
      if (!block.isSample || block.frames == 0) continue;
      // Everything was checked while reading; only running out of memory
      // in the engine can refuse the sample now.
      if (!handler->LoadSampleFromMemory(osc, block.left.get(), block.right.get(), block.frames, block.rate,
                                         block.name)) {
        // Oscillators before this one have already been loaded into the engine; only the image and
        // texts are left unchanged.
        m_loadError = PRESET_LOAD_SAMPLE_REFUSED;
        return false;
      }
      handler->SetSampleLoop(osc, block.loopStart, block.loopEnd);
      handler->SetSampleRootPitch(osc, block.rootPitch);
    }
  }
  // The parsed image replaces the buffer.
  m_loadError = PRESET_LOAD_OK;
  // Past this point the commit cannot fail.
  std::memcpy(m_buffer, parsed.body.get(), PRESET_BYTES);
  m_version = parsed.version;
  m_kind = parsed.kind;
  std::string author;
  if (parsed.kind == PRESET_KIND_SYNTH) {
    author = parsed.author;
    if (author.empty()) author = UNKNOWN_AUTHOR;
  }
  // A module preset keeps the current name, but its path is taken and its author becomes empty.
  const std::string name = parsed.kind == PRESET_KIND_SYNTH ? FileUtils::ExtractFileName(path) : std::string();
  // Captures copies of everything, so setTexts stays valid if it runs later, after parsed and path
  // are gone.
  auto setTexts = [this, pathText = std::string(path), name, author, whole = parsed.kind == PRESET_KIND_SYNTH]() {
    std::lock_guard<std::mutex> texts(m_textLock);
    m_path = pathText;
    if (whole) m_name = name;
    m_author = author;
  };
  // The sink gets this object's buffer, the version and the built samples. With deferTexts set,
  // and outside a default-preset read, the texts go into underLock to change together with the
  // sound.
  if (sink) {
    sink->image = m_buffer;
    sink->version = m_version;
    for (unsigned int osc = 0; osc < OSC_COUNT_IN_FILE; ++osc) sink->samples[osc] = std::move(samples[osc]);
  }
  // The texts go with the sound: with a sink, when it is put in place.
  // (The default preset read for "?" keeps the texts Reset gives at once.)
  if (sink && deferTexts && !m_inDefault)
    sink->underLock = setTexts;
  else
    setTexts();
  return true;
}

// The file is read in two tries: first as a reference file of three words, and otherwise as a WAV
// through CWaveTable.
bool CPresetFile::LoadWaveTable(const char* path) {
  m_loadDetail.clear();
  if (!path) return false;
  FILE* file = Platform::OpenRegularFile(path);
  if (!file) return false;
  unsigned char head[WAVE_REF_BYTES] = {0};
  const size_t got = fread(head, 1, sizeof(head), file);
  fclose(file);
  // A file shorter than 12 bytes, or one with another version or kind, falls through to reading it
  // as a WAV.
  if (got == WAVE_REF_BYTES && Word(head) == PRESET_VERSION_V3 && Word(head + 4) == PRESET_KIND_WAVE_REF) {
    // Only the built-in waves 0-54 can be referred to.
    const uint32_t wave = Word(head + 8);
    if (wave >= BUILT_IN_WAVE_COUNT) {
      m_loadDetail = "a reference to built-in wave " + std::to_string(wave) + ", of which there are " +
                     std::to_string(BUILT_IN_WAVE_COUNT);
      return false;
    }
    m_version = PRESET_VERSION_V3;
    m_kind = PRESET_KIND_WAVE_REF;
    (*m_buffer)[0] = static_cast<float>(wave);
    SetPath(path);
    return true;
  }
  // A user wavetable: 16,384 samples and then the 16-byte name, the
  // wavetable block of a module preset.
  std::unique_ptr<float[]> table(new (std::nothrow) float[WAVETABLE_LENGTH + 4]);
  if (!table) return false;
  char* name = reinterpret_cast<char*>(&table[WAVETABLE_LENGTH]);
  if (!CWaveTable::LoadFromFile(path, table.get(), name, &m_loadDetail)) return false;
  // The buffer changes only after a successful read: samples and name are copied over its start.
  std::memcpy(m_buffer->data, table.get(), (WAVETABLE_LENGTH + 4) * sizeof(float));
  m_version = PRESET_VERSION_V3;
  m_kind = PRESET_KIND_WAVETABLE;
  SetPath(path);
  return true;
}

bool CPresetFile::SaveWaveTable(const char* path) {
  // The version and kind are set before the save and stay set even if it fails.
  m_version = PRESET_VERSION_V3;
  m_kind = PRESET_KIND_WAVETABLE;
  m_saveError.clear();
  return CWaveTable::SaveToFile(path, m_buffer->data, &m_saveError);
}

bool CPresetFile::SaveToFile(ICommandHandler* handler, unsigned int kind, unsigned int size, const char* path,
                             const char* folder, const char* filter, const char* extension,
                             const char* fileName) {
  // The kind is set first and stays set even when the save fails or is cancelled.
  m_kind = kind;
  m_saveError.clear();
  // The path is held whole: a long one is written as named or not at all,
  // never over the file a shorter name gives.
  std::string chosen;
  if (path) {
    if (!*path) {
      m_saveError = "no file name given";
      return false;
    }
    chosen = path;
  } else if (!FileUtils::ShowSaveFileDialog(chosen, folder, filter, extension, fileName)) {
    return false;  // cancelled: nothing to report
  }
  const char* pathBuffer = chosen.c_str();

  if (FileUtils::IsWavePath(pathBuffer)) {
    if (!SaveWaveTable(pathBuffer)) return false;
    SetPath(pathBuffer);
    return true;
  }

  CSafeFileWriter out(pathBuffer, m_saveError);
  if (!out.IsOpen()) return false;
  _WriteImage(out, handler, kind, size);
  // The path and name change only after a successful commit, under the text lock; a module save
  // leaves the name alone.
  if (!out.Finish()) return false;
  std::lock_guard<std::mutex> texts(m_textLock);
  m_path = pathBuffer;
  if (kind == PRESET_KIND_SYNTH) m_name = FileUtils::ExtractFileName(pathBuffer);
  return true;
}

bool CPresetFile::SaveToMemory(ICommandHandler* handler, unsigned int kind, unsigned int size,
                               std::vector<unsigned char>& image) {
  // Always returns true: nothing in the memory writer reports a failure.
  image.clear();
  CMemoryWriter out(image);
  _WriteImage(out, handler, kind, size);
  m_kind = kind;
  return true;
}

bool CPresetFile::SaveSoundToMemory(const SAVED_SAMPLE* saved, unsigned int size, std::vector<unsigned char>& image) {
  image.clear();
  CMemoryWriter out(image);
  // saved must hold OSC_COUNT_IN_FILE entries. With no handler, every sample field is taken from
  // them.
  _WriteImage(out, nullptr, PRESET_KIND_SYNTH, size, saved);
  m_kind = PRESET_KIND_SYNTH;
  return true;
}

template <typename WRITER>
void CPresetFile::_WriteImage(WRITER& out, ICommandHandler* handler, unsigned int kind, unsigned int size,
                              const SAVED_SAMPLE* saved) {
  out.WriteWord(PRESET_VERSION_V3);
  out.WriteWord(kind);
  // Without a handler or saved samples no signature is written, so _Parse reads no sample blocks
  // and _Commit gives every oscillator the default root pitch.
  if ((handler || saved) && kind == PRESET_KIND_SYNTH) {
    out.WriteWord(CHUNK_SIGANTURE_V2);
    out.WriteWord(CHUNK_CONTROL_WORD_V2);
    for (unsigned int osc = 0; osc < OSC_COUNT_IN_FILE; ++osc) {
      const SAVED_SAMPLE* taken = saved ? &saved[osc] : nullptr;
      const bool isSample =
          taken ? taken->sampleMode : handler->GetIntParam(PARAM_OSC_MODE + osc) == OSC_MODE_SAMPLE;
      out.WriteWord(isSample ? 1 : 0);
      if (!isSample) continue;
      const unsigned int loopStart = taken ? taken->loopStart : handler->GetSampleLoopStart(osc);
      const unsigned int loopEnd = taken ? taken->loopEnd : handler->GetSampleLoopEnd(osc);
      const unsigned int rootPitch = taken ? taken->rootPitch : handler->GetSampleRootPitch(osc);
      float* left = nullptr;
      float* right = nullptr;
      unsigned int frames = 0;
      float rate = 0.0f;
      if (!taken) {
        handler->GetSample(osc, &left, &right, frames, &rate);
      } else if (taken->data) {
        left = taken->data->GetLeft();
        right = taken->data->GetRight();
        frames = taken->data->GetFrames();
        rate = taken->data->GetSampleRate();
      }
      // A missing channel writes the block with 0 frames, which _Parse accepts and _Commit skips;
      // WriteFloats then writes nothing for it.
      if (!left || !right) frames = 0;
      char name[SAMPLE_NAME_BYTES] = {0};
      // Only the file name is stored, never the directory.
      const char* samplePath = taken ? taken->path.c_str() : handler->GetLoadedSamplePath(osc);
      const std::string sampleName = FileUtils::ExtractFileName(samplePath ? samplePath : "");
      // Cut on a character boundary.
      std::memcpy(name, sampleName.data(),
                  Platform::Utf8PrefixLength(sampleName.data(), sampleName.size(), SAMPLE_NAME_BYTES));
      out.Write(name, SAMPLE_NAME_BYTES);
      out.WriteWord(loopStart);
      out.WriteWord(loopEnd);
      out.WriteWord(rootPitch);
      out.WriteWord(FloatToWord(rate));
      out.WriteWord(frames);
      out.WriteFloats(left, frames);
      out.WriteFloats(right, frames);
    }
  }
  if (kind == PRESET_KIND_SYNTH) {
    char author[AUTHOR_BYTES] = {0};
    const std::string text = GetAuthor();
    // The author is cut at AUTHOR_BYTES bytes. One that fills them all has no terminator in the
    // file, and _Parse supplies it.
    std::memcpy(author, text.data(), text.size() < AUTHOR_BYTES ? text.size() : AUTHOR_BYTES);
    out.Write(author, AUTHOR_BYTES);
  }
  // A size beyond the image is capped, so the write never reads past m_buffer; a smaller size
  // writes only the image's first bytes.
  if (size > PRESET_BYTES) size = PRESET_BYTES;
  out.Write(m_buffer->data, size);
}
