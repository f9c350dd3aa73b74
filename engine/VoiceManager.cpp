#include "engine/VoiceManager.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "dsp/FilterBank.h"
#include "engine/BuildCancel.h"
#include "engine/IGlobalSynth.h"
#include "engine/MemoryPool.h"
#include "engine/ParamIds.h"
#include "engine/Silence.h"
#include "engine/Vectorize.h"
#include "engine/Voice.h"

namespace {

// The period of pitch 15 of the tuning table (about 19.449 Hz): the longest
// comb delay of the filter stages, which sizes the filter memory blocks.
const float CONST_MAX_TIME = FilterBank::ComputeTuning().maxTime;

// Filter memory blocks taken at every sample-rate change.
const unsigned int FILTER_POOL_BLOCKS = 768;

// The oscillator mode that plays the user wavetable.
const unsigned int OSC_MODE_USER_WAVETABLE = 55;

// Tries of a setting's build before the last, which a set-up call rebuilding
// the memory at each try would leave to the store's preparer under the lock.
const unsigned int SETTING_TRIES = 4;

// Room for this many voices without growing the list at a note start.
const unsigned int VOICE_LIST_RESERVE = 256;

// Filter memory blocks per sounding sub-voice and for the modulator and bus
// voices together.
const unsigned int BLOCKS_PER_VOICE = VOICE_FILTER_BLOCKS;
const unsigned int MONO_VOICE_BLOCKS = 24;
// The pool is sized ahead for the voices the settings allow up to this much
// memory (but always for the chords below); beyond it, a note start fades
// out the oldest released voices to free their blocks.
const double VOICE_MEMORY_BUDGET = 512.0 * 1024.0 * 1024.0;
// However large the blocks (host rate times oversampling factor), the pool
// holds those of a chord of up to this many notes with the unison count,
// and as many again fading out, beyond the memory budget if need be...
const unsigned int TOUCHED_VOICES = 16;
// ...up to this much memory (the two chords' blocks at the highest rates
// and factors would take twice as much; one chord there, at 192 kHz 8x
// with unison 8, takes 1.46 GB); one chord whatever it takes.
const double VOICE_MEMORY_CEILING = 1.5e9;

// A count setting truncated toward zero and limited to 1..limit (NaN gives 1).
unsigned int CountSetting(float v, unsigned int limit) {
  if (!(v >= 1.0f)) return 1;
  if (v >= static_cast<float>(limit)) return limit;
  return static_cast<unsigned int>(v);
}

// Filter memory blocks for the voices a voice limit (at most voiceCap) and a
// unison count can sound, with as many again fading out as a chord starts,
// and the mono voices; no more than budget bytes' worth.
double VoiceBlocks(float maxVoices, unsigned int voiceCap, float unison, unsigned int blockBytes, double budget) {
  const double blocks =
      2.0 * CountSetting(maxVoices, voiceCap) * ClampUnisonCount(unison) * BLOCKS_PER_VOICE + MONO_VOICE_BLOCKS;
  return (blockBytes > 0 && blocks * blockBytes > budget) ? budget / blockBytes : blocks;
}

// Sub-voices that a chord of TOUCHED_VOICES notes holds at once: notes
// beyond the voice limit release the oldest ones, which keep their blocks
// while they fade until the voice pool (twice the limit) runs out.
unsigned int FirstChordSubVoices(float maxVoices, float unison) {
  const unsigned int limit = CountSetting(maxVoices, VOICE_LIST_RESERVE / 2);
  const unsigned int notes = 2 * limit < TOUCHED_VOICES ? 2 * limit : TOUCHED_VOICES;
  return notes * ClampUnisonCount(unison);
}

// Filter memory blocks the mono voices and such a first chord hold at once.
unsigned int FirstChordBlocks(float maxVoices, float unison) {
  return MONO_VOICE_BLOCKS + FirstChordSubVoices(maxVoices, unison) * BLOCKS_PER_VOICE;
}

// The least filter memory blocks of a pool: the mono voices' and two such
// chords' (one sounding, one fading out) where the ceiling holds them, else
// as many as it holds, but never fewer than the mono voices' and one chord's.
unsigned int FloorBlocks(float maxVoices, float unison, unsigned int blockBytes) {
  const unsigned int chord = FirstChordBlocks(maxVoices, unison);
  const unsigned int twoChords = chord + FirstChordSubVoices(maxVoices, unison) * BLOCKS_PER_VOICE;
  if (blockBytes == 0 || static_cast<double>(twoChords) * blockBytes <= VOICE_MEMORY_CEILING) return twoChords;
  const double fits = VOICE_MEMORY_CEILING / blockBytes;
  return fits > chord ? static_cast<unsigned int>(fits) : chord;
}

// Whether a filter mode setting plays a comb (whose delay lines run through
// its whole memory blocks).
bool IsCombSetting(float mode) { return FilterBank::IsCombMode(FilterBank::ModeFromSetting(mode)); }

// The largest oversampling factor.
const unsigned int MAX_OVERSAMPLING = 8;

// Factor selected by parameter 1581 truncated toward zero: 0 gives 4, 1
// gives 8, anything else 2. Values between -1 and 0 truncate to 0 as well.
unsigned int OversamplingFromParam(float v) {
  if (v > -1.0f && v < 1.0f) return 4;
  if (v >= 1.0f && v < 2.0f) return 8;
  return 2;
}

// Clears the first frames samples of both channels of a mix, unless they
// hold +0.0 already (an idle engine's mixes stay silent from slice to slice).
void ClearMix(CStereoBuffer& mix, unsigned int frames) {
  const unsigned int n = frames < mix.GetSamplesCount() ? frames : mix.GetSamplesCount();
  if (mix.GetLeftBuffer() && IsPositiveZeroBlock(mix.GetLeftBuffer(), n) && IsPositiveZeroBlock(mix.GetRightBuffer(), n))
    return;
  mix.Clear(frames);
}

}  // namespace

CVoiceManager::CVoiceManager(IGlobalSynth* synth)
    : m_synth(synth),
      m_params(synth),
      m_modMatrix(synth),
      m_fxMatrix(synth),
      m_osc{COscillator(synth), COscillator(synth), COscillator(synth), COscillator(synth)},
      m_router(synth),
      m_bus{CBusProcessor(synth), CBusProcessor(synth)},
      m_tranceGate(synth),
      m_master(synth),
      m_ampEnv(synth),
      m_downSampler(synth),
      m_unisonMapper(synth),
      m_exciter{CExciter(synth), CExciter(synth)} {
  m_voices.reserve(VOICE_LIST_RESERVE);
  for (unsigned int k = 0; k < 4; ++k) {
    m_oscTable[k] = &m_osc[k];
    m_oscTable[k]->SetInstance(k);
  }
  m_synth->SetParamHandler(&m_params);
  m_params.SetWaveTablePreparer(this);
  m_params.SetEnginePreparer(this);
  m_synth->SetIModulation(static_cast<IModulation*>(&m_modMatrix));
  m_bus[0].SetInstance(0);
  m_bus[1].SetInstance(1);
  m_unisonMapper.Map();
  // Without the thread (the system gave none), settings made on the render
  // thread are made there, as a setting thread makes them.
  m_worker.Start([this]() { _RunWorker(); });
}

