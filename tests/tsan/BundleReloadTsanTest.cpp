// The instrument's bundle loaded and unloaded as a host that rescans its
// plug-ins does: dlopen, register the entry, a unit with its editor view,
// dispose, release, dlclose, again and again. What the bundle allocated
// goes with it (LeakSanitizer reports nothing in a sanitizer build; in a
// plain build the process's resident memory stays put), and no registration
// is left pointing into an unloaded copy: with two copies loaded, the one
// left after the other is unloaded is the one found and it plays.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/au/AUSynthEntry.h"
#include "platform/au/AUCocoaUI.h"
#include "platform/au/AUComponent.h"
#include "tests/support/TempDataDir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORLAVINE_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORLAVINE_SANITIZED_BUILD 1
#endif
#endif

namespace {

struct LOADED_BUNDLE {
  void* handle = nullptr;
  AudioComponentEntryProc entry = nullptr;
  AudioComponent component = nullptr;
};

// Opens the shared object at path and registers its entry, as a host does.
bool LoadBundle(const std::string& path, LOADED_BUNDLE& out) {
  out.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!out.handle) return false;
  out.entry = reinterpret_cast<AudioComponentEntryProc>(dlsym(out.handle, "CAUSynthEntry"));
  if (!out.entry) return false;
  const AudioComponentDescription desc = CAUSynthDescription();
  out.component = AudioComponentRegister(&desc, "Morlavine", 0x10401, out.entry);
  return out.component != nullptr;
}

// Renders one block of a held note; the peak of the left channel.
float RenderNote(AudioUnit unit) {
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

// The unit's editor view, made through its Cocoa-view property and the
// process's view-class registry; null when that fails.
IAUCocoaView* OpenView(AudioUnit unit, IAUCocoaUIBase*& factory) {
  factory = nullptr;
  AudioUnitCocoaViewInfo info;
  UInt32 size = sizeof(info);
  if (AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) != noErr)
    return nullptr;
  char name[128] = "";
  char binary[4096] = "";
  CFStringGetCString(info.mCocoaAUViewClass[0], name, sizeof(name), kCFStringEncodingUTF8);
  if (CFStringRef path = CFURLCopyFileSystemPath(info.mCocoaAUViewBundleLocation, kCFURLPOSIXPathStyle)) {
    CFStringGetCString(path, binary, sizeof(binary), kCFStringEncodingUTF8);
    CFRelease(path);
  }
  CFRelease(info.mCocoaAUViewClass[0]);
  CFRelease(info.mCocoaAUViewBundleLocation);
  factory = AUCocoaUIClassCreate(binary, name);
  return factory ? factory->UiViewForAudioUnit(unit, 0, 0) : nullptr;
}

// One cycle of a host's rescan: load, a unit with its editor open, ticks,
// a note played, dispose, view released, unregistered, unloaded.
void LoadUseAndUnload(const std::string& path) {
  LOADED_BUNDLE bundle;
  ASSERT_TRUE(LoadBundle(path, bundle)) << dlerror();
  AudioUnit unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(bundle.component, &unit), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  IAUCocoaUIBase* factory = nullptr;
  IAUCocoaView* view = OpenView(unit, factory);
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 3; ++i) view->TimerTick();
  EXPECT_GT(RenderNote(unit), 0.0f);
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
  delete view;
  delete factory;
  EXPECT_EQ(AudioComponentUnregister(bundle.component), noErr);
  ASSERT_EQ(dlclose(bundle.handle), 0);
  // Really unloaded: nothing keeps the object in the process.
  void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(still, nullptr);
  if (still) dlclose(still);
}

// Resident memory after the allocator has handed its free memory back, so
// that what is counted is what the process still holds.
long ResidentKilobytes() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A copy of the bundle's shared object in folder, under name.
std::string CopyBundle(const std::string& folder, const char* name) {
  const std::string target = folder + "/" + name;
  std::ifstream in(MORLAVINE_BUNDLE_SO, std::ios::binary);
  std::ofstream out(target, std::ios::binary);
  out << in.rdbuf();
  return out.good() ? target : std::string();
}

}  // namespace

