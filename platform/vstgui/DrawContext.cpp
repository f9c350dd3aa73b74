// Cairo-backed drawing for the view framework.

#include "platform/vstgui/DrawContext.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Utf8.h"
#include "platform/vstgui/Bitmap.h"
#include "platform/vstgui/DrawingLibraries.h"
#include "platform/vstgui/PngFile.h"

// Components are red, green, blue, alpha in 0 to 255; transparent is white with zero alpha.
const CColor kTransparentCColor(255, 255, 255, 0);
const CColor kBlackCColor(0, 0, 0, 255);
const CColor kWhiteCColor(255, 255, 255, 255);
const CColor kGreyCColor(127, 127, 127, 255);
const CColor kRedCColor(255, 0, 0, 255);
const CColor kGreenCColor(0, 255, 0, 255);
const CColor kBlueCColor(0, 0, 255, 255);
const CColor kYellowCColor(255, 255, 0, 255);

// Shared font descriptions reached through the k...Font pointers below; a context copies one into
// its own font instead of altering it.
static CFontDesc gSystemFont("Arial", 12, kNormalFace);
static CFontDesc gNormalFontVeryBig("Arial", 18, kNormalFace);
static CFontDesc gNormalFontBig("Arial", 14, kNormalFace);
static CFontDesc gNormalFont("Arial", 12, kNormalFace);
static CFontDesc gNormalFontSmall("Arial", 11, kNormalFace);
static CFontDesc gNormalFontSmaller("Arial", 10, kNormalFace);
static CFontDesc gNormalFontVerySmall("Arial", 9, kNormalFace);
static CFontDesc gSymbolFont("Symbol", 12, kNormalFace);

CFontRef kSystemFont = &gSystemFont;
CFontRef kNormalFontVeryBig = &gNormalFontVeryBig;
CFontRef kNormalFontBig = &gNormalFontBig;
CFontRef kNormalFont = &gNormalFont;
CFontRef kNormalFontSmall = &gNormalFontSmall;
CFontRef kNormalFontSmaller = &gNormalFontSmaller;
CFontRef kNormalFontVerySmall = &gNormalFontVerySmall;
CFontRef kSymbolFont = &gSymbolFont;

CDrawContext::CDrawContext(cairo_surface_t* surf) : font(*kNormalFont) {
  // The context takes its own reference on the given surface; with none it draws on a 1 by 1
  // scratch surface. The clip starts as the whole surface.
  surface = surf ? cairo_surface_reference(surf) : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cr = cairo_create(surface);
  resetClipRect();
}