CVoiceManager::~CVoiceManager() {
  m_worker.Stop();
  _DeleteAllVoicesNow();
  delete m_modVoice;
  delete m_busVoice;
  m_modVoice = m_busVoice = nullptr;
  _FreeStaged();
  // The global services outlive this object: leave them no pointers into it.
  if (m_synth->GetIModulation() == static_cast<IModulation*>(&m_modMatrix)) m_synth->SetIModulation(nullptr);
  m_synth->SetParamHandler(nullptr);
}

void CVoiceManager::PrepareWaveTable(unsigned int osc, const float* wave) {
  if (osc >= 4) return;
  CWaveTable* table = m_oscTable[osc]->GetWaveTable();
  // Levels staged for this very wave are swapped in; a table that holds the
  // wave already keeps it.
  std::unique_lock<std::mutex> stage(m_stageLock, std::try_to_lock);
  if (stage.owns_lock() && m_stagedWave[osc] && wave && m_stagedWave[osc]->HoldsBuilt(wave) &&
      std::memcmp(table->GetSource(), wave, WAVETABLE_LENGTH * sizeof(float)) != 0 &&
      table->SwapWave(*m_stagedWave[osc]))
    return;
  table->PrepareWave(wave);
}

void CVoiceManager::_StageWave(unsigned int osc, const float* wave) {
  if (osc >= 4 || !wave) return;
  if (!m_stagedWave[osc]) m_stagedWave[osc].reset(new CWaveTable);
  if (!m_stagedWave[osc]->HoldsBuilt(wave)) m_stagedWave[osc]->LoadWaveTable(wave, nullptr);
}

void CVoiceManager::StagePreset(const SYNTH_PRESET* image, unsigned int version) {
  if (!image || version != PRESET_VERSION_V3) return;
  {
    std::lock_guard<std::mutex> stage(m_stageLock);
    for (unsigned int osc = 0; osc < 4; ++osc) {
      // The oscillator's reading of its mode: the whole part, 55 plays the
      // user wavetable.
      const float mode = (*image)[PARAM_OSC_MODE + osc];
      if (mode >= static_cast<float>(OSC_MODE_USER_WAVETABLE) && mode < static_cast<float>(OSC_MODE_USER_WAVETABLE + 1))
        _StageWave(osc, &(*image)[PARAM_WAVETABLE + WAVETABLE_LENGTH * osc]);
    }
  }
  m_fxMatrix.StageCells(&(*image)[PARAM_FXMTX_CELL_FX]);
}

void CVoiceManager::PrepareFxMatrix(const float* cellIds) {
  if (!m_committing) _FreeReplaced();
  m_fxMatrix.PrepareCells(cellIds);
}

void CVoiceManager::_FreeReplaced() {
  if (m_stagedFactor == 0) _FreeStaged();
}

unsigned int CVoiceManager::_VoiceMemoryBlocks(float maxVoices, float unison, unsigned int blockBytes) const {
  return VoiceMemoryBlocks(maxVoices, unison, blockBytes, m_voiceMemoryBudget);
}

unsigned int CVoiceManager::VoiceMemoryBlocks(float maxVoices, float unison, unsigned int blockBytes, double budget) {
  if (!(budget >= 0.0)) budget = VOICE_MEMORY_BUDGET;
  const double blocks = VoiceBlocks(maxVoices, VOICE_LIST_RESERVE, unison, blockBytes, budget);
  const unsigned int budgeted = blocks > FILTER_POOL_BLOCKS ? static_cast<unsigned int>(blocks) : FILTER_POOL_BLOCKS;
  // Large blocks (high rates and factors) must not leave a chord to grow
  // the pool inside the block that starts it, nor cut the chord before it
  // short: the floor is held whatever the budget.
  const unsigned int floor = FloorBlocks(maxVoices, unison, blockBytes);
  return budgeted > floor ? budgeted : floor;
}

size_t CVoiceManager::FadeReserveBlocks(float maxVoices, float unison, size_t total) {
  const size_t chord = static_cast<size_t>(FirstChordSubVoices(maxVoices, unison)) * BLOCKS_PER_VOICE;
  return chord < total / 2 ? chord : total / 2;
}

unsigned int CVoiceManager::FilterBlockBytes(float osRate) {
  const unsigned int m = static_cast<unsigned int>(std::ceil(CONST_MAX_TIME * osRate));
  unsigned int floats = 3 * m + 39;
  if (floats < 20) floats = 20;
  return floats * 4 + 8;
}

size_t CVoiceManager::_PooledVoices(float maxVoices, float unison) {
  return static_cast<size_t>(2 * CountSetting(maxVoices, VOICE_LIST_RESERVE / 2)) * ClampUnisonCount(unison);
}

void CVoiceManager::PrepareVoiceMemory(float maxVoices, float unison) {
  // A whole sound being changed brought its memory along (ChangeSound).
  if (m_committing) return;
  _FreeReplaced();
  m_voicePool.Reserve(_PooledVoices(maxVoices, unison));
  VOICE_SETTINGS s = _PendingSettings();
  s.maxVoices = maxVoices;
  s.unison = unison;
  // A pool staged for an oversampling change follows the settings too.
  if (m_stagedFactor != 0 && m_stagedPool.GetBlockSize() != 0) {
    m_stagedPool.Reserve(_VoiceMemoryBlocks(maxVoices, unison, m_stagedPool.GetBlockSize()));
    _MapInFreeBlocks(m_stagedPool, s);
    _TouchBusVoice(m_stagedPool, m_stagedBusVoice, s);
  }
  CMemoryPool* pool = m_synth->GetFilterMemoryPool();
  if (!pool || pool->GetBlockSize() == 0) return;
  pool->Reserve(_VoiceMemoryBlocks(maxVoices, unison, pool->GetBlockSize()));
  // The blocks the voices write and the lock-step lanes the first chord of
  // the new sound writes are mapped in here, on the thread that changes
  // it; not the blocks of a pool that a pending oversampling change
  // replaces before any note plays (the pool built for that factor is
  // mapped in instead).
  if (OversamplingFromParam(m_params.GetParamDeffered(PARAM_OVERSAMPLING)) == m_synth->GetOversampling()) {
    _MapInVoiceBlocks(*pool, s);
  }
  _MapFirstChordLanes(maxVoices, unison);
}

void CVoiceManager::_DeleteAllVoicesNow() {
  for (CVoice* v : m_voices) m_voicePool.Return(v);
  m_voices.clear();
}

void CVoiceManager::SetSampleRate(float sr) { _SetSampleRate(sr, true); }

