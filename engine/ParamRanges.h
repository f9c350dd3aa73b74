#pragma once
// The range of every stored parameter word, and the sanitiser that brings a
// loaded preset image into those ranges.
//
// A range is what the editor's control or the host can set: 0..1 for the
// modulatable ids, a list's indices for a list selection, 0..1 for a switch,
// the editor's limits for the MSEG points. Every load (whole presets of any
// version after their conversion, module presets, state chunks) passes its
// words through here, so that a damaged or crafted file plays no louder or
// stranger than the sound's own controls can make it. A value already in its
// range is never changed: a sound saved by the instrument loads bit for bit.

#include "engine/SynthTypes.h"

namespace ParamRanges {

struct PARAM_RANGE {
  float low;
  float high;
};

// The range of a parameter id 0-1604. Reserved ids take any finite value;
// an id outside 0-1604 gets the whole finite range.
PARAM_RANGE GetRange(unsigned int id);

// A loaded word of id 0-1604 in its range: a value that is not a number
// takes the factory value, any other is clamped into the range.
float SanitizeValue(unsigned int id, float value);

// A loaded wavetable sample: within -1..1 (a saved table is normalised to
// that range), 0 for a value that is not a number.
float SanitizeWaveSample(float value);

// A whole image of the current layout in place: every parameter word and
// every wavetable sample. The wavetable names and the last, reserved word are
// bytes and stay as they are.
void SanitizePreset(SYNTH_PRESET& image);

}  // namespace ParamRanges
