// The editor window: an off-screen image, event entry and idle.

#include "platform/vstgui/Frame.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/vstgui/DrawContext.h"
#include "platform/vstgui/OptionMenu.h"
#include "platform/vstgui/PngFile.h"
#include "platform/vstgui/VSTGUITimer.h"
#include "platform/x11/X11PopupMenu.h"
#include "platform/x11/X11Window.h"

// Rounds the frame's size up to whole pixels and keeps each side within 1 to 8192, so an empty or
// fractional frame still gets a valid image; a 300.4 by 0 frame gets a 301 by 1 image.
static cairo_surface_t* NewWindowImage(const CRect& size) {
  int w = (int)std::ceil(size.width()), h = (int)std::ceil(size.height());
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w > 8192) w = 8192;
  if (h > 8192) h = 8192;
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

// The frame is its own parent frame and is attached from the start, and the whole image is marked
// invalid so that the first idle draws everything.
CFrame::CFrame(const CRect& rect, void* window, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, rect.width(), rect.height()), nullptr, nullptr),
      systemWindow(window),
      pEditor(editor) {
  pParentFrame = this;
  bAttached = true;
  surface = NewWindowImage(size);
  invalidArea = size;
  platformWindow = CX11Window::Create(this, window);
}

// Timers stop and the window goes first, so no timer or window event reaches views being torn
// down; setFocusView still tells the focused view looseFocus while the tree exists, and the image
// is destroyed only after the views are removed.
CFrame::~CFrame() {
  CVSTGUITimer::stopFrameTimers(this);
  delete platformWindow;
  platformWindow = nullptr;
  setFocusView(nullptr);
  pMouseOverView = nullptr;
  removeAll(true);
  cairo_surface_destroy(surface);
}

// ---------------------------------------------------------------------------
// Drawing

void CFrame::idle() {
  // The input first: a click's effect shows in the same idle.
  if (platformWindow) platformWindow->ProcessEvents();
  // Timers run before the redraw check, so whatever they invalidate is drawn in this same idle.
  CVSTGUITimer::runDueTimers(this, CVSTGUITimer::now());
  if (!needsRedraw()) return;
  // Only the damaged parts, each drawn and shown once: a few controls that
  // changed far apart cost their own area, not the window between them.
  std::vector<CRect> damage;
  // The one list of parts is used both to draw and to show, so the window shows exactly what was
  // drawn.
  getDamageRects(damage);
  for (const CRect& part : damage) _drawRect(part);
  _finishRedraw();
  if (platformWindow) platformWindow->Show(damage);
}

// Draws and shows the whole image whether or not anything is dirty.
void CFrame::render() {
  _renderRect(size);
  if (platformWindow) platformWindow->Show(size);
}

void CFrame::_renderRect(const CRect& rect) {
  _drawRect(rect);
  _finishRedraw();
}

// The area is clipped to the frame and first painted opaque black with the SOURCE operator, so
// views that draw with transparency land on a cleared background rather than on the previous
// pixels; save and restore keep that operator and clip away from the views' drawing.
void CFrame::_drawRect(const CRect& rect) {
  CRect area = rect;
  area.bound(size);
  if (area.isEmpty()) return;
  CDrawContext context(surface);
  context.setClipRect(area);
  cairo_t* cr = context.getCairo();
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_restore(cr);
  drawRect(&context, area);
}

// Flushing lets direct reads of the image data (getPixel, PNG) see cairo's drawing; one call ends
// a redraw however many parts were drawn.
void CFrame::_finishRedraw() {
  cairo_surface_flush(surface);
  invalidArea = CRect();
  setDirty(false);
  redrawCount++;
}

// Adds the frame rectangles of the dirty views below container (whose
// top-left corner is at offset in frame coordinates).
static void CollectDamage(const CViewContainer* container, const CPoint& offset, std::vector<CRect>& damage) {
  // A container whose own CView dirty flag is set gives its whole rectangle; a plain view gives
  // its rectangle when dirty; otherwise the walk descends with the child's frame corner as the new
  // offset. A child at (10,20) in a container at (100,50) lies at (110,70). Invisible children are
  // skipped with all they hold.
  for (long i = 0; i < container->getNbViews(); ++i) {
    CView* child = container->getView(i);
    if (!child->isVisible()) continue;
    CRect r = child->getViewSize();
    r.offset(offset.h, offset.v);
    const CViewContainer* inner = dynamic_cast<const CViewContainer*>(child);
    if (child->CView::isDirty() || (!inner && child->isDirty())) {
      damage.push_back(r);
    } else if (inner) {
      CollectDamage(inner, CPoint(r.left, r.top), damage);
    }
  }
}

// The most parts an idle redraws separately.
static const size_t MAX_DAMAGE_PARTS = 16;

// Whole pixels: parts that only touch never share a pixel.
static CRect PixelBounds(const CRect& r) {
  // (10.5, 3.2, 20.1, 8) becomes (10, 3, 21, 8).
  return CRect(std::floor(r.left), std::floor(r.top), std::ceil(r.right), std::ceil(r.bottom));
}

