/*
 * Runs a CDriveStage on one of two bus signals, with the drive amount and type read per bus by
 * offsetting their parameter ids by the bus index; processing is skipped unless both channels are
 * given.
 */
#include "dsp/BusDrive.h"

#include "engine/ParamIds.h"

CBusDrive::CBusDrive(IGlobalSynth* synth) : CDriveStage(synth, PARAM_BUS_DRIVE, PARAM_BUS_DRIVE_TYPE) {}

void CBusDrive::SetInstance(unsigned int bus) {
  // Any bus index above 1 is clamped to 1, so the parameter offsets stay within the two buses.
  m_bus = bus > 1 ? 1 : bus;
  _SetInstance(m_bus);
}

bool CBusDrive::IsEngaged() const { return !Drive::IsBypassed(m_synth, PARAM_BUS_DRIVE + m_bus); }

bool CBusDrive::RestsOnZero() const {
  if (!IsEngaged()) return true;
  return Drive::TypeFromSetting(m_synth->GetParam(PARAM_BUS_DRIVE_TYPE + m_bus)) != Drive::TYPE_HYPERBOLIC;
}

void CBusDrive::Process(CVoice*, float* left, float* right, unsigned int n) {
  if (left && right) _Run(2.0f, 0.5f, left, right, n);
}
