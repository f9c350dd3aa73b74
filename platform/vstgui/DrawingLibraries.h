#pragma once
// The drawing libraries (cairo, and fontconfig for its fonts) as seen by the
// binary the view framework is built into, and what that binary hands back
// to them before it is unloaded.
//
// Text drawing fills caches that live as long as those libraries: cairo's
// font faces, scaled fonts and glyphs (and the glyph cache of the image
// compositor), the font files FreeType opened, fontconfig's configuration
// and its mapped cache files. When a plug-in binary brought the libraries
// into the host's process, they leave with it at dlclose, and memory those
// caches hold (allocated through the C library, which stays) would be lost
// on every load and unload. So as the binary is unloaded, when it can tell
// that the libraries leave with it, it empties their caches; a library that
// someone else in the process still uses (the host program itself, a
// library or plug-in it loaded) keeps its caches untouched, since its other
// users may hold fonts from them.
//
// A library leaves with the binary when it was not in the process before
// the binary was loaded, no object that stays in the process lists it as a
// dependency and it is not marked never to be unloaded. (A library the host
// opened by name with dlopen after the binary was loaded, and that no other
// object depends on, cannot be seen as a user: a host that draws with the
// same libraries links them, or loads them before its plug-ins.)
//
// The caches are emptied only when nothing of the framework is left that
// holds cairo objects: every editor released (the host disposes of its
// instances and releases their views before unloading, as it must).
//
// In a program the framework is linked into (the tests) nothing is
// unloaded before the process ends; under the leak checker the caches are
// handed back at exit there (also those a plug-in that shared the
// program's libraries filled), so that it sees a clean end.

class CDrawingLibraries {
 public:
  // Text was drawn: fonts went into the libraries' caches. Any thread.
  static void NoteTextDrawn();
  // An editor, which may hold cairo surfaces, was made or destroyed.
  static void NoteEditorMade();
  static void NoteEditorGone();
};
