/*
 * Ties a drive stage to the oscillator drive amount and type parameters.
 */
#include "dsp/OscDrive.h"

#include "engine/ParamIds.h"

COscDriveCore::COscDriveCore(IGlobalSynth* synth) : CDriveStage(synth, PARAM_OSC_DRIVE, PARAM_OSC_DRIVE_TYPE) {}

// Only the low two bits count, so oscillator 5 selects instance 1.
void COscDriveCore::SetInstance(unsigned int osc) { _SetInstance(osc & 3); }
