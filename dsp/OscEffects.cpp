#include "dsp/OscEffects.h"

#include "dsp/Brilliance.h"
#include "dsp/Chip.h"
#include "dsp/OscAmountEffects.h"
#include "dsp/Ringer.h"
#include "dsp/Scissor.h"
#include "dsp/StageCommon.h"
#include "dsp/SubOsc.h"
#include "engine/IGlobalSynth.h"
#include "engine/ParamIds.h"
#include "engine/Vectorize.h"
#include "engine/Voice.h"
#include "osc/PhaseRun.h"

namespace {

// Increments of exactly 1, for the bodies of chunks of whole cycles.
struct ONES {
  float v[OSC_FX_CHUNK];
  constexpr ONES() : v() {
    for (float& x : v) x = 1.0f;
  }
};
constexpr ONES WHOLE_CYCLES;

// PhaseRun::FillLanes of l lanes of which the first v take an increment
// per sample, as FILL_LANES[l][v] (nothing for no lane).
using FILL = void (*)(float* const*, const float* const*, const float*, unsigned int, float*);
void FillNoLane(float* const*, const float* const*, const float*, unsigned int, float*) {}
const FILL FILL_LANES[OSC_FX_SLOTS + 1][OSC_FX_SLOTS + 1] = {
    {FillNoLane},
    {PhaseRun::FillLanes<1, 0>, PhaseRun::FillLanes<1, 1>},
    {PhaseRun::FillLanes<2, 0>, PhaseRun::FillLanes<2, 1>, PhaseRun::FillLanes<2, 2>},
    {PhaseRun::FillLanes<3, 0>, PhaseRun::FillLanes<3, 1>, PhaseRun::FillLanes<3, 2>, PhaseRun::FillLanes<3, 3>},
    {PhaseRun::FillLanes<4, 0>, PhaseRun::FillLanes<4, 1>, PhaseRun::FillLanes<4, 2>, PhaseRun::FillLanes<4, 3>,
     PhaseRun::FillLanes<4, 4>},
};

// The mono signal in buffer becomes the left side, right receives the right.
MORLAVINE_VECTORIZE void Pan(float* __restrict buffer, float* __restrict right, float gl, float gr,
                             unsigned int from, unsigned int to) {
  for (unsigned int j = from; j < to; ++j) {
    const float x = buffer[j];
    buffer[j] = gl * x;
    right[j] = gr * x;
  }
}

}  // namespace

COscEffects::COscEffects(IGlobalSynth* synth) : m_synth(synth) {
  for (unsigned int s = 0; s < OSC_FX_SLOTS; ++s) {
    m_slot[s] = nullptr;
    m_audio[s][OSC_FX_BUZZ] = nullptr;
    m_audio[s][OSC_FX_SCISSOR] = new CScissor(synth);
    m_audio[s][OSC_FX_SUB] = new CSubOsc(synth);
    m_audio[s][OSC_FX_BRILLIANCE] = new CBrilliance(synth);
    m_audio[s][OSC_FX_FEEDBACK] = nullptr;
    m_audio[s][OSC_FX_RINGER] = new CRinger(synth);
    m_audio[s][OSC_FX_CHIP] = new CChip(synth);
  }
  m_buzz = new CBuzz(synth);
  m_feedback = new CFmFeedback(synth);
  m_level.Init(synth, PARAM_OSC_LEVEL);
  m_pan.Init(synth, PARAM_OSC_PAN);
  SetInstance(0);
}

COscEffects::~COscEffects() {
  for (auto& row : m_audio)
    for (IOscEffect*& e : row) {
      delete e;
      e = nullptr;
    }
  delete m_buzz;
  delete m_feedback;
}

IOscEffect* COscEffects::_Object(unsigned int slot, unsigned int type) {
  if (type == OSC_FX_BUZZ) return m_buzz;
  if (type == OSC_FX_FEEDBACK) return m_feedback;
  return m_audio[slot][type];
}

