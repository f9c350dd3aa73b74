// The voice manager's command interface: parameter access, presets and
// wavetables (forwarded to the parameter store), the oscillators' samples and
// the sample recorder. Called from the editor's thread and the host's state
// thread; operations that change what a block renders take the engine lock.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/ParamIds.h"
#include "engine/ParamRanges.h"
#include "engine/PresetKinds.h"
#include "engine/PresetConverter.h"
#include "engine/PresetKinds.h"
#include "engine/VoiceManager.h"
#include "osc/SampleLoader.h"
#include "tables/PresetFactory.h"

namespace {

const unsigned int OSC_COUNT_CMD = 4;
const float OSC_MODE_SAMPLE_VALUE = 56.0f;
const char RECORDING_NAME[] = "Recording";
const unsigned int DEFAULT_ROOT_PITCH_CMD = 60;
const unsigned int WAVETABLE_NAME_BYTES = 16;

// A stored value truncated toward zero, as the unsigned word of the integer;
// NaN reads as 0 and values beyond the integer range saturate.
unsigned int TruncatedParam(float v) {
  if (!(v == v)) return 0;
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;
  if (v >= 0.0f) return static_cast<unsigned int>(v);
  if (v <= -2147483648.0f) return 0x80000000u;
  return static_cast<unsigned int>(static_cast<int>(v));
}

}  // namespace

unsigned int CVoiceManager::GetIntParam(unsigned int id) { return TruncatedParam(_LatestSetting(id)); }

float CVoiceManager::GetFloatParam(unsigned int id) { return _LatestSetting(id); }

void CVoiceManager::SetIntParam(unsigned int id, unsigned int value) {
  SetSetting(id, static_cast<float>(static_cast<int>(value)));
}

void CVoiceManager::SetFloatParam(unsigned int id, float value) { SetSetting(id, value); }

void CVoiceManager::ResetParamToFactory(unsigned int id) {
  if (id < PARAM_COUNT) SetSetting(id, PRESET_FACTORY_RESET[id]);
}

bool CVoiceManager::LoadPreset(SYNTH_PRESET* buffer, unsigned int version, unsigned int kind, unsigned int instance) {
  if (kind == 0) {
    // A whole preset is a change of the sound that keeps the samples.
    SOUND_CHANGE change;
    change.image = buffer;
    change.version = version;
    return ChangeSound(change);
  }
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  // No note may hang across the change: the MIDI side is reset first.
  if (m_effect && m_hostPanic) m_hostPanic(m_effect);
  _StageModule(buffer, version, kind, instance);
  bool loaded = false;
  {
    // No module holds the voice limit, unison, a filter or bus mode or the
    // oversampling: the memory stays as it is, ready for the notes that
    // start over after the load. The effects and wave levels the block
    // brings were built above: the load only swaps them in.
    CAutoLock lock(m_params.GetLock());
    m_committing = true;
    loaded = m_params.LoadPreset(buffer, version, kind, instance);
    m_committing = false;
  }
  // The effects the previous change left behind are deleted after the lock.
  m_fxMatrix.DeleteUnused();
  return loaded;
}

void CVoiceManager::_StageModule(SYNTH_PRESET* buffer, unsigned int& version, unsigned int kind,
                                 unsigned int instance) {
  if (kind != PRESET_KIND_FX_MATRIX && kind != PRESET_KIND_WAVETABLE) return;
  // Converted here, before the lock (the store would do it under the lock),
  // only when the store takes the block.
  if (!CParamHandler::ConvertModuleBlock(buffer, version, kind, instance)) return;
  if (kind == PRESET_KIND_FX_MATRIX) {
    float cellIds[FX_MATRIX_CELLS] = {};
    CParamHandler::GetModuleCellIds(*buffer, cellIds);
    // The effects this load replaces are retired by the block that swaps the
    // new ones in and deleted, off the render thread and the lock, with the
    // next change's DeleteUnused.
    m_fxMatrix.StageCells(cellIds);
    return;
  }
  std::unique_ptr<float[]> wave(new (std::nothrow) float[WAVETABLE_LENGTH]);
  if (!wave) return;  // the store builds the levels under the lock, as it can
  CParamHandler::GetModuleWave(*buffer, wave.get());
  std::lock_guard<std::mutex> stage(m_stageLock);
  _StageWave(instance, wave.get());
}

