// The instrument's bundle loaded and unloaded again and again by host
// programs (tests/tools/programs), with its editor view open and drawing
// text each time. A host that links none of the drawing libraries sees them
// come and go with the bundle: what the bundle's text drawing put in their
// caches is handed back as they leave, so the host's memory stays put. A
// host that draws text with the same libraries itself keeps its fonts
// working through the bundle's cycles.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>
#include <string>

#include "ToolsTestUtil.h"
#include "tests/support/SanitizedBuild.h"

namespace {
namespace bundle_reload_host_test {

namespace {

// What a host that does not draw links none of.
const char* const DRAWING_LIBRARIES[] = {"libcairo.so", "libfontconfig.so", "libfreetype.so", "libpixman-1.so",
                                         "libX11.so"};

// The shared objects program loads at start, as ldd lists them.
std::string LinkedLibraries(const char* program, const CScratchDir& dir) {
  const RUN ldd = RunCommand("ldd " + Quoted(program), dir, 60);
  EXPECT_EQ(ldd.exitCode, 0) << ldd.err;
  return ldd.out;
}

// Runs a reload host with the data folder in dir.
RUN RunHost(const char* program, const CScratchDir& dir, const std::vector<std::string>& args) {
  std::string command = "MORLAVINE_DATA_DIR=" + Quoted(dir.Path()) + " exec " + Quoted(program) + " " +
                        Quoted(MORLAVINE_BUNDLE_SO);
  for (const std::string& a : args) command += " " + a;
  return RunCommand(command, dir, 300);
}

// Whether a reload host finished its work: it printed `done` (a line that
// says the work was done). A plain build answers exit 0. Under the leak
// checker the drawing libraries' leftovers that no one can hand back (the
// image library allocates at start-up and never frees, 10 kB at each load;
// fontconfig keeps a few blocks of a host's own matching) are reported at
// exit and end the process with a failure: there the report's total must
// stay within a few kB per load of the bundle.
void ExpectFinished(const RUN& run, const char* done, int loads) {
  EXPECT_NE(run.out.find(done), std::string::npos) << run.out << run.err;
#ifdef MORLAVINE_SANITIZED_BUILD
  const size_t report = run.err.find("SUMMARY: AddressSanitizer: ");
  if (run.err.find("LeakSanitizer: detected memory leaks") != std::string::npos && report != std::string::npos) {
    long leaked = -1;
    ASSERT_EQ(std::sscanf(run.err.c_str() + report, "SUMMARY: AddressSanitizer: %ld byte", &leaked), 1) << run.err;
    EXPECT_LT(leaked / loads, 32 * 1024) << run.err;
    return;
  }
#endif
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

}  // namespace

TEST(BundleReloadHost, AHostWithoutTheDrawingLibrariesKeepsItsMemoryOverReloadsThatDrawText) {
  CScratchDir dir;
  const std::string linked = LinkedLibraries(MORLAVINE_BARE_RELOAD_HOST_EXE, dir);
  EXPECT_NE(linked.find("libmorlavine_platform.so"), std::string::npos) << linked;
  for (const char* library : DRAWING_LIBRARIES) EXPECT_EQ(linked.find(library), std::string::npos) << linked;

  // The first cycles fill what the process keeps for good (the C and C++
  // libraries' first use); the growth is measured over the rest.
  const int WARMUP = 3, CYCLES = 20;
  const RUN run = RunHost(MORLAVINE_BARE_RELOAD_HOST_EXE, dir, {std::to_string(WARMUP), std::to_string(CYCLES)});
  ExpectFinished(run, "resident_kb", WARMUP + CYCLES);
  long before = -1, after = -1;
  int measured = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "resident_kb %ld %ld %d", &before, &after, &measured), 3) << run.out;
  ASSERT_EQ(measured, CYCLES);
  ASSERT_GT(before, 0);
  RecordProperty("resident_kb_per_cycle", static_cast<int>((after - before) / CYCLES));
#ifndef MORLAVINE_SANITIZED_BUILD
  // (Under the sanitizers, which keep freed memory aside, the leak
  // checker's report is the measure: ExpectFinished.)
  // About 1.3 MB a cycle when the fonts, glyphs and font caches the editor
  // made stayed behind as the libraries left; what is left now is under
  // 40 kB (an image library's start-up allocations, which it never frees).
  EXPECT_LT((after - before) / CYCLES, 96) << "resident growth per cycle in kB (" << before << " -> " << after
                                           << ")";
#endif
}

TEST(BundleReloadHost, AHostDrawingTextWithTheSameLibrariesKeepsItsFontsThroughTheBundlesReloads) {
  CScratchDir dir;
  const std::string linked = LinkedLibraries(MORLAVINE_CAIRO_RELOAD_HOST_EXE, dir);
  ASSERT_NE(linked.find("libcairo.so"), std::string::npos) << linked;
  ASSERT_NE(linked.find("libfontconfig.so"), std::string::npos) << linked;
  const RUN run = RunHost(MORLAVINE_CAIRO_RELOAD_HOST_EXE, dir, {"4"});
  ExpectFinished(run, "host text drawn the same: yes", 4);
}

TEST(BundleReloadHost, AnObjectLoadedAfterTheBundleKeepsItsFontsWhenTheBundleLeaves) {
  // The drawing libraries come in with the bundle; a library loaded after
  // it draws text with them and still uses them once the bundle is gone.
  CScratchDir dir;
  const RUN run =
      RunHost(MORLAVINE_BARE_RELOAD_HOST_EXE, dir, {"--text-library", Quoted(MORLAVINE_HOST_TEXT_LIBRARY)});
  ExpectFinished(run, "library text drawn the same: yes", 1);
}

}  // namespace bundle_reload_host_test
}  // namespace
