/*
 * Filters a bus's left and right channels in place through the filter bank, with a spread that
 * pulls their cutoffs apart. Process reads the mode, binds the voice's BUS_STATE, gathers the six
 * controls and builds two helpers: one reads a chunk of tick inputs, the other turns a tick's
 * inputs into both channels' coefficients in m_ch. The pass then either runs at once or is
 * recorded into a FILTER_LANE. RunLanes later replays recorded lanes through the same
 * _Coefficients, using the tick rows and limits that Process stored in the lane.
 */
#include "dsp/BusFilter.h"

#include <cstdint>
#include <cstring>

#include "engine/ParamIds.h"

namespace {

// Tuning constants, set when the program is loaded.
const FilterBank::TUNING TUNING = FilterBank::ComputeTuning();
const float TUNE_TABLE_SCALER = TUNING.tuneTableScaler;
const float CONST_MAX_TIME = TUNING.maxTime;

// The notch never goes below this pitch on a bus (about 46 Hz).
const float BUS_NOTCH_LOWEST_PITCH = 30.0f;

// A NaN input fails the test and maps to 0, like any value at or below 0.
inline float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

}  // namespace

CBusFilter::CBusFilter(IGlobalSynth* synth) : CFilterModule(synth) {
  m_ch[0].SetGains(2.0f, 0.5f, true);
  m_ch[1].SetGains(2.0f, 0.5f, true);
}

// Any bus number above 1 selects the second bus, so m_index is only ever 0 or 1.
void CBusFilter::SetInstance(unsigned int bus) { m_index = bus > 1 ? 1 : bus; }

void CBusFilter::SetSampleRate(float rate) { _SetSampleRate(rate, CONST_MAX_TIME); }

void CBusFilter::StartVoice(CVoice* voice) {
  if (voice) _StartGlide(voice, voice->GetBusState(m_index));
}

void CBusFilter::Reset(CVoice* voice) {
  if (!voice) return;
  _ResetState(voice->GetBusState(m_index), FilterBank::ModeFromSetting(m_synth->GetParam(PARAM_BUS_FILTER_MODE + m_index)));
}

void CBusFilter::UpdateParams(unsigned int n) {
  m_synth->UpdateParam(PARAM_BUS_CUTOFF + m_index, n);
  m_synth->UpdateParam(PARAM_BUS_RES + m_index, n);
  m_synth->UpdateParam(PARAM_BUS_KEYSCALE + m_index, n);
  m_synth->UpdateParam(PARAM_BUS_VELSCALE + m_index, n);
  m_synth->UpdateParam(PARAM_BUS_STEREO + m_index, n);
  m_synth->UpdateParam(PARAM_BUS_CONTROL + m_index, n);
}

void CBusFilter::_Coefficients(int mode, float rate, float carrier, float fHi, float fLo, float P, float r, float c,
                               float st, CFilterChannel* ch) {
  using namespace FilterBank;
  // Maps a spread of 0..1 to -1..1, then squares it keeping the sign, so the middle moves gently;
  // st = 0.75 gives 0.5, then 0.25.
  float sp = 2.0f * st - 1.0f;
  sp *= std::fabs(sp);
  float p = ModePitch(mode, P);
  if (mode == MODE_NOTCH && p < BUS_NOTCH_LOWEST_PITCH) p = BUS_NOTCH_LOWEST_PITCH;
  const float f = PitchToHz(p, TUNE_TABLE_SCALER) / rate;
  float fl, fr;
  // A negative spread raises the left cutoff by up to four times and lowers the right to as little
  // as a quarter; a positive one does the reverse. Each result is clamped to the mode's limits.
  // With sp = -0.25, fl = 1.75 f and fr = 0.8125 f.
  if (sp <= 0.0f) {
    fl = (1.0f - 3.0f * sp) * f;
    if (fl > fHi) fl = fHi;
    fr = (1.0f + 0.75f * sp) * f;
    if (fr < fLo) fr = fLo;
  } else {
    fr = (1.0f + 3.0f * sp) * f;
    if (fr > fHi) fr = fHi;
    fl = (1.0f - 0.75f * sp) * f;
    if (fl < fLo) fl = fLo;
  }
  // The cutoff pitch as a fraction of the highest one, shifted apart by a quarter of the spread on
  // each channel and kept within 0..1.
  const float vowel = P / MAX_CUTOFF_PITCH;
  ch[0].Compute(mode, fl, Clamp01(vowel - 0.25f * sp), r, c, rate, carrier);
  ch[1].Compute(mode, fr, Clamp01(vowel + 0.25f * sp), r, c, rate, carrier);
}

