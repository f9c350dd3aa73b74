#pragma once
// Preset files (".p": a whole preset with the oscillators' loaded samples
// and an author), module-preset files (".mp": the block of one section) and
// oscillator wavetable files (".wav": a user wavetable, or a 12-byte
// reference to a built-in wave). The object holds the image of the last file
// read or written, with its version, kind, author, name and path; the editor
// hands the image to the engine with ICommandHandler::LoadPreset after a
// successful load, or fills it with ICommandHandler::SavePreset before a
// save.
//
// A load reads and checks the whole file before anything changes: a file
// that is short, damaged or of an unknown version changes neither this
// object nor the engine. Samples stored in a preset reach the engine through
// the command handler only once the whole file has read well. A save writes
// a temporary file next to the target and renames it over the target only
// when every byte was written.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SynthTypes.h"

class IGlobalSynth;
class ICommandHandler;
struct SOUND_CHANGE;
struct SAVED_SAMPLE;

// Path values that stand for the user's default preset and the factory
// preset.
extern const char PRESET_LOAD_FROM_DEFAULT_PRESET[];  // "?"
extern const char PRESET_LOAD_FACTORY_RESET[];        // "??"

// Words that mark the oscillator sample blocks of a preset file.
const unsigned int CHUNK_SIGANTURE_V2 = 0x63ADEECD;
const unsigned int CHUNK_CONTROL_WORD_V2 = 0x3B2AC934;

// Why the last load failed.
enum PRESET_LOAD_ERROR {
  PRESET_LOAD_OK = 0,
  PRESET_LOAD_CANNOT_OPEN,       // no such file, no access, not a regular file, path too long
  PRESET_LOAD_TOO_SHORT,         // shorter than the version and kind words
  PRESET_LOAD_BAD_VERSION,       // the first word is no known preset version
  PRESET_LOAD_BAD_KIND,          // a kind no preset file holds
  PRESET_LOAD_BAD_SAMPLE_BLOCK,  // an oscillator sample block is damaged or cut off
  PRESET_LOAD_SHORT_BODY,        // the author or the parameter block is cut off
  PRESET_LOAD_OUT_OF_MEMORY,
  PRESET_LOAD_NOT_WHOLE,         // a module preset where a whole preset was asked for
  PRESET_LOAD_SAMPLE_REFUSED,    // the engine could not take a sample
  PRESET_LOAD_BAD_WAVE,          // a ".wav" name on a file that opened but holds no readable wavetable
  PRESET_LOAD_SAMPLE_TOO_LONG,   // a sample block longer than the longest sample the instrument loads
  PRESET_LOAD_CANCELLED,         // the open dialog was cancelled: nothing was asked for, nothing failed
  PRESET_LOAD_WRONG_KIND,        // a file of another kind than the one asked for
};

class CPresetFile {
 public:
  static const unsigned int AUTHOR_BYTES = 24;
  static const unsigned int SAMPLE_NAME_BYTES = 16;
  static const unsigned int OSC_MODE_SAMPLE = 56;
  // A load that takes a file of any kind.
  static const int ANY_KIND = -1;
  // A load that takes either kind a wave file holds: a wavetable or a
  // reference to a built-in wave.
  static const int WAVE_KINDS = -2;

  // synth gives the default preset path; it may be null (no default).
  explicit CPresetFile(IGlobalSynth* synth);
  ~CPresetFile();
  CPresetFile(const CPresetFile&) = delete;
  CPresetFile& operator=(const CPresetFile&) = delete;

  // Fills the buffer with the factory preset (author "Factory reset", name
  // "Default") or with the user's default preset, falling back to the
  // factory preset when there is none or it cannot be loaded as a whole
  // preset. The kind becomes 0; the path field is not changed.
  void Reset(ICommandHandler* handler, bool factory);

