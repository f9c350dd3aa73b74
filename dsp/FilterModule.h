#pragma once
// What the oscillator and bus filters share: the per-voice key-tracking
// glide, the state reset, the binding of the kernels to the voice's state
// blocks, the control values read from the parameter buffers, and the
// per-mode sample loop with its control ticks.

#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/FilterBank.h"
#include "dsp/FilterLanes.h"
#include "dsp/FilterState.h"
#include "engine/IGlobalSynth.h"
#include "engine/IModulation.h"
#include "engine/ParamIds.h"
#include "engine/Vectorize.h"
#include "engine/Voice.h"

// One sub-voice's pass through a filter module, recorded to run beside the
// passes of the other sub-voices rendered with it (see CFilterModule::_Record
// and _RunLanes): the channels bound to the sub-voice's state, the samples they
// filter, and what every control tick brings (its inputs, or the tick words
// they give: CFilterChannel::TickWords), so that the coefficients change
// tick by tick when the lanes run, as in the pass alone.
struct FILTER_LANE {
  // The most words a tick records: the bus filter's four inputs, or a
  // mode's tick words.
  static const unsigned int TICK_INPUTS = CFilterChannel::MAX_TICK_WORDS > 4 ? CFilterChannel::MAX_TICK_WORDS : 4;
  CFilterChannel ch[2];
  float* x[2];
  // Channels recorded: 0 when the pass had nothing to defer.
  unsigned int channels;
  int mode;
  unsigned int n, K;
  // Every tick finds the same inputs: one tick covers the n samples.
  bool held;
  // Word k of tick t at ticks[k * capacity + t], the first inputs words of
  // the TICK_INPUTS; room for capacity ticks (set up outside the render
  // thread).
  float* ticks;
  unsigned int capacity;
  unsigned int inputs;
  // The words the coefficients were last taken from.
  float last[TICK_INPUTS];
  // The module's constants of the pass.
  float rate, carrier, fHi, fLo;
};

class CFilterModule {
 protected:
  static const unsigned int CONTROLLER_PITCH_BEND = 121;

  explicit CFilterModule(IGlobalSynth* synth) : m_synth(synth), m_glideSynth(synth) {}

  // Stores the rate and sizes the comb lines for it.
  void _SetSampleRate(float rate, float maxTime);

  // A stored whole-number setting; anything not finite counts as 0.
  float _Setting(unsigned int id) const;

  // Key-tracking glide start of a voice (see StartVoice of the modules).
  void _StartGlide(CVoice* voice, FILTER_STATE* s) {
    if (!*voice->GetLegato() && m_synth->GetParam(PARAM_GLIDE_MODE) == 0.0f) m_firstNote = false;
    const float note = static_cast<float>(*voice->GetPitch());
    float start = note, inc = 0.0f;
    unsigned int steps = 0;
    if (m_firstNote) {
      float g = m_glideSynth->GetParam(PARAM_MASTER_GLIDE);
      if (!(g > 0.0f)) g = 0.0f;
      if (g > 1.0f) g = 1.0f;
      // Steps are control ticks, one per host sample whatever the
      // oversampling: count them as at the 2x rate so that the glide takes
      // the same time at 2x, 4x and 8x.
      unsigned int K, shift;
      _ControlStep(K, shift);
      const float t = std::floor(g * g * g * m_rate * (2.0f / static_cast<float>(K)));
      steps = t > 0.0f ? (t < 1e9f ? static_cast<unsigned int>(t) : 1000000000u) : 0;
      start = m_glideSynth->GetLastPitch();
      if (!std::isfinite(start)) start = note;
      inc = steps ? (note - start) / static_cast<float>(steps) : 0.0f;
    } else {
      m_firstNote = true;
    }
    s->filterGlidePitch = start;
    s->filterTargetPitch = note;
    s->filterGlideSteps = steps;
    s->filterGlideInc = inc;
  }

