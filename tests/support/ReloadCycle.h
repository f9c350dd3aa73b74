#pragma once
// What the reload host programs and the thread tests do with the
// instrument's bundle, as a host that rescans its plug-ins does: dlopen it,
// register its entry, make a unit, open its editor view off-screen and tick
// it (the editor draws, text included), play a note, save the state,
// dispose of the unit, release the view, unregister and dlclose. Only the bundle's entry and the platform
// library's calls are used, so a program built on this links nothing of the
// instrument and none of its drawing libraries.
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/au/AUSynthProperties.h"
#include "platform/au/AUCocoaUI.h"
#include "platform/au/AUComponent.h"
#include "platform/cf/CoreFoundation.h"

namespace ReloadCycle {

struct LOADED_BUNDLE {
  void* handle = nullptr;
  AudioComponentEntryProc entry = nullptr;
  AudioComponent component = nullptr;
};

inline AudioComponentDescription Description() {
  AudioComponentDescription desc;
  std::memset(&desc, 0, sizeof(desc));
  desc.componentType = AUSYNTH_COMPONENT_TYPE;
  desc.componentSubType = AUSYNTH_COMPONENT_SUBTYPE;
  desc.componentManufacturer = AUSYNTH_COMPONENT_MANUFACTURER;
  return desc;
}

// Opens the shared object at path and registers its entry; false (with the
// reason on stderr) when that fails.
inline bool Load(const char* path, LOADED_BUNDLE& out) {
  out.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!out.handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  out.entry = reinterpret_cast<AudioComponentEntryProc>(dlsym(out.handle, "CAUSynthEntry"));
  if (!out.entry) {
    std::fprintf(stderr, "%s has no entry\n", path);
    return false;
  }
  const AudioComponentDescription desc = Description();
  out.component = AudioComponentRegister(&desc, AUSYNTH_REGISTERED_NAME, AUSYNTH_COMPONENT_VERSION, out.entry);
  return out.component != nullptr;
}

inline bool Unload(LOADED_BUNDLE& bundle) {
  const bool unregistered = AudioComponentUnregister(bundle.component) == noErr;
  const bool closed = dlclose(bundle.handle) == 0;
  bundle = LOADED_BUNDLE();
  return unregistered && closed;
}

// A unit of the bundle with its editor view open off-screen.
struct OPEN_UNIT {
  AudioUnit unit = nullptr;
  IAUCocoaUIBase* factory = nullptr;
  IAUCocoaView* view = nullptr;
};

inline bool Open(const LOADED_BUNDLE& bundle, OPEN_UNIT& out) {
  if (AudioComponentInstanceNew(bundle.component, &out.unit) != noErr || AudioUnitInitialize(out.unit) != noErr)
    return false;
  AudioUnitCocoaViewInfo info;
  UInt32 size = sizeof(info);
  if (AudioUnitGetProperty(out.unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) != noErr)
    return false;
  char name[128] = "";
  char binary[4096] = "";
  CFStringGetCString(info.mCocoaAUViewClass[0], name, sizeof(name), kCFStringEncodingUTF8);
  if (CFStringRef path = CFURLCopyFileSystemPath(info.mCocoaAUViewBundleLocation, kCFURLPOSIXPathStyle)) {
    CFStringGetCString(path, binary, sizeof(binary), kCFStringEncodingUTF8);
    CFRelease(path);
  }
  CFRelease(info.mCocoaAUViewClass[0]);
  CFRelease(info.mCocoaAUViewBundleLocation);
  out.factory = AUCocoaUIClassCreate(binary, name);
  out.view = out.factory ? out.factory->UiViewForAudioUnit(out.unit, 0, 0) : nullptr;
  return out.view != nullptr;
}

// Disposes of the unit, then releases its view and factory.
inline bool Close(OPEN_UNIT& open) {
  const bool disposed = !open.unit || AudioComponentInstanceDispose(open.unit) == noErr;
  delete open.view;
  delete open.factory;
  open = OPEN_UNIT();
  return disposed;
}

// Renders a held note for a few blocks; the peak of the left channel (-1 on
// a failed call).
inline float PlayNote(AudioUnit unit) {
  const UInt32 frames = 512;
  std::vector<float> left(frames), right(frames);
  std::vector<uint8_t> listBytes(AudioBufferListSize(2), 0);
  AudioBufferList* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
  list->mNumberBuffers = 2;
  list->mBuffers[0] = AudioBuffer{1, frames * 4, left.data()};
  list->mBuffers[1] = AudioBuffer{1, frames * 4, right.data()};
  if (MusicDeviceMIDIEvent(unit, 0x90, 60, 110, 0) != noErr) return -1.0f;
  float peak = 0.0f;
  for (int block = 0; block < 8; ++block) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp;
    std::memset(&stamp, 0, sizeof(stamp));
    if (AudioUnitRender(unit, &flags, &stamp, 0, frames, list) != noErr) return -1.0f;
    for (float x : left) peak = std::max(peak, std::fabs(x));
  }
  return peak;
}

// Saves the unit's state and lets it go; false when nothing was saved.
inline bool SaveState(AudioUnit unit) {
  CFPropertyListRef state = nullptr;
  UInt32 size = sizeof(state);
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size) != noErr ||
      !state)
    return false;
  CFRelease(state);
  return true;
}

// One whole cycle; false (with what failed on stderr) on any failure.
// whileOpen (when given) runs once the view has drawn, before the unit is
// disposed of; false from it fails the cycle.
inline bool Cycle(const char* path, bool (*whileOpen)() = nullptr) {
  LOADED_BUNDLE bundle;
  if (!Load(path, bundle)) return false;
  OPEN_UNIT open;
  if (!Open(bundle, open)) {
    std::fprintf(stderr, "the unit or its editor view did not open\n");
    return false;
  }
  for (int i = 0; i < 3; ++i) open.view->TimerTick();
  if (whileOpen && !whileOpen()) {
    std::fprintf(stderr, "what ran with the unit open failed\n");
    return false;
  }
  const bool played = PlayNote(open.unit) > 0.0f;
  const bool saved = SaveState(open.unit);
  const bool closed = Close(open);
  const bool unloaded = Unload(bundle);
  if (!played || !saved || !closed || !unloaded) {
    std::fprintf(stderr, "cycle failed: played %d saved %d closed %d unloaded %d\n", played, saved, closed, unloaded);
    return false;
  }
  // Really unloaded: nothing keeps the object in the process.
  if (void* still = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    std::fprintf(stderr, "the bundle stayed loaded after dlclose\n");
    return false;
  }
  return true;
}

// Whether a shared object of that name is in the process.
inline bool IsLoaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Resident memory in kB after the allocator has handed its free memory
// back, so that what is counted is what the process still holds.
inline long ResidentKilobytes() {
  malloc_trim(0);
  long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
  }
  return kb;
}

}  // namespace ReloadCycle
