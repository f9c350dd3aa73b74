#include "dsp/OscFilter.h"

#include "engine/ParamIds.h"

namespace {

// Tuning constants, set when the program is loaded.
const FilterBank::TUNING TUNING = FilterBank::ComputeTuning();
const float TUNE_TABLE_SCALER = TUNING.tuneTableScaler;
const float CONST_MAX_TIME = TUNING.maxTime;

// Tick t's first WORDS tick words of MODE from the lane into its channels.
template <int MODE, unsigned int WORDS>
MORLAVINE_ALWAYS_INLINE void TakeTickWords(FILTER_LANE& lane, unsigned int t) {
  const float* ticks = lane.ticks + t;
  const unsigned int cap = lane.capacity;
  float w[WORDS];
  for (unsigned int k = 0; k < WORDS; ++k) w[k] = ticks[k * cap];
  for (unsigned int k = 0; k < WORDS; ++k) lane.last[k] = w[k];
  lane.ch[0].SetTickWords<MODE, 0, WORDS>(w);
  if (lane.channels > 1) lane.ch[1].SetTickWords<MODE, 0, WORDS>(w);
}

}  // namespace

COscFilterCore::COscFilterCore(IGlobalSynth* synth) : CFilterModule(synth) {}

void COscFilterCore::SetInstance(unsigned int osc) { m_index = osc & 3; }

void COscFilterCore::SetSampleRate(float rate) { _SetSampleRate(rate, CONST_MAX_TIME); }

void COscFilterCore::StartVoice(CVoice* voice) {
  if (voice) _StartGlide(voice, voice->GetOscFXState(m_index));
}

void COscFilterCore::Reset(CVoice* voice) {
  if (!voice) return;
  _ResetState(voice->GetOscFXState(m_index), FilterBank::ModeFromSetting(m_synth->GetParam(PARAM_OSC_FILTER_MODE + m_index)));
}

void COscFilterCore::UpdateParams(unsigned int n) {
  m_synth->UpdateParam(PARAM_OSC_CUTOFF + m_index, n);
  m_synth->UpdateParam(PARAM_OSC_RES + m_index, n);
  m_synth->UpdateParam(PARAM_OSC_FILTER_KEYSCALE + m_index, n);
  m_synth->UpdateParam(PARAM_OSC_FILTER_VELSCALE + m_index, n);
  m_synth->UpdateParam(PARAM_OSC_CONTROL + m_index, n);
}

void COscFilterCore::_Coefficients(int mode, float rate, float carrier, float P, float r, float c,
                                   CFilterChannel& ch) {
  const float f = FilterBank::PitchToHz(FilterBank::ModePitch(mode, P), TUNE_TABLE_SCALER) / rate;
  ch.Compute(mode, f, P / FilterBank::MAX_CUTOFF_PITCH, r, c, rate, carrier);
}

template <int MODE>
void COscFilterCore::_RunTickWordLanes(FILTER_LANE* const* lanes, unsigned int count) {
  // Every word, or the frequency words alone (see _Process).
  auto apply = [](FILTER_LANE& lane, unsigned int t) {
    constexpr unsigned int W = CFilterChannel::TickWordCount<MODE>();
    constexpr unsigned int F = CFilterChannel::FrequencyWordCount<MODE>();
    if (lane.inputs == W) {
      TakeTickWords<MODE, W>(lane, t);
    } else {
      TakeTickWords<MODE, F>(lane, t);
    }
  };
  _RunLanes(lanes, count, apply);
}

void COscFilterCore::RunLanes(FILTER_LANE* const* lanes, unsigned int count) {
  // The lanes of one oscillator share the mode; those of a mode with tick
  // words recorded them.
  int mode = FilterBank::MODE_OFF;
  for (unsigned int l = 0; l < count && mode == FilterBank::MODE_OFF; ++l)
    if (lanes[l]->channels) mode = lanes[l]->mode;
  const bool tickWords = FilterBank::WithMode(mode, false, [&](auto m) {
    constexpr int M = decltype(m)::value;
    if constexpr (CFilterChannel::TickWordCount<M>() > 0) {
      _RunTickWordLanes<M>(lanes, count);
      return true;
    }
    return false;
  });
  if (tickWords) return;
  auto apply = [](FILTER_LANE& lane, unsigned int t) {
    const unsigned int cap = lane.capacity;
    const float P = lane.ticks[t], r = lane.ticks[cap + t], c = lane.ticks[2 * cap + t];
    // Held settings keep the coefficients of the previous tick.
    if (P == lane.last[0] && r == lane.last[1] && c == lane.last[2]) return;
    lane.last[0] = P;
    lane.last[1] = r;
    lane.last[2] = c;
    _Coefficients(lane.mode, lane.rate, lane.carrier, P, r, c, lane.ch[0]);
    if (lane.channels > 1) lane.ch[1].CopyCoefficients(lane.ch[0]);
  };
  _RunLanes(lanes, count, apply);
}