bool CVoiceManager::ChangeSound(SOUND_CHANGE& change) {
  if (!change.image) return false;
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  // Settings posted from the render thread before the change belong to the
  // sound it replaces.
  for (unsigned int slot = 0; slot < CSettingWorker::SLOTS; ++slot) m_worker.Discard(slot);
  // No note may hang across the change: the MIDI side is reset first.
  if (m_effect && m_hostPanic) m_hostPanic(m_effect);
  SYNTH_PRESET* image = change.image;
  unsigned int version = change.version;
  // An older image is converted here, before the lock (the store would do
  // it under the lock): what is built ahead is built from the image it
  // loads. A version it does not know is loaded as it stands.
  if (version == PRESET_VERSION_V1 || version == PRESET_VERSION_V2) {
    CPresetConverter converter;
    if (!converter.Convert(image, version, 0)) return false;
    version = PRESET_VERSION_V3;
  }
  // Brought into its ranges before anything is built from it, so that what
  // is built ahead is what the parameter store then loads.
  ParamRanges::SanitizePreset(*image);
  StagePreset(image, PRESET_VERSION_V3);
  PREPARED_ENGINE prepared;
  _PrepareEngine(*image, prepared);

  unsigned int swapsBefore = 0;
  {
    CAutoLock lock(m_params.GetLock());
    m_committing = true;
    const bool loaded = m_params.LoadPreset(image, PRESET_VERSION_V3, 0, 0);
    m_committing = false;
    if (!loaded) {
      _DropPreparedVoices(prepared);
      return false;
    }
    swapsBefore = m_swapCount.load(std::memory_order_relaxed);
    _InstallPrepared(prepared);
    for (unsigned int k = 0; k < SOUND_OSC_COUNT; ++k) {
      SOUND_SAMPLE& s = change.samples[k];
      CSamplePlayer* player = m_oscTable[k]->GetSamplePlayer();
      if (s.action == SOUND_SAMPLE_DEFAULT_ROOT) {
        player->SetRootPitch(DEFAULT_ROOT_PITCH_CMD);
      } else if (s.action == SOUND_SAMPLE_REPLACE && s.data) {
        // The replaced sample and name come back in s, freed after the lock.
        m_oscTable[k]->TakeSample(s.data, s.name);
        player->SetLoop(s.loopStart, s.loopEnd);
        player->SetRootPitch(s.rootPitch);
      }
    }
    if (change.underLock) change.underLock();
  }
  if (change.afterLock) change.afterLock();
  // The effects the previous change left behind are deleted after the lock,
  // and the memory the new sound replaced once the render has let go of it.
  m_fxMatrix.DeleteUnused();
  PREPARED_ENGINE replaced;
  _TakeReplaced(replaced, swapsBefore);
  return true;
}

void CVoiceManager::SaveSamples(SAVED_SAMPLE out[SOUND_OSC_COUNT]) {
  for (unsigned int k = 0; k < SOUND_OSC_COUNT; ++k) {
    SAVED_SAMPLE& s = out[k];
    CSamplePlayer* player = m_oscTable[k]->GetSamplePlayer();
    s.sampleMode = GetIntParam(PARAM_OSC_MODE + k) == static_cast<unsigned int>(OSC_MODE_SAMPLE_VALUE);
    s.data = player->ShareSample();
    s.path = m_oscTable[k]->GetSamplePath();
    s.loopStart = player->GetLoopStart();
    s.loopEnd = player->GetLoopEnd();
    s.rootPitch = player->GetRootPitch();
  }
}