// Each lane holds four rows of capacity ticks (pitch, resonance, control, spread), in the order
// Process writes them; last holds the previous tick's inputs.
void CBusFilter::RunLanes(FILTER_LANE* const* lanes, unsigned int count) {
  auto apply = [](FILTER_LANE& lane, unsigned int t) {
    const unsigned int cap = lane.capacity;
    const float P = lane.ticks[t], r = lane.ticks[cap + t], c = lane.ticks[2 * cap + t], st = lane.ticks[3 * cap + t];
    // Held settings keep the coefficients of the previous tick.
    if (P == lane.last[0] && r == lane.last[1] && c == lane.last[2] && st == lane.last[3]) return;
    lane.last[0] = P;
    lane.last[1] = r;
    lane.last[2] = c;
    lane.last[3] = st;
    _Coefficients(lane.mode, lane.rate, lane.carrier, lane.fHi, lane.fLo, P, r, c, st, lane.ch);
  };
  _RunLanes(lanes, count, apply);
}

bool CBusFilter::IsEngaged() const {
  const int mode = FilterBank::ModeFromSetting(m_synth->GetParam(PARAM_BUS_FILTER_MODE + m_index));
  // True only for a mode strictly between off and the count; settings outside that range count as
  // not engaged.
  return mode > FilterBank::MODE_OFF && mode < FilterBank::MODE_COUNT;
}

bool CBusFilter::RestsOnZero(CVoice* voice) const {
  using namespace FilterBank;
  const int mode = ModeFromSetting(m_synth->GetParam(PARAM_BUS_FILTER_MODE + m_index));
  // Process does nothing without a voice either, so a null voice counts as resting.
  if (mode == MODE_OFF || !voice) return true;
  // Delay lines, the ring's carrier phase and the analog low-pass's bias
  // move or give sound on silence.
  if (IsCombMode(mode) || mode == MODE_RING_LP || mode == MODE_ANALOG_LP1) return false;
  BUS_STATE* s = voice->GetBusState(m_index);
  if (_Gliding(s, m_synth->GetParam(PARAM_FILTER_GLIDE) != 0.0f)) return false;
  if (s->filterCleared == 0) return true;
  // Found zero before, and no pass since: the blocks need not be read again
  // (a voice whose bus stays silent asks at every block).
  if (s->filterAtRest) return true;
  // Checks at most RESET_WORDS state words, and fewer when the block is smaller.
  const unsigned int words = s->blockSize / sizeof(float) < RESET_WORDS ? s->blockSize / sizeof(float) : RESET_WORDS;
  for (unsigned int c = 0; c < 2; ++c) {
    if (!s->memory[c]) return false;
    uint32_t bits = 0;
    for (unsigned int k = 0; k < words; ++k) {
      uint32_t b;
      std::memcpy(&b, static_cast<const char*>(s->memory[c]) + k * sizeof(float), sizeof(b));
      bits |= b;
    }
    // Shifting out the sign bit lets +0 and -0 both pass, while any other set bit in any word, NaN
    // included, means the state is not at rest.
    if (bits << 1) return false;
  }
  s->filterAtRest = 1;
  return true;
}

