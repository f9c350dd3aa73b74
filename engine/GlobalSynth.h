/*
 * Declares one instance's global services behind IGlobalSynth: shared tempo, pitch and unison
 * values, the oversampling factor, the band-limited tables, a filter memory pool and a random
 * source. It also holds pointers to the parameter handler, the modulation, the per-oscillator
 * buffers and the MIDI map, along with the saved settings. Inline getters and setters read and
 * store members directly. The methods that touch the tables, the handler or the settings file are
 * defined out of line.
 */
#pragma once
// The engine's global services for one plug-in instance.

#include <atomic>
#include <string>

#include "engine/ConfigFile.h"
#include "engine/IGlobalSynth.h"
#include "engine/MemoryPool.h"
#include "engine/Random.h"

class CParamHandler;

// Each size is one more than the last index the builders write (108000 and 150000), since both
// ends of each table are filled.
const unsigned int BL_SAW_TABLE_SIZE = 108001;
const unsigned int BL_IMP_TABLE_SIZE = 108001;
const unsigned int BL_STEP_TABLE_SIZE = 150001;

// Copying is deleted because the instance owns its table buffers, which the destructor frees.
class CGlobalSynth final : public IGlobalSynth {
 public:
  CGlobalSynth();
  ~CGlobalSynth();
  CGlobalSynth(const CGlobalSynth&) = delete;
  CGlobalSynth& operator=(const CGlobalSynth&) = delete;

  void SetSampleRate(float rate) override;
  void PrepareTables(float oversampledRate) override;
  void BuildTablesAside(float oversampledRate, BL_TABLE_SET& tables) override;
  void AdoptTables(BL_TABLE_SET& tables) override;
  float GetHostTempo() override { return m_tempo; }
  float GetLastPitch() override { return m_lastPitch; }
  // The mask keeps any index within the eight slots; index 9, for example, reads slot 1.
  float GetUnisonPitchShift(unsigned int index) override { return m_unisonPitch[index & 7]; }
  float GetUnisonPanShift(unsigned int index) override { return m_unisonPan[index & 7]; }
  float GetUnisonNsPhaseShift(unsigned int index) override { return m_unisonNsPhase[index & 7]; }
  float GetUnisonNsPitchShift(unsigned int index) override { return m_unisonNsPitch[index & 7]; }
  unsigned int GetOversampling() override { return m_oversampling; }
  unsigned int GetOversamplingShift() override { return m_oversamplingShift; }
  SYNTH_PRESET* GetPreset() override;
  float GetParam(unsigned int id) override;
  float* GetParamPointer(unsigned int id) override;
  void UpdateParam(unsigned int id, unsigned int frames) override;
  bool IsParamSettled(unsigned int id, unsigned int frames) override;
  const unsigned int* GetParamChangeCount() override;
  IModulation* GetIModulation() override { return m_modulation; }
  // The & 3 wraps the oscillator index onto the four slots, so 5 means oscillator 1.
  float* GetPitchModulation(unsigned int osc) override { return m_pitchMod[osc & 3]; }
  float* GetBuzzParam(unsigned int osc) override { return m_buzz[osc & 3]; }
  float* GetFeedbackParam(unsigned int osc) override { return m_feedback[osc & 3]; }
  void SetBuzzParam(unsigned int osc, float* buffer) override { m_buzz[osc & 3] = buffer; }
  void SetFeedbackParam(unsigned int osc, float* buffer) override { m_feedback[osc & 3] = buffer; }
  // Each returns the current live buffer. SetSampleRate may swap it with the spare set, so the
  // pointer can differ after a rate change.
  float* GetBlImpTable() override { return m_impTable; }
  float* GetBlSawTable() override { return m_sawTable; }
  float* GetBlStepTable() override { return m_stepTable; }
  CMemoryPool* GetFilterMemoryPool() override { return &m_pool; }
  CRandom& GetRandom() override { return m_random; }
  bool GetRecordOnMidiInputFlag() override { return m_recordOnMidi; }
  void SetRecordOnMidiInputFlag(bool flag) override;
  void SetHostTempo(float bpm) override;
  void SetLastPitch(float pitch) override { m_lastPitch = pitch; }
  void SetUnisonPitchShift(unsigned int index, float value) override { m_unisonPitch[index & 7] = value; }
  void SetUnisonPanShift(unsigned int index, float value) override { m_unisonPan[index & 7] = value; }
  void SetUnisonNsPhaseShift(unsigned int index, float value) override { m_unisonNsPhase[index & 7] = value; }
  void SetUnisonNsPitchShift(unsigned int index, float value) override { m_unisonNsPitch[index & 7] = value; }
  void SetOversampling(unsigned int factor) override;
  void SetParam(unsigned int id, float value) override;
  void SetParamHandler(void* paramHandler) override;
  void SetIModulation(void* modulation) override { m_modulation = static_cast<IModulation*>(modulation); }
  void SetPitchModulation(unsigned int osc, float* buffer) override { m_pitchMod[osc & 3] = buffer; }
  void SetMidiMap(void* midiMap) override { m_midiMap = midiMap; }
  void* GetMidiMap() override { return m_midiMap; }
  void SetWaveTableQuality(unsigned int quality) override;
  unsigned int GetWaveTableQuality() override { return m_quality; }
  std::string GetDefaultAuthorName() override { return m_defaultAuthor; }
  std::string GetDefaultPresetPath() override { return m_defaultPresetPath; }
  std::string GetDefaultMidiMapPath() override { return m_defaultMidiMapPath; }
  void SetDefaultAuthorName(std::string name) override;
  void SetDefaultPresetPath(std::string path) override;
  void SetDefaultMidiMapPath(std::string path) override;