void CVoiceManager::_SetSampleRate(float sr, bool touchMemory) {
  if (!(sr > 0.0f && sr <= MAX_ENGINE_SAMPLE_RATE)) return;  // also NaN
  // Resizing the pool frees every block; no voice may still hold one.
  _DeleteAllVoicesNow();
  // Built here on the setting thread: nothing staged applies any more.
  if (touchMemory) _FreeStaged();

  const float osRate = sr * static_cast<float>(m_synth->GetOversampling());
  delete m_modVoice;
  delete m_busVoice;
  m_modVoice = m_busVoice = nullptr;
  m_voicePool.Reserve(
      _PooledVoices(m_params.GetParamDeffered(PARAM_MAX_VOICES), m_params.GetParamDeffered(PARAM_UNISON_COUNT)));
  CMemoryPool* pool = m_synth->GetFilterMemoryPool();
  const VOICE_SETTINGS settings = _PendingSettings();
  if (pool) _FillFilterPool(*pool, osRate, touchMemory, settings);
  m_modVoice = new CVoice(m_synth, osRate);
  m_busVoice = new CVoice(m_synth, osRate);
  if (pool && touchMemory) _TouchBusVoice(*pool, m_busVoice, settings);
  m_sampleRate = sr;
  _SetStageRates(sr, osRate);
}

void CVoiceManager::_FillFilterPool(CMemoryPool& pool, float osRate, bool touchMemory, const VOICE_SETTINGS& s) {
  const unsigned int blockBytes = FilterBlockBytes(osRate);
  pool.SetCapacity(blockBytes, FILTER_POOL_BLOCKS);
  pool.Reserve(_VoiceMemoryBlocks(s.maxVoices, s.unison, blockBytes));
  // Every block is mapped in before the mono voices take theirs (see
  // _SetSampleRate and PrepareOversampling) and any note plays.
  if (touchMemory) _MapInFreeBlocks(pool, s);
}

CVoiceManager::VOICE_SETTINGS CVoiceManager::_PendingSettings() {
  VOICE_SETTINGS s;
  s.maxVoices = m_params.GetParamDeffered(PARAM_MAX_VOICES);
  s.unison = m_params.GetParamDeffered(PARAM_UNISON_COUNT);
  s.busMode = m_params.GetParamDeffered(PARAM_BUS_MODE);
  for (unsigned int k = 0; k < 4; ++k) s.oscFilterMode[k] = m_params.GetParamDeffered(PARAM_OSC_FILTER_MODE + k);
  for (unsigned int k = 0; k < 2; ++k) s.busFilterMode[k] = m_params.GetParamDeffered(PARAM_BUS_FILTER_MODE + k);
  return s;
}

CVoiceManager::VOICE_SETTINGS CVoiceManager::_SettingsOf(const SYNTH_PRESET& image) {
  VOICE_SETTINGS s;
  s.maxVoices = image[PARAM_MAX_VOICES];
  s.unison = image[PARAM_UNISON_COUNT];
  s.busMode = image[PARAM_BUS_MODE];
  for (unsigned int k = 0; k < 4; ++k) s.oscFilterMode[k] = image[PARAM_OSC_FILTER_MODE + k];
  for (unsigned int k = 0; k < 2; ++k) s.busFilterMode[k] = image[PARAM_BUS_FILTER_MODE + k];
  return s;
}

unsigned int CVoiceManager::_PoolSpan(const VOICE_SETTINGS& s, unsigned int blockBytes) {
  // A comb runs its delay lines through its whole blocks, every other
  // kernel keeps its state in the words at their start. The blocks a note
  // takes serve whichever filter takes them, so one comb among the voices'
  // filters makes every block of the pool a comb's. Buses that run once on
  // the mix keep theirs in the bus voice (_TouchBusVoice).
  const size_t head = FilterBank::RESET_WORDS * sizeof(float);
  bool comb = false;
  for (float mode : s.oscFilterMode) comb |= IsCombSetting(mode);
  if (s.busMode != 0.0f)
    for (float mode : s.busFilterMode) comb |= IsCombSetting(mode);
  return comb || blockBytes < head ? blockBytes : static_cast<unsigned int>(head);
}

void CVoiceManager::_MapInFreeBlocks(CMemoryPool& pool, const VOICE_SETTINGS& s) {
  // Every block the pool holds, not only those of a first chord: later
  // chords take blocks no note has written yet (voices fading out keep
  // theirs), and the render thread must find them in place as well.
  pool.MapInFree(_PoolSpan(s, pool.GetBlockSize()));
}

template <typename VISIT>
void CVoiceManager::_VisitVoiceBlocks(CMemoryPool& pool, const VOICE_SETTINGS& s, VISIT visit) {
  const unsigned int blockBytes = pool.GetBlockSize();
  if (blockBytes == 0) return;
  const unsigned int span = _PoolSpan(s, blockBytes);
  // The blocks the sounding voices hold, as their filters change.
  for (CVoice* voice : m_voices) {
    for (unsigned int u = 0; u < voice->GetUnisonCount(); ++u) {
      CVoice* sub = voice->GetVoice(u);
      for (unsigned int osc = 0; osc < 4; ++osc)
        for (void* block : sub->GetOscFXState(osc)->memory)
          if (block) visit(block, span);
      for (unsigned int bus = 0; bus < 2; ++bus)
        for (void* block : sub->GetBusState(bus)->memory)
          if (block) visit(block, span);
    }
  }
  // Buses that run once on the mix write the bus voice's blocks.
  if (m_busVoice && s.busMode == 0.0f) {
    for (unsigned int bus = 0; bus < 2; ++bus) {
      if (!IsCombSetting(s.busFilterMode[bus])) continue;
      for (void* block : m_busVoice->GetBusState(bus)->memory)
        if (block) visit(block, blockBytes);
    }
  }
}

void CVoiceManager::_CollectNewBusSpans(const VOICE_SETTINGS& now, const VOICE_SETTINGS& next,
                                        std::vector<PAGE_SPAN>& out) {
  // Buses that run once on the mix write the bus voice's blocks, whole
  // once they play a comb.
  const unsigned int blockBytes = m_synth->GetFilterMemoryPool()->GetBlockSize();
  if (!m_busVoice || blockBytes == 0) return;
  for (unsigned int bus = 0; bus < 2; ++bus) {
    const bool combNow = now.busMode == 0.0f && IsCombSetting(now.busFilterMode[bus]);
    const bool combNext = next.busMode == 0.0f && IsCombSetting(next.busFilterMode[bus]);
    if (combNow || !combNext) continue;
    for (void* block : m_busVoice->GetBusState(bus)->memory)
      if (block) out.push_back(PAGE_SPAN{block, blockBytes});
  }
}

void CVoiceManager::_MapInVoiceBlocks(CMemoryPool& pool, const VOICE_SETTINGS& s) {
  _VisitVoiceBlocks(pool, s, [](void* block, size_t bytes) { CMemoryPool::MapInSpan(block, bytes); });
  _MapInFreeBlocks(pool, s);
}