TEST(BundleReloadTsan, LoadUnloadCyclesWithAnEditorViewReleaseWhatTheBundleHeld) {
  CTempDataDir data;
  ASSERT_TRUE(data.Valid());
  // The first cycles fill the process's own lasting caches (fonts, the
  // system libraries' first use); the growth is measured after them.
  LoadUseAndUnload(MORLAVINE_BUNDLE_SO);
  LoadUseAndUnload(MORLAVINE_BUNDLE_SO);
  const long before = ResidentKilobytes();
  const int CYCLES = 10;
  for (int i = 0; i < CYCLES; ++i) LoadUseAndUnload(MORLAVINE_BUNDLE_SO);
  const long after = ResidentKilobytes();
  RecordProperty("resident_kb_per_cycle", static_cast<int>((after - before) / CYCLES));
#ifndef MORLAVINE_SANITIZED_BUILD
  // Sanitizer runtimes keep freed memory in quarantine and shadow it; there
  // LeakSanitizer's report at exit is the measure.
  ASSERT_GT(before, 0);
  // A cycle held about 12 MB when the drawn images outlived the bundle.
  EXPECT_LT((after - before) / CYCLES, 256) << "resident growth per cycle in kB (" << before << " -> " << after
                                             << ")";
#else
  (void)before;
  (void)after;
#endif
}

TEST(BundleReloadTsan, SecondCopyIsFoundAndPlaysAfterTheFirstIsUnloaded) {
  CTempDataDir data;
  ASSERT_TRUE(data.Valid());
  const std::string firstPath = CopyBundle(data.Path(), "First.so");
  const std::string secondPath = CopyBundle(data.Path(), "Second.so");
  ASSERT_FALSE(firstPath.empty());
  ASSERT_FALSE(secondPath.empty());
  LOADED_BUNDLE first, second;
  ASSERT_TRUE(LoadBundle(firstPath, first)) << dlerror();
  ASSERT_TRUE(LoadBundle(secondPath, second)) << dlerror();
  ASSERT_NE(first.entry, second.entry);
  ASSERT_NE(first.component, second.component);

  // The first copy is unloaded without its host unregistering it: the
  // bundle removes its own registration as it goes.
  ASSERT_EQ(dlclose(first.handle), 0);
  const AudioComponentDescription desc = CAUSynthDescription();
  bool foundSecond = false;
  for (AudioComponent c = AudioComponentFindNext(nullptr, &desc); c; c = AudioComponentFindNext(c, &desc)) {
    EXPECT_NE(c, first.component);
    if (c == second.component) foundSecond = true;
  }
  EXPECT_TRUE(foundSecond);
  // The stale handle makes no instance (its entry is gone); the live copy
  // opens and plays.
  AudioUnit stale = nullptr;
  EXPECT_NE(AudioComponentInstanceNew(first.component, &stale), noErr);
  EXPECT_EQ(stale, nullptr);
  AudioUnit unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(second.component, &unit), noErr);
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  EXPECT_GT(RenderNote(unit), 0.0f);
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);

  // Loading the first copy again registers it again.
  LOADED_BUNDLE again;
  ASSERT_TRUE(LoadBundle(firstPath, again)) << dlerror();
  ASSERT_EQ(AudioComponentInstanceNew(again.component, &unit), noErr);
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
  EXPECT_EQ(AudioComponentUnregister(again.component), noErr);
  EXPECT_NE(AudioComponentUnregister(again.component), noErr);
  EXPECT_EQ(AudioComponentUnregister(second.component), noErr);
  EXPECT_EQ(dlclose(again.handle), 0);
  EXPECT_EQ(dlclose(second.handle), 0);
}
