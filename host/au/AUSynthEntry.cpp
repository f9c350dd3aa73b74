#include "host/au/AUSynthEntry.h"

#include <cstring>

const char* const AUSYNTH_COMPONENT_NAME = AUSYNTH_REGISTERED_NAME;

extern "C" OSStatus CAUSynthEntry(ComponentParameters* params, void* storage) {
  return ComponentEntryPoint<CAUSynth>::Dispatch(params, storage);
}

namespace {

// When the binary is unloaded (a host that rescans its plug-ins closes the
// bundle), no registration may be left pointing at the entry: a copy of
// the bundle loaded later, or still loaded, is then the one found.
struct CEntryRegistration {
  CEntryRegistration() = default;
  CEntryRegistration(const CEntryRegistration&) = delete;
  CEntryRegistration& operator=(const CEntryRegistration&) = delete;
  ~CEntryRegistration() { AudioComponentUnregisterEntry(CAUSynthEntry); }
} g_entryRegistration;

}  // namespace

AudioComponentDescription CAUSynthDescription() {
  AudioComponentDescription desc;
  memset(&desc, 0, sizeof(desc));
  desc.componentType = AUSYNTH_COMPONENT_TYPE;
  desc.componentSubType = AUSYNTH_COMPONENT_SUBTYPE;
  desc.componentManufacturer = AUSYNTH_COMPONENT_MANUFACTURER;
  return desc;
}

AudioComponent CAUSynthRegister() {
  const AudioComponentDescription desc = CAUSynthDescription();
  return AudioComponentRegister(&desc, AUSYNTH_COMPONENT_NAME, AUSYNTH_COMPONENT_VERSION,
                                CAUSynthEntry);
}