void CVoiceManager::_CollectNewCombs(const VOICE_SETTINGS& now, const VOICE_SETTINGS& next,
                                     std::vector<COMB_CLEAR>& out) {
  const auto comb = IsCombSetting;
  bool osc[4], bus[2];
  bool any = false;
  for (unsigned int k = 0; k < 4; ++k) any |= osc[k] = comb(next.oscFilterMode[k]) && !comb(now.oscFilterMode[k]);
  // The sounding voices' own bus blocks serve only buses that run per voice.
  for (unsigned int b = 0; b < 2; ++b)
    any |= bus[b] = next.busMode != 0.0f && comb(next.busFilterMode[b]) &&
                    !(now.busMode != 0.0f && comb(now.busFilterMode[b]));
  // The bus voice's, for buses that run once on the mix.
  for (unsigned int b = 0; b < 2; ++b)
    if (m_busVoice && next.busMode == 0.0f && comb(next.busFilterMode[b]) &&
        !(now.busMode == 0.0f && comb(now.busFilterMode[b]))) {
      FILTER_STATE* s = m_busVoice->GetBusState(b);
      out.push_back(COMB_CLEAR{s, {s->memory[0], s->memory[1]}});
    }
  if (!any) return;
  for (CVoice* voice : m_voices) {
    for (unsigned int u = 0; u < voice->GetUnisonCount(); ++u) {
      CVoice* sub = voice->GetVoice(u);
      for (unsigned int k = 0; k < 4; ++k) {
        FILTER_STATE* s = sub->GetOscFXState(k);
        if (osc[k]) out.push_back(COMB_CLEAR{s, {s->memory[0], s->memory[1]}});
      }
      for (unsigned int b = 0; b < 2; ++b) {
        FILTER_STATE* s = sub->GetBusState(b);
        if (bus[b]) out.push_back(COMB_CLEAR{s, {s->memory[0], s->memory[1]}});
      }
    }
  }
}

void CVoiceManager::_TouchBusVoice(CMemoryPool& pool, CVoice* busVoice, const VOICE_SETTINGS& settings) {
  if (!busVoice || settings.busMode != 0.0f) return;
  // Buses that run once on the mix keep their state in the bus voice's
  // blocks, which it holds already: a comb there runs its delay lines
  // through the whole blocks, so every page of them is mapped in. Their
  // contents stay (a sound may be playing through them).
  for (unsigned int bus = 0; bus < 2; ++bus) {
    if (!IsCombSetting(settings.busFilterMode[bus])) continue;
    BUS_STATE* s = busVoice->GetBusState(bus);
    for (void* block : s->memory) pool.TouchHandedOut(block);
  }
}

void CVoiceManager::_SetStageRates(float sr, float osRate) {
  for (COscillator* osc : m_oscTable) osc->SetSampleRate(osRate);
  for (auto& bus : m_bus) bus.SetMonoVoice(m_busVoice);
  for (auto& bus : m_bus) bus.SetSampleRate(osRate);

  m_modMatrix.SetSampleRate(sr);
  m_params.SetSampleRate(sr);
  m_downSampler.SetSampleRate(sr);
  m_tranceGate.SetSampleRate(sr);
  m_fxMatrix.SetSampleRate(sr);
  m_master.SetSampleRate(sr);
  m_exciter[0].SetSampleRate(sr);
  m_exciter[1].SetSampleRate(sr);
}

void CVoiceManager::_FreeStaged() {
  delete m_stagedModVoice;
  delete m_stagedBusVoice;
  m_stagedModVoice = m_stagedBusVoice = nullptr;
  CMemoryPool().Swap(m_stagedPool);  // the temporary frees it
  m_stagedFactor = 0;
  m_stagedRate = 0.0f;
}

void CVoiceManager::PrepareOversampling(float value) {
  // A whole sound being changed brought its memory along (ChangeSound).
  if (m_committing) return;
  _FreeStaged();
  const unsigned int factor = OversamplingFromParam(value);
  CMemoryPool* pool = m_synth->GetFilterMemoryPool();
  if (factor == m_synth->GetOversampling() || !(m_sampleRate > 0.0f) || !pool) return;
  const float osRate = m_sampleRate * static_cast<float>(factor);
  m_synth->PrepareTables(osRate);
  // The same steps, in the same order, as a sample-rate change at this
  // factor: the blocks the mono voices and the first notes take are the
  // same ones. Its pages are mapped in here, outside any block.
  const VOICE_SETTINGS settings = _PendingSettings();
  _FillFilterPool(m_stagedPool, osRate, true, settings);
  m_stagedModVoice = new CVoice(m_synth, osRate, &m_stagedPool);
  m_stagedBusVoice = new CVoice(m_synth, osRate, &m_stagedPool);
  _TouchBusVoice(m_stagedPool, m_stagedBusVoice, settings);
  m_stagedFactor = factor;
  m_stagedRate = m_sampleRate;
}

void CVoiceManager::_PrepareEngine(const SYNTH_PRESET& image, PREPARED_ENGINE& out) {
  _PrepareEngine(_SettingsOf(image), image[PARAM_OVERSAMPLING], out);
}

void CVoiceManager::_MakeVoices(const VOICE_SETTINGS& settings, size_t pooled,
                                std::vector<std::unique_ptr<CVoice>>& out) {
  const size_t wanted = _PooledVoices(settings.maxVoices, settings.unison);
  for (size_t k = pooled; k < wanted && !CBuildCancel::Requested(); ++k) {
    std::unique_ptr<CVoice> voice(new (std::nothrow) CVoice(m_synth));
    if (!voice) break;
    out.push_back(std::move(voice));
  }
}

void CVoiceManager::_PrepareEngine(const VOICE_SETTINGS& settings, float oversampling, PREPARED_ENGINE& out) {
  float rate = 0.0f;
  size_t pooled = 0;
  unsigned int current = 0;
  {
    // Set-up calls change these under the lock; it is held only to read them.
    CAutoLock lock(m_params.GetLock());
    rate = m_sampleRate;
    pooled = m_voicePool.GetTotalCount();
    current = m_synth->GetOversampling();
  }
  // The voice objects the pool lacks for the new limit and unison count.
  _MakeVoices(settings, pooled, out.voices);
  if (!(rate > 0.0f) || !m_synth->GetFilterMemoryPool() || CBuildCancel::Requested()) return;
  // The same steps, in the same order, as a sample-rate change at the new
  // factor (see PrepareOversampling): a pool of its own with every block
  // mapped in, then its mono voices taking their blocks.
  const unsigned int factor = OversamplingFromParam(oversampling);
  const float osRate = rate * static_cast<float>(factor);
  if (factor != current) m_synth->BuildTablesAside(osRate, out.tables);
  if (CBuildCancel::Requested()) return;
  // Its long step, mapping the blocks in, stops early when cancelled.
  _FillFilterPool(out.pool, osRate, true, settings);
  if (CBuildCancel::Requested()) return;
  out.modVoice = new (std::nothrow) CVoice(m_synth, osRate, &out.pool);
  out.busVoice = new (std::nothrow) CVoice(m_synth, osRate, &out.pool);
  if (!out.modVoice || !out.busVoice) return;
  _TouchBusVoice(out.pool, out.busVoice, settings);
  out.factor = factor;
  out.rate = rate;
  out.built = true;
}

void CVoiceManager::_DropPreparedVoices(PREPARED_ENGINE& prepared) {
  delete prepared.modVoice;
  delete prepared.busVoice;
  prepared.modVoice = prepared.busVoice = nullptr;
}

