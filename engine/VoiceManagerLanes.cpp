// The lock-step renderer of a unison note: its sub-voices (lanes) go through
// each stage together, so that every filter pass they make (each
// oscillator's filter, each per-voice bus filter) runs as one side-by-side
// pass over the lanes (FilterLanes::Run).
//
// Each lane runs exactly the operations of the one-at-a-time path, in the
// same order, on buffers of its own; what the sub-voices share is handed
// over so that every stage of a lane reads what that lane wrote:
// - the modulation buffers each sub-voice's generators fill are copied out
//   after its PolyGenerate and back in before each of its stages (unless
//   they hold the same values already);
// - each oscillator's pitch buffer, written by the head of a lane, is not
//   read by the tail (drive, brilliance, level and pan), so the heads of
//   the later lanes may overwrite it;
// - calls on one stage object keep their order, lane 0 first, as do the
//   generators (all PolyGenerate calls precede the oscillators, which draw
//   no shared random numbers outside the sample mode, rendered one at a
//   time);
// - the mix adds the lanes in order, after all of them are done.

#include <cstring>

#include "engine/IGlobalSynth.h"
#include "engine/Voice.h"
#include "engine/VoiceManager.h"

namespace {

// The oscillator mode that plays a sample (its player draws random numbers).
const float OSC_MODE_SAMPLE = static_cast<float>(COscillator::MODE_SAMPLE);

// The modulation buffers a sub-voice's generators write: the matrix sources
// 1..16 in use, the vibrato LFO and the amplitude envelope, each once.
unsigned int ModulationBuffers(CModulationMatrix& matrix, float** out) {
  unsigned int count = 0;
  auto add = [&](float* b) {
    if (!b) return;
    for (unsigned int j = 0; j < count; ++j)
      if (out[j] == b) return;
    if (count < UNISON_LANES::MOD_BUFFERS) out[count++] = b;
  };
  for (unsigned int s = MOD_SOURCE_LFO1; s <= 16; ++s) add(matrix.GetSourceBuffer(s));
  add(matrix.GetVibratoModulation());
  add(matrix.GetAmpEnv());
  return count;
}

}  // namespace

bool CVoiceManager::_LockStep(CVoice* voice, unsigned int n, unsigned int frames) {
  const unsigned int count = voice->GetUnisonCount();
  if (!m_lockStep || count < 2 || count > MAX_UNISON) return false;
  if (n > m_lanes.hostFrames || frames > m_lanes.frames) return false;
  for (unsigned int k = 0; k < 4; ++k) {
    const float mode = m_synth->GetParam(PARAM_OSC_MODE + k);
    if (mode >= OSC_MODE_SAMPLE && mode < OSC_MODE_SAMPLE + 1.0f) return false;
  }
  return true;
}