CDrawContext::~CDrawContext() {
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

CCoord CDrawContext::getSurfaceWidth() const { return cairo_image_surface_get_width(surface); }
CCoord CDrawContext::getSurfaceHeight() const { return cairo_image_surface_get_height(surface); }

// ---------------------------------------------------------------------------
// State

void CDrawContext::setFont(const CFontDesc* newFont, CCoord size, long style) {
  // A given font is copied field by field, then a size above 0 or a style of 0 or more overrides
  // it. setFont(kNormalFontBig, 0, kBoldFace) gives Arial 14 bold.
  if (newFont) {
    font.setName(newFont->getName());
    font.setSize(newFont->getSize());
    font.setStyle(newFont->getStyle());
  }
  if (size > 0) font.setSize(size);
  if (style >= 0) font.setStyle(style);
}

void CDrawContext::setGlobalAlpha(float alpha) {
  // NaN fails the comparison and becomes 0; the result always lies in 0 to 1.
  if (!(alpha >= 0.f)) alpha = 0.f;
  if (alpha > 1.f) alpha = 1.f;
  globalAlpha = alpha;
}

// The clip is kept in surface coordinates: with offset (10, 5), clip (0, 0, 50, 50) is stored as
// (10, 5, 60, 55), then bounded to the surface.
void CDrawContext::setClipRect(const CRect& clip) {
  CRect r = clip;
  r.normalize();
  r.offset(offset.h, offset.v);
  r.bound(CRect(0, 0, getSurfaceWidth(), getSurfaceHeight()));
  clipRect = r;
}

CRect& CDrawContext::getClipRect(CRect& clip) const {
  clip = clipRect;
  // Converted back to the caller's coordinates, so getting and setting the same rect round-trips
  // under the same offset.
  clip.offset(-offset.h, -offset.v);
  return clip;
}

void CDrawContext::resetClipRect() { clipRect = CRect(0, 0, getSurfaceWidth(), getSurfaceHeight()); }

void CDrawContext::saveGlobalState() {
  // Saves form a stack. The clip and offset are saved too, so a restore brings back the coordinate
  // system.
  saved.push_back(State{frameColor, fillColor, fontColor, font, lineWidth, lineStyle, drawMode, clipRect,
                        offset, globalAlpha});
}

void CDrawContext::restoreGlobalState() {
  // A restore with nothing saved does nothing.
  if (saved.empty()) return;
  const State& s = saved.back();
  frameColor = s.frameColor;
  fillColor = s.fillColor;
  fontColor = s.fontColor;
  font.setName(s.font.getName());
  font.setSize(s.font.getSize());
  font.setStyle(s.font.getStyle());
  lineWidth = s.lineWidth;
  lineStyle = s.lineStyle;
  drawMode = s.drawMode;
  clipRect = s.clip;
  offset = s.offset;
  globalAlpha = s.globalAlpha;
  saved.pop_back();
}

// ---------------------------------------------------------------------------
// Cairo helpers

void CDrawContext::_begin() const {
  // Every drawing call is bracketed by _begin and _end. The clip is applied before the translation
  // so it stays in surface coordinates; after it all paths are in offset coordinates. XOR mode is
  // rendered with cairo's difference operator.
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, clipRect.left, clipRect.top, clipRect.width(), clipRect.height());
  cairo_clip(cr);
  cairo_translate(cr, offset.h, offset.v);
  cairo_set_antialias(cr, drawMode == kAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, drawMode == kXorMode ? CAIRO_OPERATOR_DIFFERENCE : CAIRO_OPERATOR_OVER);
}

void CDrawContext::_end() const {
  // Undoes the clip, translation, operator and any source or line settings made since _begin.
  cairo_restore(cr);
  // A cairo context that met an error stays in it and draws nothing more.
  // Should one ever occur, the context is replaced so that one bad call
  // cannot blank everything drawn after it.
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cr = cairo_create(surface);
  }
}

void CDrawContext::_setSource(const CColor& c) const {
  // The colour's alpha is scaled by the global alpha: 255 with global 0.5 gives 0.5.
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0 * globalAlpha);
}