void CVoiceManager::_InstallPrepared(PREPARED_ENGINE& prepared) {
  m_voicePool.Adopt(prepared.voices);
  const VOICE_SETTINGS settings = _PendingSettings();
  CMemoryPool* pool = m_synth->GetFilterMemoryPool();
  if (prepared.built && prepared.rate == m_sampleRate && pool) {
    // The band-limited tables of another factor become the ones built
    // ahead (those built here only when the factor in use changed since).
    const float osRate = m_sampleRate * static_cast<float>(prepared.factor);
    if (prepared.factor != m_synth->GetOversampling()) {
      if (prepared.tables.rate == osRate)
        m_synth->AdoptTables(prepared.tables);
      else
        m_synth->PrepareTables(osRate);
    }
    // What the slot held (a set not swapped in yet, or the one the last
    // swap replaced) goes back with prepared, to be freed after the lock.
    m_stagedPool.Swap(prepared.pool);
    std::swap(m_stagedModVoice, prepared.modVoice);
    std::swap(m_stagedBusVoice, prepared.busVoice);
    m_stagedFactor = prepared.factor;
    m_stagedRate = prepared.rate;
    _DropPreparedVoices(prepared);
  } else {
    // Nothing fits (no rate yet, or the rate changed meanwhile): built here,
    // as a change of the settings does.
    _DropPreparedVoices(prepared);
    PrepareVoiceMemory(settings.maxVoices, settings.unison);
    PrepareOversampling(m_params.GetParamDeffered(PARAM_OVERSAMPLING));
    return;
  }
  // The lock-step lanes are the engine's own buffers, sized already: only
  // the pages of the first chord's lanes are written.
  _MapFirstChordLanes(settings.maxVoices, settings.unison);
}

