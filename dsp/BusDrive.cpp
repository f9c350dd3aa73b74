#include "dsp/BusDrive.h"

#include "engine/ParamIds.h"

CBusDrive::CBusDrive(IGlobalSynth* synth) : CDriveStage(synth, PARAM_BUS_DRIVE, PARAM_BUS_DRIVE_TYPE) {}

void CBusDrive::SetInstance(unsigned int bus) { _SetInstance(bus > 1 ? 1 : bus); }

void CBusDrive::Process(CVoice*, float* left, float* right, unsigned int n) {
  if (left && right) _Run(2.0f, 0.5f, left, right, n);
}