void COscEffects::SetInstance(unsigned int osc) {
  m_osc = osc & 3;
  for (unsigned int s = 0; s < OSC_FX_SLOTS; ++s)
    for (unsigned int t = 0; t < OSC_FX_TYPE_COUNT; ++t)
      if (m_audio[s][t]) m_audio[s][t]->SetInstance(m_osc, s);
  unsigned int buzzSlot = 0, feedbackSlot = 0;
  for (unsigned int s = 0; s < OSC_FX_SLOTS; ++s) {
    if (m_slot[s] == m_buzz) buzzSlot = s;
    if (m_slot[s] == m_feedback) feedbackSlot = s;
  }
  m_buzz->SetInstance(m_osc, buzzSlot);
  m_feedback->SetInstance(m_osc, feedbackSlot);
  m_level.SetParamId(PARAM_OSC_LEVEL + m_osc);
  m_pan.SetParamId(PARAM_OSC_PAN + m_osc);
}

void COscEffects::RebuildOscFX() {
  bool buzzMade = false, feedbackMade = false;
  for (unsigned int s = 0; s < OSC_FX_SLOTS; ++s) {
    m_slot[s] = nullptr;
    const int t = OscFxTypeOf(m_synth->GetParam(PARAM_OSC_FX_TYPE + 4 * s + m_osc));
    if (t < 0) continue;
    // One buzz and one feed object per oscillator, in the first slot of
    // that type; it sums the amounts of every slot of its type.
    if (t == static_cast<int>(OSC_FX_BUZZ)) {
      if (buzzMade) continue;
      buzzMade = true;
    } else if (t == static_cast<int>(OSC_FX_FEEDBACK)) {
      if (feedbackMade) continue;
      feedbackMade = true;
    }
    IOscEffect* e = _Object(s, static_cast<unsigned int>(t));
    e->SetInstance(m_osc, s);
    // Every object already holds the chain's rate and block length.
    m_slot[s] = e;
  }
  // A sub's octave follows the slot types: keep it right for the voices
  // that go on sounding through the rebuild.
  for (unsigned int s = 0; s < OSC_FX_SLOTS; ++s)
    if (m_slot[s] && m_slot[s]->GetType() == OSC_FX_SUB) static_cast<CSubOsc*>(m_slot[s])->UpdateRatio();
}

void COscEffects::SetSampleRate(float rate) {
  m_sampleRate = rate;
  for (auto& row : m_audio)
    for (IOscEffect* e : row)
      if (e) e->SetSampleRate(rate);
  m_buzz->SetSampleRate(rate);
  m_feedback->SetSampleRate(rate);
}

void COscEffects::SetBlockSize(unsigned int n) {
  m_blockSize = n;
  for (auto& row : m_audio)
    for (IOscEffect* e : row)
      if (e) e->SetBlockSize(n);
  m_buzz->SetBlockSize(n);
  m_feedback->SetBlockSize(n);
}

void COscEffects::UpdateParams(unsigned int n) {
  m_level.Update(n);
  m_pan.Update(n);
  for (IOscEffect* e : m_slot)
    if (e) e->UpdateParams(n);
}

void COscEffects::Reset(CVoice* voice) {
  // Clear every effect area, so that a slot typed later in the note starts
  // from rest, then let the present effects set their start state.
  OSC_FX_STATE* s = voice->GetOscFXState(m_osc);
  for (unsigned int k = 0; k < OSC_FX_SLOTS; ++k) {
    s->scissorPhase[k] = 0.0f;
    s->subPhase[k] = 0.0f;
    for (float& v : s->brilliance[k]) v = 0.0f;
    for (float& v : s->ringer[k]) v = 0.0f;
    s->chipPhase[k] = 0.0f;
  }
  for (IOscEffect* e : m_slot)
    if (e) e->Reset(voice);
}

void COscEffects::StartVoice(CVoice*) {}

void COscEffects::PreProcess(CVoice* voice, float* buffer, float*, unsigned int n) {
  // Without a buzz or feed slot the oscillator sees no buffer.
  m_synth->SetBuzzParam(m_osc, nullptr);
  m_synth->SetFeedbackParam(m_osc, nullptr);
  for (IOscEffect* e : m_slot)
    if (e && (e->GetType() == OSC_FX_BUZZ || e->GetType() == OSC_FX_FEEDBACK)) e->Process(voice, buffer, n);
}