  // Clears the filter state of a voice: the kernels' words and the write
  // indices. A comb's delay lines are not cleared (a note start writes no
  // more than its own state): they start their first lap, in which what
  // they have not written yet reads as silence.
  static void _ResetState(FILTER_STATE* s, int mode) {
    for (unsigned int c = 0; c < 2; ++c) _Clear(s->memory[c], s->blockSize);
    _StartComb(s);
    s->filterCleared = _Started(mode);
  }

  // What filterCleared says once a voice's blocks are ready for mode: the
  // kernels' words cleared (1), and for a comb its lines started in their
  // layout (2: one line, 3: the bell comb's three).
  static unsigned int _Started(int mode) {
    if (!FilterBank::IsCombMode(mode)) return 1;
    return mode == FilterBank::MODE_BELL_COMB ? 3 : 2;
  }

  // Write indices to the start of the lines, first lap.
  static void _StartComb(FILTER_STATE* s) {
    for (unsigned int c = 0; c < 2; ++c) {
      s->combIndex[c] = 0;
      s->combLap[c] = 0;
      for (unsigned int j = 0; j < 3; ++j) s->bellIndex[c][j] = 0;
    }
  }

  // Points channel c's kernels at block c of the voice (channels 0 and 1, or
  // channel 0 only). State never cleared since the voice began is cleared
  // first, so no kernel reads memory a previous owner of the block left; a
  // comb not started in its layout since the voice began (the filter has
  // just turned into one, or into the other kind) starts its first lap.
  // Returns false when a block cannot serve the mode.
  bool _Bind(FILTER_STATE* s, int mode, unsigned int channels) { return _Bind(s, mode, channels, m_ch); }
  bool _Bind(FILTER_STATE* s, int mode, unsigned int channels, CFilterChannel* ch) {
    const bool comb = FilterBank::IsCombMode(mode);
    s->filterAtRest = 0;  // the pass may write the words
    if (s->filterCleared == 0) {
      for (unsigned int c = 0; c < 2; ++c) _Clear(s->memory[c], s->blockSize);
      s->filterCleared = 1;
    }
    if (comb && s->filterCleared != _Started(mode)) {
      _StartComb(s);
      s->filterCleared = _Started(mode);
    }
    bool ok = true;
    for (unsigned int c = 0; c < channels; ++c)
      ok = ch[c].Bind(mode, static_cast<float*>(s->memory[c]), s->blockSize, &s->combIndex[c], s->bellIndex[c],
                      &s->combLap[c]) &&
           ok;
    return ok;
  }

  // The pitch the key tracking follows at a control tick.
  static float _TrackedPitch(FILTER_STATE* s, bool glide) {
    if (glide && s->filterGlideSteps > 0) {
      --s->filterGlideSteps;
      s->filterGlidePitch += s->filterGlideInc;
      return s->filterGlidePitch;
    }
    return s->filterTargetPitch;
  }

  // Sum of a parameter's audio-rate source terms at control index j.
  static float _SourceSum(const MOD_SOURCE_LIST* list, unsigned int j) {
    double v = 0.0;
    for (unsigned int k = 0; k < list->count; ++k) {
      const double a = 2.0 * static_cast<double>(list->amount[k][j]) - 1.0;
      v += static_cast<double>(list->source[k][j]) * (a < 0.0 ? -a : a) * a;
    }
    return static_cast<float>(v);
  }
  // A parameter's value at control index j, kept in 0..1 (the kernels rely
  // on it; NaN gives 0).
  static float _Value(const float* values, const MOD_SOURCE_LIST* list, unsigned int j) {
    float v = values ? values[j] : 0.0f;
    if (list->count) v = static_cast<float>(static_cast<double>(v) + static_cast<double>(_SourceSum(list, j)));
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
  }

