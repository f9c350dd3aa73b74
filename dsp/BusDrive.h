#pragma once
// The bus drive: the drive curves on both channels of a bus, amount
// "Bus1 Drive" / "Bus2 Drive" (id 107 + bus), type id 477 + bus. The curve
// sees twice the signal and its result is halved. No per-voice state.

#include "dsp/Drive.h"

class CVoice;

class CBusDrive : public CDriveStage {
 public:
  explicit CBusDrive(IGlobalSynth* synth);
  void SetInstance(unsigned int bus);
  // n oversampled frames in place; the voice is not used.
  void Process(CVoice* voice, float* left, float* right, unsigned int n);
  // Whether a block of +0/-0 comes out of Process as +0/-0: bypassed, or a
  // curve through the origin at every amount (all but the hyperbolic one,
  // whose bias gives it an offset at 0).
  bool RestsOnZero() const;
  // Whether Process shapes at all this block (the amount is not bypassed).
  bool IsEngaged() const;

 private:
  unsigned int m_bus = 0;
};
