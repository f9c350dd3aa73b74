/*
 * Implements a rotary VSTGUI control whose mouse, wheel and key handlers change either its value
 * or a separate modulation depth in -1..1. Its draw paints an optional frame strip, a depth arc
 * and a position dot. A press runs through onMouseDown, which records the start point, start value
 * and drag scale. Each onMouseMoved then turns the summed rightward and upward travel into a new
 * value or depth, and onMouseUp closes the edit and may ask for a popup. Value changes go to the
 * CControlListener, while registration, hover, depth and popup messages go to IControlHandler
 * through _send.
 */
#include "editor/ModulatedKnob.h"

#include <cmath>
#include <cstring>

#include "editor/EditorTags.h"
#include "editor/IControlHandler.h"

namespace {

const float PI = 3.14159265358979f;
// Pixels of vertical or horizontal travel for the whole range.
const float DRAG_PIXELS = 170.f;

// The insets shrink the view rect to the rectangle the modulation arc is drawn in. dotInset pulls
// the position dot in from the edge, lineWidth is the arc's stroke, and the dark and light dot
// colours are painted one pixel apart.
struct RING_STYLE {
  CCoord insetLeft, insetTop, insetRight, insetBottom;
  CCoord dotInset;
  CCoord lineWidth;
  CColor ring;
  CColor darkDot;
  CColor lightDot;
};

const CColor YELLOW(255, 228, 0);
const CColor BLUE(0, 168, 255);
const CColor INVISIBLE(0, 0, 0, 0);

// Indexed by the constructor's ringStyle. Styles whose dot colours are INVISIBLE paint no visible
// dot.
const RING_STYLE RING_STYLES[10] = {
    {3, 3, 4, 4, 9, 3, YELLOW, CColor(20, 20, 20, 200), CColor(255, 255, 255, 50)},
    {3, 1, 3, 5, 9, 3, YELLOW, INVISIBLE, INVISIBLE},
    {3, 2, 3, 5, 9, 3, YELLOW, INVISIBLE, INVISIBLE},
    {2, 1, 4, 5, 9, 3, YELLOW, INVISIBLE, INVISIBLE},
    {2, 2, 4, 5, 9, 3, YELLOW, INVISIBLE, INVISIBLE},
    {2, 2, 1, 1, 8, 3, BLUE, CColor(20, 20, 20, 255), CColor(255, 255, 255, 40)},
    {2, 2, 3, 4, 9, 2, BLUE, CColor(20, 20, 20, 255), CColor(255, 255, 255, 70)},
    {2, 2, 3, 3, 8, 3, BLUE, CColor(20, 20, 20, 255), CColor(255, 255, 255, 40)},
    {1, 1, 2, 2, 9, 2, BLUE, CColor(20, 20, 20, 255), CColor(255, 255, 255, 70)},
    {1, 1, 4, 4, 9, 2, BLUE, CColor(20, 20, 20, 255), CColor(255, 255, 255, 70)},
};
const RING_STYLE OTHER_RING_STYLE = {2, 2, 3, 3, 9, 3, YELLOW, INVISIBLE, INVISIBLE};

// NaN (a damaged preset value) counts as the low end.
float Clamp(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

}  // namespace

// m_startAngle is set in the initializer list because the compute inside setRangeAngle reads it.
// With start 5π/4 and range -3π/2, the knob turns clockwise from lower left, over the top, to
// lower right, leaving a π/2 gap at the bottom. m_radius is half the width, so valueFromPoint
// takes the centre as (width/2, width/2).
CModulatedKnob::CModulatedKnob(const CRect& size, CControlListener* listener, IControlHandler* handler, long tag,
                               CBitmap* background, CBitmap* handle, long ringStyle, float defaultValue)
    : CControl(size, listener, tag, nullptr),
      m_handler(handler),
      m_startAngle(5.f * PI / 4.f),
      m_rangeAngle(0.f),
      m_radius(static_cast<float>(size.width() / 2)),
      m_ringStyle(ringStyle) {
  setRangeAngle(-3.f * PI / 2.f);
  setDefaultValue(defaultValue);
  setDirty(true);
  setWantsFocus(true);
  // The handler is told about the knob only after its angles and default value are set.
  if (m_handler) m_handler->OnControlMessage(this, CONTROL_MSG_REGISTER, 0.f);
}

CModulatedKnob::CModulatedKnob(const CModulatedKnob& other)
    : CControl(other),
      m_handler(other.m_handler),
      m_modIndex(other.m_modIndex),
      m_dragged(other.m_dragged),
      m_enabled(other.m_enabled),
      m_frameBitmap(other.m_frameBitmap),
      m_frameCount(other.m_frameCount),
      m_startAngle(other.m_startAngle),
      m_rangeAngle(other.m_rangeAngle),
      m_halfAngle(other.m_halfAngle),
      m_aCoef(other.m_aCoef),
      m_bCoef(other.m_bCoef),
      m_radius(other.m_radius),
      m_zoomFactor(other.m_zoomFactor),
      m_ringStyle(other.m_ringStyle),
      m_firstPoint(other.m_firstPoint),
      m_lastPoint(other.m_lastPoint),
      m_startValue(other.m_startValue),
      m_pixelsPerRange(other.m_pixelsPerRange),
      m_valuePerPixel(other.m_valuePerPixel),
      m_dragButtons(other.m_dragButtons),
      m_modEnabled(other.m_modEnabled),
      m_modDrag(other.m_modDrag),
      m_bipolar(other.m_bipolar),
      m_modValue(other.m_modValue),
      m_prevModValue(other.m_prevModValue) {
  // Copies share the frame bitmap, so this extra remember balances the forget in each copy's
  // destructor.
  if (m_frameBitmap) m_frameBitmap->remember();
}

CModulatedKnob::~CModulatedKnob() {
  if (m_frameBitmap) m_frameBitmap->forget();
}

bool CModulatedKnob::isTypeOf(const char* type) const {
  if (type && std::strcmp(type, "CModulatedKnob") == 0) return true;
  return CControl::isTypeOf(type);
}

void CModulatedKnob::SetFrameBitmap(CBitmap* bitmap, int frames) {
  // The old bitmap's reference is released, but the new one is not retained, so the caller hands
  // its own reference over. frames counts equal-height images stacked in the bitmap.
  if (m_frameBitmap) m_frameBitmap->forget();
  m_frameBitmap = bitmap;
  m_frameCount = frames;
  setDirty(true);
}

void CModulatedKnob::_send(unsigned int message, float value) {
  if (m_handler) m_handler->OnControlMessage(this, message, value);
}

// Maps angle to value linearly so that the start angle gives min and start+range gives max.
// Example with min 0 and max 1: aCoef = 1/(-3π/2) ≈ -0.212 and bCoef = 5/6. The end angle -π/4
// then gives 1/6 + 5/6 = 1. m_halfAngle is half the dead gap, π/4 here. Call it again after the
// min or max changes.
void CModulatedKnob::compute() {
  m_aCoef = (getMax() - getMin()) / m_rangeAngle;
  m_bCoef = getMin() - m_aCoef * m_startAngle;
  m_halfAngle = (2.f * PI - std::fabs(m_rangeAngle)) / 2.f;
  setDirty(true);
}

void CModulatedKnob::setStartAngle(float angle) {
  m_startAngle = angle;
  compute();
}

void CModulatedKnob::setRangeAngle(float angle) {
  m_rangeAngle = angle;
  compute();
}

void CModulatedKnob::setZoomFactor(float factor) {
  m_zoomFactor = factor;
  setDirty(true);
}

void CModulatedKnob::setModValue(float value) {
  m_modValue = value;
  setDirty(true);
}

void CModulatedKnob::setBipolarMod(bool bipolar) {
  m_bipolar = bipolar;
  setDirty(true);
}

void CModulatedKnob::enableModulation(bool enable) {
  m_modEnabled = enable;
  setDirty(true);
}

void CModulatedKnob::setModIndex(unsigned int index) {
  m_modIndex = index;
  setDirty(true);
}

void CModulatedKnob::Enable() {
  m_enabled = true;
  setDirty(true);
}

void CModulatedKnob::Disable() {
  m_enabled = false;
  setDirty(true);
}

float CModulatedKnob::valueFromPoint(const CPoint& point) const {
  const CRect& r = getViewSize();
  float x = static_cast<float>(point.x - r.left);
  float y = static_cast<float>(point.y - r.top);
  // The y term is flipped so that up is a positive angle, as in atan2's maths convention.
  float alpha = std::atan2(m_radius - y, x - m_radius);
  if (alpha < 0.f) alpha += 2.f * PI;
  // Angle travelled from the start, clockwise on screen (the range angle is
  // negative): 0 at the start, |range| at the end, the rest is dead zone.
  float travelled = m_startAngle - alpha;
  while (travelled < 0.f) travelled += 2.f * PI;
  while (travelled >= 2.f * PI) travelled -= 2.f * PI;
  // Worked example with the default angles and range 0..1: the top centre gives alpha π/2 and
  // travelled 3π/4, so the angle is π/2 and the value is 0.5.
  float range = std::fabs(m_rangeAngle);
  // The bottom centre gives travelled 7π/4, exactly π/4 past the range. That is not less than
  // m_halfAngle, so it snaps to 0 and the value becomes min.
  if (travelled > range) {
    // In the dead zone: the nearer end.
    travelled = (travelled - range < m_halfAngle) ? range : 0.f;
  }
  float angle = m_startAngle - travelled;
  return Clamp(m_aCoef * angle + m_bCoef, getMin(), getMax());
}

void CModulatedKnob::_setDragScale(long buttons) {
  // Shift makes the drag finer. With the default zoom of 8, the whole range takes 1360 pixels
  // instead of 170, so on a 0..1 range one pixel moves the value by 1/1360 rather than about
  // 0.0059.
  m_pixelsPerRange = (buttons & kShift) ? DRAG_PIXELS * m_zoomFactor : DRAG_PIXELS;
  m_valuePerPixel = (getMax() - getMin()) / m_pixelsPerRange;
}

bool CModulatedKnob::checkDefaultValue(long button) {
  // Matches the whole button word with ==, so any extra modifier or button makes the click an
  // ordinary press.
  if (button == (kControl | kLButton) || button == (kDoubleClick | kLButton)) {
    setValue(getDefaultValue());
    // The listener hears of the reset only when setValue actually changed the value and marked the
    // view dirty.
    if (isDirty() && listener) listener->valueChanged(this);
    return true;
  }
  if (button == (kAlt | kControl | kLButton) || button == (kDoubleClick | kAlt | kLButton)) {
    float old = m_modValue;
    m_modValue = 0.f;
    // The depth message goes out only when the depth was non-zero before, or the view is already
    // dirty.
    if (old != 0.f || isDirty()) _send(CONTROL_MSG_MOD_AMOUNT, 0.f);
    return true;
  }
  return false;
}

CMouseEventResult CModulatedKnob::onMouseDown(CPoint& where, const long& buttons) {
  // Cleared first, so that a press that is refused or used up as a reset leaves no drag for later
  // moves to act on.
  m_pressed = false;
  if (!m_enabled) return kMouseEventHandled;
  // Opened before checkDefaultValue so that a reset also arrives wrapped in an edit; the reset
  // path closes the edit at once.
  beginEdit();
  if (checkDefaultValue(buttons)) {
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  m_pressed = true;
  // Any of Alt, the right button or Apple makes this drag edit the depth instead of the value.
  m_modDrag = (buttons & kAlt) || (buttons & kRButton) || (buttons & kApple);
  m_firstPoint = where;
  m_lastPoint = CPoint(-1, -1);
  _setDragScale(buttons);
  // The start is whichever quantity this drag edits, so moves add their travel to it.
  m_startValue = m_modDrag ? m_modValue : getValue();
  m_prevModValue = m_modValue;
  m_dragButtons = buttons;
  m_lastPoint = where;
  m_dragged = false;
  // m_lastPoint already equals where, so this call only sends the hover message and returns before
  // changing anything. Mapping kMouseEventNotImplemented to kMouseEventHandled keeps the move and
  // up events coming.
  CMouseEventResult moved = onMouseMoved(where, buttons);
  return moved == kMouseEventNotImplemented ? kMouseEventHandled : moved;
}

CMouseEventResult CModulatedKnob::onMouseMoved(CPoint& where, const long& buttons) {
  if (!m_enabled) return kMouseEventHandled;
  _send(CONTROL_MSG_HOVER, 0.f);
  bool left = (buttons & kLButton) != 0;
  // Right or Apple keeps the drag alive only for a depth drag; a left button serves either kind.
  bool context = (buttons & (kRButton | kApple)) != 0 && m_modDrag;
  if (!left && !context) return kMouseEventHandled;
  // A drag belongs to the knob it began on: a held button passing over
  // this knob changes nothing.
  if (!m_pressed) return kMouseEventHandled;
  if (where == m_lastPoint) return kMouseEventHandled;
  m_lastPoint = where;

  // Travel to the right and upward both count as positive, so 20 pixels right plus 10 up gives
  // delta 30. At the default scale that is about +0.176 on a 0..1 range.
  float delta = static_cast<float>((where.x - m_firstPoint.x) + (m_firstPoint.y - where.y));
  if (buttons != m_dragButtons) {
    // Shift went down or up during the drag: continue from the current
    // value at the new scale.
    float oldPerPixel = m_valuePerPixel;
    _setDragScale(buttons);
    // Rebases the start so that start + delta × new scale equals the value shown before the
    // change. Example: delta 85, with the scale going from 1/170 to 1/1360, lowers the start by
    // 0.4375, and the result stays at old start + 0.5.
    m_startValue += (oldPerPixel - m_valuePerPixel) * delta;
    m_dragButtons = buttons;
  }

  if (!m_modDrag) {
    setValue(m_startValue + delta * m_valuePerPixel);
    bounceValue();
  } else if (m_modEnabled) {
    // Two pixels of travel mark the drag as real, which stops onMouseUp from asking for the popup.
    if (std::fabs(delta) >= 2.f) m_dragged = true;
    m_prevModValue = m_modValue;
    m_modValue = Clamp(m_startValue + delta * m_valuePerPixel, -1.f, 1.f);
  }

  // Value changes show up through isDirty after setValue, and depth changes by comparing with the
  // previous depth.
  bool changed = isDirty() || m_modValue != m_prevModValue;
  // Depth edits go to the handler and value edits go to the listener.
  if (m_modDrag && m_modEnabled) {
    if (changed) _send(CONTROL_MSG_MOD_AMOUNT, m_modValue);
  } else if (changed && listener) {
    listener->valueChanged(this);
  }
  if (changed || isDirty()) invalid();
  return kMouseEventHandled;
}

CMouseEventResult CModulatedKnob::onMouseUp(CPoint& where, const long& buttons) {
  // Releases of drags that did not begin on this knob are ignored.
  if (!m_pressed) return kMouseEventHandled;
  m_pressed = false;
  if (m_enabled) endEdit();
  // A right or Apple press that moved less than 2 pixels counts as a click and asks for the
  // context menu.
  if ((m_dragButtons & (kRButton | kApple)) && !m_dragged) {
    _send(CONTROL_MSG_POPUP, 0.f);
  }
  return kMouseEventHandled;
}

bool CModulatedKnob::onWheel(const CPoint& where, const float& distance, const long& buttons) {
  // A disabled knob consumes the wheel, but a knob with its mouse turned off returns false so the
  // wheel can go elsewhere.
  if (!m_enabled) return true;
  if (!getMouseEnabled()) return false;
  // Shift gives a step one tenth as large as getWheelInc.
  float d = (buttons & kShift) ? distance * 0.1f : distance;
  setValue(getValue() + d * getWheelInc());
  bounceValue();
  // The edit bracket and the notification happen only when the value actually moved.
  if (isDirty() && listener) {
    beginEdit();
    listener->valueChanged(this);
    endEdit();
  }
  return true;
}

long CModulatedKnob::onKeyDown(VstKeyCode& keyCode) {
  // Returns -1 for keys it does not handle and 1 for those it does.
  if (!m_enabled) return -1;
  float d;
  switch (keyCode.virt) {
    case VKEY_UP:
    case VKEY_RIGHT:
      d = 1.f;
      break;
    case VKEY_DOWN:
    case VKEY_LEFT:
      d = -1.f;
      break;
    default:
      return -1;
  }
  // As with the wheel, Shift cuts the step to a tenth.
  if (keyCode.modifier & MODIFIER_SHIFT) d *= 0.1f;
  setValue(getValue() + d * getWheelInc());
  bounceValue();
  if (isDirty() && listener) {
    beginEdit();
    listener->valueChanged(this);
    endEdit();
  }
  return 1;
}

// The modulation arc and the dot use the value clamped to 0..1 rather than scaled by min and max.
// The context's colours, line width and draw mode are saved and restored around the painting.
void CModulatedKnob::draw(CDrawContext* context) {
  const CRect& r = getViewSize();
  bool frameDrawn = false;
  if (m_frameBitmap && m_frameCount >= 1 && m_frameBitmap->isLoaded()) {
    CCoord frameHeight = m_frameBitmap->getHeight() / m_frameCount;
    float v = Clamp(getValue(), 0.f, 1.f);
    // The frame index truncates, so with 31 frames a value of 0.5 shows frame 15, and only a value
    // of 1 reaches the last frame.
    int frame = static_cast<int>((m_frameCount - 1) * v);
    CRect dest(r.left, r.top, r.left + m_frameBitmap->getWidth(), r.top + frameHeight);
    m_frameBitmap->drawTransparent(context, dest, CPoint(0, frame * frameHeight));
    frameDrawn = true;
  }

  // Any ringStyle outside 0..9, negative ones included, uses OTHER_RING_STYLE.
  const RING_STYLE& style =
      (m_ringStyle >= 0 && m_ringStyle < 10) ? RING_STYLES[m_ringStyle] : OTHER_RING_STYLE;
  CRect ring(r.left + style.insetLeft, r.top + style.insetTop, r.right - style.insetRight,
             r.bottom - style.insetBottom);

  CColor oldFrame = context->getFrameColor();
  CColor oldFill = context->getFillColor();
  CCoord oldWidth = context->getLineWidth();
  CDrawMode oldMode = context->getDrawMode();
  context->setDrawMode(kAntialias);

  float value = Clamp(getValue(), 0.f, 1.f);
  if (m_modValue != 0.f && m_modEnabled && m_enabled) {
    context->setLineWidth(style.lineWidth);
    // Angles are in degrees, and the knob's travel runs from 135 to 405. A value of 0.5 puts a at
    // 270.
    float a = 135.f + 270.f * value;
    // Squaring the depth while keeping its sign makes small depths finer: a depth of 0.5 sweeps
    // 67.5 degrees and -0.5 sweeps -67.5.
    float sweep = 270.f * m_modValue * std::fabs(m_modValue);
    // Bipolar depth adds a fainter mirrored arc on the other side. With a at 270 and a sweep of
    // 67.5, the arcs run over 202.5..270 and 270..337.5.
    if (m_bipolar) {
      float end = Clamp(a - sweep, 135.f, 405.f);
      CColor c = style.ring;
      c.alpha = 180;
      context->setFrameColor(c);
      context->drawArc(ring, a < end ? a : end, a < end ? end : a, kDrawStroked);
    }
    // Clamping keeps the arc inside the knob's travel; the ends are ordered because a negative
    // sweep ends below a.
    float end = Clamp(a + sweep, 135.f, 405.f);
    CColor c = style.ring;
    c.alpha = 255;
    context->setFrameColor(c);
    context->drawArc(ring, a < end ? a : end, a < end ? end : a, kDrawStroked);
  }

  // The dot replaces the frame strip when no strip is drawn, and a disabled knob shows no dot.
  if (!frameDrawn && m_enabled) {
    CCoord w = (r.right - 2) - r.left;
    CCoord h = (r.bottom - 2) - r.top;
    CPoint centre(r.left + w / 2, r.top + h / 2);
    double radius = h / 2 - style.dotInset;
    // A value of 0 gives -45 degrees, which puts the dot at lower left because the screen's y axis
    // points down. A value of 0.5 gives 90 degrees (top), and a value of 1 gives 225 degrees
    // (lower right).
    double theta = (270.0 * value - 45.0) * PI / 180.0;
    CPoint dot(centre.x - std::cos(theta) * radius, centre.y - std::sin(theta) * radius);
    CRect ellipse(dot.x - 2, dot.y - 2, dot.x + 2, dot.y + 2);
    context->setFillColor(style.darkDot);
    context->drawEllipse(ellipse, kDrawFilled);
    // The light copy lies one pixel down and right of the dark one, over it.
    ellipse.offset(1, 1);
    context->setFillColor(style.lightDot);
    context->drawEllipse(ellipse, kDrawFilled);
  }

  context->setFrameColor(oldFrame);
  context->setFillColor(oldFill);
  context->setLineWidth(oldWidth);
  context->setDrawMode(oldMode);
  setDirty(false);
}