  // A control parameter's value buffer and source list for this block, and
  // whether it holds one value through the block's ticks (see _Hold).
  struct CONTROL {
    const float* values;
    const MOD_SOURCE_LIST* sources;
    bool held;
    float stored;  // held: the buffered value (0 without a buffer)
    float value;   // held: the value every tick reads (_Value)
  };
  // Marks a control held when it reads one value at each of the first count
  // control indices of the block: a ramp that has ended (or no buffer at
  // all), and audio-rate sources that hold still through them (or none). A
  // held control is read once for the block instead of at every tick.
  // Returns whether it is held.
  bool _Hold(CONTROL& control, unsigned int id, unsigned int count) const {
    control.held =
        (!control.values || m_synth->IsParamSettled(id, count)) && _SourcesHeld(control.sources, count);
    if (control.held) {
      control.stored = control.values ? control.values[0] : 0.0f;
      control.value = _Value(control.values, control.sources, 0);
    }
    return control.held;
  }
  // Whether each source and each amount of list keeps the bits of control
  // index 0 through the first count indices: then the sum of the source
  // terms is the same at each of them (an envelope at its sustain level, a
  // source that has stopped).
  static bool _SourcesHeld(const MOD_SOURCE_LIST* list, unsigned int count) {
    for (unsigned int k = 0; k < list->count; ++k)
      if (!_Constant(list->source[k], count) || !_Constant(list->amount[k], count)) return false;
    return true;
  }
  // Whether x[0 .. count - 1] all have the bits of x[0].
  MORLAVINE_VECTORIZE static bool _Constant(const float* x, unsigned int count) {
    uint32_t first;
    std::memcpy(&first, x, sizeof(first));
    uint32_t diff = 0;
    for (unsigned int t = 0; t < count; ++t) {
      uint32_t b;
      std::memcpy(&b, x + t, sizeof(b));
      diff |= b ^ first;
    }
    return diff == 0;
  }
  // How many control indices the ticks of n samples read (see _Run).
  static unsigned int _ControlReads(unsigned int n, unsigned int K, unsigned int shift) {
    return n == 0 ? 0 : (((n - 1) / K * K) >> shift) + 1;
  }
  // Whether the key tracking moves during the block's ticks.
  static bool _Gliding(const FILTER_STATE* s, bool glide) { return glide && s->filterGlideSteps > 0; }

  // The source list of a parameter (an empty one without a matrix).
  MOD_SOURCE_LIST* _Sources(unsigned int id) const;

  CONTROL _Control(unsigned int id) const {
    return CONTROL{m_synth->GetParamPointer(id), _Sources(id), false, 0.0f, 0.0f};
  }

  // Control ticks are read in chunks of up to TICK_CHUNK: the inputs of a
  // chunk's ticks are gathered in one pass over each control buffer (loops
  // the compiler vectorises), then each tick only compares and computes.
  static const unsigned int TICK_CHUNK = 64;

