#pragma once
// The stereo filter of a bus: the filter bank on a left and a right channel
// with a "Stereo" spread that moves the two channels' cutoffs apart, key
// tracking of the note (with transpose, master tune and pitch bend) and
// velocity, and a fixed gain staging around every kernel (input doubled,
// output halved). One object per bus; the voice's state lives in its
// BUS_STATE (the shared mono voice's when the bus runs once on the mix).

#include "dsp/FilterModule.h"

class CBusFilter : public CFilterModule {
 public:
  explicit CBusFilter(IGlobalSynth* synth);

  void SetInstance(unsigned int bus);
  // The oversampled rate; sizes the comb lines.
  void SetSampleRate(float rate);
  void StartVoice(CVoice* voice);
  void Reset(CVoice* voice);
  // Lets the parameter store fill this block's buffers (n host-rate samples).
  void UpdateParams(unsigned int n);
  // Filters both channels in place. With a lane, the pass is recorded into
  // it instead when it can run beside others (the lane's channels say so;
  // else it ran here).
  void Process(CVoice* voice, float* left, float* right, unsigned int n, FILTER_LANE* lane = nullptr);
  // Runs the passes recorded into lanes by Process (lanes without a
  // recorded pass are skipped).
  void RunLanes(FILTER_LANE* const* lanes, unsigned int count);
  // Whether a block of +0/-0 comes out of Process as +0/-0 and leaves the
  // voice's state as it was: the filter is off, or a mode without a delay
  // line, a carrier or a bias, whose state words are all zero (or not yet
  // cleared since the voice began: the first pass clears them) and whose
  // key tracking is not gliding.
  bool RestsOnZero(CVoice* voice) const;
  // Whether the mode setting names a kernel (else Process passes the signal).
  bool IsEngaged() const;

 private:
  // The two channels' coefficients of a tick with cutoff pitch P,
  // resonance r, control c and stereo spread st.
  static void _Coefficients(int mode, float rate, float carrier, float fHi, float fLo, float P, float r, float c,
                            float st, CFilterChannel* ch);
};
