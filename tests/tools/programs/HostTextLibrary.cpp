// HostText.h in a shared object of its own, linked with cairo and
// fontconfig: what another plug-in that draws text looks like to the
// process. The reload host loads it after the instrument's bundle, so that
// the drawing libraries came in with the bundle and another object uses
// them when the bundle is unloaded.
#include "HostText.h"

extern "C" __attribute__((visibility("default"))) int MorlavineHostTextBegin() { return HostText::Begin(); }
extern "C" __attribute__((visibility("default"))) int MorlavineHostTextEnd() { return HostText::End(); }