void CVoiceManager::_TakeReplaced(PREPARED_ENGINE& out, unsigned int swapsBefore) {
  const long long now = std::chrono::steady_clock::now().time_since_epoch().count();
  const long long recent = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::milliseconds(100))
                               .count();
  const bool otherRenderThread =
      m_renderThread.load(std::memory_order_relaxed) != std::hash<std::thread::id>()(std::this_thread::get_id());
  if (otherRenderThread && now - m_lastBlockTime.load(std::memory_order_relaxed) < recent) {
    // A render thread runs: its next block swaps the new memory in. Waited
    // for a little, so that the replaced memory is freed here; never long,
    // and never holding a lock. A swap that comes later wakes the
    // instrument's own thread, which frees it then.
    for (int i = 0; i < 200 && m_swapCount.load(std::memory_order_acquire) == swapsBefore && !CBuildCancel::Requested();
         ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  _TakeSwappedOut(out);
}

void CVoiceManager::_TakeSwappedOut(PREPARED_ENGINE& out) {
  CAutoLock lock(m_params.GetLock());
  if (m_stagedFactor != 0) return;  // still waiting to be swapped in (or nothing there)
  _EmptyStagingSlot(out);
}

void CVoiceManager::_EmptyStagingSlot(PREPARED_ENGINE& out) {
  m_stagedPool.Swap(out.pool);
  std::swap(m_stagedModVoice, out.modVoice);
  std::swap(m_stagedBusVoice, out.busVoice);
  m_stagedFactor = 0;
  m_stagedRate = 0.0f;
  _DropPreparedVoices(out);
}

bool CVoiceManager::_MoveVoicesInto(CMemoryPool& fresh, const VOICE_SETTINGS& now) {
  CMemoryPool* pool = m_synth->GetFilterMemoryPool();
  if (!pool || fresh.GetBlockSize() != pool->GetBlockSize() || fresh.GetFreeCount() < pool->GetUsedCount())
    return false;
  const unsigned int blockBytes = pool->GetBlockSize();
  // What the voices may have written of each block with the settings now:
  // the words at the head, or the whole of a bus voice's block that a comb
  // on a bus running once on the mix plays through.
  const unsigned int head = _PoolSpan(now, blockBytes);
  auto move = [&fresh](void*& block, size_t bytes) {
    if (!block) return;
    void* to = fresh.Allocate();
    std::memcpy(to, block, bytes);
    block = to;
  };
  auto moveVoice = [&](CVoice* voice, bool busVoice) {
    for (unsigned int osc = 0; osc < 4; ++osc)
      for (void*& block : voice->GetOscFXState(osc)->memory) move(block, head);
    for (unsigned int bus = 0; bus < 2; ++bus) {
      const bool whole = busVoice && now.busMode == 0.0f && IsCombSetting(now.busFilterMode[bus]);
      for (void*& block : voice->GetBusState(bus)->memory) move(block, whole ? blockBytes : head);
    }
  };
  for (CVoice* voice : m_voices)
    for (unsigned int u = 0; u < voice->GetUnisonCount(); ++u) moveVoice(voice->GetVoice(u), false);
  if (m_modVoice) moveVoice(m_modVoice, false);
  if (m_busVoice) moveVoice(m_busVoice, true);
  pool->Swap(fresh);
  return true;
}

void CVoiceManager::_ChangeSetting(unsigned int id, float value) {
  std::lock_guard<std::recursive_mutex> serial(m_changeLock);
  for (unsigned int attempt = 1; !_TryChangeSetting(id, value, attempt >= SETTING_TRIES); ++attempt) {
  }
}

bool CVoiceManager::_TryChangeSetting(unsigned int id, float value, bool last) {
  // What the settings are now, and what the engine holds for them.
  VOICE_SETTINGS next;
  float oversampling = 0.0f;
  unsigned int live = 0;
  float rate = 0.0f;
  bool resetSwap = false;
  unsigned int blockBytes = 0;
  unsigned long long generation = 0;
  size_t held = 0;
  size_t pooled = 0;
  {
    CAutoLock lock(m_params.GetLock());
    next = _PendingSettings();
    oversampling = m_params.GetParamDeffered(PARAM_OVERSAMPLING);
    live = m_synth->GetOversampling();
    rate = m_sampleRate;
    // A changed sound's memory waits for the next block's reset.
    resetSwap = m_stagedFactor != 0 && m_stagedFactor == live;
    if (CMemoryPool* pool = m_synth->GetFilterMemoryPool()) {
      blockBytes = pool->GetBlockSize();
      held = pool->GetTotalCount();
      generation = pool->GetGeneration();
    }
    pooled = m_voicePool.GetTotalCount();
    if (!(rate > 0.0f) || blockBytes == 0) {
      // Nothing sized yet: the set-up call that sizes it follows the setting.
      m_params.SetParam(id, value);
      return true;
    }
  }
  if (m_buildStepHook) m_buildStepHook(0);
  // What they become.
  const VOICE_SETTINGS now = next;
  if (id == PARAM_OVERSAMPLING) oversampling = value;
  else if (id == PARAM_MAX_VOICES) next.maxVoices = value;
  else if (id == PARAM_UNISON_COUNT) next.unison = value;
  else if (id == PARAM_BUS_MODE) next.busMode = value;
  else if (id >= PARAM_OSC_FILTER_MODE && id < PARAM_OSC_FILTER_MODE + 4) next.oscFilterMode[id - PARAM_OSC_FILTER_MODE] = value;
  else if (id >= PARAM_BUS_FILTER_MODE && id < PARAM_BUS_FILTER_MODE + 2) next.busFilterMode[id - PARAM_BUS_FILTER_MODE] = value;
  const unsigned int factor = OversamplingFromParam(oversampling);
  // The engine as it was seen above: its rate, factor and filter memory.
  auto unchanged = [&]() {
    const CMemoryPool* pool = m_synth->GetFilterMemoryPool();
    return pool && pool->GetGeneration() == generation && m_sampleRate == rate && m_synth->GetOversampling() == live;
  };

  if (factor != live || resetSwap) {
    // Memory of its own, as a change of the whole sound has: a pool for the
    // factor, mapped in, with its mono voices, and the tables of the
    // factor. The block that applies the factor (or resets the voices for
    // the changed sound) swaps it in.
    PREPARED_ENGINE prepared;
    _PrepareEngine(next, oversampling, prepared);
    if (m_buildStepHook) m_buildStepHook(1);
    if (_Superseded() || CBuildCancel::Requested()) {
      // A newer value of this setting came while this one was built (only
      // the latest is put in place: the worker's next run builds it), or
      // the engine goes away: what was built is freed, nothing installed.
      CAutoLock lock(m_params.GetLock());
      _DropPreparedVoices(prepared);
      return true;
    }
    unsigned int swapsBefore = 0;
    {
      CAutoLock lock(m_params.GetLock());
      // The factor in use (or the changed sound waiting for its reset, which
      // a set-up call may have dropped) as the build saw it: else the
      // memory would wait for a swap that never comes.
      const unsigned int liveNow = m_synth->GetOversampling();
      const bool swapWaits = factor != liveNow || (m_stagedFactor != 0 && m_stagedFactor == liveNow);
      if (!last && !(prepared.built && prepared.rate == m_sampleRate && swapWaits)) {
        // A set-up call changed the engine meanwhile: built again for the
        // engine that is live.
        _DropPreparedVoices(prepared);
        return false;
      }
      m_committing = true;
      m_params.SetParam(id, value);
      m_committing = false;
      swapsBefore = m_swapCount.load(std::memory_order_relaxed);
      _InstallPrepared(prepared);
    }
    // What the slot held is freed as prepared leaves; what the swap
    // replaces, once the render has let go of it.
    PREPARED_ENGINE replaced;
    _TakeReplaced(replaced, swapsBefore);
    return true;
  }

  // The factor stays.
  std::vector<std::unique_ptr<CVoice>> voices;
  _MakeVoices(next, pooled, voices);
  if (_PoolSpan(next, blockBytes) > _PoolSpan(now, blockBytes)) {
    // A filter turns into a comb: every block is to be mapped in whole. A
    // pool of its own is made and mapped in here (whole, the system's huge
    // pages where it allows them), and at the last hold of the lock the
    // voices sounding move into it, each block's state words copied: the
    // live pool, which the render writes meanwhile, is not touched, and is
    // freed here afterwards.
    CMemoryPool fresh;
    _FillFilterPool(fresh, rate * static_cast<float>(live), true, next);
    if (m_buildStepHook) m_buildStepHook(1);
    if (_Superseded() || CBuildCancel::Requested()) return true;  // voices and pool freed as they leave
    PREPARED_ENGINE moot;
    std::vector<COMB_CLEAR> combs;
    combs.reserve(static_cast<size_t>(VOICE_LIST_RESERVE) * MAX_UNISON * 6 + 2);
    CAutoLock lock(m_params.GetLock());
    m_voicePool.Adopt(voices);
    const bool moved = unchanged() && _MoveVoicesInto(fresh, now);
    if (!moved && !last) return false;
    if (moved) {
      _EmptyStagingSlot(moot);
      _CollectNewCombs(now, next, combs);
      for (const COMB_CLEAR& c : combs)
        if (c.state->filterCleared > 1) c.state->filterCleared = 1;
    }
    // Else the store's preparer builds what the setting needs, under the lock.
    m_committing = moved;
    m_params.SetParam(id, value);
    m_committing = false;
    if (moved) _MapFirstChordLanes(next.maxVoices, next.unison);
    // The pool the voices left is freed as fresh leaves, after the lock.
    return true;
  }
  // The live pool grows (its new blocks made and mapped in here), and the
  // bus voice's blocks that a comb on a bus running once on the mix writes
  // are mapped in here, all before the value goes live.
  CMemoryPool::CGrowth growth;
  const unsigned int blocks = _VoiceMemoryBlocks(next.maxVoices, next.unison, blockBytes);
  CMemoryPool::PrepareGrowth(blockBytes, held, blocks, growth, _PoolSpan(next, blockBytes));
  if (CBuildCancel::Requested()) return true;  // voices and growth freed as they leave
  PREPARED_ENGINE moot;
  std::vector<COMB_CLEAR> combs;
  combs.reserve(static_cast<size_t>(VOICE_LIST_RESERVE) * MAX_UNISON * 6 + 2);
  std::vector<PAGE_SPAN> busSpans;
  busSpans.reserve(4);
  // Shares of the pool's memory, so that it stays allocated while its pages
  // are mapped in without the lock, whatever a set-up call does meanwhile.
  CMemoryPool::PINS pins;
  pins.reserve(CMemoryPool::MAX_CHUNKS);
  {
    CAutoLock lock(m_params.GetLock());
    m_voicePool.Adopt(voices);
    if (!unchanged()) {
      // A set-up call rebuilt the pool meanwhile: the growth was made for
      // the old one.
      if (!last) return false;
    } else {
      CMemoryPool* pool = m_synth->GetFilterMemoryPool();
      if (growth.GetCount() > 0 && !pool->AdoptGrowth(growth)) {
        // The pool grew on the render thread meanwhile: the growth is made
        // again for it (on the last try, here, its pages left to the notes).
        if (!last) return false;
        pool->Reserve(_VoiceMemoryBlocks(next.maxVoices, next.unison, blockBytes));
      }
      // Memory staged for another factor (an oversampling change taken
      // back before a block applied it) will never go live.
      _EmptyStagingSlot(moot);
      _CollectNewBusSpans(now, next, busSpans);
      _CollectNewCombs(now, next, combs);
      pool->Pin(pins);
    }
  }
  if (m_buildStepHook) m_buildStepHook(1);
  // The bus voice writes only the words at the head of those blocks until
  // the new value is live: the rest is mapped in here while it plays on,
  // into memory held by pins (a set-up call may have dropped it from the
  // pool by now).
  CMemoryPool::MapInBeside(busSpans, FilterBank::RESET_WORDS * sizeof(float));
  // A newer value waiting (the memory taken in serves it as well, the
  // value goes live with the next run), or the engine goes away (the
  // blocks and voices adopted above are its own now, freed with it).
  if (_Superseded() || CBuildCancel::Requested()) return true;
  {
    CAutoLock lock(m_params.GetLock());
    const bool sameMemory = unchanged();
    if (!sameMemory && !last) return false;  // mapped in for a pool that is gone: again for the live one
    if (sameMemory) {
      // Filters that turn into combs start their lines' first lap.
      for (const COMB_CLEAR& c : combs)
        if (c.state->memory[0] == c.block[0] && c.state->memory[1] == c.block[1] && c.state->filterCleared > 1)
          c.state->filterCleared = 1;
    }
    // Else the store's preparer builds what the setting needs, under the lock.
    m_committing = sameMemory;
    m_params.SetParam(id, value);
    m_committing = false;
    if (sameMemory) _MapFirstChordLanes(next.maxVoices, next.unison);
  }
  // What a set-up call freed while it was pinned is freed here, as the
  // pins leave.
  return true;
}

bool CVoiceManager::_SwapInStaged(bool rates) {
  CMemoryPool* pool = m_synth->GetFilterMemoryPool();
  if (!pool || m_stagedFactor != m_synth->GetOversampling() || m_stagedRate != m_sampleRate || !m_stagedModVoice ||
      !m_stagedBusVoice || !m_modVoice || !m_busVoice)
    return false;
  // No voice holds a block (Reset ended them); the mono voices give theirs
  // back to the old pool, which goes to the staging slot whole.
  _DeleteAllVoicesNow();
  m_modVoice->Stop();
  m_busVoice->Stop();
  pool->Swap(m_stagedPool);
  std::swap(m_modVoice, m_stagedModVoice);
  std::swap(m_busVoice, m_stagedBusVoice);
  m_stagedFactor = 0;
  m_stagedRate = 0.0f;
  if (rates)
    _SetStageRates(m_sampleRate, m_sampleRate * static_cast<float>(m_synth->GetOversampling()));
  else
    for (auto& bus : m_bus) bus.SetMonoVoice(m_busVoice);
  m_swapCount.fetch_add(1, std::memory_order_release);
  // The replaced memory is freed on the instrument's own thread, soon
  // (the change that built the new one may have returned long ago).
  m_worker.Wake();
  return true;
}

void CVoiceManager::SetBlockSize(unsigned int n) {
  _SetBlockSize(n);
  _MapFirstChordLanes(m_params.GetParamDeffered(PARAM_MAX_VOICES), m_params.GetParamDeffered(PARAM_UNISON_COUNT));
}

void CVoiceManager::_MapFirstChordLanes(float maxVoices, float unison) {
  const unsigned int subVoices = FirstChordSubVoices(maxVoices, unison);
  m_lanes.MapPages(subVoices < UNISON_LANES::LANES ? subVoices : UNISON_LANES::LANES);
}

void CVoiceManager::_SetBlockSize(unsigned int n) {
  if (n == 0) return;
  if (n > MAX_ENGINE_BLOCK_SIZE) n = MAX_ENGINE_BLOCK_SIZE;
  m_blockSize = n;
  // The oversampled buffers are sized for the largest factor first: they
  // keep that memory, so an oversampling change, applied inside a block,
  // resizes them without allocating.
  _SizeOversampledBuffers(n, n * MAX_OVERSAMPLING);
  _SizeOversampledBuffers(n, n * m_synth->GetOversampling());
  m_params.SetBlockSize(n);
  m_modMatrix.SetBlockSize(n);
  m_fxMatrix.SetBlockSize(n);
}

void CVoiceManager::_SizeOversampledBuffers(unsigned int n, unsigned int frames) {
  for (unsigned int k = 0; k < 4; ++k) {
    m_oscOut[k].SetSamplesCount(frames);
    m_oscTable[k]->SetBlockSize(frames);
  }
  m_busIn[0].SetSamplesCount(frames);
  m_busMix[0].SetSamplesCount(frames);
  m_busIn[1].SetSamplesCount(frames);
  m_busMix[1].SetSamplesCount(frames);
  // Each slice tests the mixes for silence before it clears them: they
  // start silent, so that test never reads memory the allocator left.
  m_busMix[0].Clear(frames);
  m_busMix[1].Clear(frames);
  m_lanes.SetSize(n, frames);
}

void CVoiceManager::Reset() {
  _DeleteAllVoicesNow();
  if (m_blockSize) {
    const unsigned int frames = m_blockSize * m_synth->GetOversampling();
    m_busIn[0].Clear(frames);
    m_busIn[1].Clear(frames);
    for (auto& out : m_oscOut) out.Clear(frames);
  }
  m_tranceGate.Reset();
  m_fxMatrix.Reset();
  m_downSampler.Reset();
  m_master.Reset();
  m_exciter[0].Reset();
  m_exciter[1].Reset();
}

bool CVoiceManager::TakeOversamplingSetting() {
  // The value last set: a change not yet applied at a block start counts.
  const unsigned int factor = OversamplingFromParam(m_params.GetParamDeffered(PARAM_OVERSAMPLING));
  if (factor == m_synth->GetOversampling()) return false;
  m_synth->SetOversampling(factor);
  return true;
}

void CVoiceManager::_ChangeOversampling() {
  const unsigned int factor = OversamplingFromParam(m_synth->GetParam(PARAM_OVERSAMPLING));
  if (factor == m_synth->GetOversampling()) return;
  Reset();
  m_synth->SetOversampling(factor);
  if (m_sampleRate > 0.0f) {
    // The tables, the filter memory and the mono voices were built when the
    // setting changed (PrepareOversampling): swapped in here. Else they are
    // built here, inside the block, and no pages are written ahead.
    m_synth->SetSampleRate(m_sampleRate);
    if (!_SwapInStaged()) _SetSampleRate(m_sampleRate, false);
  }
  if (m_blockSize) _SetBlockSize(m_blockSize);
}

void CVoiceManager::HandleParams() {
  m_params.Update();
  unsigned int argument = 0;
  const unsigned int status = m_params.GetStatus(argument);
  // Each bit that carries an argument keeps its own in the store.
  const unsigned int cellMask = m_params.GetFxCellResetMask();
  const unsigned int oscMask = m_params.GetWaveTableOscMask();
  const unsigned int quality = m_params.GetWaveTableQualityArgument();

  if (status & STATUS_RESET) {
    Reset();
    // A changed sound's filter memory and mono voices, built for the
    // factor in use, go live as its voices start over (for another factor
    // the oversampling change below swaps them in).
    if (m_stagedFactor != 0 && m_stagedFactor == m_synth->GetOversampling() && m_stagedRate == m_sampleRate)
      _SwapInStaged(false);
  }
  if (status & STATUS_UNISON) m_unisonMapper.Map();
  if (status & STATUS_MOD_MATRIX) m_modMatrix.RebuildMatrix();
  if (status & STATUS_FX_MATRIX) m_fxMatrix.RebuildMatrix();
  if (status & STATUS_FX_BYPASS) m_fxMatrix.Reset();
  if (status & STATUS_FX_CELL) {
    for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c)
      if (cellMask & (1u << c)) m_fxMatrix.ResetCell(c);
  }
  if (status & STATUS_EXCITER) {
    m_exciter[0].Reset();
    m_exciter[1].Reset();
  }
  if (status & STATUS_OSC_FX)
    for (COscillator* osc : m_oscTable) osc->RebuildOscFX();
  if (status & STATUS_GLIDE)
    for (COscillator* osc : m_oscTable) osc->ResetGlide();
  if (status & STATUS_WT_QUALITY)
    for (COscillator* osc : m_oscTable) osc->SetWaveTableQuality(quality);
  if (status & STATUS_OVERSAMPLING) _ChangeOversampling();
  if (status & STATUS_ALL_WAVETABLES)
    for (COscillator* osc : m_oscTable) osc->UpdateWaveTable();
  if (status & STATUS_WAVETABLE) {
    for (unsigned int k = 0; k < 4; ++k)
      if (oscMask & (1u << k)) m_oscTable[k]->UpdateWaveTable();
  }
  m_params.ClearStatus();
}

