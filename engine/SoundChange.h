#pragma once
// A change of the whole sound (a state restore, a preset file, a preset from
// the editor) made ready before the engine lock is taken, then put in place
// by CVoiceManager::ChangeSound in one hold of it; and what a save takes of
// the oscillators' samples in one hold of it.

#include <functional>
#include <memory>
#include <string>

#include "engine/SynthTypes.h"

class CSampleLoader;

const unsigned int SOUND_OSC_COUNT = 4;

// What a change does to one oscillator's sample.
enum SOUND_SAMPLE_ACTION {
  SOUND_SAMPLE_KEEP,          // the sample, its loop and root pitch stay
  SOUND_SAMPLE_REPLACE,       // the sample below, with its loop and root pitch
  SOUND_SAMPLE_DEFAULT_ROOT,  // the sample stays, its root pitch becomes 60
};

struct SOUND_SAMPLE {
  SOUND_SAMPLE_ACTION action = SOUND_SAMPLE_KEEP;
  // REPLACE: the decoded sample and the name it is saved under. After the
  // change, the sample and name it replaced, freed with this record on the
  // changing thread (never under the engine lock).
  std::shared_ptr<const CSampleLoader> data;
  std::string name;
  unsigned int loopStart = 0;
  unsigned int loopEnd = 0;
  unsigned int rootPitch = 60;
};

struct SOUND_CHANGE {
  // The whole preset image (268,632 bytes, not owned) of the version it was
  // read in. The change converts it to the current version and brings it
  // into its ranges in place, as ICommandHandler::LoadPreset does.
  SYNTH_PRESET* image = nullptr;
  unsigned int version = PRESET_VERSION_V3;
  SOUND_SAMPLE samples[SOUND_OSC_COUNT];
  // The caller's own parts of the sound (the preset's texts, the MIDI map),
  // run under the same hold of the engine lock once the engine's parts are
  // in place. It must be short, and it must not wait for another thread.
  std::function<void()> underLock;
  // Run after the engine lock, while no other change can begin (the
  // editor's rereading of a restored sound, which takes its own locks).
  std::function<void()> afterLock;
};

// One oscillator's sample as a save writes it.
struct SAVED_SAMPLE {
  bool sampleMode = false;  // the oscillator plays its sample: it is saved
  std::shared_ptr<const CSampleLoader> data;
  std::string path;  // what it was loaded from (a path or a bare name)
  unsigned int loopStart = 0;
  unsigned int loopEnd = 0;
  unsigned int rootPitch = 60;
};