  // Reads a file, or "?" / "??", into the buffer. A null path asks with the
  // open dialog (cancelled: false, and GetLoadError() gives
  // PRESET_LOAD_CANCELLED, so that a caller can tell it from a failure). A
  // path ending in ".wav" is read as a wavetable. A preset file's samples go
  // to the engine through handler (when not null); a preset file without
  // samples sets the oscillators' root pitches to 60 and keeps their
  // samples.
  // The open dialog starts in folder (when given). A kind other than
  // ANY_KIND (one kind, or WAVE_KINDS) refuses a file of any other kind
  // (PRESET_LOAD_WRONG_KIND, the detail naming both) before anything
  // changes, its samples included.
  bool LoadFromFile(ICommandHandler* handler, const char* path, const char* filter, const char* extension,
                    const char* folder = nullptr, int kind = ANY_KIND);
  // The file the last LoadFromFile was asked for (the open dialog's answer
  // included), whether or not it loaded; empty for "?", "??" and a
  // cancelled dialog.
  std::string GetAskedPath() const { return m_askedPath; }
  // What a file of the kind is, for messages ("a Delay preset").
  static const char* DescribeKind(unsigned int kind);

  // What a load replaces: the image, its version and kind, the author, name
  // and path. A caller whose engine refuses the image just loaded puts the
  // kept one back, so that nothing of the refused file stays.
  struct KEPT {
    std::unique_ptr<SYNTH_PRESET> image;
    unsigned int version = 0;
    unsigned int kind = 0;
    std::string author, name, path;
  };
  // False (nothing kept) when there is no memory for the copy.
  bool Keep(KEPT& kept) const;
  void Restore(const KEPT& kept);

  // While set (not null), a whole preset that LoadFromFile or
  // LoadFromMemory reads does not reach the engine through the handler:
  // its samples, decoded, go to change with this object's image and
  // version, for the caller to hand over in one step
  // (ICommandHandler::ChangeSound), and its texts become this object's only
  // when change runs its underLock, in the same hold as the sound. Other
  // kinds load as without it.
  void SetSoundSink(SOUND_CHANGE* change) { m_soundSink = change; }

  // Reads a whole preset file (a path, "?" or "??"; not the dialog) as
  // LoadFromFile does, but hands its samples, decoded, to change with this
  // object's image and version instead of to the engine: for a caller that
  // changes the whole sound in one step (CVoiceManager::ChangeSound).
  // Any other kind of file is refused (PRESET_LOAD_NOT_WHOLE; a wavetable
  // is read into this object as LoadFromFile reads it, to tell a damaged
  // one) and leaves change as it was.
  bool ReadSound(const char* path, SOUND_CHANGE& change);

  // Why the last LoadFromFile or LoadFromMemory of a preset file failed
  // (PRESET_LOAD_OK after a success), and a short text for it.
  PRESET_LOAD_ERROR GetLoadError() const { return m_loadError; }
  static const char* DescribeLoadError(PRESET_LOAD_ERROR error);
  // After PRESET_LOAD_BAD_WAVE: what the WAV reader found wrong, or the kind
  // of file it refused ("a WAV of 16-bit float samples; ..."); after
  // PRESET_LOAD_SAMPLE_TOO_LONG: which oscillator's sample, and its length
  // against the limit; empty when there is nothing more to say.
  const std::string& GetLoadDetail() const { return m_loadDetail; }
  // Why the last load failed, in one line for the user: the error's text,
  // followed by the detail when there is one.
  std::string DescribeLoadFailure() const;

  // The same reader on a file image already in memory (path names it: the
  // preset name is taken from it).
  bool LoadFromMemory(ICommandHandler* handler, const void* data, size_t size, const char* path);

  // Writes the first size bytes of the buffer as a file of the kind; with
  // a null path it asks with the save dialog. A path ending in ".wav" writes
  // the buffer's first 16,384 floats as a wavetable whatever the kind.
  // Returns true only when the whole file was written.
  bool SaveToFile(ICommandHandler* handler, unsigned int kind, unsigned int size, const char* path,
                  const char* folder, const char* filter, const char* extension, const char* fileName);

