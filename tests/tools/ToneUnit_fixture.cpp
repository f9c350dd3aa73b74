/*
 * Implements the test instrument and its helpers. Each new instance clears the shared g_toneLog.
 * HandleMidiEvent logs every message at an absolute frame and keeps a note-on's pitch and offset.
 * Render logs what the host reports for the block, then writes a sine at the kept pitch, scaled by
 * parameter 0, to the left channel and its negation to the right. SaveState and RestoreState add
 * and read back an "mChunkData" entry in the base's state dictionary. ToneComponent registers the
 * class with the system, and ToneOf recovers the instance behind an AudioUnit.
 */
#include "ToneUnit.h"

#include "tools/render/AuPresetFile.h"

TONE_LOG g_toneLog;

// Resetting the log here means only the most recently created instance's history is kept.
CToneUnit::CToneUnit(AudioComponentInstance instance) : MusicDeviceBase(instance, 0, 1) {
  g_toneLog = TONE_LOG();
}

void CToneUnit::PostConstructor() {
  MusicDeviceBase::PostConstructor();
  Globals()->UseIndexedParameters(4);
}

OSStatus CToneUnit::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                    UInt32 startFrame) {
  // m_blockStart is the end of the last rendered block, so the offset is taken from the start of
  // the next block.
  g_toneLog.midi.push_back(
      {m_blockStart + startFrame, static_cast<uint8_t>(status | channel), data1});
  // Note-offs and zero-velocity note-ons are logged only, so the tone keeps sounding until another
  // note-on replaces it.
  if (status == 0x90 && data2 > 0) {
    m_pendingNote = data1;
    m_pendingOffset = startFrame;
  }
  return noErr;
}

OSStatus CToneUnit::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& stamp,
                           UInt32 frames) {
  Float64 beat = -1, tempo = -1;
  CallHostBeatAndTempo(&beat, &tempo);
  UInt32 delta = 0, denominator = 0;
  Float32 numerator = 0;
  Float64 downBeat = -1;
  CallHostMusicalTimeLocation(&delta, &numerator, &denominator, &downBeat);
  Boolean playing = false, changed = false, cycling = true;
  Float64 position = -1, cs = -1, ce = -1;
  CallHostTransportState(&playing, &changed, &position, &cycling, &cs, &ce);
  g_toneLog.blockBeats.push_back(beat);
  g_toneLog.blockTempos.push_back(tempo);
  g_toneLog.blockPositions.push_back(position);
  g_toneLog.toNextBeat.push_back(delta);
  g_toneLog.downBeats.push_back(downBeat);

  AudioBufferList& list = GetOutput(0)->GetBufferList();
  float* left = static_cast<float*>(list.mBuffers[0].mData);
  float* right = static_cast<float*>(list.mBuffers[1].mData);
  float level = 0.0f;
  Globals()->GetParameter(0, level);
  const double rate = GetStreamFormat(kAudioUnitScope_Output, 0).mSampleRate;
  for (UInt32 i = 0; i < frames; ++i) {
    // The pitch changes at the note-on's offset within the block, and the phase carries on, so the
    // wave never restarts.
    if (m_pendingNote >= 0 && i == m_pendingOffset) {
      // Equal temperament from A4: note 69 gives 440 Hz, and note 60 gives 440·2^(-9/12) ≈ 261.63
      // Hz.
      m_frequency = 440.0 * std::pow(2.0, (m_pendingNote - 69) / 12.0);
      m_pendingNote = -1;
    }
    float s = 0.0f;
    if (m_frequency > 0.0) {
      s = level * static_cast<float>(std::sin(m_phase));
      m_phase += 2.0 * M_PI * m_frequency / rate;
    }
    left[i] = s;
    right[i] = -s;
  }
  m_blockStart = stamp.mSampleTime + frames;
  return noErr;
}

OSStatus CToneUnit::SaveState(CFPropertyListRef* out) {
  OSStatus status = MusicDeviceBase::SaveState(out);
  if (status != noErr) return status;
  CFDataRef chunk = CFDataCreate(nullptr, m_chunk.data(), static_cast<CFIndex>(m_chunk.size()));
  // The base class builds the dictionary, so it is cast to mutable to add the chunk entry.
  CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(*out)),
                       CFSTR("mChunkData"), chunk);
  CFRelease(chunk);
  return noErr;
}

OSStatus CToneUnit::RestoreState(CFPropertyListRef in) {
  OSStatus status = MusicDeviceBase::RestoreState(in);
  if (status != noErr) return status;
  CFTypeRef chunk = CFDictionaryGetValue(static_cast<CFDictionaryRef>(in), CFSTR("mChunkData"));
  // A state whose chunk entry is not CFData is refused, and m_chunk is left unchanged.
  if (CFGetTypeID(chunk) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
  CFDataRef data = static_cast<CFDataRef>(chunk);
  const UInt8* bytes = CFDataGetBytePtr(data);
  m_chunk.assign(bytes, bytes + CFDataGetLength(data));
  return noErr;
}

namespace {
OSStatus ToneEntry(ComponentParameters* params, void* storage) {
  return ComponentEntryPoint<CToneUnit>::Dispatch(params, storage);
}
}  // namespace

AudioComponent ToneComponent(const char* subtype, const char* name) {
  AudioComponentDescription desc = {kAudioUnitType_MusicDevice,
                                    static_cast<OSType>(CAuPresetFile::FourCharCode(subtype)),
                                    FourCharCode("Test"), 0, 0};
  return AudioComponentRegister(&desc, name, 1, ToneEntry);
}

CToneUnit* ToneOf(AudioUnit unit) {
  return static_cast<CToneUnit*>(static_cast<ComponentBase*>(GetComponentInstanceStorage(unit)));
}

double MeasureFrequency(const float* x, size_t n, double rate) {
  size_t first = 0, last = 0, count = 0;
  for (size_t i = 1; i < n; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  // With rising crossings at samples 10, 110 and 210 at 44100 Hz, this gives 2·44100/200 = 441 Hz.
  // Fewer than two crossings gives 0.
  return count > 1 ? (count - 1) * rate / double(last - first) : 0.0;
}
