#pragma once
// The interface of the effect types that the effects matrix creates. All
// calls come from the render thread with the engine lock held, except
// SetOversampling, SetSampleRate and SetBlockSize, which come while the host
// is not rendering. The matrix also creates effects ahead on a loading
// thread without any lock, there calling the constructor, SetOversampling,
// SetSampleRate, SetBlockSize and Reset: these read nothing that the set-up
// calls change (the oversampling factor comes as an argument). Objects are
// deleted through this interface.

class IEffectModule {
 public:
  virtual ~IEffectModule() = default;
  // The engine's oversampling factor (1, 2, 4 or 8), before SetSampleRate
  // and SetBlockSize; the matrix gives it again when it changes, followed by
  // SetSampleRate, SetBlockSize and Reset. Effects that run at the host rate
  // alone ignore it.
  virtual void SetOversampling(unsigned int factor) { (void)factor; }
  // Host sample rate; the matrix follows it with Reset().
  virtual void SetSampleRate(float sr) = 0;
  // Host block size; the matrix follows it with Reset().
  virtual void SetBlockSize(unsigned int n) = 0;
  // Once per block, before Process, while the effect's cell is switched on.
  virtual void UpdateParams(unsigned int n) = 0;
  // Clears the audio state (delay lines, filters).
  virtual void Reset() = 0;
  // Sets the phase of the effect's own modulation oscillator to 0.
  virtual void ResetFreePhase() = 0;
  // Brings the effect back to the state a newly created one has after its
  // rate, block size and Reset, keeping its buffers: the matrix calls it on
  // an effect it keeps across a rebuild of its cells.
  virtual void Restart() {
    Reset();
    ResetFreePhase();
  }
  // Called once for every voice start.
  virtual void OnKeyPress() = 0;
  // n host-rate frames in place.
  virtual void Process(float* left, float* right, unsigned int n) = 0;
};