  // _SourceSum at the control indices j0 .. j0 + count - 1, unrounded.
  MORLAVINE_VECTORIZE static void _SourceSums(const MOD_SOURCE_LIST* list, unsigned int j0, unsigned int count,
                                              double* __restrict sum) {
    for (unsigned int t = 0; t < count; ++t) sum[t] = 0.0;
    for (unsigned int k = 0; k < list->count; ++k) {
      const float* __restrict amount = list->amount[k] + j0;
      const float* __restrict source = list->source[k] + j0;
      if (_Constant(amount, count)) {
        // A depth that holds still (the usual case): its weights once.
        const double a = 2.0 * static_cast<double>(amount[0]) - 1.0;
        const double w = a < 0.0 ? -a : a;
        for (unsigned int t = 0; t < count; ++t) sum[t] += static_cast<double>(source[t]) * w * a;
      } else {
        for (unsigned int t = 0; t < count; ++t) {
          const double a = 2.0 * static_cast<double>(amount[t]) - 1.0;
          sum[t] += static_cast<double>(source[t]) * (a < 0.0 ? -a : a) * a;
        }
      }
    }
  }
  // _Value of a control at the control indices j0 .. j0 + count - 1.
  MORLAVINE_VECTORIZE static void _Values(const CONTROL& control, unsigned int j0, unsigned int count,
                                          float* __restrict out) {
    if (control.held) {
      for (unsigned int t = 0; t < count; ++t) out[t] = control.value;
      return;
    }
    if (control.values) {
      const float* __restrict values = control.values + j0;
      for (unsigned int t = 0; t < count; ++t) out[t] = values[t];
    } else {
      for (unsigned int t = 0; t < count; ++t) out[t] = 0.0f;
    }
    if (control.sources->count) {
      double sum[TICK_CHUNK];
      _SourceSums(control.sources, j0, count, sum);
      for (unsigned int t = 0; t < count; ++t)
        out[t] = static_cast<float>(static_cast<double>(out[t]) + static_cast<double>(static_cast<float>(sum[t])));
    }
    for (unsigned int t = 0; t < count; ++t) {
      const float v = out[t];
      out[t] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    }
  }
  // The cutoff pitch at the control indices j0 .. j0 + count - 1: the cutoff
  // and its audio-rate sources over 0..136, plus the unison and each tick's
  // key-tracking term (key scale x (tracked pitch + tune)) and velocity term
  // (velocity scale x velFull, the term at full scaling), clamped to 0..136
  // after every term is added. When the key and velocity scales hold still
  // and the key tracking rests, the two terms are the same at every tick
  // and are computed once.
  static void _CutoffPitches(const CONTROL& cutoff, const CONTROL& key, const CONTROL& vel, FILTER_STATE* s,
                             bool glide, float tune, float velFull, float unison, unsigned int j0,
                             unsigned int count, float* __restrict out) {
    double sum[TICK_CHUNK];
    const bool sources = cutoff.sources->count != 0;
    if (sources) _SourceSums(cutoff.sources, j0, count, sum);
    const float* values = cutoff.held || !cutoff.values ? nullptr : cutoff.values + j0;
    const float stored = cutoff.held ? cutoff.stored : 0.0f;
    if (key.held && vel.held && !_Gliding(s, glide)) {
      const float keyTerm = key.value * (s->filterTargetPitch + tune);
      const float velTerm = vel.value * velFull;
      _PitchRun<true>(values, stored, sources ? sum : nullptr, unison, &keyTerm, &velTerm, count, out);
    } else {
      float keyTerm[TICK_CHUNK], velTerm[TICK_CHUNK];
      _Values(key, j0, count, keyTerm);
      _Values(vel, j0, count, velTerm);
      _TrackingTerms(s, glide, tune, velFull, count, keyTerm, velTerm);
      _PitchRun<false>(values, stored, sources ? sum : nullptr, unison, keyTerm, velTerm, count, out);
    }
  }
  // The sums of _CutoffPitches: the cutoff values (stored at every tick
  // without them), the source sums (none without them), the terms (one of
  // each at every tick when TERMS_HELD).
  template <bool TERMS_HELD>
  static void _PitchRun(const float* values, float stored, const double* sum, float unison, const float* keyTerm,
                        const float* velTerm, unsigned int count, float* out) {
    if (values) {
      if (sum) {
        _PitchLoop<true, true, TERMS_HELD>(values, stored, sum, unison, keyTerm, velTerm, count, out);
      } else {
        _PitchLoop<true, false, TERMS_HELD>(values, stored, sum, unison, keyTerm, velTerm, count, out);
      }
    } else if (sum) {
      _PitchLoop<false, true, TERMS_HELD>(values, stored, sum, unison, keyTerm, velTerm, count, out);
    } else {
      _PitchLoop<false, false, TERMS_HELD>(values, stored, sum, unison, keyTerm, velTerm, count, out);
    }
  }
  template <bool VALUES, bool SOURCES, bool TERMS_HELD>
  MORLAVINE_VECTORIZE static void _PitchLoop(const float* __restrict values, float stored,
                                             const double* __restrict sum, float unison,
                                             const float* __restrict keyTerm, const float* __restrict velTerm,
                                             unsigned int count, float* __restrict out) {
    for (unsigned int t = 0; t < count; ++t) {
      float P = (VALUES ? values[t] : stored) * 136.0f + unison + keyTerm[TERMS_HELD ? 0 : t] +
                velTerm[TERMS_HELD ? 0 : t];
      if constexpr (SOURCES) P += static_cast<float>(sum[t]) * 136.0f;
      out[t] = P > 0.0f ? (P < FilterBank::MAX_CUTOFF_PITCH ? P : FilterBank::MAX_CUTOFF_PITCH) : 0.0f;
    }
  }
  // The key-tracking terms (key scale x (tracked pitch + tune)) of count
  // ticks in turn, the glide moving once per tick, and the velocity terms
  // (velocity scale x the term at full scaling); keyTerm and velTerm come
  // in holding the scales.
  MORLAVINE_VECTORIZE static void _TrackingTerms(FILTER_STATE* s, bool glide, float tune, float velFull,
                                                 unsigned int count, float* __restrict keyTerm,
                                                 float* __restrict velTerm) {
    float tracked[TICK_CHUNK];
    if (_Gliding(s, glide)) {
      for (unsigned int t = 0; t < count; ++t) tracked[t] = _TrackedPitch(s, glide);
    } else {
      const float target = s->filterTargetPitch;
      for (unsigned int t = 0; t < count; ++t) tracked[t] = target;
    }
    for (unsigned int t = 0; t < count; ++t) {
      keyTerm[t] = keyTerm[t] * (tracked[t] + tune);
      velTerm[t] = velTerm[t] * velFull;
    }
  }

