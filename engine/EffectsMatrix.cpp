/*
 * Holds a grid of effect cells in two rows of FX_MATRIX_COLUMNS, each running the effect module
 * its parameter id names. Process runs each row's cells before the split on its own bus mix, sums
 * both mixes into the outputs, then runs row 0's cells from the split on over that sum. Cells are
 * replaced in three steps: StageCells builds effects ahead of time under m_stageLock, PrepareCells
 * moves matching staged effects (or fresh ones) into m_pending, and RebuildMatrix swaps m_pending
 * into m_cells and retires the old cells. Retired effects pass to the unused list in PrepareCells,
 * and DeleteUnused frees that list, so deletes happen outside RebuildMatrix where possible.
 */
#include "engine/EffectsMatrix.h"

#include <cmath>

#include "engine/Buffers.h"
#include "engine/IGlobalSynth.h"
#include "engine/ParamIds.h"
#include "fx/Chorus.h"
#include "fx/Delay.h"
#include "fx/Distortion.h"
#include "fx/Echoes.h"
#include "fx/Equalizer.h"
#include "fx/Flanger.h"
#include "fx/GrainShifter.h"
#include "fx/IEffectModule.h"
#include "fx/Phaser.h"
#include "fx/Reverb.h"
#include "fx/Tremolo.h"

#include "engine/Simd.h"
#if defined(MORLAVINE_SSE2)
#include <xmmintrin.h>
#endif

namespace {

// out += a, then out += b, for each sample: (out + a) + b in one pass
// (out, a and b distinct).
void AddBoth(float* out, const float* a, const float* b, unsigned int n) {
  // The SSE2 loop adds in the same order as the scalar tail, so every sample gets the same sum
  // whichever path handles it.
  unsigned int i = 0;
#if defined(MORLAVINE_SSE2)
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(out + i), _mm_loadu_ps(a + i)), _mm_loadu_ps(b + i)));
#endif
  for (; i < n; ++i) out[i] = (out[i] + a[i]) + b[i];
}

}  // namespace

CEffectsMatrix::CEffectsMatrix(IGlobalSynth* synth) : m_synth(synth) {}

CEffectsMatrix::~CEffectsMatrix() {
  // FreeSpare clears the retired and pending arrays and DeleteUnused the unused list. The staged
  // and active effects are deleted here, so each module the matrix holds is freed exactly once.
  FreeSpare();
  DeleteUnused();
  for (auto& fx : m_staged) {
    delete fx;
    fx = nullptr;
  }
  for (auto& cell : m_cells) {
    delete cell;
    cell = nullptr;
  }
}

const FX_TYPE FX_TYPES[FX_TYPE_COUNT] = {
    {"reverb", PARAM_FX_REVERB, 8, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CReverb(s, i); }},
    {"delay", PARAM_FX_DELAY, 9, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CDelay(s, i); }},
    {"echoes", PARAM_FX_ECHOES, 7, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CEchoes(s, i); }},
    {"grain shifter", PARAM_FX_GRAINSHIFTER, 6,
     [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CGrainShifter(s, i); }},
    {"chorus", PARAM_FX_CHORUS, 6, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CChorus(s, i); }},
    {"flanger", PARAM_FX_FLANGER, 7, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CFlanger(s, i); }},
    {"phaser", PARAM_FX_PHASER, 7, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CPhaser(s, i); }},
    {"distortion", PARAM_FX_DISTORTION, 6,
     [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CDistortion(s, i); }},
    {"tremolo", PARAM_FX_TREMOLO, 5, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CTremolo(s, i); }},
    {"equalizer", PARAM_FX_EQ, 12, [](IGlobalSynth* s, unsigned int i) -> IEffectModule* { return new CEqualizer(s, i); }},
};

IEffectModule* CEffectsMatrix::_CreateEffect(unsigned int effectId) {
  if (effectId < 1 || effectId > FX_EFFECT_ID_COUNT) return nullptr;
  // Odd ids make instance 0, even ids instance 1.
  return FX_TYPES[(effectId - 1) >> 1].create(m_synth, (effectId - 1) & 1);
}

unsigned int CEffectsMatrix::EffectIdOf(float v) {
  // The negated range test also turns NaN into 0. Any other value is truncated, so 3.7 gives id 3
  // and 0.5 gives 0.
  if (!(v >= 1.0f && v < static_cast<float>(FX_EFFECT_ID_COUNT + 1))) return 0;
  return static_cast<unsigned int>(v);
}