void CVoiceManager::_RenderLanes(CVoice* voice, unsigned int n, unsigned int frames, bool perVoiceBuses) {
  UNISON_LANES& L = m_lanes;
  const unsigned int lanes = voice->GetUnisonCount();
  const unsigned int cap = L.hostFrames;
  FILTER_LANE* filters[MAX_UNISON];
  for (unsigned int i = 0; i < lanes; ++i) filters[i] = &L.filter[i];

  // The sub-voices of a note usually generate the same modulation (same
  // note, same start, the LFO seed drawn once per note): a lane whose
  // buffers match lane 0's shares lane 0's copy, and a lane's buffers are
  // copied back only when they differ from those in place.
  float* mod[UNISON_LANES::MOD_BUFFERS];
  const unsigned int modCount = ModulationBuffers(m_modMatrix, mod);
  const size_t modBytes = n * sizeof(float);
  unsigned int source[MAX_UNISON];  // the lane whose copy serves lane i
  unsigned int current = 0;         // the lane whose modulation the buffers hold
  auto restore = [&](unsigned int i) {
    if (source[i] == current) return;
    const float* saved = L.mod[source[i]].GetBuffer();
    for (unsigned int b = 0; b < modCount; ++b) std::memcpy(mod[b], saved + b * cap, modBytes);
    current = source[i];
  };

  for (unsigned int i = 0; i < lanes; ++i) {
    m_modMatrix.PolyGenerate(voice->GetVoice(i), n);
    float* saved = L.mod[i].GetBuffer();
    const float* first = L.mod[0].GetBuffer();
    bool same = i > 0;
    for (unsigned int b = 0; b < modCount && same; ++b) same = std::memcmp(first + b * cap, mod[b], modBytes) == 0;
    if (same) {
      source[i] = 0;
    } else {
      for (unsigned int b = 0; b < modCount; ++b) std::memcpy(saved + b * cap, mod[b], modBytes);
      source[i] = i;
    }
    current = source[i];
    std::memset(L.busIn[i][0].GetLeftBuffer(), 0, frames * sizeof(float));
  }

  // Oscillators in their order, each lane's head (up to the filter), the
  // filter passes side by side, and the tails in the next lane loop.
  bool tailDue[4][MAX_UNISON];
  auto tail = [&](unsigned int k, unsigned int i) {
    if (!tailDue[k][i]) return;
    CStereoBuffer& out = L.oscOut[i][k];
    m_oscTable[k]->GenerateTail(voice->GetVoice(i), out.GetLeftBuffer(), out.GetRightBuffer(), frames);
  };
  int previous = -1;
  for (unsigned int k : OSC_RENDER_ORDER) {
    for (unsigned int i = 0; i < lanes; ++i) {
      restore(i);
      if (previous >= 0) tail(static_cast<unsigned int>(previous), i);
      CStereoBuffer& out = L.oscOut[i][k];
      tailDue[k][i] = m_oscTable[k]->GenerateHead(voice->GetVoice(i), out.GetLeftBuffer(), out.GetRightBuffer(),
                                                  L.busIn[i][0].GetLeftBuffer(), frames, filters[i]);
    }
    m_oscTable[k]->RunFilterLanes(filters, lanes);
    previous = static_cast<int>(k);
  }

  // The last tail, the router and (per-voice buses) each bus in two halves
  // around its filter, then the amplitude envelope.
  bool busTailDue[2][MAX_UNISON];
  auto finish = [&](unsigned int i) {
    CVoice* sub = voice->GetVoice(i);
    CStereoBuffer* in = L.busIn[i];
    if (perVoiceBuses) {
      m_bus[0].ProcessOutput(sub, in, frames);
      m_bus[1].ProcessOutput(sub, in, frames);
    }
    m_ampEnv.Process(sub, in[0].GetLeftBuffer(), in[0].GetRightBuffer(), frames);
    m_ampEnv.Process(sub, in[1].GetLeftBuffer(), in[1].GetRightBuffer(), frames);
  };
  for (unsigned int i = 0; i < lanes; ++i) {
    restore(i);
    tail(static_cast<unsigned int>(previous), i);
    m_router.Route(L.oscOut[i], L.busIn[i], frames);
    if (perVoiceBuses) {
      busTailDue[0][i] = m_bus[0].ProcessHead(voice->GetVoice(i), L.busIn[i], frames, filters[i]);
    } else {
      finish(i);
    }
  }
  if (!perVoiceBuses) return;
  m_bus[0].RunFilterLanes(filters, lanes);
  for (unsigned int i = 0; i < lanes; ++i) {
    restore(i);
    if (busTailDue[0][i]) m_bus[0].ProcessTail(voice->GetVoice(i), L.busIn[i], frames);
    busTailDue[1][i] = m_bus[1].ProcessHead(voice->GetVoice(i), L.busIn[i], frames, filters[i]);
  }
  m_bus[1].RunFilterLanes(filters, lanes);
  for (unsigned int i = 0; i < lanes; ++i) {
    restore(i);
    if (busTailDue[1][i]) m_bus[1].ProcessTail(voice->GetVoice(i), L.busIn[i], frames);
    finish(i);
  }
}