  // The pitch bend in semitones: the wheel (not finite: 0) times the range.
  float _BendPitch() const;
  // The velocity term of the cutoff at full velocity scaling: 48 semitones
  // across the velocity range, 0 at half velocity.
  static float _VelocityTerm(CVoice* voice);
  // The ring modulator's carrier, two octaves below the note, as a fraction
  // of the rate (0 for notes up to 24 and for other modes).
  float _RingCarrier(int mode, CVoice* voice, float tuneTableScaler) const;
  // The control step K (at least 1) and its shift.
  void _ControlStep(unsigned int& K, unsigned int& shift) const;

  // Runs mode over n samples of a (and b when not null) with a control
  // tick at sample 0 and every K samples before the samples it covers:
  // read(j0, count) gathers the inputs of count ticks whose control indices
  // run from j0 on, then apply(t) brings tick t of them into the channels.
  // Modes outside 1..24 pass the samples but still tick. When the caller
  // knows that every tick of the block would find the same inputs (held),
  // only the tick at sample 0 runs: the later ones would keep its
  // coefficients.
  template <class READ, class APPLY>
  void _Run(int mode, float* a, float* b, unsigned int n, unsigned int K, unsigned int shift, bool held, READ& read,
            APPLY& apply) {
    switch (mode) {
#define FILTER_MODE_CASE(M) \
  case M:                   \
    _RunMode<M>(a, b, n, K, shift, held, read, apply); \
    return;
      FILTER_BANK_MODES(FILTER_MODE_CASE)
#undef FILTER_MODE_CASE
      default:
        _RunMode<0>(a, b, n, K, shift, held, read, apply);
        return;
    }
  }