// When the frame itself is dirty the whole window is the only part; otherwise the invalid area and
// each dirty view's rectangle are rounded, bounded to the frame and merged into the parts.
void CFrame::getDamageRects(std::vector<CRect>& parts) const {
  parts.clear();
  if (CView::isDirty()) {
    parts.push_back(size);
    return;
  }
  std::vector<CRect> found;
  if (!invalidArea.isEmpty()) found.push_back(invalidArea);
  CollectDamage(this, CPoint(0, 0), found);
  for (CRect r : found) {
    r = PixelBounds(r);
    r.bound(size);
    if (r.isEmpty()) continue;
    for (;;) {
      // A part that overlaps others swallows them (and may then overlap
      // more), so the parts never overlap and no pixel is drawn twice.
      for (size_t k = 0; k < parts.size();) {
        if (parts[k].rectOverlap(r)) {
          r.unite(parts[k]);
          parts[k] = parts.back();
          parts.pop_back();
          // The grown rectangle may now overlap parts already passed, so the scan restarts from
          // the first.
          k = 0;
        } else {
          ++k;
        }
      }
      // With fewer than MAX_DAMAGE_PARTS left, adding r keeps the count within the limit.
      if (parts.size() < MAX_DAMAGE_PARTS) break;
      // Each part walks the whole view tree: with many changes, the new
      // rectangle joins the part it grows least.
      size_t best = 0;
      double bestGrowth = 0.0;
      for (size_t k = 0; k < parts.size(); ++k) {
        CRect u = parts[k];
        u.unite(r);
        // Growth is the area the union adds: joining a 10 by 10 part with an adjacent 10 by 10
        // rectangle gives 200, a growth of 100. The first part seeds the best choice.
        const double growth = u.width() * u.height() - parts[k].width() * parts[k].height();
        if (k == 0 || growth < bestGrowth) {
          best = k;
          bestGrowth = growth;
        }
      }
      // The merged rectangle may now overlap other parts, so the loop repeats; each pass removes
      // one part, so it ends.
      r.unite(parts[best]);
      parts[best] = parts.back();
      parts.pop_back();
    }
    parts.push_back(r);
  }
}

CRect CFrame::getDamage() const {
  std::vector<CRect> parts;
  getDamageRects(parts);
  CRect damage;
  // Starts from an empty rectangle; with no parts the damage stays empty.
  for (const CRect& r : parts) damage.unite(r);
  return damage;
}

void CFrame::invalidRect(const CRect& rect) {
  CRect r = rect;
  // Normalising accepts rectangles given with swapped corners, and bounding keeps the invalid area
  // inside the image.
  r.normalize();
  r.bound(size);
  invalidArea.unite(r);
}

// Outside the image, or without image data, the answer is transparent black.
CColor CFrame::getPixel(long x, long y) const {
  cairo_surface_flush(surface);
  long w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || x < 0 || y < 0 || x >= w || y >= h) return CColor(0, 0, 0, 0);
  uint32_t px;
  // Each ARGB32 pixel is read as one native 32-bit word, alpha in the top byte.
  std::memcpy(&px, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
  unsigned a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
  if (a == 0) return CColor(0, 0, 0, 0);
  // Cairo keeps premultiplied colour.
  return CColor((r * 255 + a / 2) / a, (g * 255 + a / 2) / a, (b * 255 + a / 2) / a, a);
}

bool CFrame::writePNG(const char* path) const {
  return PngFile::Write(surface, path);
}

// ---------------------------------------------------------------------------
// Events

static bool IsInside(const CView* view, const CView* ancestor) {
  // Counts the view itself as inside.
  for (const CView* v = view; v; v = v->getParentView())
    if (v == ancestor) return true;
  return false;
}

// The new view under the mouse is recorded before the exit handlers run, and entered is sent only
// when those handlers left it unchanged.
void CFrame::_updateMouseOver(const CPoint& where, const long& buttons) {
  CView* over = getViewAt(where, true);
  if (over == pMouseOverView) return;
  CView* old = pMouseOverView;
  pMouseOverView = over;
  if (old) {
    CPoint p = where;
    if (old->getParentView()) old->getParentView()->frameToLocal(p);
    old->onMouseExited(p, buttons);
    if (pMouseObserver) pMouseObserver->onMouseExited(old, this);
  }
  // The exit handlers may have changed the tree.
  if (pMouseOverView == over && over) {
    CPoint p = where;
    if (over->getParentView()) over->getParentView()->frameToLocal(p);
    over->onMouseEntered(p, buttons);
    if (pMouseObserver) pMouseObserver->onMouseEntered(over, this);
  }
}

