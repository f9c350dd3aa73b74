// The instrument's bundle loaded and unloaded as a host that rescans its
// plug-ins does: dlopen, register the entry, a unit with its editor view,
// dispose, release, dlclose, again and again. What the bundle allocated
// goes with it (LeakSanitizer reports nothing in a sanitizer build; in a
// plain build the process's resident memory stays put), and no registration
// is left pointing into an unloaded copy: with two copies loaded, the one
// left after the other is unloaded is the one found and it plays.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ReloadCycle.h"
#include "tests/support/SanitizedBuild.h"
#include "tests/support/TempDataDir.h"

namespace {
namespace bundle_reload_tsan_test {

namespace {

using ReloadCycle::LOADED_BUNDLE;

// One cycle of a host's rescan: load, a unit with its editor open, ticks,
// a note played, the state saved, dispose, view released, unregistered,
// unloaded (what failed goes to stderr).
void LoadUseAndUnload(const std::string& path) { ASSERT_TRUE(ReloadCycle::Cycle(path.c_str())); }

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
  const long before = ReloadCycle::ResidentKilobytes();
  const int CYCLES = 10;
  for (int i = 0; i < CYCLES; ++i) LoadUseAndUnload(MORLAVINE_BUNDLE_SO);
  const long after = ReloadCycle::ResidentKilobytes();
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
  ASSERT_TRUE(ReloadCycle::Load(firstPath.c_str(), first));
  ASSERT_TRUE(ReloadCycle::Load(secondPath.c_str(), second));
  ASSERT_NE(first.entry, second.entry);
  ASSERT_NE(first.component, second.component);

  // The first copy is unloaded without its host unregistering it: the
  // bundle removes its own registration as it goes.
  ASSERT_EQ(dlclose(first.handle), 0);
  const AudioComponentDescription desc = ReloadCycle::Description();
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
  EXPECT_GT(ReloadCycle::PlayNote(unit), 0.0f);
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);

  // Loading the first copy again registers it again.
  LOADED_BUNDLE again;
  ASSERT_TRUE(ReloadCycle::Load(firstPath.c_str(), again));
  ASSERT_EQ(AudioComponentInstanceNew(again.component, &unit), noErr);
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
  EXPECT_EQ(AudioComponentUnregister(again.component), noErr);
  EXPECT_NE(AudioComponentUnregister(again.component), noErr);
  EXPECT_EQ(AudioComponentUnregister(second.component), noErr);
  EXPECT_EQ(dlclose(again.handle), 0);
  EXPECT_EQ(dlclose(second.handle), 0);
}

}  // namespace bundle_reload_tsan_test
}  // namespace
