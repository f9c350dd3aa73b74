/*
 * Shows one entry of a string list chosen by an index value and lets mouse gestures change that
 * index. Each added item goes to a full list that feeds the pop-up menu, and every non-mark item
 * also goes to the selectable list that clipValue counts and draw shows. A mouse-down either runs
 * the pop-up at once and closes its edit, or records the start point, value and buttons. Moves
 * then set the value from the dragged distance, and a mouse-up applies a click step when no drag
 * happened. The listener hears each change that isDirty reports.
 */
#include "editor/ListControl.h"

#include <cstring>

#include "editor/PopupMenu.h"
#include "editor/StringLists.h"

CListControl::CListControl(const CRect& size, CControlListener* listener, long tag, const CColor& textColor,
                           const std::vector<std::string>* list, float defaultValue, long clickMode)
    : CParamDisplay(size, nullptr, kNoFrame), m_clickMode(clickMode) {
  setListener(listener);
  setTag(tag);
  setTextTransparency(true);
  CFontDesc* font = new CFontDesc(listFontName, listFontSize);
  setFont(font);
  font->forget();
  setFontColor(textColor);
  setBackColor(CColor(0, 0, 0, 0));
  if (list) {
    for (const std::string& item : *list) addListItem(item.c_str());
  }
  setDefaultValue(defaultValue);
  setValue(0.f);
}

// Entries and drag state are copied, but m_pressed keeps its default, so a copy starts with no
// press in progress.
CListControl::CListControl(const CListControl& other)
    : CParamDisplay(other),
      m_clickMode(other.m_clickMode),
      m_enabled(other.m_enabled),
      m_allEntries(other.m_allEntries),
      m_entries(other.m_entries),
      m_disabledText(other.m_disabledText),
      m_startPoint(other.m_startPoint),
      m_startValue(other.m_startValue),
      m_dragged(other.m_dragged),
      m_buttons(other.m_buttons) {}

bool CListControl::isTypeOf(const char* type) const {
  if (type && std::strcmp(type, "CListControl") == 0) return true;
  return CParamDisplay::isTypeOf(type);
}

void CListControl::addListItem(const char* item) {
  if (!item) return;
  m_allEntries.push_back(item);
  // Menu marks go only to the full list, so they appear in the pop-up but never count toward the
  // value.
  if (!IsMenuMark(item)) m_entries.push_back(item);
}

// Keeps the value within 0..count-1 of the selectable entries so draw can index m_entries with the
// truncated value; with no entries the range collapses to 0.
void CListControl::clipValue() {
  float last = m_entries.empty() ? 0.f : static_cast<float>(m_entries.size() - 1);
  if (!(value >= 0.f)) value = 0.f;  // also NaN
  if (value > last) value = last;
}

void CListControl::Disable(const char* text) {
  m_enabled = false;
  m_disabledText = text ? text : "";
  setDirty(true);
}

void CListControl::Enable() {
  m_enabled = true;
  setDirty(true);
}

void CListControl::draw(CDrawContext* context) {
  clipValue();
  const char* text = "";
  if (!m_enabled) {
    text = m_disabledText.c_str();
  } else if (!m_entries.empty()) {
    text = m_entries[static_cast<size_t>(value)].c_str();
  }
  drawText(context, text);
  setDirty(false);
}

CMouseEventResult CListControl::onMouseDown(CPoint& where, const long& buttons) {
  if (!m_enabled) return kMouseEventHandled;
  beginEdit();
  // A right click, or any click with Apple held, opens the menu instead of stepping.
  if (buttons == kRButton || (buttons & kApple)) {
    clipValue();
    // The menu gets every entry, marks included, and starts at the current index.
    CPopupMenu menu(m_allEntries, static_cast<long>(value));
    long result = menu.Popup(this);
    // A result of -1, or the current index, leaves the value and the listener alone.
    if (result != -1 && result != static_cast<long>(value)) {
      setValue(static_cast<float>(result));
      clipValue();
      if (listener) listener->valueChanged(this);
      invalid();
    }
    if (CFrame* frame = getFrame()) frame->setFocusView(nullptr);
    // The edit is closed here because the return value asks for no move or up events, and
    // m_pressed stays false so none would act anyway.
    endEdit();
    m_dragged = false;
    m_startValue = value;
    m_startPoint = where;
    m_buttons = buttons;
    m_pressed = false;
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  m_dragged = false;
  m_startValue = value;
  m_startPoint = where;
  m_buttons = buttons;
  m_pressed = true;
  return kMouseEventHandled;
}

CMouseEventResult CListControl::onMouseMoved(CPoint& where, const long& buttons) {
  if (!m_enabled || !m_pressed || buttons != kLButton) return kMouseEventHandled;
  // Distance counts from the press point, not from the last move, so the value is the start value
  // plus whole tens of pixels. Integer division truncates toward zero, so dy 25 gives +2 and dy
  // -25 gives -2; mode 2 flips the sign.
  int dy = static_cast<int>(where.y - m_startPoint.y);
  if (m_clickMode == 2) dy = -dy;
  // A move of 11 pixels or more counts as a drag, which makes the mouse-up skip its click step.
  if (dy >= 11 || dy <= -11) m_dragged = true;
  value = m_startValue + static_cast<float>(dy / 10);
  clipValue();
  if (isDirty()) {
    if (listener) listener->valueChanged(this);
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CListControl::onMouseUp(CPoint& where, const long& buttons) {
  if (!m_enabled || !m_pressed) return kMouseEventHandled;
  m_pressed = false;
  if (!m_dragged) {
    float last = m_entries.empty() ? 0.f : static_cast<float>(m_entries.size() - 1);
    // The double-click bit is masked off so a quick second click steps again like a single click.
    long pressed = m_buttons & ~kDoubleClick;
    bool forward = pressed == kLButton;
    bool backward = pressed == (kAlt | kLButton);
    if (forward || backward) {
      // Modes 0 and 2 wrap: with three entries, a click at 2 goes to 0 and an Alt+click at 0 goes
      // to 2. Mode 1 clicks backward and Alt+clicks forward, clamped at both ends.
      if (m_clickMode == 0 || m_clickMode == 2) {
        if (forward) {
          value += 1.f;
          if (value > last) value = 0.f;
        } else {
          value -= 1.f;
          if (value < 0.f) value = last;
        }
      } else if (m_clickMode == 1) {
        value += forward ? -1.f : 1.f;
        clipValue();
      }
    } else if (pressed == (kControl | kLButton)) {
      value = getDefaultValue();
    }
  }
  if (isDirty()) {
    if (listener) listener->valueChanged(this);
    invalid();
  }
  // This closes the edit that onMouseDown began, whether or not the value changed.
  endEdit();
  return kMouseEventHandled;
}
