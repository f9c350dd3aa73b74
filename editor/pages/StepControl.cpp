/*
 * Implements two step controls. CArpSlider shows its value by drawing its bitmap clipped to the
 * filled part of its bounds. It sets the value by an absolute click followed by a relative drag,
 * telling its listener of each change between beginEdit and endEdit. CGateStepButton draws an
 * inset dark square whenever its value is non-zero.
 */
#include "editor/pages/StepControl.h"

#include <cstring>

namespace {

// Clamps v into 0..1, so 1.3 gives 1 and -0.2 gives 0.
float Limit01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }

}  // namespace

CArpSlider::CArpSlider(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap, bool vertical)
    : CControl(size, listener, tag, nullptr), m_bitmap(bitmap), m_vertical(vertical) {
  // The slider holds its own reference to the bitmap, released in the destructor. A null bitmap is
  // accepted, and then nothing is drawn.
  if (m_bitmap) m_bitmap->remember();
}

CArpSlider::CArpSlider(const CArpSlider& other)
    : CControl(other),
      m_bitmap(other.m_bitmap),
      m_vertical(other.m_vertical),
      m_anchor(other.m_anchor),
      m_anchorValue(other.m_anchorValue),
      m_shift(other.m_shift) {
  // A copy shares the bitmap and takes its own reference, so each instance releases exactly one.
  if (m_bitmap) m_bitmap->remember();
}

CArpSlider::~CArpSlider() {
  if (m_bitmap) m_bitmap->forget();
}

void CArpSlider::draw(CDrawContext* context) {
  if (m_bitmap && context) {
    CRect fill = size;
    const float v = Limit01(value);
    // Vertical bars fill from the bottom: with a 100-pixel bitmap and value 0.25 the top moves
    // down 75 pixels, leaving the lowest 25 visible. Horizontal bars fill from the left by v times
    // the bitmap width.
    if (m_vertical)
      fill.top = static_cast<CCoord>(static_cast<long>(size.top + m_bitmap->getHeight() * (1.f - v)));
    else
      fill.right = static_cast<CCoord>(static_cast<long>(size.left + v * m_bitmap->getWidth()));
    CRect old;
    context->getClipRect(old);
    CRect clip = fill;
    // Intersected with the caller's clip so the bar never draws outside it; the old clip is
    // restored after the bitmap is drawn.
    clip.bound(old);
    context->setClipRect(clip);
    m_bitmap->draw(context, size, CPoint(0, 0));
    context->setClipRect(old);
  }
  setDirty(false);
}

float CArpSlider::_ValueAt(const CPoint& where) const {
  if (!m_bitmap) return value;
  const double h = m_bitmap->getHeight(), w = m_bitmap->getWidth();
  // Maps the point through the bitmap's size: with a 100-pixel-high bitmap, a click 25 pixels
  // below the top gives 0.75. A zero-sized or missing bitmap leaves the value as it is.
  if (m_vertical) return h > 0 ? Limit01(static_cast<float>(1.0 - (where.y - size.top) / h)) : value;
  return w > 0 ? Limit01(static_cast<float>((where.x - size.left) / w)) : value;
}

CMouseEventResult CArpSlider::onMouseDown(CPoint& where, const long& buttons) {
  m_pressed = false;
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  beginEdit();
  const float before = value;
  // A double click resets to 0 and ends the edit at once. m_pressed stays false, so no drag or
  // release follows it.
  if (buttons & kDoubleClick) {
    value = 0.f;
    if (listener) listener->valueChanged(this);
    if (isDirty()) invalid();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  value = _ValueAt(where);
  if (value != before && listener) listener->valueChanged(this);
  if (isDirty()) invalid();
  // The drag that follows moves relative to this point and value rather than jumping to the
  // pointer.
  m_anchor = where;
  m_anchorValue = value;
  m_shift = (buttons & kShift) != 0;
  m_pressed = true;
  return kMouseEventHandled;
}

CMouseEventResult CArpSlider::onMouseMoved(CPoint& where, const long& buttons) {
  if (!m_pressed || !(buttons & kLButton) || !m_bitmap) return kMouseEventHandled;
  const bool shift = (buttons & kShift) != 0;
  // A change of the fine mode continues from where the bar stands now.
  if (shift != m_shift) {
    m_anchor = where;
    m_anchorValue = value;
  }
  m_shift = shift;
  double range = m_vertical ? m_bitmap->getHeight() : m_bitmap->getWidth();
  // Shift makes the drag ten times finer: over a 100-pixel bitmap, 10 pixels move the value by
  // 0.1, or by 0.01 with Shift.
  if (shift) range *= 10.0;
  if (range <= 0) return kMouseEventHandled;
  const float before = value;
  if (m_vertical)
    value = Limit01(static_cast<float>(m_anchorValue + (m_anchor.y - where.y) / range));
  else
    value = Limit01(static_cast<float>(m_anchorValue - (m_anchor.x - where.x) / range));
  if (value != before && listener) listener->valueChanged(this);
  if (isDirty()) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CArpSlider::onMouseUp(CPoint& where, const long& buttons) {
  // Only a press that armed a drag ends an edit here, pairing with its beginEdit.
  if (!m_pressed) return kMouseEventHandled;
  m_pressed = false;
  if (isDirty()) invalid();
  endEdit();
  return kMouseEventHandled;
}

bool CArpSlider::isTypeOf(const char* type) const {
  return (type && std::strcmp(type, "CArpSlider") == 0) || CControl::isTypeOf(type);
}

CGateStepButton::CGateStepButton(const CRect& size, CControlListener* listener, long tag)
    : COnOffButton(size, listener, tag, nullptr) {}

void CGateStepButton::draw(CDrawContext* context) {
  if (context && value != 0.f) {
    CRect r = size;
    r.inset(2, 2);
    const CColor old = context->getFillColor();
    // A nearly opaque dark fill inset by two pixels. The previous fill colour is restored
    // afterwards so the controls drawn next are unaffected.
    context->setFillColor(CColor(10, 10, 10, 220));
    context->drawRect(r, kDrawFilled);
    context->setFillColor(old);
  }
  setDirty(false);
}

void CGateStepButton::setValue(float v) {
  value = v;
  setDirty(true);
}

bool CGateStepButton::isTypeOf(const char* type) const {
  return (type && std::strcmp(type, "CGateStepButton") == 0) || COnOffButton::isTypeOf(type);
}