bool COscEffects::_RunPhasesJointly(CVoice* voice, float* x, unsigned int n) {
  // The slots that move a phase, in slot order. A chip's increments follow
  // the signal at its place: the run takes them before any body changes
  // the signal, so no engaged slot may come before a chip.
  COscAudioEffect* lane[OSC_FX_SLOTS];
  COscAudioEffect::RUN_SLOT slot[OSC_FX_SLOTS];
  unsigned int count = 0;
  bool changed = false;
  for (IOscEffect* e : m_slot) {
    if (!e) continue;
    const unsigned int t = e->GetType();
    if (t == OSC_FX_RINGER) return false;
    if (t != OSC_FX_SCISSOR && t != OSC_FX_SUB && t != OSC_FX_CHIP) continue;
    COscAudioEffect* a = static_cast<COscAudioEffect*>(e);
    if (!a->RunJoin(voice, slot[count])) return false;
    if (slot[count].readsSignal && changed) return false;
    changed = changed || slot[count].engaged;
    lane[count++] = a;
  }
  // One chain alone steps as fast by itself.
  if (count < 2) return false;

  const float* pitch = OscPitchBuffer(m_synth, m_osc);
  const unsigned int K = m_synth->GetOversampling() ? m_synth->GetOversampling() : 1;
  // Each stretch costs the run a set-up, more than the slots pay for it
  // apart when the pitch moves every few control steps: the run takes
  // blocks whose pitch holds for a chunk's length on average.
  const unsigned int most = n / OSC_FX_CHUNK + 1;
  unsigned int stretches = 0;
  for (unsigned int i = 0, control = 0; i < n && stretches <= most; ++stretches)
    i = SamePitchStretch(pitch, control, i, K, n);
  if (stretches > most) return false;
  // Phases by slot lane, and the increments and phases of a chunk's samples.
  float phase[OSC_FX_SLOTS];
  float inc[OSC_FX_SLOTS][OSC_FX_CHUNK], ph[OSC_FX_SLOTS][OSC_FX_CHUNK];
  for (unsigned int c = 0; c < count; ++c) phase[c] = *slot[c].phase;
  unsigned int control = 0;
  for (unsigned int i = 0; i < n;) {
    const float pinc = SanitizeIncrement(pitch ? pitch[control] : 0.0f);
    const unsigned int start = i;
    const unsigned int end = SamePitchStretch(pitch, control, i, K, n);
    COscAudioEffect::RUN_STRETCH steps[OSC_FX_SLOTS];
    for (unsigned int c = 0; c < count; ++c) steps[c] = lane[c]->RunStretch(x, start, end, pinc);
    // The chains FillLanes steps, those with increments per sample first.
    // Others step apart: chains of whole cycles settle at once (or
    // alternate between 0 and 1, where Step's floor takes its slow way),
    // and slow ones take PhaseRun's stretches.
    enum { JOINT, WHOLE, FILL_APART, ADVANCE_APART } how[OSC_FX_SLOTS];
    unsigned int order[OSC_FX_SLOTS], stepped = 0;
    for (unsigned int c = 0; c < count; ++c) {
      const float v = steps[c].inc;
      if (steps[c].steps == COscAudioEffect::RUN_WHOLE_CYCLES)
        how[c] = slot[c].engaged ? WHOLE : ADVANCE_APART;
      else if (steps[c].steps == COscAudioEffect::RUN_PER_SAMPLE)
        how[c] = JOINT, order[stepped++] = c;
      else if (slot[c].engaged)
        how[c] = v < PhaseRun::FILL_STRETCHES_BELOW ? FILL_APART : JOINT;
      else
        how[c] = v < PhaseRun::ADVANCE_STRETCHES_BELOW ? ADVANCE_APART : JOINT;
    }
    const unsigned int varying = stepped;
    for (unsigned int c = 0; c < count; ++c)
      if (how[c] == JOINT && steps[c].steps == COscAudioEffect::RUN_CONSTANT) order[stepped++] = c;
    float lanePhase[OSC_FX_SLOTS], step[OSC_FX_SLOTS];
    float* out[OSC_FX_SLOTS];
    const float* in[OSC_FX_SLOTS];
    for (unsigned int k = 0; k < stepped; ++k) {
      const unsigned int c = order[k];
      lanePhase[k] = phase[c];
      step[k] = steps[c].inc;
      out[k] = ph[c];
      in[k] = inc[c];
    }
    for (unsigned int c = 0; c < count; ++c)
      if (how[c] == ADVANCE_APART)
        phase[c] = steps[c].steps == COscAudioEffect::RUN_WHOLE_CYCLES
                       ? PhaseRun::AdvanceWholeCycles(phase[c], end - start)
                       : PhaseRun::Advance(phase[c], steps[c].inc, end - start);
    const FILL fill = FILL_LANES[stepped][varying];
    while (i < end) {
      const unsigned int len = end - i < OSC_FX_CHUNK ? end - i : OSC_FX_CHUNK;
      for (unsigned int k = 0; k < varying; ++k) lane[order[k]]->RunIncrements(x + i, inc[order[k]], len);
      fill(out, in, step, len, lanePhase);
      for (unsigned int c = 0; c < count; ++c) {
        if (how[c] == WHOLE) phase[c] = PhaseRun::FillWholeCycles(ph[c], len, phase[c]);
        if (how[c] == FILL_APART) phase[c] = PhaseRun::Fill(ph[c], len, phase[c], steps[c].inc);
      }
      for (unsigned int c = 0; c < count; ++c)
        if (slot[c].engaged) lane[c]->RunBody(x + i, ph[c], how[c] == WHOLE ? WHOLE_CYCLES.v : inc[c], len);
      i += len;
    }
    for (unsigned int k = 0; k < stepped; ++k) phase[order[k]] = lanePhase[k];
  }
  for (unsigned int c = 0; c < count; ++c) *slot[c].phase = phase[c];
  return true;
}