IEffectModule* CEffectsMatrix::_CreateReady(unsigned int effectId) {
  IEffectModule* fx = _CreateEffect(effectId);
  if (!fx) return nullptr;
  // Configured with the matrix's current factor, rate and block size; Reset comes last so the
  // module starts clean at those settings.
  fx->SetOversampling(m_oversampling);
  fx->SetSampleRate(m_sampleRate);
  fx->SetBlockSize(m_blockSize);
  fx->Reset();
  return fx;
}

void CEffectsMatrix::_Retire(IEffectModule* fx) {
  if (!fx) return;
  // Retired effects are only collected here, never deleted, unless the array is full. PrepareCells
  // or FreeSpare frees them later.
  if (m_retiredCount < sizeof(m_retired) / sizeof(m_retired[0]))
    m_retired[m_retiredCount++] = fx;
  else
    delete fx;  // nobody has collected the earlier ones: no other choice
}

void CEffectsMatrix::FreeSpare() {
  for (unsigned int k = 0; k < m_retiredCount; ++k) {
    delete m_retired[k];
    m_retired[k] = nullptr;
  }
  m_retiredCount = 0;
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) {
    delete m_pending[c];
    m_pending[c] = nullptr;
    m_pendingIds[c] = 0;
  }
}

void CEffectsMatrix::PrepareCells(const float* cellIds) {
  // Staged effects are taken when no stager is at work; otherwise (or
  // for an effect not staged) the effect is made here. The effects earlier
  // rebuilds took out go to the unused list, or are deleted here when it is
  // busy or full.
  std::unique_lock<std::mutex> stage(m_stageLock, std::try_to_lock);
  for (unsigned int k = 0; k < m_retiredCount; ++k) {
    if (stage.owns_lock() && m_unusedCount < sizeof(m_unused) / sizeof(m_unused[0]))
      m_unused[m_unusedCount++] = m_retired[k];
    else
      delete m_retired[k];
    m_retired[k] = nullptr;
  }
  m_retiredCount = 0;
  if (!cellIds) return;
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) {
    const unsigned int id = EffectIdOf(cellIds[c]);
    // Kept by the rebuild (or left empty): nothing to prepare.
    const bool kept = id == 0 || (m_cells[c] && m_cellIds[c] == id);
    // A pending effect for a different id is dropped. One for the same id stays, and the check
    // below then skips the cell.
    if (kept || (m_pending[c] && m_pendingIds[c] != id)) {
      delete m_pending[c];
      m_pending[c] = nullptr;
      m_pendingIds[c] = 0;
    }
    if (kept || m_pending[c]) continue;
    // A staged effect is used only when it was built for the matrix's current factor, rate and
    // block size. After SetSampleRate or SetBlockSize changes them, older staged effects no longer
    // match and are rebuilt here.
    if (stage.owns_lock() && m_staged[c] && m_stagedIds[c] == id && m_stagedFactor[c] == m_oversampling &&
        m_stagedRate[c] == m_sampleRate && m_stagedBlock[c] == m_blockSize) {
      m_pending[c] = m_staged[c];
      m_staged[c] = nullptr;
      m_stagedIds[c] = 0;
    } else {
      m_pending[c] = _CreateReady(id);
      // m_unstaged counts effects built on this thread because no fitting staged one was
      // available.
      if (m_pending[c]) m_unstaged.fetch_add(1, std::memory_order_relaxed);
    }
    m_pendingIds[c] = m_pending[c] ? id : 0;
  }
}

void CEffectsMatrix::DeleteUnused() {
  IEffectModule* unused[sizeof(m_unused) / sizeof(m_unused[0])] = {};
  unsigned int count = 0;
  {
    // Only the copy runs under the lock; the deletes follow after it is released, so PrepareCells'
    // try_to_lock fails only briefly.
    std::lock_guard<std::mutex> stage(m_stageLock);
    count = m_unusedCount;
    for (unsigned int k = 0; k < count; ++k) {
      unused[k] = m_unused[k];
      m_unused[k] = nullptr;
    }
    m_unusedCount = 0;
  }
  for (unsigned int k = 0; k < count; ++k) delete unused[k];
}