void CVoiceManager::Generate(float* left, float* right, unsigned int n) {
  CRenderScope rendering(*this);
  CAutoLock lock(m_params.GetLock());
  m_lastBlockTime.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  m_renderThread.store(std::hash<std::thread::id>()(std::this_thread::get_id()), std::memory_order_relaxed);
  HandleParams();
  if (n == 0 || m_blockSize == 0 || !m_modVoice) return;
  while (n > 0) {
    const unsigned int slice = n < m_blockSize ? n : m_blockSize;
    _RenderSlice(left, right, slice);
    left += slice;
    right += slice;
    n -= slice;
  }
}

void CVoiceManager::_RenderSlice(float* left, float* right, unsigned int n) {
  const bool perVoiceBuses = m_synth->GetParam(PARAM_BUS_MODE) != 0.0f;
  const unsigned int frames = n * m_synth->GetOversampling();

  // Every parameter ramp advances once in this slice, whoever reads it.
  m_params.BeginBlock();
  m_modMatrix.UpdateParams(n);
  for (COscillator* osc : m_oscTable) osc->UpdateParams(n);
  m_bus[0].UpdateParams(n);
  m_bus[1].UpdateParams(n);
  m_router.UpdateParams(n);

  if (!m_voices.empty()) {
    _RenderVoices(n, frames, perVoiceBuses);
    m_downSampler.Process(m_busMix, frames);
    DeleteProcessedVoices();
  } else {
    ClearMix(m_busMix[0], frames);
    ClearMix(m_busMix[1], frames);
  }

  m_modMatrix.FreePhaseRun(n);
  m_exciter[0].Process(m_busMix[0].GetLeftBuffer(), m_busMix[0].GetRightBuffer(), n);
  m_exciter[1].Process(m_busMix[1].GetLeftBuffer(), m_busMix[1].GetRightBuffer(), n);
  m_tranceGate.UpdateParams(n);
  m_tranceGate.Generate(m_busMix, n);
  m_fxMatrix.UpdateParams(n);
  m_fxMatrix.Process(m_busMix, left, right, n);
  m_master.UpdateParams(n);
  m_master.Process(nullptr, left, right, n);
  m_params.EndBlock();
  // The recorder captures the final outputs, or replaces them while it plays.
  m_recorder.Process(left, right, n);
}

