/*
 * Implements the waveform view over a wave buffer it does not own, normally the panel's work
 * buffer. The time-domain operations change that buffer in place and then call _Changed, which
 * marks the view for redrawing and tells the listener. Drawing reduces the wave to two-pixel
 * columns, each showing its peak sample. A mouse-down arms a drag. Moves with the left button draw
 * straight lines between the last and current points, moves with the right button rotate the wave,
 * and the mouse-up reports once more.
 */
#include "editor/pages/WaveformControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "osc/WaveTable.h"

namespace {

const unsigned int N = CWaveformControl::WAVE_SIZE;

const CColor COLUMN_BACK(168, 168, 168, 20);
const CColor COLUMN(255, 156, 68, 180);
const CColor CAP(255, 156, 68, 80);

}  // namespace

CWaveformControl::CWaveformControl(const CRect& size, CControlListener* listener, long tag, ICommandHandler* commands)
    : CControl(size, listener, tag), m_commands(commands), m_copy(new float[N]()) {}

// A copy shares the original's wave and rotation buffer but never frees that buffer; only the
// instance that allocated it does.
CWaveformControl::CWaveformControl(const CWaveformControl& other)
    : CControl(other), m_commands(other.m_commands), m_wave(other.m_wave), m_copy(other.m_copy), m_owner(false),
      m_last(other.m_last) {}

CWaveformControl::~CWaveformControl() {
  if (m_owner) delete[] m_copy;
}

bool CWaveformControl::isTypeOf(const char* type) const {
  return (type && std::strcmp(type, "CWaveformControl") == 0) || CControl::isTypeOf(type);
}

void CWaveformControl::SetWaveTable(float* wave) {
  m_wave = wave;
  setDirty(true);
}

void CWaveformControl::_Changed() {
  setDirty(true);
  if (listener) listener->valueChanged(this);
}

// ---------------------------------------------------------------------------
// Operations

void CWaveformControl::Smooth() {
  if (!m_wave) return;
  CWaveTable::Smoothing(m_wave, N, 100);
  CWaveTable::Normalize(m_wave, N);
  _Changed();
}

void CWaveformControl::Sharp() {
  if (!m_wave) return;
  CWaveTable::Sharpening(m_wave, static_cast<int>(N), 0.4f);
  CWaveTable::Normalize(m_wave, N);
  _Changed();
}

void CWaveformControl::Normalize() {
  if (!m_wave) return;
  CWaveTable::Normalize(m_wave, N);
  _Changed();
}

void CWaveformControl::RemoveDC() {
  if (!m_wave) return;
  double sum = 0.0;
  for (unsigned int i = 0; i < N; ++i) sum += m_wave[i];
  // The sum is taken in double. Subtracting the mean centres the wave on zero before Normalize,
  // which also reports the change.
  const float mean = static_cast<float>(sum * (1.0 / N));
  for (unsigned int i = 0; i < N; ++i) m_wave[i] -= mean;
  Normalize();
}

void CWaveformControl::Invert() {
  if (!m_wave) return;
  for (unsigned int i = 0; i < N; ++i) m_wave[i] = -m_wave[i];
  _Changed();
}

void CWaveformControl::Reverse() {
  if (!m_wave) return;
  std::reverse(m_wave, m_wave + N);
  _Changed();
}

void CWaveformControl::ShiftToZero() {
  if (!m_wave) return;
  unsigned int start = 0;
  for (unsigned int k = 1; k < N; ++k) {
    // Finds the first pair of neighbours with opposite signs; zero samples never count. The wave
    // is rotated so the later sample of that pair comes first. With no sign change, start stays 0
    // and the wave is left unchanged.
    if (m_wave[k - 1] * m_wave[k] < 0.0f) {
      start = k;
      break;
    }
  }
  std::rotate(m_wave, m_wave + start, m_wave + N);
  _Changed();
}

void CWaveformControl::Clear() {
  if (!m_wave) return;
  std::fill(m_wave, m_wave + N, 0.0f);
  _Changed();
}

// ---------------------------------------------------------------------------
// Drawing

void CWaveformControl::draw(CDrawContext* c) {
  const long width = static_cast<long>(getWidth());
  // Each column is three pixels, two filled and one gap. A 555-pixel-wide view has 185 columns,
  // which comes to about 88 of the 16,384 samples per column.
  const long columns = width / 3;
  const CCoord h = getHeight() - 3;
  // For a 348-pixel-high view, h is 345, the centre line lies 173 pixels below the top and full
  // scale spans 172 pixels.
  const CCoord middle = size.top + std::floor(h / 2) + 1;
  const CCoord scale = std::floor((h - 1) / 2);
  c->setDrawMode(kCopyMode);
  c->setLineWidth(1);
  c->setFillColor(COLUMN_BACK);
  for (long col = 0; col < columns; ++col) {
    const CCoord x = size.left + 3 * col;
    c->fillRect(CRect(x, middle - scale, x + 2, middle + scale));
  }
  if (m_wave && columns > 0) {
    unsigned int spc = N / static_cast<unsigned int>(columns);
    if (spc < 1) spc = 1;
    const double advance = 1.0 / spc;
    double position = 0.0;
    float value = 0.0f;
    long col = 0;
    c->setFillColor(COLUMN);
    c->setFrameColor(CAP);
    for (unsigned int i = 0; i < N && col < columns; ++i) {
      const float s = std::isfinite(m_wave[i]) ? m_wave[i] : 0.0f;
      // Keeps the sample of largest magnitude in the column, with its sign, so peaks show.
      // Non-finite samples count as zero.
      if (std::fabs(s) > std::fabs(value)) value = s;
      position += advance;
      // position grows by 1/spc per sample, so a column is finished after about spc samples.
      // Samples left over after the last column are not drawn.
      if (position >= 1.0) {
        const CCoord x = size.left + 3 * col;
        const CCoord top = middle - std::round(std::max(-1.0f, std::min(1.0f, value)) * scale);
        if (top != middle) {
          c->fillRect(CRect(x, std::min(top, middle), x + 2, std::max(top, middle)));
          c->drawLine(CPoint(x, top), CPoint(x + 2, top));
        }
        ++col;
        value = 0.0f;
        position -= 1.0;
      }
    }
  }
  setDirty(false);
}

