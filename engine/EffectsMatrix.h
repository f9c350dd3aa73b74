#pragma once
// The effects matrix: 16 cells in two rows of eight, each empty or holding
// one effect object. The columns left of the split run two parallel chains,
// row 0 on bus mix 1 and row 1 on bus mix 2; both mixes are then added into
// the host outputs, and row 0's cells from the split on run in series on
// that sum. Runs at the host rate.

#include <atomic>
#include <mutex>

class IGlobalSynth;
class IEffectModule;
class CStereoBuffer;

const unsigned int FX_MATRIX_CELLS = 16;
const unsigned int FX_MATRIX_COLUMNS = 8;
// The effect types in effect-id order: effect id 2 k + 1 + instance makes
// instance 0 or 1 of type k. Each has its name, its parameter block (the
// first id and the parameters per instance, laid out as FxParamId) and its
// factory; the matrix creates its cells through this table, and a type
// added here is covered by every test that loops over it.
struct FX_TYPE {
  const char* name;
  unsigned int paramBase;
  unsigned int paramCount;
  IEffectModule* (*create)(IGlobalSynth* synth, unsigned int instance);
};
const unsigned int FX_TYPE_COUNT = 10;
extern const FX_TYPE FX_TYPES[FX_TYPE_COUNT];
// Effect ids 1-20: two parameter instances of each of the ten effect types.
const unsigned int FX_EFFECT_ID_COUNT = 2 * FX_TYPE_COUNT;

class CEffectsMatrix {
 public:
  explicit CEffectsMatrix(IGlobalSynth* synth);
  virtual ~CEffectsMatrix();
  CEffectsMatrix(const CEffectsMatrix&) = delete;
  CEffectsMatrix& operator=(const CEffectsMatrix&) = delete;

  // Brings every cell to the effect its id names, each as a newly created
  // effect would start: an effect whose id is unchanged is kept and
  // restarted (its buffers reused), an effect prepared for the cell is
  // swapped in, and only an effect nobody prepared is created here. Effects
  // taken out are kept for PrepareCells to delete, off the render thread.
  void RebuildMatrix();
  // On the thread that changes the cell ids, with the engine lock held:
  // creates, sizes and resets the effect of every cell whose coming id
  // (cellIds: the 16 values of the cell ids that go live with the next
  // block) differs from the effect it holds, for the next RebuildMatrix to
  // take (taking staged ones where it can); moves the effects earlier
  // rebuilds took out to the list DeleteUnused empties.
  void PrepareCells(const float* cellIds);
  // Without the engine lock: deletes the effects that PrepareCells set
  // aside. Safe beside the render thread and other callers.
  void DeleteUnused();
  // Deletes the effects earlier rebuilds took out and every prepared effect.
  void FreeSpare();
  // On a thread that is about to change the cell ids, without the engine
  // lock: creates, sizes and resets ahead the effects PrepareCells would
  // create for cellIds, for the oversampling factor, rate and block size the
  // matrix last learned, so that the engine lock is held only to hand them
  // over. Safe beside the render thread and other callers.
  void StageCells(const float* cellIds);
  // Both also take the synth's oversampling factor (the engine calls them
  // after every change of it) and give it to the effects the matrix holds.
  void SetSampleRate(float sr);
  void SetBlockSize(unsigned int n);
  void Reset();
  void ResetFreePhase();
  void ResetCell(unsigned int cell);
  void OnKeyPress();
  void UpdateParams(unsigned int n);
  // mixes: the two bus mixes, n host-rate frames each; left/right are the
  // host outputs, which receive both processed mixes added to what they hold.
  void Process(CStereoBuffer* mixes, float* left, float* right, unsigned int n);

  IEffectModule* GetCell(unsigned int cell) const { return cell < FX_MATRIX_CELLS ? m_cells[cell] : nullptr; }
  // The split in force: parameter 729 truncated and brought into 0..8.
  unsigned int GetSplit() const;
  // The split a stored value stands for: 0..8, a damaged value (negative,
  // above 8 or not a number) brought into that range. The page reads it the
  // same way.
  static unsigned int SplitOf(float value);
  // The effect id 1-20 a stored cell value stands for (truncated toward
  // zero), or 0 for an empty cell (anything outside 1..20: negative, huge or
  // not a number, from a damaged preset).
  static unsigned int EffectIdOf(float value);
  // How many effects the engine lock's holder (PrepareCells) or the render
  // (RebuildMatrix) created itself because none was staged for the cell.
  unsigned int GetUnstagedCount() const { return m_unstaged.load(std::memory_order_relaxed); }

 protected:
  // Creates the effect of one effect id 1-20 (null for any other id).
  virtual IEffectModule* _CreateEffect(unsigned int effectId);

 private:
  bool _IsCellActive(unsigned int cell, bool bypass) const;
  // A new effect of the id at the matrix's oversampling factor, rate and
  // block size, reset.
  IEffectModule* _CreateReady(unsigned int effectId);
  // Takes the synth's oversampling factor (with the engine lock held, where
  // it is changed) for the matrix's effects and the stager.
  void _TakeOversampling();
  // Keeps an effect taken out of the matrix for a later delete (or deletes
  // it at once when the list is full).
  void _Retire(IEffectModule* fx);

  IGlobalSynth* m_synth;
  IEffectModule* m_cells[FX_MATRIX_CELLS] = {};
  unsigned int m_cellIds[FX_MATRIX_CELLS] = {};
  // Effects ready for the next rebuild, created on the thread that changed
  // the ids, and the id each was created for.
  IEffectModule* m_pending[FX_MATRIX_CELLS] = {};
  unsigned int m_pendingIds[FX_MATRIX_CELLS] = {};
  // Effects taken out by rebuilds, waiting to be deleted off the render
  // thread: room for two whole rebuilds.
  IEffectModule* m_retired[4 * FX_MATRIX_CELLS] = {};
  unsigned int m_retiredCount = 0;
  // Effects staged without the engine lock, under m_stageLock (which the
  // render thread never takes), with the id, oversampling factor, rate and
  // block size each was made for; and the ids the cells hold, for
  // StageCells to read.
  std::mutex m_stageLock;
  IEffectModule* m_staged[FX_MATRIX_CELLS] = {};
  unsigned int m_stagedIds[FX_MATRIX_CELLS] = {};
  unsigned int m_stagedFactor[FX_MATRIX_CELLS] = {};
  float m_stagedRate[FX_MATRIX_CELLS] = {};
  unsigned int m_stagedBlock[FX_MATRIX_CELLS] = {};
  std::atomic<unsigned int> m_heldIds[FX_MATRIX_CELLS] = {};
  // Effects out of use, to be deleted away from the engine lock.
  IEffectModule* m_unused[8 * FX_MATRIX_CELLS] = {};
  unsigned int m_unusedCount = 0;
  std::atomic<unsigned int> m_unstaged{0};
  // What the engine last set, for the stager.
  std::atomic<unsigned int> m_setFactor{1};
  std::atomic<float> m_setRate{0.0f};
  std::atomic<unsigned int> m_setBlock{0};
  unsigned int m_oversampling = 1;
  float m_sampleRate = 0.0f;
  unsigned int m_blockSize = 0;
};