void CVoiceManager::_MixSubVoice(CVoice* sub, CStereoBuffer* busIn, unsigned int frames, bool perVoiceBuses,
                                 bool& mixed) {
  const CBusOutput* outputs[2] = {&m_bus[0].GetOutput(), &m_bus[1].GetOutput()};
  m_ampEnv.MixVoice(sub, busIn, m_busMix, perVoiceBuses ? outputs : nullptr, !mixed, frames);
  mixed = true;
}

void CVoiceManager::_RenderVoices(unsigned int n, unsigned int frames, bool perVoiceBuses) {
  m_modMatrix.MonoGenerate(m_modVoice, n);
  if (const float* amp = m_modMatrix.GetAmpEnv()) m_releaseLevel = amp[n - 1];

  float* fmSource = m_busIn[0].GetLeftBuffer();
  // The first sub-voice that sounds stores into the mixes, the others add.
  bool mixed = false;
  // Lock-step: the sub-voices of consecutive notes gather into a group that
  // renders, and mixes in order, when full. A full group renders before the
  // next note's voice switch, or between sub-voices of one note (the voice
  // switch buffer then holds that note's, which its lanes copy).
  const bool lockStep = _LockStep(n, frames, perVoiceBuses);
  auto flush = [&]() {
    if (m_lanes.count == 0) return;
    // Each lane mixes in order as it finishes.
    _RenderLanes(n, frames, perVoiceBuses, mixed);
    m_lanes.count = 0;
  };
  for (CVoice* voice : m_voices) {
    if (lockStep && m_lanes.count == UNISON_LANES::LANES) flush();
    VOICE_SWITCH_STATE* vs = voice->GetVoiceSwitchState();
    const unsigned int s0 = vs->state;
    m_modMatrix.GenerateVoiceSwitch(voice, n);
    m_lanes.BuffersWritten();
    const unsigned int s1 = vs->state;
    // Silent throughout the block: only the voice switch ran.
    if (s0 == VOICE_SWITCH_SILENT && (s1 == VOICE_SWITCH_SILENT || s1 == VOICE_SWITCH_RELEASE)) continue;

    const unsigned int count = voice->GetUnisonCount();
    if (lockStep) {
      for (unsigned int u = 0; u < count; ++u) {
        if (m_lanes.count == UNISON_LANES::LANES) flush();
        _AddLane(voice->GetVoice(u), n, frames, u == 0);
      }
      continue;
    }
    for (unsigned int i = 0; i < count; ++i) {
      CVoice* sub = voice->GetVoice(i);
      m_modMatrix.PolyGenerate(sub, n);
      std::memset(fmSource, 0, frames * sizeof(float));
      for (unsigned int k : OSC_RENDER_ORDER)
        m_oscTable[k]->Generate(sub, m_oscOut[k].GetLeftBuffer(), m_oscOut[k].GetRightBuffer(), fmSource, frames);
      m_router.Route(m_oscOut, m_busIn, frames);
      if (perVoiceBuses) {
        m_bus[0].Process(sub, m_busIn, frames);
        m_bus[1].Process(sub, m_busIn, frames);
      }
      // Bus output gains (per-voice buses), amp envelope and mix in one pass.
      _MixSubVoice(sub, m_busIn, frames, perVoiceBuses, mixed);
    }
  }
  flush();
  if (!mixed) {
    ClearMix(m_busMix[0], frames);
    ClearMix(m_busMix[1], frames);
  }

  if (!perVoiceBuses) {
    // Shared buses: once on the mixes, with their state in the bus voice.
    m_bus[0].Process(m_busVoice, m_busMix, frames);
    m_bus[1].Process(m_busVoice, m_busMix, frames);
    m_bus[0].ProcessOutput(m_busVoice, m_busMix, frames);
    m_bus[1].ProcessOutput(m_busVoice, m_busMix, frames);
  }
}

void CVoiceManager::FirstKeyPress() {
  m_modMatrix.FirstKeyPress();
  m_tranceGate.FirstKeyPress();
}

void CVoiceManager::ResetFreePhase() {
  m_modMatrix.ResetFreePhase();
  m_fxMatrix.ResetFreePhase();
}

void CVoiceManager::MidiControlChange(unsigned int controller, float value) {
  m_modMatrix.SetController(controller, value);
}