  // The host rate before oversampling; the tables follow this rate times GetOversampling.
  float GetSampleRate() const { return m_sampleRate; }
  CParamHandler* GetParamHandler() { return m_params; }

  // Settings file (config.bin). SaveConfig writes the fields named in changed
  // (CONFIG_FIELD_*) on top of the file's current contents, so that a change
  // made by one instance does not undo a newer one made by another.
  void LoadConfig();
  void SaveConfig(unsigned int changed = CONFIG_FIELDS_ALL);

 private:
  // Touch nothing of the synth: BuildTablesAside runs them on any thread.
  static void _BuildSawTable(float rate, float* saw, float* imp);
  static void _BuildStepResponce(float rate, float* step);
  void _FreeSpareTables();

  float m_sampleRate = 44100.0f;
  float m_tablesRate = 0.0f;  // the oversampled rate the band-limited tables hold (0: none)
  float m_tempo = 120.0f;
  float m_lastPitch = 0.0f;
  // The shift starts at 0 and is derived from this factor in the constructor and in
  // SetOversampling.
  unsigned int m_oversampling = 4;
  unsigned int m_oversamplingShift = 0;
  CMemoryPool m_pool;
  CRandom m_random;
  // Handed in by SetParamHandler and never freed here. While it is null, every forwarded parameter
  // call answers 0, null or false, or does nothing.
  CParamHandler* m_params = nullptr;
  IModulation* m_modulation = nullptr;
  // Buffers handed in by their setters, one per oscillator. The synth only stores them and frees
  // none.
  float* m_pitchMod[4] = {};
  float* m_buzz[4] = {};
  float* m_feedback[4] = {};
  float* m_sawTable = nullptr;
  float* m_stepTable = nullptr;
  float* m_impTable = nullptr;
  // Tables built ahead for the oversampled rate m_spareRate (0: none) by
  // PrepareTables; after a swap, the set the live one replaced.
  float* m_spareSaw = nullptr;
  float* m_spareStep = nullptr;
  float* m_spareImp = nullptr;
  float m_spareRate = 0.0f;
  float m_unisonPitch[8] = {};
  float m_unisonPan[8] = {};
  float m_unisonNsPhase[8] = {};
  float m_unisonNsPitch[8] = {};
  std::string m_defaultAuthor;
  std::string m_defaultPresetPath;
  std::string m_defaultMidiMapPath;
  // Set on the editor's thread, read by note starts on the render thread.
  std::atomic<bool> m_recordOnMidi{true};
  unsigned int m_configPending = 0;  // settings changed but not yet written
  void* m_midiMap = nullptr;
  // Pushed to the parameter handler both by SetParamHandler and by SetWaveTableQuality.
  unsigned int m_quality = 2;
};
