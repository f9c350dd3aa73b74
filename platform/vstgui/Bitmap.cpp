// Named artwork drawn by code, and bitmaps that share it.

#include "platform/vstgui/Bitmap.h"

#include <cairo.h>

#include <map>
#include <mutex>

#include "platform/vstgui/DrawContext.h"

namespace {

// A registered piece of artwork: its pixel size, the painter that draws it, and the drawn image
// once some load has made it. The registry owns one reference to that image.
struct RESOURCE {
  int width = 0;
  int height = 0;
  CBitmapResources::Painter painter;
  cairo_surface_t* image = nullptr;  // drawn at first load
};

// All shared state sits behind one mutex. resources holds painter-drawn artwork by name; files
// caches PNGs read from the search folder, keyed by the name as given.
struct REGISTRY {
  std::mutex lock;
  std::map<std::string, RESOURCE> resources;
  std::map<std::string, cairo_surface_t*> files;  // PNG files loaded
  std::string searchFolder;

  REGISTRY() = default;
  REGISTRY(const REGISTRY&) = delete;
  REGISTRY& operator=(const REGISTRY&) = delete;
  // The drawn images go with the registry: when the binary that holds it
  // is unloaded (a host that loads and unloads the plug-in), or at exit.
  ~REGISTRY() {
    // Each cached image holds one registry reference, released here.
    for (auto& it : resources)
      if (it.second.image) cairo_surface_destroy(it.second.image);
    for (auto& it : files) cairo_surface_destroy(it.second);
  }
};

// A function-local static, built on the first call.
REGISTRY& Registry() {
  static REGISTRY registry;
  return registry;
}

// Made as the binary loads, so that the registry outlives every static
// object made after it (it is destroyed after them).
[[maybe_unused]] const bool g_registryMade = (Registry(), true);

// Largest side in pixels for registered artwork and for sized bitmaps.
const int MAX_SIDE = 8192;

}  // namespace

void CBitmapResources::add(const char* name, int width, int height, Painter painter) {
  // A null name or a side outside 1 to 8192 is ignored. Adding an existing name replaces it and
  // drops its cached image, so the next load draws with the new painter; bitmaps that loaded the
  // old image keep their own reference to it.
  if (!name || width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) return;
  REGISTRY& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  RESOURCE& res = r.resources[name];
  if (res.image) cairo_surface_destroy(res.image);
  res.image = nullptr;
  res.width = width;
  res.height = height;
  res.painter = painter;
}

void CBitmapResources::addStrip(const char* name, int frameWidth, int frameHeight, int frameCount,
                                FramePainter painter) {
  // Frames stack vertically into one image. The total height is computed in long so that, say,
  // 4096 frames of 4096 rows cannot overflow before the 8192 check.
  if (frameWidth < 1 || frameHeight < 1 || frameCount < 1 || frameCount > MAX_SIDE ||
      (long)frameHeight * frameCount > MAX_SIDE)
    return;
  // Example: 10 frames of 32 by 20 register a 32 by 200 image. The painter is copied into the
  // lambda.
  add(name, frameWidth, frameHeight * frameCount,
      [=](CDrawContext& context, CCoord width, CCoord height) {
        if (!painter) return;
        for (int k = 0; k < frameCount; k++) {
          // Frame k covers rows k*frameHeight to (k+1)*frameHeight, so frame 3 of height 20 covers
          // rows 60 to 80.
          CRect frameRect(0, (CCoord)k * frameHeight, frameWidth, (CCoord)(k + 1) * frameHeight);
          // Each frame is drawn between a save and a restore, so its clip and any state its
          // painter sets do not leak into the next frame.
          context.saveGlobalState();
          context.setClipRect(frameRect);
          painter(context, frameRect, k, frameCount);
          context.restoreGlobalState();
        }
      });
}

bool CBitmapResources::has(const char* name) {
  if (!name) return false;
  REGISTRY& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.resources.count(name) != 0;
}

// Gives the registered size without drawing anything; PNG files are not known here, only painter
// artwork.
bool CBitmapResources::size(const char* name, int& width, int& height) {
  if (!name) return false;
  REGISTRY& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.resources.find(name);
  if (it == r.resources.end()) return false;
  width = it->second.width;
  height = it->second.height;
  return true;
}

void CBitmapResources::remove(const char* name) {
  if (!name) return;
  REGISTRY& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.resources.find(name);
  if (it == r.resources.end()) return;
  // The bitmaps that already loaded this image keep their own references.
  if (it->second.image) cairo_surface_destroy(it->second.image);
  r.resources.erase(it);
}

