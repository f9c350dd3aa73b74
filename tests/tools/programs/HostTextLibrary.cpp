// HostText.h in a shared object of its own, linked with cairo and
// fontconfig: what another plug-in that draws text looks like to the
// process. The reload host loads it after the instrument's bundle, so that
// the drawing libraries came in with the bundle and another object uses
// them when the bundle is unloaded.
#include "HostText.h"

extern "C" __attribute__((visibility("default"))) int MorlavineHostTextBegin() { return HostText::Begin(); }
// The host unloads this library right after: it is the drawing libraries'
// last user then (the bundle has gone), and they leave with it, so it hands
// back their caches as a well-behaved plug-in does.
extern "C" __attribute__((visibility("default"))) int MorlavineHostTextEnd() {
  const bool same = HostText::End();
  cairo_debug_reset_static_data();
  FcFini();
  return same;
}
