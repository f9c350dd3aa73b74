// Push button.

#include "platform/vstgui/KickButton.h"

#include <cstring>

#include "platform/vstgui/Bitmap.h"
#include "platform/vstgui/DrawContext.h"

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         const CPoint& off, CCoord height)
    : CControl(size, listener, tag, background), offset(off), heightOfOneImage(height) {}

// The image is chosen by value: at vmax the source point moves down one image height
// (heightOfOneImage, or the control's height when it is 0 or less), so the pressed image below is
// drawn. Any other value draws the top one.
void CKickButton::draw(CDrawContext* context) {
  if (pBackground && context) {
    CCoord h = heightOfOneImage > 0 ? heightOfOneImage : getHeight();
    CPoint where(offset.h, offset.v + (value == vmax ? h : 0));
    if (bTransparencyEnabled)
      pBackground->drawTransparent(context, size, where);
    else
      pBackground->draw(context, size, where);
  }
  // Marked clean even when nothing was drawn (no bitmap or no context).
  setDirty(false);
}

// The listener hears every change of the value, whether or not it was
// drawn in between.
CMouseEventResult CKickButton::onMouseDown(CPoint& where, const long& buttons) {
  // Only the left button presses. This beginEdit pairs with the endEdit in onMouseUp.
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  beginEdit();
  pressed = true;
  float old = value;
  value = vmax;
  if (value != old) {
    if (listener) listener->valueChanged(this);
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons) {
  if (!pressed || !(buttons & kLButton)) return kMouseEventHandled;
  float old = value;
  // Dragging off the button drops the value to vmin and back onto it raises it to vmax, each
  // crossing telling the listener.
  value = size.pointInside(where) ? vmax : vmin;
  if (value != old) {
    if (listener) listener->valueChanged(this);
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long& buttons) {
  // A release without a press that this button took changes nothing.
  if (!pressed) return kMouseEventHandled;
  pressed = false;
  float old = value;
  value = vmin;
  if (value != old) {
    if (listener) listener->valueChanged(this);
    invalid();
  }
  endEdit();
  return kMouseEventHandled;
}

bool CKickButton::isTypeOf(const char* type) const {
  return (type && std::strcmp(type, "CKickButton") == 0) || CControl::isTypeOf(type);
}