void COscEffects::ProcessSlots(CVoice* voice, float* buffer, unsigned int n) {
  if (_RunPhasesJointly(voice, buffer, n)) return;
  for (IOscEffect* e : m_slot) {
    if (!e) continue;
    const unsigned int t = e->GetType();
    if (t == OSC_FX_SCISSOR || t == OSC_FX_SUB || t == OSC_FX_RINGER || t == OSC_FX_CHIP) e->Process(voice, buffer, n);
  }
}

void COscEffects::ProcessOutput(CVoice* voice, float* buffer, float* right, unsigned int n) {
  // The brilliance shelf acts after the filter and drive, whatever its slot.
  for (IOscEffect* e : m_slot)
    if (e && e->GetType() == OSC_FX_BRILLIANCE) e->Process(voice, buffer, n);

  // Level 4 l^2 (unity at 0.5), linear pan; unison sub-voices spread by half
  // their pan shift.
  const float shift = 0.5f * m_synth->GetUnisonPanShift(voice->GetUnisonVoice());
  const unsigned int K = m_synth->GetOversampling() ? m_synth->GetOversampling() : 1;
  // The gains change once per control step of K samples, or not at all in
  // a block where level and pan hold still (one vectorised pass).
  auto gains = [&](unsigned int i, float& gl, float& gr) {
    const float l = ClampUnit(m_level.GetValue(i));
    const float p = ClampUnit(m_pan.GetValue(i) + shift);
    const float g = 4.0f * l * l;
    gl = (1.0f - p) * g;
    gr = p * g;
  };
  float gl, gr;
  if (m_level.constant && m_pan.constant) {
    gains(0, gl, gr);
    Pan(buffer, right, gl, gr, 0, n);
    return;
  }
  for (unsigned int i = 0; i < n; i += K) {
    gains(i, gl, gr);
    const unsigned int end = i + K < n ? i + K : n;
    for (unsigned int j = i; j < end; ++j) {
      const float x = buffer[j];
      buffer[j] = gl * x;
      right[j] = gr * x;
    }
  }
}
