// The lock-step renderer: the sub-voices of consecutive notes (lanes, up to
// UNISON_LANES::LANES at a time; a unison note's sub-voices may spread over
// two groups or more) go through each stage together, so that every filter
// pass they make (each oscillator's filter, each per-voice bus filter) runs
// as one side-by-side pass over the lanes (FilterLanes::Run).
//
// Each lane runs exactly the operations of the one-at-a-time path, in the
// same order, on buffers of its own; what the sub-voices share is handed
// over so that every stage of a lane reads what that lane wrote:
// - the modulation buffers each sub-voice's generators fill (and its note's
//   voice switch) are copied out after its PolyGenerate and back in before
//   each of its stages (unless they hold that lane's values already: a
//   voice switch in between marks them written);
// - each oscillator's pitch buffer, written by the head of a lane, is not
//   read by the tail (drive, brilliance, level and pan), so the heads of
//   the later lanes may overwrite it;
// - calls on one stage object keep their order, lane by lane, as do the
//   generators (the voice switch and PolyGenerate calls of the lanes
//   precede their oscillators, which draw no shared random numbers outside
//   the sample mode, rendered one at a time);
// - a lane whose generator states (and note fields) start the block as
//   those of its note's first lane in the group did takes that lane's
//   modulation and end states without generating
//   (CModulationMatrix::PolyRepeat); the others generate, and share the
//   first lane's copy when they generated the same;
// - the lanes mix in order, each as its last stage ends, and the
//   buffers end up holding the last lane's modulation, as after the
//   one-at-a-time path (the shared buses read it).

#include <cstring>

#include "dsp/FilterLanes.h"
#include "engine/IGlobalSynth.h"
#include "engine/Voice.h"
#include "engine/VoiceManager.h"

namespace {

// The oscillator mode that plays a sample (its player draws random numbers).
const float OSC_MODE_SAMPLE = static_cast<float>(COscillator::MODE_SAMPLE);

// The modulation buffers a sub-voice's generators write: the matrix sources
// 1..16 in use, the vibrato LFO, the amplitude envelope and the voice
// switch, each once.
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
  add(matrix.GetVoiceSwitch());
  return count;
}

}  // namespace

bool CVoiceManager::_LockStep(unsigned int n, unsigned int frames, bool perVoiceBuses) {
  if (!m_lockStep || n > m_lanes.hostFrames || frames > m_lanes.frames) return false;
  bool deferred = false;
  for (unsigned int k = 0; k < 4; ++k) {
    const float mode = m_synth->GetParam(PARAM_OSC_MODE + k);
    if (mode >= OSC_MODE_SAMPLE && mode < OSC_MODE_SAMPLE + 1.0f) return false;
    deferred = deferred || (m_synth->GetParam(PARAM_OSC_ON + k) != 0.0f &&
                            FilterLanes::Laneable(FilterBank::ModeFromSetting(m_synth->GetParam(PARAM_OSC_FILTER_MODE + k))));
  }
  for (unsigned int b = 0; b < 2 && perVoiceBuses; ++b)
    deferred = deferred || (m_synth->GetParam(PARAM_BUS_ON + b) != 0.0f &&
                            FilterLanes::Laneable(FilterBank::ModeFromSetting(m_synth->GetParam(PARAM_BUS_FILTER_MODE + b))));
  // Without a filter pass to run side by side, one at a time is as good.
  return deferred;
}

void CVoiceManager::_AddLane(CVoice* sub, unsigned int n, unsigned int frames, bool noteStart) {
  UNISON_LANES& L = m_lanes;
  const unsigned int cap = L.hostFrames;
  if (L.count == 0) L.modCount = ModulationBuffers(m_modMatrix, L.modBuffers);
  // Lanes usually generate the same modulation as the group's first lane of
  // their note (same note, same start, the LFO seed drawn once per note):
  // such a lane shares that lane's copy.
  if (noteStart || L.count == 0) L.noteFirst = L.count;
  const unsigned int first = L.noteFirst;
  const size_t modBytes = n * sizeof(float);
  const unsigned int i = L.count++;
  L.voice[i] = sub;
  // A lane that starts the block where the note's first lane did would
  // generate what it generated: it takes that lane's copy and the states
  // that lane's generators left. The buffers keep what they hold.
  // The FM source starts silent, unless the first oscillator to render
  // (oscillator 2) is on: its head then leaves its raw wave there before
  // any other stage reads it.
  static_assert(OSC_RENDER_ORDER[0] == 1, "the first oscillator to render fills the FM source");
  if (m_synth->GetParam(PARAM_OSC_ON + OSC_RENDER_ORDER[0]) == 0.0f)
    std::memset(L.busIn[i][0].GetLeftBuffer(), 0, frames * sizeof(float));
  if (i > first && m_modMatrix.PolyRepeat(sub, L.generation)) {
    L.source[i] = first;
    return;
  }
  if (i == first)
    m_modMatrix.PolyGenerate(sub, n, L.generation);
  else
    m_modMatrix.PolyGenerate(sub, n);
  const float* shared = L.mod[first].GetBuffer();
  bool same = i > first;
  for (unsigned int b = 0; b < L.modCount && same; ++b)
    same = std::memcmp(shared + b * cap, L.modBuffers[b], modBytes) == 0;
  if (same) {
    L.source[i] = first;
  } else {
    float* saved = L.mod[i].GetBuffer();
    for (unsigned int b = 0; b < L.modCount; ++b) std::memcpy(saved + b * cap, L.modBuffers[b], modBytes);
    L.source[i] = i;
  }
  L.current = L.source[i];
}

