// The command interface's change of the whole sound for handlers that have
// no single step for it: the samples one by one, then the preset.
#include "engine/SoundChange.h"

#include "engine/ICommandHandler.h"
#include "osc/SampleLoader.h"

bool ICommandHandler::ChangeSound(SOUND_CHANGE& change) {
  if (!change.image) return false;
  for (unsigned int k = 0; k < SOUND_OSC_COUNT; ++k) {
    SOUND_SAMPLE& s = change.samples[k];
    if (s.action == SOUND_SAMPLE_DEFAULT_ROOT) {
      SetSampleRootPitch(k, 60);
    } else if (s.action == SOUND_SAMPLE_REPLACE && s.data) {
      // The handler copies the frames; it never writes them.
      if (!LoadSampleFromMemory(k, const_cast<float*>(s.data->GetLeft()), const_cast<float*>(s.data->GetRight()),
                                s.data->GetFrames(), s.data->GetSampleRate(), const_cast<char*>(s.name.c_str())))
        return false;
      SetSampleLoop(k, s.loopStart, s.loopEnd);
      SetSampleRootPitch(k, s.rootPitch);
    }
  }
  if (!LoadPreset(change.image, change.version, 0, 0)) return false;
  if (change.underLock) change.underLock();
  if (change.afterLock) change.afterLock();
  return true;
}