void CEffectsMatrix::StageCells(const float* cellIds) {
  DeleteUnused();
  if (!cellIds) return;
  // These values come from _TakeOversampling, SetSampleRate and SetBlockSize, and are read once so
  // every effect built in this call shares the same settings.
  const unsigned int factor = m_setFactor.load();
  const float rate = m_setRate.load();
  const unsigned int block = m_setBlock.load();
  IEffectModule* made[FX_MATRIX_CELLS] = {};
  unsigned int ids[FX_MATRIX_CELLS] = {};
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) ids[c] = EffectIdOf(cellIds[c]);
  {
    // What is staged already for the same id, factor, rate and block size
    // stays.
    std::lock_guard<std::mutex> stage(m_stageLock);
    for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c)
      if (m_staged[c] && m_stagedIds[c] == ids[c] && m_stagedFactor[c] == factor && m_stagedRate[c] == rate &&
          m_stagedBlock[c] == block)
        ids[c] = 0;
  }
  // Created without any lock held, from nothing but the values above.
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) {
    // An id equal to the effect a cell already holds (m_heldIds, set by RebuildMatrix) needs no
    // staging.
    if (ids[c] == 0 || ids[c] == m_heldIds[c].load()) continue;
    made[c] = _CreateEffect(ids[c]);
    if (!made[c]) continue;
    made[c]->SetOversampling(factor);
    made[c]->SetSampleRate(rate);
    made[c]->SetBlockSize(block);
    made[c]->Reset();
  }
  IEffectModule* replaced[FX_MATRIX_CELLS] = {};
  {
    std::lock_guard<std::mutex> stage(m_stageLock);
    for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) {
      if (!made[c]) continue;
      // Another StageCells may have staged this cell between the two locked sections. The earlier
      // effect is replaced and deleted after the lock is released.
      replaced[c] = m_staged[c];
      m_staged[c] = made[c];
      m_stagedIds[c] = ids[c];
      m_stagedFactor[c] = factor;
      m_stagedRate[c] = rate;
      m_stagedBlock[c] = block;
    }
  }
  for (IEffectModule* fx : replaced) delete fx;
}

void CEffectsMatrix::RebuildMatrix() {
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c) {
    const unsigned int id = EffectIdOf(m_synth->GetParam(PARAM_FXMTX_CELL_FX + c));
    IEffectModule* pending = m_pending[c];
    const bool pendingFits = pending && m_pendingIds[c] == id;
    m_pending[c] = nullptr;
    m_pendingIds[c] = 0;
    // Restart stands in for replacement, so a pending effect built for this id is no longer needed
    // and is retired.
    if (id != 0 && m_cells[c] && m_cellIds[c] == id) {
      // The same effect stays: it starts over as a new one would.
      m_cells[c]->Restart();
      _Retire(pending);
      continue;
    }
    _Retire(m_cells[c]);
    m_cells[c] = nullptr;
    m_cellIds[c] = 0;
    // The held id is 0 until the new effect is in place, so a StageCells running meanwhile may
    // stage this id again.
    m_heldIds[c].store(0, std::memory_order_relaxed);
    if (id == 0) {
      _Retire(pending);
      continue;
    }
    if (!pendingFits) {
      _Retire(pending);
      // Built here when PrepareCells did not run for the current parameters or could not build the
      // effect. A null result leaves the cell empty with id 0.
      pending = _CreateReady(id);  // nobody prepared it
      if (pending) m_unstaged.fetch_add(1, std::memory_order_relaxed);
    }
    m_cells[c] = pending;
    m_cellIds[c] = pending ? id : 0;
    m_heldIds[c].store(m_cellIds[c], std::memory_order_relaxed);
  }
}

void CEffectsMatrix::_TakeOversampling() {
  const unsigned int factor = m_synth ? m_synth->GetOversampling() : 1;
  // A null synth or a factor of 0 both give 1, so effects are never set to zero oversampling.
  m_oversampling = factor ? factor : 1;
  m_setFactor.store(m_oversampling);
}

void CEffectsMatrix::SetSampleRate(float sr) {
  _TakeOversampling();
  m_sampleRate = sr;
  m_setRate.store(sr);
  // Active and pending effects are reset at the new rate. Staged ones are left as they are; their
  // recorded rate no longer matches, so PrepareCells will not take them.
  for (auto* cell : m_cells) {
    if (!cell) continue;
    cell->SetOversampling(m_oversampling);
    cell->SetSampleRate(sr);
    cell->Reset();
  }
  // Prepared effects stay as new ones at the new factor and rate.
  for (auto* fx : m_pending) {
    if (!fx) continue;
    fx->SetOversampling(m_oversampling);
    fx->SetSampleRate(sr);
    fx->Reset();
  }
}

