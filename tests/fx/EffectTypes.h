#pragma once
// The effect types the shared effect tests loop over: the product's own list
// (FX_TYPES, which the effects matrix creates its cells from), each with what
// those tests need to know of it beyond the list.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/EffectsMatrix.h"
#include "engine/ParamIds.h"
#include "fx/IEffectModule.h"

namespace EffectTypes {

const unsigned int NO_MIX = ~0u;

struct FX_TRAITS {
  unsigned int paramBase;              // the type's block, as in FX_TYPES
  unsigned int mixK;                   // place of the Mix parameter, or NO_MIX
  std::vector<unsigned int> settings;  // plain integer settings of instance 0
  bool hasFreePhase;                   // an LFO whose phase survives Reset
  float resetTolerance;                // of a reset effect against a fresh one
  bool keyPressRestarts = false;       // a key press restarts part of it
  float fullGain = 1.0f;               // its largest gain by design
  bool mixesSides = false;             // one input side reaches both outputs
};

inline const std::vector<FX_TRAITS>& AllTraits() {
  static const std::vector<FX_TRAITS> traits = {
      // The reverb's tanks feed each other's side, the delay's Shape and
      // Mono blend the sides, the echoes' middle line carries their sum.
      {PARAM_FX_REVERB, FxParam::REVERB_MIX, {}, true, 0.0f, false, 1.0f, true},
      // A key press restarts the delay's reverse heads.
      {PARAM_FX_DELAY, FxParam::DELAY_MIX, {PARAM_DELAY_SYNC_L, PARAM_DELAY_SYNC_R}, false, 0.0f, true, 1.0f, true},
      {PARAM_FX_ECHOES, FxParam::ECHOES_MIX, {PARAM_ECHOES_SYNC}, true, 0.0f, false, 1.0f, true},
      // The grain shifter's write head stays where it was on a reset (only
      // the grains restart), so its read positions round a little
      // differently; by no more than a rounding error.
      {PARAM_FX_GRAINSHIFTER, FxParam::GRAINSHIFTER_MIX, {}, false, 1e-4f},
      {PARAM_FX_CHORUS, FxParam::CHORUS_MIX, {}, true, 0.0f},
      {PARAM_FX_FLANGER, FxParam::FLANGER_MIX, {}, true, 0.0f},
      {PARAM_FX_PHASER, FxParam::PHASER_MIX, {}, true, 0.0f},
      {PARAM_FX_DISTORTION, FxParam::DIST_MIX, {PARAM_DIST_CURVE}, false, 0.0f},
      {PARAM_FX_TREMOLO, FxParam::TREMOLO_MIX, {PARAM_TREMOLO_SYNC}, true, 0.0f},
      // Four bands of up to A^2 = 36 (+31.1 dB) each, stacked on one
      // frequency when every control is up.
      {PARAM_FX_EQ, NO_MIX, {}, false, 0.0f, false, 36.0f * 36.0f * 36.0f * 36.0f},
  };
  return traits;
}

// The traits of a type of the list; a type without any fails the test that
// asks (and reads as having no mix, settings or free phase).
inline const FX_TRAITS& TraitsOf(const FX_TYPE& type) {
  for (const FX_TRAITS& t : AllTraits())
    if (t.paramBase == type.paramBase) return t;
  ADD_FAILURE() << type.name << " has no test traits";
  static const FX_TRAITS none = {0, NO_MIX, {}, false, 0.0f};
  return none;
}

// Parameter k of an instance of the type.
inline unsigned int ParamOf(const FX_TYPE& type, unsigned int k, unsigned int instance = 0) {
  return FxParamId(type.paramBase, k, instance);
}

// An instance created as the effects matrix does: the synth's oversampling
// factor, sample rate, block size, reset.
inline std::unique_ptr<IEffectModule> Make(const FX_TYPE& type, IGlobalSynth* synth, unsigned int instance,
                                           float rate = 44100.0f, unsigned int block = 256) {
  std::unique_ptr<IEffectModule> fx(type.create(synth, instance));
  fx->SetOversampling(synth->GetOversampling());
  fx->SetSampleRate(rate);
  fx->SetBlockSize(block);
  fx->Reset();
  return fx;
}

}  // namespace EffectTypes