  // Instead of running the pass over a (and b when not null; see _Run),
  // records what its ticks bring into lane: read(j0, count) gathers the
  // inputs in the same chunks as _Run would, then write(row, count) puts
  // words words of each of the chunk's ticks into the lane (word k of tick
  // t at row[k][t]: the lane's ticks t0 .. t0 + count - 1, word k at k x
  // capacity). The lane's channels are m_ch's (settings) bound to the
  // voice's state. Returns false, recording nothing, when the lane has no
  // room for the ticks or the mode cannot run in lanes: the caller then runs
  // the pass itself.
  template <class READ, class WRITE>
  bool _Record(FILTER_LANE* lane, FILTER_STATE* s, int mode, float* a, float* b, unsigned int n, unsigned int K,
               unsigned int shift, bool held, unsigned int words, READ& read, WRITE& write) {
    const unsigned int step = held ? n : K;
    if (!lane || !FilterLanes::Laneable(mode) || (n - 1) / step + 1 > lane->capacity ||
        words > FILTER_LANE::TICK_INPUTS)
      return false;
    const unsigned int channels = b ? 2 : 1;
    for (unsigned int c = 0; c < channels; ++c) lane->ch[c] = m_ch[c];
    if (!_Bind(s, mode, channels, lane->ch)) return false;
    const unsigned int chunk = !held && K == (1u << shift) ? TICK_CHUNK : 1;
    const unsigned int cap = lane->capacity;
    float* row[FILTER_LANE::TICK_INPUTS];
    for (unsigned int k = 0; k < words; ++k) row[k] = lane->ticks + k * cap;
    for (unsigned int i = 0; i < n;) {
      const unsigned int ticks = (n - i - 1) / step + 1;
      const unsigned int count = ticks < chunk ? ticks : chunk;
      read(i >> shift, count);
      write(row, count);
      for (unsigned int k = 0; k < words; ++k) row[k] += count;
      // count ticks of step samples, the last one perhaps shorter.
      i = n - i > count * step ? i + count * step : n;
    }
    lane->x[0] = a;
    lane->x[1] = b;
    lane->channels = channels;
    lane->mode = mode;
    lane->n = n;
    lane->K = K;
    lane->held = held;
    lane->inputs = words;
    // No tick yet this block: a NaN equals no word.
    for (float& v : lane->last) v = std::numeric_limits<float>::quiet_NaN();
    return true;
  }

  // Runs the recorded passes of count lanes (those with channels) side by
  // side, tick by tick: apply(lane, t) brings tick t's inputs into the
  // lane's channels (unless they equal the last ones, which keep the
  // coefficients), and a FilterLanes::CTicks takes every channel over the
  // tick's samples with the coefficients of that moment, running a stretch
  // of ticks at a time. A tick that finds every lane's last inputs applies
  // nothing and keeps the coefficients of the tick before. Lanes whose pass
  // was held run their one tick together.
  template <class APPLY>
  static void _RunLanes(FILTER_LANE* const* lanes, unsigned int count, APPLY& apply) {
    FILTER_LANE* held[FilterLanes::MAX_LANES];
    FILTER_LANE* ticking[FilterLanes::MAX_LANES];
    unsigned int heldCount = 0, tickingCount = 0;
    for (unsigned int l = 0; l < count && l < FilterLanes::MAX_LANES; ++l) {
      FILTER_LANE* lane = lanes[l];
      if (lane->channels == 0) continue;
      (lane->held ? held[heldCount++] : ticking[tickingCount++]) = lane;
    }
    CFilterChannel* ch[FilterLanes::MAX_LANES];
    float* x[FilterLanes::MAX_LANES];
    // One runner for both kinds of pass (it is large: one on the stack).
    FilterLanes::CTicks run;
    if (heldCount) {
      unsigned int m = 0;
      for (unsigned int l = 0; l < heldCount; ++l) {
        FILTER_LANE* lane = held[l];
        apply(*lane, 0);
        for (unsigned int c = 0; c < lane->channels && m < FilterLanes::MAX_LANES; ++c, ++m) {
          ch[m] = &lane->ch[c];
          x[m] = lane->x[c];
        }
      }
      if (m && held[0]->n) {
        run.Begin(held[0]->mode, ch, m, x);
        run.Tick(held[0]->n, true);
        run.End();
      }
    }
    if (tickingCount) {
      const unsigned int n = ticking[0]->n, K = ticking[0]->K;
      unsigned int m = 0;
      for (unsigned int l = 0; l < tickingCount; ++l)
        for (unsigned int c = 0; c < ticking[l]->channels && m < FilterLanes::MAX_LANES; ++c, ++m) {
          ch[m] = &ticking[l]->ch[c];
          x[m] = ticking[l]->x[c];
        }
      // Whether tick t finds every lane's last inputs.
      auto unchanged = [&](unsigned int t) {
        for (unsigned int l = 0; l < tickingCount; ++l) {
          const FILTER_LANE& lane = *ticking[l];
          for (unsigned int r = 0; r < lane.inputs; ++r)
            if (!(lane.ticks[r * lane.capacity + t] == lane.last[r])) return false;
        }
        return true;
      };
      run.Begin(ticking[0]->mode, ch, m, x);
      for (unsigned int i = 0, t = 0; i < n; ++t) {
        const bool changed = t == 0 || !unchanged(t);
        if (changed)
          for (unsigned int l = 0; l < tickingCount; ++l) apply(*ticking[l], t);
        const unsigned int len = n - i > K ? K : n - i;
        run.Tick(len, changed);
        i += len;
      }
      run.End();
    }
  }