void CEffectsMatrix::SetBlockSize(unsigned int n) {
  _TakeOversampling();
  m_blockSize = n;
  m_setBlock.store(n);
  for (auto* cell : m_cells) {
    if (!cell) continue;
    cell->SetOversampling(m_oversampling);
    cell->SetBlockSize(n);
    // Reset after the new block size, as in SetSampleRate.
    cell->Reset();
  }
  for (auto* fx : m_pending) {
    if (!fx) continue;
    fx->SetOversampling(m_oversampling);
    fx->SetBlockSize(n);
    fx->Reset();
  }
}

void CEffectsMatrix::Reset() {
  for (auto* cell : m_cells)
    if (cell) cell->Reset();
}

void CEffectsMatrix::ResetFreePhase() {
  for (auto* cell : m_cells)
    if (cell) cell->ResetFreePhase();
}

void CEffectsMatrix::ResetCell(unsigned int cell) {
  if (cell < FX_MATRIX_CELLS && m_cells[cell]) m_cells[cell]->Reset();
}

void CEffectsMatrix::OnKeyPress() {
  for (auto* cell : m_cells)
    if (cell) cell->OnKeyPress();
}

void CEffectsMatrix::UpdateParams(unsigned int n) {
  for (unsigned int c = 0; c < FX_MATRIX_CELLS; ++c)
    if (m_cells[c] && m_synth->GetParam(PARAM_FXMTX_CELL_ON + c) != 0.0f) m_cells[c]->UpdateParams(n);
}

unsigned int CEffectsMatrix::GetSplit() const { return SplitOf(m_synth->GetParam(PARAM_FXMTX_SPLIT)); }

unsigned int CEffectsMatrix::SplitOf(float v) {
  // A split from a damaged preset (negative, above 8 or not a number) would
  // address cells outside the grid: bring it into 0..8.
  if (!(v > 0.0f)) return 0;
  if (v >= static_cast<float>(FX_MATRIX_COLUMNS)) return FX_MATRIX_COLUMNS;
  return static_cast<unsigned int>(v);
}

bool CEffectsMatrix::_IsCellActive(unsigned int cell, bool bypass) const {
  return !bypass && m_cells[cell] && m_synth->GetParam(PARAM_FXMTX_CELL_ON + cell) != 0.0f;
}

void CEffectsMatrix::Process(CStereoBuffer* mixes, float* left, float* right, unsigned int n) {
  const unsigned int split = GetSplit();
  const bool bypass = m_synth->GetParam(PARAM_FXMTX_BYPASS) != 0.0f;

  // Parallel section: row r on bus mix r + 1.
  for (unsigned int r = 0; r < 2; ++r) {
    float* rowLeft = mixes[r].GetLeftBuffer();
    float* rowRight = mixes[r].GetRightBuffer();
    for (unsigned int k = 0; k < split; ++k) {
      // Row r's cells occupy indices FX_MATRIX_COLUMNS * r up to FX_MATRIX_COLUMNS * r + split -
      // 1, so row 0 is indices 0 to FX_MATRIX_COLUMNS - 1.
      const unsigned int c = FX_MATRIX_COLUMNS * r + k;
      if (_IsCellActive(c, bypass)) m_cells[c]->Process(rowLeft, rowRight, n);
    }
  }

  // Sum of both rows into the outputs.
  const float* mix[4] = {mixes[0].GetLeftBuffer(), mixes[0].GetRightBuffer(), mixes[1].GetLeftBuffer(),
                         mixes[1].GetRightBuffer()};
  // AddBoth needs its buffers distinct. Equal left and right outputs, or an output that is also a
  // mix channel, take the slower loop instead.
  bool shared = left == right;
  for (const float* x : mix) shared = shared || x == left || x == right;
  if (!shared) {
    // Each output sample takes mix 1 and then mix 2, in one pass.
    AddBoth(left, mix[0], mix[2], n);
    AddBoth(right, mix[1], mix[3], n);
  } else {
    // This loop adds all of mix 1 before any of mix 2, so when buffers overlap each add reads what
    // the earlier adds wrote.
    for (unsigned int m = 0; m < 2; ++m) {
      const float* ml = mix[2 * m];
      const float* mr = mix[2 * m + 1];
      for (unsigned int i = 0; i < n; ++i) {
        left[i] += ml[i];
        right[i] += mr[i];
      }
    }
  }

  // Serial section on the sum: row 0 from the split on. Row 1's cells there
  // never process audio.
  for (unsigned int k = split; k < FX_MATRIX_COLUMNS; ++k)
    if (_IsCellActive(k, bypass)) m_cells[k]->Process(left, right, n);
}
