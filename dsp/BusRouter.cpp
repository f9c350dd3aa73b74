#include "dsp/BusRouter.h"

#include <cstring>

#include "engine/Buffers.h"
#include "engine/ParamIds.h"
#include "engine/Vectorize.h"

CBusRouter::CBusRouter(IGlobalSynth* synth) : m_synth(synth) {
  for (unsigned int o = 0; o < 4; ++o) {
    m_bus[o].Init(synth, PARAM_OSC_BUS + o);
    m_busParam[o] = &m_bus[o];
  }
}

void CBusRouter::UpdateParams(unsigned int n) {
  for (auto& p : m_bus) p.Update(n);
}

namespace {

MORLAVINE_VECTORIZE void MixInto(float* __restrict b1l, float* __restrict b1r, float* __restrict b2l, float* __restrict b2r,
             const float* __restrict ol, const float* __restrict orr, float w, float b, unsigned int from,
             unsigned int to) {
  for (unsigned int i = from; i < to; ++i) {
    b1l[i] += w * ol[i];
    b1r[i] += w * orr[i];
    b2l[i] += b * ol[i];
    b2r[i] += b * orr[i];
  }
}

MORLAVINE_VECTORIZE void CopyInto(float* __restrict b1l, float* __restrict b1r, float* __restrict b2l, float* __restrict b2r,
              const float* __restrict ol, const float* __restrict orr, float w, float b, unsigned int from,
              unsigned int to) {
  for (unsigned int i = from; i < to; ++i) {
    b1l[i] = w * ol[i];
    b1r[i] = w * orr[i];
    b2l[i] = b * ol[i];
    b2r[i] = b * orr[i];
  }
}

// The sends of the oscillators that are on, in their order, held still
// for the block: bus 1 takes w = 1 - b of each, bus 2 b.
struct HELD_SENDS {
  const float* left[4];
  const float* right[4];
  float w[4];
  float b[4];
};

// Every bus sample in one pass: the first oscillator's product stored, the
// others' added in their order, as CopyInto then MixInto per oscillator
// would (the same operations on each sample, in the same order).
template <unsigned int COUNT>
MORLAVINE_VECTORIZE void SendRun(float* __restrict b1l, float* __restrict b1r, float* __restrict b2l,
                                 float* __restrict b2r, const HELD_SENDS& sends, unsigned int n) {
  const float* __restrict l0 = sends.left[0];
  const float* __restrict r0 = sends.right[0];
  const float* __restrict l1 = sends.left[COUNT > 1 ? 1 : 0];
  const float* __restrict r1 = sends.right[COUNT > 1 ? 1 : 0];
  const float* __restrict l2 = sends.left[COUNT > 2 ? 2 : 0];
  const float* __restrict r2 = sends.right[COUNT > 2 ? 2 : 0];
  const float* __restrict l3 = sends.left[COUNT > 3 ? 3 : 0];
  const float* __restrict r3 = sends.right[COUNT > 3 ? 3 : 0];
  const float w0 = sends.w[0], w1 = sends.w[1], w2 = sends.w[2], w3 = sends.w[3];
  const float c0 = sends.b[0], c1 = sends.b[1], c2 = sends.b[2], c3 = sends.b[3];
  for (unsigned int i = 0; i < n; ++i) {
    float x1l = w0 * l0[i], x1r = w0 * r0[i], x2l = c0 * l0[i], x2r = c0 * r0[i];
    if constexpr (COUNT > 1) {
      x1l += w1 * l1[i];
      x1r += w1 * r1[i];
      x2l += c1 * l1[i];
      x2r += c1 * r1[i];
    }
    if constexpr (COUNT > 2) {
      x1l += w2 * l2[i];
      x1r += w2 * r2[i];
      x2l += c2 * l2[i];
      x2r += c2 * r2[i];
    }
    if constexpr (COUNT > 3) {
      x1l += w3 * l3[i];
      x1r += w3 * r3[i];
      x2l += c3 * l3[i];
      x2r += c3 * r3[i];
    }
    b1l[i] = x1l;
    b1r[i] = x1r;
    b2l[i] = x2l;
    b2r[i] = x2r;
  }
}

}  // namespace

void CBusRouter::Route(CStereoBuffer* osc, CStereoBuffer* bus, unsigned int n) {
  const unsigned int k = m_synth->GetOversampling() ? m_synth->GetOversampling() : 1;
  float* b1l = bus[0].GetLeftBuffer();
  float* b1r = bus[0].GetRightBuffer();
  float* b2l = bus[1].GetLeftBuffer();
  float* b2r = bus[1].GetRightBuffer();
  // Sends that hold still for the block (the usual case): one pass.
  HELD_SENDS held = {};
  unsigned int count = 0;
  bool allHeld = true;
  for (unsigned int o = 0; o < 4 && allHeld; ++o) {
    if (m_synth->GetParam(PARAM_OSC_ON + o) == 0.0f) continue;
    const MODULATED_PARAM& p = *m_busParam[o];
    allHeld = p.constant != 0;
    held.left[count] = osc[o].GetLeftBuffer();
    held.right[count] = osc[o].GetRightBuffer();
    held.b[count] = p.GetConstantValue();
    held.w[count] = 1.0f - held.b[count];
    ++count;
  }
  if (allHeld && count > 0) {
    switch (count) {
      case 1:
        return SendRun<1>(b1l, b1r, b2l, b2r, held, n);
      case 2:
        return SendRun<2>(b1l, b1r, b2l, b2r, held, n);
      case 3:
        return SendRun<3>(b1l, b1r, b2l, b2r, held, n);
      default:
        return SendRun<4>(b1l, b1r, b2l, b2r, held, n);
    }
  }
  // A send that moves in this block: oscillator by oscillator.
  bool written = false;
  for (unsigned int o = 0; o < 4; ++o) {
    if (m_synth->GetParam(PARAM_OSC_ON + o) == 0.0f) continue;
    const float* ol = osc[o].GetLeftBuffer();
    const float* orr = osc[o].GetRightBuffer();
    const MODULATED_PARAM& p = *m_busParam[o];
    // The send changes once per control step of k samples, or not at all
    // in a block where it holds still.
    const unsigned int step = p.constant ? n : k;
    for (unsigned int i = 0; i < n; i += step) {
      const float b = p.GetValue(i);
      const float w = 1.0f - b;
      const unsigned int end = i + step < n ? i + step : n;
      if (written)
        MixInto(b1l, b1r, b2l, b2r, ol, orr, w, b, i, end);
      else
        CopyInto(b1l, b1r, b2l, b2r, ol, orr, w, b, i, end);
    }
    written = true;
  }
  if (!written) {
    std::memset(b1l, 0, n * sizeof(float));
    std::memset(b1r, 0, n * sizeof(float));
    std::memset(b2l, 0, n * sizeof(float));
    std::memset(b2r, 0, n * sizeof(float));
  }
}