unsigned int CVoiceManager::SavePreset(SYNTH_PRESET* buffer, unsigned int kind, unsigned int instance) {
  if (kind != PRESET_KIND_SYNTH) return m_params.SavePreset(buffer, kind, instance);
  // The store's image and the settings not in place yet, in one hold of
  // the engine lock (no setting goes in place between the two).
  CAutoLock lock(m_params.GetLock());
  const unsigned int bytes = m_params.SavePreset(buffer, kind, instance);
  if (bytes != 0) _SaveLatestSettings(*buffer);
  return bytes;
}

void CVoiceManager::SetOscWaveTable(float* table, char* name, unsigned int osc) {
  if (osc >= OSC_COUNT_CMD || !table) return;
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  {
    // The levels are built here, before the engine lock is taken.
    std::lock_guard<std::mutex> stage(m_stageLock);
    _StageWave(osc, table);
  }
  m_params.SetOscWaveTable(table, name, osc);
}

void CVoiceManager::GetOscWaveTable(float** table, char* name, unsigned int osc) {
  if (osc >= OSC_COUNT_CMD) return;
  COscillator* o = m_oscTable[osc];
  if (table) *table = o->GetOscWaveTable();
  if (name) {
    const char* own = o->GetOscWaveTableName();
    const size_t length = strnlen(own, WAVETABLE_NAME_BYTES);
    std::memset(name, 0, WAVETABLE_NAME_BYTES);
    std::memcpy(name, own, length);
  }
}

void CVoiceManager::Panic() {
  m_params.Panic();
  if (m_effect && m_hostPanic) m_hostPanic(m_effect);
}

bool CVoiceManager::LoadSample(char const* path, unsigned int osc, std::string* error) {
  if (error) error->clear();
  if (osc >= OSC_COUNT_CMD || !path) {
    if (error) *error = "no such oscillator or no file named";
    return false;
  }
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  // The file is read outside the engine lock, so that the render never waits
  // on a disk; the finished sample is handed over under the lock and the one
  // it replaces is freed after it.
  std::shared_ptr<CSampleLoader> sample(new (std::nothrow) CSampleLoader);
  if (!sample && error) *error = "not enough memory to read it";
  const bool loaded = sample && sample->Load(path, error);
  std::shared_ptr<const CSampleLoader> taken(std::move(sample));
  std::string name = loaded ? path : "";
  if (loaded) {
    CAutoLock lock(m_params.GetLock());
    m_oscTable[osc]->TakeSample(taken, name);
    // The oscillator switches to sample playback with the new sample, in
    // the same step; a failed load leaves mode, sample, name and loop as
    // they were.
    m_params.SetParam(PARAM_OSC_MODE + osc, OSC_MODE_SAMPLE_VALUE);
  }
  return loaded;
}

bool CVoiceManager::LoadSampleFromMemory(unsigned int osc, float* left, float* right, unsigned int frames, float rate,
                                         char* name) {
  if (osc >= OSC_COUNT_CMD) return false;
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  // Copied before the engine lock is taken; handed over under it, and the
  // sample it replaces freed after it.
  std::shared_ptr<CSampleLoader> copy(new (std::nothrow) CSampleLoader);
  if (!copy || !copy->LoadFromMemory(left, right, frames, rate)) return false;
  std::shared_ptr<const CSampleLoader> taken(std::move(copy));
  std::string path = name ? name : "";
  CAutoLock lock(m_params.GetLock());
  m_oscTable[osc]->TakeSample(taken, path);
  return true;
}

const char* CVoiceManager::GetLoadedSamplePath(unsigned int osc) {
  if (osc >= OSC_COUNT_CMD) return nullptr;
  return m_oscTable[osc]->GetSamplePath();
}