void COscFilterCore::_Process(CVoice* voice, float* left, float* right, unsigned int n, FILTER_LANE* lane) {
  if (lane) lane->channels = 0;
  const int mode = FilterBank::ModeFromSetting(m_synth->GetParam(PARAM_OSC_FILTER_MODE + m_index));
  if (mode == FilterBank::MODE_OFF || !voice || !left || n == 0 || !(m_rate > 0.0f)) return;
  OSC_FX_STATE* s = voice->GetOscFXState(m_index);
  if (!_Bind(s, mode, right ? 2 : 1)) return;

  const unsigned int o = m_index;
  const float unison = m_synth->GetUnisonPitchShift(voice->GetUnisonVoice());
  unsigned int K, shift;
  _ControlStep(K, shift);
  const bool glide = m_synth->GetParam(PARAM_FILTER_GLIDE) != 0.0f;
  // The key-tracked pitch offsets: the oscillator's octave, semitone and fine
  // tune, the transpose, the master tune and pitch bend.
  const float tune = 12.0f * std::trunc(_Setting(PARAM_OSC_OCTAVE + o)) + std::trunc(_Setting(PARAM_TRANSPOSE)) +
                     _Setting(PARAM_MASTER_DETUNE) - 0.5f + std::trunc(_Setting(PARAM_OSC_SEMITONE + o)) +
                     _Setting(PARAM_OSC_DETUNE + o) - 0.5f + _BendPitch();
  const float velFull = _VelocityTerm(voice);

  CONTROL cutoff = _Control(PARAM_OSC_CUTOFF + o);
  CONTROL res = _Control(PARAM_OSC_RES + o);
  CONTROL key = _Control(PARAM_OSC_FILTER_KEYSCALE + o);
  CONTROL vel = _Control(PARAM_OSC_FILTER_VELSCALE + o);
  CONTROL ctl = _Control(PARAM_OSC_CONTROL + o);

  const float carrier = _RingCarrier(mode, voice, TUNE_TABLE_SCALER);

  // Settled controls without sources are read once for the block; when all
  // are and the key tracking rests, every tick of the block finds the same
  // inputs.
  const unsigned int reads = _ControlReads(n, K, shift);
  bool held = !_Gliding(s, glide);
  held = _Hold(cutoff, PARAM_OSC_CUTOFF + o, reads) && held;
  held = _Hold(res, PARAM_OSC_RES + o, reads) && held;
  held = _Hold(key, PARAM_OSC_FILTER_KEYSCALE + o, reads) && held;
  held = _Hold(vel, PARAM_OSC_FILTER_VELSCALE + o, reads) && held;
  held = _Hold(ctl, PARAM_OSC_CONTROL + o, reads) && held;

  const float rate = m_rate;
  const bool stereo = right != nullptr;
  // The inputs of a chunk of ticks.
  float pitches[TICK_CHUNK], resonances[TICK_CHUNK], controls[TICK_CHUNK];
  auto read = [&](unsigned int j0, unsigned int count) {
    _Values(res, j0, count, resonances);
    _Values(ctl, j0, count, controls);
    _CutoffPitches(cutoff, key, vel, s, glide, tune, velFull, unison, j0, count, pitches);
  };
  float lastP = -1.0f, lastR = -1.0f, lastC = -1.0f;  // no tick yet this block
  auto apply = [&](unsigned int t) {
    const float P = pitches[t], r = resonances[t], c = controls[t];
    // Held settings keep the coefficients of the previous tick.
    if (P == lastP && r == lastR && c == lastC) return;
    lastP = P;
    lastR = r;
    lastC = c;
    _Coefficients(mode, rate, carrier, P, r, c, m_ch[0]);
    if (stereo) m_ch[1].CopyCoefficients(m_ch[0]);
  };
  if (lane) {
    // A mode with tick words records them, a chunk of ticks at a time: all
    // of them, or only the frequency words when the resonance and control
    // hold still through the block (the setting words then go into the
    // lane's channels once). The other modes record the inputs.
    const unsigned int all = CFilterChannel::TickWords(mode);
    const bool settled = res.held && ctl.held;
    const unsigned int words = settled ? CFilterChannel::FrequencyWords(mode) : all;
    auto write = [&](float* const* row, unsigned int count) {
      if (words) {
        float hz[TICK_CHUNK];
        FilterBank::ModePitchesToHz(mode, pitches, count, TUNE_TABLE_SCALER, hz);
        CFilterChannel::ComputeTickWords(mode, hz, resonances, controls, rate, count, words, row);
      } else {
        for (unsigned int t = 0; t < count; ++t) {
          row[0][t] = pitches[t];
          row[1][t] = resonances[t];
          row[2][t] = controls[t];
        }
      }
    };
    if (_Record(lane, s, mode, left, right, n, K, shift, held, words ? words : 3, read, write)) {
      if (words < all)
        for (unsigned int c = 0; c < lane->channels; ++c) lane->ch[c].SetSettingWords(mode, res.value, ctl.value);
      lane->rate = rate;
      lane->carrier = carrier;
      return;
    }
  }
  _Run(mode, left, right, n, K, shift, held, read, apply);
}