// ---------------------------------------------------------------------------
// Mouse

CMouseEventResult CWaveformControl::onMouseDown(CPoint& where, const long& buttons) {
  m_last = where;
  // Any button arms the drag; the button held during each move decides between drawing and
  // rotating.
  m_pressed = true;
  return kMouseEventHandled;
}

CMouseEventResult CWaveformControl::onMouseMoved(CPoint& where, const long& buttons) {
  if (!m_wave || !m_pressed) return kMouseEventHandled;
  const double width = getWidth();
  if (width < 3) return kMouseEventHandled;
  if (buttons & kLButton) {
    // Uses the same centre line and half height as draw, so a pointer on the centre line gives
    // zero.
    const long h2 = static_cast<long>(getHeight() - 3) / 2;
    if (h2 <= 0) return kMouseEventHandled;
    const double middle = size.top + 1 + h2;
    double y0 = m_last.y - middle;
    // Shift holds the level of the press and draws a horizontal line; m_last.y is then left as it
    // is below.
    double y1 = (buttons & kShift) ? y0 : where.y - middle;
    if (buttons & kAlt) y0 = y1 = 0.0;
    auto limitX = [&](double x) { return std::max(0.0, std::min(width - 1, x)); };
    auto limitY = [&](double y) { return std::max<double>(-h2, std::min<double>(h2, y)); };
    double x0 = limitX(m_last.x - (size.left + 1));
    double x1 = limitX(where.x - (size.left + 1));
    y0 = limitY(y0);
    y1 = limitY(y1);
    // Samples per pixel: a 555-pixel-wide view gives 16384 / 553, about 29.6, so pixel 10 maps to
    // sample 296.
    double spp = N / (width - 2);
    spp = std::max(1.0, std::min(1e7, spp));
    // Ordered left to right so the line always fills increasing sample indices.
    if (x1 < x0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const long s0 = std::max(0L, std::min<long>(N - 1, static_cast<long>(std::floor(x0 * spp))));
    const long s1 = std::max(0L, std::min<long>(N - 1, static_cast<long>(std::ceil(x1 * spp))));
    // Screen y grows downward, so the sign is flipped: a point h2 pixels above the centre gives
    // +1.
    const float v0 = static_cast<float>(std::max(-1.0, std::min(1.0, -y0 / h2)));
    const float v1 = static_cast<float>(std::max(-1.0, std::min(1.0, -y1 / h2)));
    const long count = s1 - s0 + 1;
    // The straight line in steps of one pixel, the samples within a step
    // interpolating from one step's target to the next.
    const long step = std::max(1L, static_cast<long>(spp));
    float previous = v0;
    for (long j = 0; j < count; j += step) {
      const double t = std::min(1.0, (j + spp) / count);
      const float target = static_cast<float>(v0 + (v1 - v0) * t);
      const long n = std::min(step, count - j);
      for (long m = 0; m < n; ++m) {
        m_wave[s0 + j + m] = previous + (target - previous) * static_cast<float>(m) / static_cast<float>(n);
      }
      previous = target;
    }
    _Changed();
    m_last.x = where.x;
    if (!(buttons & kShift)) m_last.y = where.y;
  } else if (buttons & kRButton) {
    // Dragging right moves the wave later in time.
    std::memcpy(m_copy, m_wave, N * sizeof(float));
    const double f = (buttons & kShift) ? 0.125 : 1.0;
    // Dragging 1 pixel right in a 555-pixel view gives an offset of -29. start is then 16355, and
    // the old sample 0 lands at index 29.
    const long offset = static_cast<long>((m_last.x - where.x) * (N / (width - 2)) * f);
    long start = offset % static_cast<long>(N);
    if (start < 0) start += N;
    for (unsigned int i = 0; i < N; ++i) m_wave[i] = m_copy[(static_cast<unsigned long>(start) + i) % N];
    _Changed();
    m_last = where;
  }
  return kMouseEventHandled;
}

CMouseEventResult CWaveformControl::onMouseUp(CPoint& where, const long& buttons) {
  if (!m_pressed) return kMouseEventHandled;
  m_pressed = false;
  // The release reports once more, even after a press with no drag.
  _Changed();
  return kMouseEventHandled;
}