void CDrawContext::_stroke() const {
  _setSource(frameColor);
  cairo_set_line_width(cr, lineWidth);
  if (lineStyle == kLineOnOffDash) {
    // Dashes and gaps are each twice the line width: a width of 1 draws 2 on and 2 off.
    double dash[2] = {lineWidth * 2, lineWidth * 2};
    cairo_set_dash(cr, dash, 2, 0);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_stroke(cr);
}

void CDrawContext::_fill() const {
  _setSource(fillColor);
  cairo_fill(cr);
}

// Pixel edges lie on whole coordinates: a stroke of odd width runs through
// pixel centres, so it is moved by half a pixel to stay sharp.
static double StrokeShift(CCoord lineWidth) {
  // The width is rounded first: 1 or 1.4 shift by 0.5, 2 shifts by nothing.
  long w = (long)std::lround(lineWidth);
  return (w % 2) ? 0.5 : 0.0;
}

void CDrawContext::_pathRect(const CRect& rect, bool forStroke) const {
  CRect r = rect;
  r.normalize();
  if (forStroke) {
    // The frame lies inside the rectangle: right and bottom are excluded.
    double s = StrokeShift(lineWidth);
    // A width-1 frame of (0, 0, 10, 10) runs from 0.5 to 9.5, lighting pixel columns 0 to 9 and
    // leaving column 10 out.
    cairo_rectangle(cr, r.left + s, r.top + s, r.width() - 1, r.height() - 1);
  } else {
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  }
}

// ---------------------------------------------------------------------------
// Lines and shapes

void CDrawContext::moveTo(const CPoint& point) { penPosition = point; }

void CDrawContext::lineTo(const CPoint& point) {
  drawLine(penPosition, point);
  penPosition = point;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
  _begin();
  double s = StrokeShift(lineWidth);
  cairo_move_to(cr, from.h + s, from.v + s);
  cairo_line_to(cr, to.h + s, to.v + s);
  // Square caps extend the line by half its width so the end pixels are covered too.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  _stroke();
  _end();
}

void CDrawContext::drawLines(const CPoint* points, long numberOfLines) {
  if (!points) return;
  // Points come in pairs: n lines read 2n points.
  for (long i = 0; i < numberOfLines; i++) drawLine(points[2 * i], points[2 * i + 1]);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
  _begin();
  if (style == kDrawFilled || style == kDrawFilledAndStroked) {
    _pathRect(rect, false);
    _fill();
  }
  if (style == kDrawStroked || style == kDrawFilledAndStroked) {
    _pathRect(rect, true);
    _stroke();
  }
  _end();
}

// Scales a unit circle onto the rect; a rect with no area adds no path. The restore undoes the
// scaling but keeps the path, so the stroke width is not stretched with it. A pie path starts and
// closes at the centre, making a wedge.
static void EllipsePath(cairo_t* cr, const CRect& rect, double angle1, double angle2, bool pie) {
  CRect r = rect;
  r.normalize();
  double w = r.width(), h = r.height();
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, r.left + w / 2, r.top + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  if (pie) cairo_move_to(cr, 0, 0);
  cairo_arc(cr, 0, 0, 1, angle1, angle2);
  if (pie) cairo_close_path(cr);
  cairo_restore(cr);
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style) {
  _begin();
  if (style == kDrawFilled || style == kDrawFilledAndStroked) {
    EllipsePath(cr, rect, 0, 2 * M_PI, false);
    cairo_close_path(cr);
    _fill();
  }
  if (style == kDrawStroked || style == kDrawFilledAndStroked) {
    CRect r = rect;
    r.normalize();
    // The stroke ellipse is inset by half the line width so the whole stroke stays inside the
    // rect.
    r.inset(lineWidth / 2, lineWidth / 2);
    EllipsePath(cr, r, 0, 2 * M_PI, false);
    cairo_close_path(cr);
    _stroke();
  }
  _end();
}

void CDrawContext::drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style) {
  // Non-finite angles draw nothing. Angles are in degrees, swapped if reversed and capped at one
  // full turn, then turned into radians; cairo's angles grow from the positive x axis toward
  // positive y, so 0 to 90 runs from the right-hand point to the bottom.
  if (!std::isfinite(startAngle) || !std::isfinite(endAngle)) return;
  double a1 = startAngle, a2 = endAngle;
  if (a2 < a1) std::swap(a1, a2);
  if (a2 - a1 >= 360.0) a2 = a1 + 360.0;
  double r1 = a1 * M_PI / 180.0, r2 = a2 * M_PI / 180.0;
  _begin();
  if (style == kDrawFilled || style == kDrawFilledAndStroked) {
    EllipsePath(cr, rect, r1, r2, true);
    _fill();
  }
  if (style == kDrawStroked || style == kDrawFilledAndStroked) {
    EllipsePath(cr, rect, r1, r2, false);
    _stroke();
  }
  _end();
}

void CDrawContext::drawPolygon(const CPoint* points, long numberOfPoints, CDrawStyle style) {
  // Fewer than two points draw nothing. The fill pass uses the points as given; the stroke pass
  // shifts them by the half pixel that StrokeShift gives.
  if (!points || numberOfPoints < 2) return;
  _begin();
  double s = StrokeShift(lineWidth);
  for (int pass = 0; pass < 2; pass++) {
    bool fill = pass == 0;
    if (fill && !(style == kDrawFilled || style == kDrawFilledAndStroked)) continue;
    if (!fill && !(style == kDrawStroked || style == kDrawFilledAndStroked)) continue;
    double d = fill ? 0 : s;
    cairo_move_to(cr, points[0].h + d, points[0].v + d);
    for (long i = 1; i < numberOfPoints; i++) cairo_line_to(cr, points[i].h + d, points[i].v + d);
    cairo_close_path(cr);
    if (fill)
      _fill();
    else
      _stroke();
  }
  _end();
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color) {
  _begin();
  // Fills the one pixel that contains the point.
  cairo_rectangle(cr, std::floor(point.h), std::floor(point.v), 1, 1);
  _setSource(color);
  cairo_fill(cr);
  _end();
}