// mouseDownView is cleared before the observer is asked, so a press the observer handles leaves no
// view tracking the drag; the views get a copy of the point, since the handler takes it by
// reference.
CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons) {
  mouseLocation = where;
  mouseButtons = buttons;
  _updateMouseOver(where, buttons);
  // A press the observer takes belongs to no view: none follows the drag.
  mouseDownView = nullptr;
  if (pMouseObserver && pMouseObserver->onMouseDown(this, where, buttons) == kMouseEventHandled)
    return kMouseEventHandled;
  CPoint p = where;
  return CViewContainer::onMouseDown(p, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons) {
  mouseLocation = where;
  // Released: the frame records no buttons, but the views still get the buttons of the release.
  mouseButtons = 0;
  CPoint p = where;
  return CViewContainer::onMouseUp(p, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons) {
  mouseLocation = where;
  mouseButtons = buttons;
  // The observer sees each move before the mouse-over update, and its answer is ignored.
  if (pMouseObserver) pMouseObserver->onMouseMoved(this, where, buttons);
  _updateMouseOver(where, buttons);
  CPoint p = where;
  return CViewContainer::onMouseMoved(p, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const long& buttons) {
  mouseLocation = where;
  return CViewContainer::onWheel(where, distance, buttons);
}

// Answers the press's result; the release's is dropped, and the point is reset because the
// handlers may change it.
CMouseEventResult CFrame::simulateClick(const CPoint& where, long buttons) {
  CPoint p = where;
  CMouseEventResult result = onMouseDown(p, buttons);
  p = where;
  onMouseUp(p, buttons);
  return result;
}

void CFrame::simulateDrag(const CPoint& from, const CPoint& to, long buttons, int steps) {
  if (steps < 1) steps = 1;
  CPoint p = from;
  onMouseDown(p, buttons);
  for (int i = 1; i <= steps; i++) {
    // From (0,0) to (80,40) in 8 steps the first move is (10,5); the last lands exactly on the end
    // point.
    p = CPoint(from.h + (to.h - from.h) * i / steps, from.v + (to.v - from.v) * i / steps);
    onMouseMoved(p, buttons);
  }
  p = to;
  onMouseUp(p, buttons);
}

// -1 means no view took the key.
long CFrame::onKeyDown(VstKeyCode& keyCode) {
  if (pFocusView) {
    long result = pFocusView->onKeyDown(keyCode);
    if (result != -1) return result;
  }
  if (pMouseOverView && pMouseOverView != pFocusView && pMouseOverView->getMouseEnabled()) {
    long result = pMouseOverView->onKeyDown(keyCode);
    if (result != -1) return result;
  }
  // A key no view took goes to the containers holding the view under the
  // mouse, innermost first (an overlay panel closes on Escape).
  CView* start = pMouseOverView ? pMouseOverView : pFocusView;
  // The walk starts at the parent of the starting view and stops before the frame itself.
  for (CView* v = start ? start->getParentView() : nullptr; v && v != this; v = v->getParentView()) {
    // The handlers may remove views; stop when the chain is no longer ours.
    if (!isChild(v, true)) break;
    long result = v->onKeyDown(keyCode);
    if (result != -1) return result;
  }
  return -1;
}

long CFrame::onKeyUp(VstKeyCode& keyCode) {
  if (pFocusView) {
    long result = pFocusView->onKeyUp(keyCode);
    if (result != -1) return result;
  }
  if (pMouseOverView && pMouseOverView != pFocusView && pMouseOverView->getMouseEnabled())
    return pMouseOverView->onKeyUp(keyCode);
  return -1;
}

// The new focus is recorded before looseFocus runs, and takeFocus is sent only when that handler
// left it in place.
void CFrame::setFocusView(CView* view) {
  if (view == pFocusView) return;
  CView* old = pFocusView;
  pFocusView = view;
  if (old) old->looseFocus();
  // looseFocus may already have moved the focus on.
  if (view && pFocusView == view) view->takeFocus();
}

// A chooser wins over the window; an off-screen frame without one dismisses the menu. The menu
// opens at the bottom-left corner of the root, turned into frame and then screen coordinates.
bool CFrame::runPopupMenu(COptionMenu* root, COptionMenu*& menu, long& index) {
  if (!root) return false;
  if (menuChooser) return menuChooser(root, menu, index);
  if (!platformWindow) return false;
  CRect place = root->getViewSize();
  CPoint corner(place.left, place.bottom);
  if (root->getParentView()) root->getParentView()->localToFrame(corner);
  return X11RunPopupMenu(platformWindow, root, platformWindow->ToScreen(corner), menu, index);
}

// ---------------------------------------------------------------------------
// Tree

void CFrame::onViewRemoved(CView* view) {
  // Clears the focus and mouse-over pointers when they lie in the removed subtree, without telling
  // those views.
  if (!view) return;
  if (pFocusView && IsInside(pFocusView, view)) pFocusView = nullptr;
  if (pMouseOverView && IsInside(pMouseOverView, view)) pMouseOverView = nullptr;
}

bool CFrame::removeView(CView* view, bool withForget) {
  return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(bool withForget) { return CViewContainer::removeAll(withForget); }

bool CFrame::isTypeOf(const char* type) const {
  // A null type is left to the base class.
  return (type && std::strcmp(type, "CFrame") == 0) || CViewContainer::isTypeOf(type);
}