  // Why the last SaveToFile or SaveWaveTable failed: one line naming the
  // file and the problem; empty when it succeeded or the dialog was
  // cancelled.
  const std::string& GetSaveError() const { return m_saveError; }

  // The bytes SaveToFile would write for a preset or module-preset file.
  bool SaveToMemory(ICommandHandler* handler, unsigned int kind, unsigned int size,
                    std::vector<unsigned char>& image);

  // The bytes of a whole preset file of the image in the buffer (its first
  // size bytes) and the four samples a save took with it under the engine
  // lock (CVoiceManager::SaveSamples), written without any lock.
  bool SaveSoundToMemory(const SAVED_SAMPLE* saved, unsigned int size, std::vector<unsigned char>& image);

  // A 12-byte built-in wave reference (kind 17, buffer word 0 = the wave
  // number) or a user wavetable WAV (kind 16: 16,384 samples and the 16-byte
  // name at byte 65,536).
  bool LoadWaveTable(const char* path);
  bool SaveWaveTable(const char* path);

  SYNTH_PRESET* GetBuffer() { return m_buffer; }
  unsigned int GetVersion() const { return m_version; }
  unsigned int GetKind() const { return m_kind; }
  // The preset's author, name and path are read by the host's thread (its
  // state chunk and preset image) while the editor's thread loads or saves:
  // they are copied in and out under a lock of their own.
  std::string GetAuthor() const;
  std::string GetName() const;
  std::string GetPath() const;
  void SetAuthor(const std::string& author);
  void SetName(const std::string& name);
  void SetPath(const std::string& path);

 private:
  struct PARSED;
  class CReader;
  class CFileReader;
  class CMemoryReader;

  // Reads a whole file into parsed; false when anything is missing or
  // invalid. Touches neither this object nor the engine.
  bool _Parse(CReader& reader, PARSED& parsed);
  // Hands the parsed samples to the engine (or to the sound sink) and takes
  // the image over. deferTexts: the texts wait for the sink's underLock.
  bool _Commit(ICommandHandler* handler, PARSED& parsed, const char* path, bool deferTexts = true);
  // Whether a load that asked for a kind (one kind, ANY_KIND or WAVE_KINDS)
  // takes a file of kind; what it asked for, for messages.
  static bool _KindTaken(int asked, unsigned int kind);
  static std::string _DescribeAsked(int asked);
  // A preset file path (not "?", "??" or ".wav"); wholeOnly refuses every
  // kind but a whole preset; a kind other than ANY_KIND every other kind.
  bool _LoadPresetPath(ICommandHandler* handler, const char* path, bool wholeOnly, int kind = ANY_KIND);
  bool _LoadPresetPathChecked(ICommandHandler* handler, const char* path, bool wholeOnly, int kind);
  // Writes a preset or module-preset file's bytes to a file or memory writer.
  template <typename WRITER>
  // saved: the samples as a save took them (CVoiceManager::SaveSamples),
  // read instead of the handler's when given.
  void _WriteImage(WRITER& out, ICommandHandler* handler, unsigned int kind, unsigned int size,
                   const SAVED_SAMPLE* saved = nullptr);
  bool _LoadDefault(ICommandHandler* handler);

  IGlobalSynth* m_synth;
  SYNTH_PRESET* m_buffer;
  unsigned int m_version = PRESET_VERSION_V3;
  unsigned int m_kind = 0;
  mutable std::mutex m_textLock;
  std::string m_author;
  std::string m_name;
  std::string m_path;
  std::string m_saveError;
  SOUND_CHANGE* m_soundSink = nullptr;
  std::string m_askedPath;
  // Nesting guard of Reset: a default preset path never leads back into it.
  bool m_inDefault = false;
  PRESET_LOAD_ERROR m_loadError = PRESET_LOAD_OK;
  std::string m_loadDetail;
};