void CVoiceManager::_RenderLanes(unsigned int n, unsigned int frames, bool perVoiceBuses, bool& mixed) {
  UNISON_LANES& L = m_lanes;
  const unsigned int lanes = L.count;
  const unsigned int cap = L.hostFrames;
  FILTER_LANE* filters[UNISON_LANES::LANES];
  for (unsigned int i = 0; i < lanes; ++i) filters[i] = &L.filter[i];
  const size_t modBytes = n * sizeof(float);
  // A lane's modulation into the buffers, unless they hold it.
  auto restore = [&](unsigned int i) {
    if (L.source[i] == L.current) return;
    const float* saved = L.mod[L.source[i]].GetBuffer();
    for (unsigned int b = 0; b < L.modCount; ++b) std::memcpy(L.modBuffers[b], saved + b * cap, modBytes);
    L.current = L.source[i];
  };

  // Oscillators in their order: each lane's head (up to the filter), the
  // filter passes side by side, and the tails in the next lane loop.
  bool tailDue[4][UNISON_LANES::LANES];
  auto tail = [&](unsigned int k, unsigned int i) {
    if (!tailDue[k][i]) return;
    CStereoBuffer& out = L.oscOut[i][k];
    m_oscTable[k]->GenerateTail(L.voice[i], out.GetLeftBuffer(), out.GetRightBuffer(), frames);
  };
  int previous = -1;
  for (unsigned int k : OSC_RENDER_ORDER) {
    for (unsigned int i = 0; i < lanes; ++i) {
      restore(i);
      if (previous >= 0) tail(static_cast<unsigned int>(previous), i);
      CStereoBuffer& out = L.oscOut[i][k];
      tailDue[k][i] = m_oscTable[k]->GenerateHead(L.voice[i], out.GetLeftBuffer(), out.GetRightBuffer(),
                                                  L.busIn[i][0].GetLeftBuffer(), frames, filters[i]);
    }
    m_oscTable[k]->RunFilterLanes(filters, lanes);
    previous = static_cast<int>(k);
  }

  // The last tail, the router and (per-voice buses) each bus in two halves
  // around its filter, then the amplitude envelope.
  bool busTailDue[2][UNISON_LANES::LANES];
  auto finish = [&](unsigned int i) {
    CVoice* sub = L.voice[i];
    CStereoBuffer* in = L.busIn[i];
    _MixSubVoice(sub, in, frames, perVoiceBuses, mixed);
  };
  for (unsigned int i = 0; i < lanes; ++i) {
    restore(i);
    tail(static_cast<unsigned int>(previous), i);
    m_router.Route(L.oscOut[i], L.busIn[i], frames);
    if (perVoiceBuses) {
      busTailDue[0][i] = m_bus[0].ProcessHead(L.voice[i], L.busIn[i], frames, filters[i]);
    } else {
      finish(i);
    }
  }
  if (!perVoiceBuses) return;
  m_bus[0].RunFilterLanes(filters, lanes);
  for (unsigned int i = 0; i < lanes; ++i) {
    restore(i);
    if (busTailDue[0][i]) m_bus[0].ProcessTail(L.voice[i], L.busIn[i], frames);
    busTailDue[1][i] = m_bus[1].ProcessHead(L.voice[i], L.busIn[i], frames, filters[i]);
  }
  m_bus[1].RunFilterLanes(filters, lanes);
  for (unsigned int i = 0; i < lanes; ++i) {
    restore(i);
    if (busTailDue[1][i]) m_bus[1].ProcessTail(L.voice[i], L.busIn[i], frames);
    finish(i);
  }
}