  IGlobalSynth* m_synth;
  IGlobalSynth* m_glideSynth;
  unsigned int m_index = 0;
  float m_rate = 0.0f;
  bool m_firstNote = false;
  CFilterChannel m_ch[2];

 private:
  // Clears the words at the head of a block that every kernel but the
  // combs keeps its state in.
  static void _Clear(void* block, unsigned int bytes) {
    if (!block) return;
    const unsigned int head = FilterBank::RESET_WORDS * sizeof(float);
    std::memset(block, 0, bytes < head ? bytes : head);
  }

  // One channel through MODE with the coefficients it holds. The channel is
  // copied into a local for the run: the stores to the samples cannot reach
  // a local or the kernel's state, so the coefficients and state words stay
  // in registers instead of being read and written every sample (the
  // kernels keep no state in the channel itself).
  template <int MODE>
  static void _RunChannel(const CFilterChannel& channel, float* __restrict x, unsigned int n) {
    CFilterChannel c = channel;
    c.Run<MODE>(x, n);
  }

  // The channels share no state: each runs a stretch of samples on its own.
  // Ticks are taken a chunk at a time; their control indices follow one
  // another only when K is the control step of the shift, else a chunk is a
  // single tick.
  // A kernel whose whole state is a few words (CFilterChannel::StateWords)
  // keeps them in locals through the block, across its ticks, and two
  // channels run in one pass.
  template <int MODE, class READ, class APPLY>
  void _RunMode(float* a, float* b, unsigned int n, unsigned int K, unsigned int shift, bool held, READ& read,
                APPLY& apply) {
    constexpr unsigned int W = CFilterChannel::StateWords<MODE>();
    constexpr unsigned int WORDS = W > 0 ? W : 1;
    float s0[WORDS] = {}, s1[WORDS] = {};
    if constexpr (W > 0) {
      m_ch[0].LoadState<MODE>(s0);
      if (b) m_ch[1].LoadState<MODE>(s1);
    }
    const unsigned int step = held ? n : K;
    const unsigned int chunk = !held && K == (1u << shift) ? TICK_CHUNK : 1;
    for (unsigned int i = 0; i < n;) {
      const unsigned int ticks = (n - i - 1) / step + 1;
      const unsigned int count = ticks < chunk ? ticks : chunk;
      read(i >> shift, count);
      for (unsigned int t = 0; t < count; ++t) {
        apply(t);
        const unsigned int len = n - i > step ? step : n - i;
        if constexpr (W > 0) {
          if (b) {
            CFilterChannel::RunStatePair<MODE>(m_ch[0], m_ch[1], s0, s1, a + i, b + i, len);
          } else {
            m_ch[0].RunState<MODE>(s0, a + i, len);
          }
        } else if constexpr (MODE >= 1 && MODE <= 24) {
          _RunChannel<MODE>(m_ch[0], a + i, len);
          if (b) _RunChannel<MODE>(m_ch[1], b + i, len);
        }
        i += len;
      }
    }
    if constexpr (W > 0) {
      m_ch[0].StoreState<MODE>(s0);
      if (b) m_ch[1].StoreState<MODE>(s1);
    }
  }
};