void CVoiceManager::GetSample(unsigned int osc, float** left, float** right, unsigned int& frames, float* rate) {
  if (osc >= OSC_COUNT_CMD) return;
  m_oscTable[osc]->GetSample(left, right, frames, rate);
}

void CVoiceManager::SetSampleLoop(unsigned int osc, unsigned int start, unsigned int end) {
  if (osc >= OSC_COUNT_CMD) return;
  // Start and end change together for the block that reads them.
  CAutoLock lock(m_params.GetLock());
  m_oscTable[osc]->GetSamplePlayer()->SetLoop(start, end);
}

void CVoiceManager::SetRecSampleLoop(float start, float end) { m_recorder.SetLoop(start, end); }

void CVoiceManager::SetSampleRootPitch(unsigned int osc, unsigned int pitch) {
  if (osc >= OSC_COUNT_CMD) return;
  m_oscTable[osc]->GetSamplePlayer()->SetRootPitch(pitch);
}

unsigned int CVoiceManager::GetSampleLoopStart(unsigned int osc) {
  return osc < OSC_COUNT_CMD ? m_oscTable[osc]->GetSamplePlayer()->GetLoopStart() : 0;
}

unsigned int CVoiceManager::GetSampleLoopEnd(unsigned int osc) {
  return osc < OSC_COUNT_CMD ? m_oscTable[osc]->GetSamplePlayer()->GetLoopEnd() : 0;
}

unsigned int CVoiceManager::GetSampleRootPitch(unsigned int osc) {
  return osc < OSC_COUNT_CMD ? m_oscTable[osc]->GetSamplePlayer()->GetRootPitch() : 0;
}

void CVoiceManager::StartRecording() { m_recorder.Start(m_sampleRate); }

void CVoiceManager::StopRecording() { m_recorder.Stop(); }

void CVoiceManager::ArmRecording() { m_recorder.Arm(m_sampleRate); }

void CVoiceManager::DisarmRecording() { m_recorder.Disarm(); }

void CVoiceManager::StartPlayback() { m_recorder.StartPlayback(); }

void CVoiceManager::StopPlayback() { m_recorder.StopPlayback(); }

bool CVoiceManager::IsPlaybackActive() { return m_recorder.IsPlaying(); }

void CVoiceManager::DeleteRecordedSample() { m_recorder.Delete(); }

bool CVoiceManager::IsRecordingActive() { return m_recorder.IsRecording(); }

void CVoiceManager::GetRecordedSample(float** left, float** right, unsigned int& frames) {
  m_recorder.GetRecording(left, right, frames);
}

unsigned int CVoiceManager::CopyRecordedSample(unsigned int first, unsigned int count, float* left, float* right,
                                               unsigned int& frames, unsigned int& generation) {
  return m_recorder.Copy(first, count, left, right, frames, generation);
}

void CVoiceManager::CropRecordedSample() { m_recorder.Crop(); }

void CVoiceManager::TrimRecordedSample() { m_recorder.Trim(); }

void CVoiceManager::ReverseRecordedSample() { m_recorder.Reverse(); }

void CVoiceManager::InsertRecordedSampleToOsc(unsigned int osc) {
  if (osc >= OSC_COUNT_CMD) return;
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  bool loaded = false;
  {
    // The oscillator copies the frames; the recording stays for another
    // insertion.
    CAutoLock lock(m_params.GetLock());
    float* left = nullptr;
    float* right = nullptr;
    unsigned int frames = 0;
    m_recorder.GetRecording(&left, &right, frames);
    if (frames > 0) loaded = m_oscTable[osc]->LoadSampleFromMemory(left, right, frames, m_sampleRate, RECORDING_NAME);
    // The oscillator plays it from the same step on.
    if (loaded) {
      m_params.SetParam(PARAM_OSC_ON + osc, 1.0f);
      m_params.SetParam(PARAM_OSC_MODE + osc, OSC_MODE_SAMPLE_VALUE);
    }
  }
}