void CBitmapResources::clear() {
  REGISTRY& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto& it : r.resources)
    if (it.second.image) cairo_surface_destroy(it.second.image);
  // The search folder is kept; only the artwork and the file cache go.
  r.resources.clear();
  for (auto& it : r.files) cairo_surface_destroy(it.second);
  r.files.clear();
}

void CBitmapResources::setSearchFolder(const char* folder) {
  REGISTRY& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.searchFolder = folder ? folder : "";
}

cairo_surface_t* CBitmapResources::load(const char* name) {
  // Returns a new reference the caller must release. Lookup order: a cached drawn image, then a
  // registered painter (drawn below), then the file cache, then a PNG read from the search folder.
  if (!name || !*name) return nullptr;
  REGISTRY& r = Registry();
  Painter painter;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.resources.find(name);
    if (it != r.resources.end()) {
      if (it->second.image) return cairo_surface_reference(it->second.image);
      painter = it->second.painter;
      width = it->second.width;
      height = it->second.height;
    } else {
      auto f = r.files.find(name);
      if (f != r.files.end()) return cairo_surface_reference(f->second);
      // With no search folder no file is read; a name containing ".." is refused so the path
      // cannot climb out of the folder.
      if (r.searchFolder.empty() || std::string(name).find("..") != std::string::npos) return nullptr;
      std::string path = r.searchFolder + "/" + name;
      cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
      // On failure cairo still returns a surface object in an error state, which has to be
      // destroyed.
      if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
      }
      // The cache keeps the creation reference and the caller gets a second one.
      r.files[name] = image;
      return cairo_surface_reference(image);
    }
  }
  // Draw outside the registry lock: a painter may load other bitmaps. The
  // painters themselves run one at a time (recursively on one thread), since
  // instances built on several threads at once would otherwise draw text
  // through cairo's shared font caches together.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // A null painter leaves the new image blank at the registered size.
  if (painter) {
    static std::recursive_mutex paintLock;
    std::lock_guard<std::recursive_mutex> paintGuard(paintLock);
    CDrawContext context(image);
    painter(context, width, height);
  }
  cairo_surface_flush(image);
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.resources.find(name);
  // The image is cached only if the entry still exists, no other load cached one meanwhile and its
  // size was not changed by a new add. Otherwise the drawn image goes to this caller alone.
  if (it != r.resources.end() && !it->second.image && it->second.width == width &&
      it->second.height == height)
    it->second.image = cairo_surface_reference(image);
  // The creation reference is the caller's.
  return image;
}

// ---------------------------------------------------------------------------

CBitmap::CBitmap(const char* resourceName) : name(resourceName ? resourceName : ""), named(true) {}

cairo_surface_t* CBitmap::image() const {
  if (named)
    std::call_once(loaded, [this] {
      surface = CBitmapResources::load(name.c_str());
      drawn = true;
    });
  return surface;
}

CBitmap::CBitmap(CCoord width, CCoord height) {
  // Sides are clamped to 1 to 8192, so a request of 0 by 10000 gives 1 by 8192.
  int w = (int)width, h = (int)height;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w > MAX_SIDE) w = MAX_SIDE;
  if (h > MAX_SIDE) h = MAX_SIDE;
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

CBitmap::~CBitmap() {
  // Releases this bitmap's own reference; the registry's copy, if any, is unaffected.
  if (surface) cairo_surface_destroy(surface);
}

CCoord CBitmap::getWidth() const {
  int width = 0, height = 0;
  // Before the first load the size comes from the registry, so asking for it does not draw the
  // artwork; a name the registry lacks (a PNG file) is loaded to learn its size.
  if (named && !drawn && CBitmapResources::size(name.c_str(), width, height)) return width;
  cairo_surface_t* s = image();
  return s ? cairo_image_surface_get_width(s) : 0;
}
CCoord CBitmap::getHeight() const {
  int width = 0, height = 0;
  if (named && !drawn && CBitmapResources::size(name.c_str(), width, height)) return height;
  cairo_surface_t* s = image();
  return s ? cairo_image_surface_get_height(s) : 0;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  if (context) context->drawBitmap(this, rect, offset, 1.f);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  // Transparency comes from the surface's own alpha, so this draws exactly as draw does.
  if (context) context->drawBitmap(this, rect, offset, 1.f);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                             unsigned char alpha) {
  // 0 to 255 maps to 0 to 1; 128 gives about 0.502.
  if (context) context->drawBitmap(this, rect, offset, alpha / 255.f);
}