CColor CDrawContext::getPoint(const CPoint& point) const {
  // The surface is flushed so its memory holds everything drawn so far.
  cairo_surface_flush(surface);
  long x = (long)std::floor(point.h + offset.h), y = (long)std::floor(point.v + offset.v);
  long w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // Outside the surface the result is transparent black.
  if (x < 0 || y < 0 || x >= w || y >= h) return CColor(0, 0, 0, 0);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) return CColor(0, 0, 0, 0);
  uint32_t px;
  std::memcpy(&px, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
  // An ARGB32 pixel is one native 32-bit word with alpha in the top byte.
  unsigned a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
  if (a == 0) return CColor(0, 0, 0, 0);
  // Cairo keeps premultiplied colour.
  return CColor((r * 255 + a / 2) / a, (g * 255 + a / 2) / a, (b * 255 + a / 2) / a, a);
}

// ---------------------------------------------------------------------------
// Text

void CDrawContext::_selectFont() const {
  // Every text measurement and drawing reports itself to CDrawingLibraries here. A size of 0 or
  // less falls back to 12; glyphs use grey antialiasing whatever the draw mode.
  CDrawingLibraries::NoteTextDrawn();
  cairo_select_font_face(cr, font.getName(),
                         (font.getStyle() & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         (font.getStyle() & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font.getSize() > 0 ? font.getSize() : 12);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

namespace {

// Text as cairo may be given it. Names come from files, presets and folder
// listings as bytes, which need not be UTF-8; cairo refuses such a string by
// putting the context into an error state for good. Every text reaches cairo
// through here, with each ill-formed sequence shown as U+FFFD; the caller's
// bytes (used to open files) stay as they are.
class CDrawableText {
 public:
  explicit CDrawableText(const char* text) : m_text(text) {
    // The text must not be null; every caller checks first. A copy is made only when the bytes are
    // not valid UTF-8.
    const size_t n = std::strlen(text);
    if (!Platform::IsValidUtf8(text, n)) {
      m_repaired = Platform::ToValidUtf8(text, n);
      m_text = m_repaired.c_str();
    }
  }
  const char* c_str() const { return m_text; }

 private:
  const char* m_text;
  std::string m_repaired;
};

}  // namespace

CCoord CDrawContext::getStringWidth(const char* string) {
  // Null or empty text measures 0. The save and restore keep the font choice from leaking into the
  // context.
  if (!string || !*string) return 0;
  const CDrawableText text(string);
  cairo_save(cr);
  _selectFont();
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_restore(cr);
  // The advance is how far the pen moves, not the inked width.
  return ext.x_advance;
}

void CDrawContext::drawString(const char* string, const CRect& rect, bool opaque, CHoriTxtAlign hAlign) {
  CRect r = rect;
  r.normalize();
  // An opaque string fills its rect with the fill colour first, even when there is no text.
  if (opaque) drawRect(r, kDrawFilled);
  if (!string || !*string) return;
  const CDrawableText text(string);
  _begin();
  // Text is clipped to its rect as well as to the context's clip.
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_clip(cr);
  _selectFont();
  cairo_text_extents_t ext;
  cairo_text_extents(cr, text.c_str(), &ext);
  cairo_font_extents_t fext;
  cairo_font_extents(cr, &fext);
  double x = r.left;
  if (hAlign == kCenterText)
    x = r.left + (r.width() - ext.x_advance) / 2;
  else if (hAlign == kRightText)
    x = r.right - ext.x_advance;
  // Centres the ascent-to-descent band: height 20, ascent 10, descent 3 give a baseline at top +
  // 13.5, rounded to 14.
  double y = r.top + (r.height() + fext.ascent - fext.descent) / 2;
  cairo_move_to(cr, std::round(x), std::round(y));
  _setSource(fontColor);
  cairo_show_text(cr, text.c_str());
  if (font.getStyle() & kUnderlineFace) {
    cairo_set_line_width(cr, 1);
    // 1.5 below the baseline puts a 1-pixel line across the centre of a pixel row.
    cairo_move_to(cr, std::round(x), std::round(y) + 1.5);
    cairo_rel_line_to(cr, ext.x_advance, 0);
    cairo_stroke(cr);
  }
  _end();
}

void CDrawContext::drawString(const char* string, const CPoint& baseline) {
  // Drawn at the given baseline with no alignment and no clip but the context's.
  if (!string || !*string) return;
  const CDrawableText text(string);
  _begin();
  _selectFont();
  cairo_move_to(cr, baseline.h, baseline.v);
  _setSource(fontColor);
  cairo_show_text(cr, text.c_str());
  _end();
}

// ---------------------------------------------------------------------------
// Bitmaps

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& srcOffset, float alpha) {
  // Nothing is drawn for a bitmap with no surface, an empty rect, or an alpha that is zero,
  // negative or NaN.
  if (!bitmap || !bitmap->getSurface()) return;
  CRect r = dest;
  r.normalize();
  if (r.isEmpty()) return;
  if (!(alpha > 0.f)) return;
  if (alpha > 1.f) alpha = 1.f;
  _begin();
  cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
  cairo_clip(cr);
  // The bitmap pixel at srcOffset lands at the rect's top-left: frame 3 of a strip with frames 20
  // high is shown with srcOffset (0, 60).
  cairo_set_source_surface(cr, bitmap->getSurface(), r.left - srcOffset.h, r.top - srcOffset.v);
  // Nearest-neighbour sampling keeps artwork pixels sharp at fractional positions.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  // A bitmap without alpha replaces the pixels under it instead of blending over them.
  if (bitmap->getNoAlpha()) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint_with_alpha(cr, alpha * globalAlpha);
  _end();
}

bool CDrawContext::writePNG(const char* path) const {
  return PngFile::Write(surface, path);
}

// ---------------------------------------------------------------------------
// Off-screen context

static cairo_surface_t* NewImage(long width, long height) {
  // Each side is clamped to 1 to 16384.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (width > 16384) width = 16384;
  if (height > 16384) height = 16384;
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, (int)width, (int)height);
}

static void ClearTo(cairo_surface_t* s, const CColor& c) {
  cairo_t* cr = cairo_create(s);
  // The source operator makes the background replace the pixels, so a transparent background gives
  // a transparent surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
}

COffscreenContext::COffscreenContext(long w, long h, const CColor& background)
    : CDrawContext(nullptr), width(w < 1 ? 1 : w), height(h < 1 ? 1 : h) {
  // The base constructor made a 1 by 1 scratch surface; it is replaced by one of the clamped size,
  // then cleared and given a full-surface clip.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  surface = NewImage(width, height);
  cr = cairo_create(surface);
  ClearTo(surface, background);
  resetClipRect();
}

COffscreenContext::COffscreenContext(CFrame* frame, long w, long h, const CColor& background)
    : COffscreenContext(w, h, background) {}

void COffscreenContext::copyFrom(CDrawContext* destination, const CRect& dest, const CPoint& srcOffset) {
  // Copies this surface onto another context; copying onto itself is refused.
  if (!destination || destination == this) return;
  cairo_surface_flush(surface);
  cairo_t* dcr = destination->getCairo();
  CRect r = dest;
  r.normalize();
  // The target rect is moved into the destination's surface coordinates and bounded by its clip,
  // turned back into surface coordinates.
  r.offset(destination->getOffset().h, destination->getOffset().v);
  CRect clip;
  destination->getClipRect(clip);
  clip.offset(destination->getOffset().h, destination->getOffset().v);
  r.bound(clip);
  if (r.isEmpty()) return;
  // The source is anchored at the unbounded rect, so clipping trims the copy without shifting the
  // image.
  CRect full = dest;
  full.normalize();
  full.offset(destination->getOffset().h, destination->getOffset().v);
  cairo_save(dcr);
  cairo_rectangle(dcr, r.left, r.top, r.width(), r.height());
  cairo_clip(dcr);
  cairo_set_source_surface(dcr, surface, full.left - srcOffset.h, full.top - srcOffset.v);
  // Painted with the destination's global alpha, but outside its _begin, so its draw mode and
  // operator do not apply.
  cairo_paint_with_alpha(dcr, destination->getGlobalAlpha());
  cairo_restore(dcr);
}
