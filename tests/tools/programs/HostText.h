#pragma once
// Text a host draws with cairo and fontconfig itself while the instrument's
// bundle comes and goes: fonts made and text drawn once (Begin), the fonts
// held, and the same text drawn again later with the held fonts and with
// new ones (End), which must give the same advance and the same inked
// pixels, and the matched font's file name read back from its pattern.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace HostText {
// Internal to each program or library that includes it (a static local of
// an function would be a unique symbol, which keeps a shared object
// loaded for good).
namespace {

const char* const TEXT = "Morlavine 0123 Hamburgefonstiv";
const int WIDTH = 400;
const int HEIGHT = 40;

// What a drawing of TEXT gave: its advance and the pixels it inked.
struct TEXT_DRAWN {
  double advance = -1;
  long inked = -1;
  bool operator==(const TEXT_DRAWN& o) const { return advance == o.advance && inked == o.inked; }
};

// Draws TEXT in black on a clear image with the given font face and size
// (or, with a scaled font, that one).
TEXT_DRAWN DrawText(cairo_font_face_t* face, cairo_scaled_font_t* scaled) {
  TEXT_DRAWN drawn;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WIDTH, HEIGHT);
  cairo_t* cr = cairo_create(surface);
  if (scaled)
    cairo_set_scaled_font(cr, scaled);
  else {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, 14);
  }
  cairo_text_extents_t ext;
  cairo_text_extents(cr, TEXT, &ext);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 4, 28);
  cairo_show_text(cr, TEXT);
  cairo_surface_flush(surface);
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    drawn.advance = ext.x_advance;
    drawn.inked = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x)
        if (reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24) ++drawn.inked;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return drawn;
}

// The host's fonts, held across the bundle's cycles.
struct HOST_FONTS {
  FcPattern* match = nullptr;
  cairo_font_face_t* toy = nullptr;
  cairo_font_face_t* matched = nullptr;
  cairo_scaled_font_t* scaled = nullptr;

  bool Make() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    toy = cairo_toy_font_face_create("Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    matched = cairo_ft_font_face_create_for_pattern(match);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, 14, 14);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    scaled = cairo_scaled_font_create(matched, &size, &identity, options);
    cairo_font_options_destroy(options);
    return cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS;
  }
  void Release() {
    cairo_scaled_font_destroy(scaled);
    cairo_font_face_destroy(matched);
    cairo_font_face_destroy(toy);
    FcPatternDestroy(match);
  }
  // The matched font's file name (read from the pattern fontconfig made).
  std::string File() const {
    FcChar8* file = nullptr;
    return FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file
               ? std::string(reinterpret_cast<const char*>(file))
               : std::string();
  }
};

struct HOST_TEXT {
  TEXT_DRAWN toy, matched, scaled, fresh;
  std::string file;
};

HOST_TEXT DrawAll(const HOST_FONTS& fonts) {
  HOST_TEXT t;
  t.toy = DrawText(fonts.toy, nullptr);
  t.matched = DrawText(fonts.matched, nullptr);
  t.scaled = DrawText(nullptr, fonts.scaled);
  cairo_font_face_t* fresh = cairo_toy_font_face_create("Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  t.fresh = DrawText(fresh, nullptr);
  cairo_font_face_destroy(fresh);
  t.file = fonts.File();
  return t;
}

bool Same(const char* what, const TEXT_DRAWN& before, const TEXT_DRAWN& after) {
  if (before == after && before.inked > 0) return true;
  std::fprintf(stderr, "%s: advance %g -> %g, inked pixels %ld -> %ld\n", what, before.advance, after.advance,
               before.inked, after.inked);
  return false;
}

// The fonts and text of Begin, kept until End.
struct SESSION {
  HOST_FONTS fonts;
  HOST_TEXT before;
};
SESSION g_session;

// Makes the host's fonts and draws with them; false when they did not open.
bool Begin() {
  SESSION& s = g_session;
  if (!s.fonts.Make()) {
    std::fprintf(stderr, "the host's fonts did not open\n");
    return false;
  }
  s.before = DrawAll(s.fonts);
  return true;
}

// Draws again, releases the fonts; whether the text drew the same (what
// differs on stderr).
bool End() {
  SESSION& s = g_session;
  const HOST_TEXT after = DrawAll(s.fonts);
  bool same = Same("toy face", s.before.toy, after.toy);
  same = Same("matched face", s.before.matched, after.matched) && same;
  same = Same("scaled font", s.before.scaled, after.scaled) && same;
  same = Same("new face", s.before.fresh, after.fresh) && same;
  if (s.before.file.empty() || s.before.file != after.file) {
    std::fprintf(stderr, "matched font file '%s' -> '%s'\n", s.before.file.c_str(), after.file.c_str());
    same = false;
  }
  s.fonts.Release();
  return same;
}

}  // namespace
}  // namespace HostText