void CBusFilter::Process(CVoice* voice, float* left, float* right, unsigned int n, FILTER_LANE* lane) {
  using namespace FilterBank;
  // With no channels marked, a caller sees no recorded pass whenever Process returns early.
  if (lane) lane->channels = 0;
  const int mode = ModeFromSetting(m_synth->GetParam(PARAM_BUS_FILTER_MODE + m_index));
  if (mode == MODE_OFF || !voice || !left || !right || n == 0 || !(m_rate > 0.0f)) return;
  BUS_STATE* s = voice->GetBusState(m_index);
  if (!_Bind(s, mode, 2)) return;

  const unsigned int b = m_index;
  const bool perVoice = m_synth->GetParam(PARAM_BUS_MODE) != 0.0f;
  // The unison pitch shift applies only when the bus runs per voice.
  const float unison = perVoice ? m_synth->GetUnisonPitchShift(voice->GetUnisonVoice()) : 0.0f;
  unsigned int K, shift;
  _ControlStep(K, shift);
  const bool glide = m_synth->GetParam(PARAM_FILTER_GLIDE) != 0.0f;
  // The transpose counts only in whole units; its fractional part is dropped.
  const float tune = std::trunc(_Setting(PARAM_TRANSPOSE)) + _Setting(PARAM_MASTER_DETUNE) - 0.5f + _BendPitch();
  const float velFull = _VelocityTerm(voice);

  CONTROL cutoff = _Control(PARAM_BUS_CUTOFF + b);
  CONTROL res = _Control(PARAM_BUS_RES + b);
  CONTROL key = _Control(PARAM_BUS_KEYSCALE + b);
  CONTROL vel = _Control(PARAM_BUS_VELSCALE + b);
  CONTROL spread = _Control(PARAM_BUS_STEREO + b);
  CONTROL ctl = _Control(PARAM_BUS_CONTROL + b);

  // How far each mode's channels may be spread, as pitches.
  float hi = MAX_CUTOFF_PITCH, lo = 0.0f;
  if (IsCombMode(mode)) {
    hi = 140.0f;
    lo = LOWEST_COMB_PITCH;
  }
  if (mode == MODE_NOTCH) lo = BUS_NOTCH_LOWEST_PITCH;
  if (mode == MODE_ACID_LP) lo = 50.0f;
  if (mode == MODE_ACID_BP) lo = 40.0f;
  if (mode == MODE_ACID_LP || mode == MODE_ACID_BP) hi = 150.0f;
  if (mode == MODE_ANALOG_LP2) {
    hi = 160.0f;
    lo = 50.0f;
  }
  const float rate = m_rate;
  // The limits become frequencies per sample, matching f in _Coefficients.
  const float fHi = PitchToHz(hi, TUNE_TABLE_SCALER) / rate;
  const float fLo = PitchToHz(lo, TUNE_TABLE_SCALER) / rate;

  const float carrier = _RingCarrier(mode, voice, TUNE_TABLE_SCALER);

  // Settled controls without sources are read once for the block; when all
  // are and the key tracking rests, every tick of the block finds the same
  // inputs.
  const unsigned int reads = _ControlReads(n, K, shift);
  bool held = !_Gliding(s, glide);
  // The _Hold call comes first so that it runs for every control even after held turns false.
  held = _Hold(cutoff, PARAM_BUS_CUTOFF + b, reads) && held;
  held = _Hold(res, PARAM_BUS_RES + b, reads) && held;
  held = _Hold(key, PARAM_BUS_KEYSCALE + b, reads) && held;
  held = _Hold(vel, PARAM_BUS_VELSCALE + b, reads) && held;
  held = _Hold(spread, PARAM_BUS_STEREO + b, reads) && held;
  held = _Hold(ctl, PARAM_BUS_CONTROL + b, reads) && held;

  // The inputs of a chunk of ticks.
  float pitches[TICK_CHUNK], resonances[TICK_CHUNK], controls[TICK_CHUNK], spreads[TICK_CHUNK];
  auto read = [&](unsigned int j0, unsigned int count) {
    _Values(res, j0, count, resonances);
    _Values(spread, j0, count, spreads);
    _Values(ctl, j0, count, controls);
    _CutoffPitches(cutoff, key, vel, s, glide, tune, velFull, unison, j0, count, pitches);
  };
  // The -1 start makes the first tick compute coefficients unless its inputs all equal -1.
  float lastP = -1.0f, lastR = -1.0f, lastC = -1.0f, lastS = -1.0f;  // no tick yet this block
  auto apply = [&](unsigned int t) {
    const float P = pitches[t], r = resonances[t], c = controls[t], st = spreads[t];
    // Held settings keep the coefficients of the previous tick.
    if (P == lastP && r == lastR && c == lastC && st == lastS) return;
    lastP = P;
    lastR = r;
    lastC = c;
    lastS = st;
    _Coefficients(mode, rate, carrier, fHi, fLo, P, r, c, st, m_ch);
  };
  if (lane) {
    auto write = [&](float* const* row, unsigned int count) {
      for (unsigned int t = 0; t < count; ++t) {
        row[0][t] = pitches[t];
        row[1][t] = resonances[t];
        row[2][t] = controls[t];
        row[3][t] = spreads[t];
      }
    };
    // When the pass is recorded, the lane also keeps what RunLanes needs for _Coefficients;
    // otherwise the pass runs below.
    if (_Record(lane, s, mode, left, right, n, K, shift, held, 4, read, write)) {
      lane->rate = rate;
      lane->carrier = carrier;
      lane->fHi = fHi;
      lane->fLo = fLo;
      return;
    }
  }
  _Run(mode, left, right, n, K, shift, held, read, apply);
}
