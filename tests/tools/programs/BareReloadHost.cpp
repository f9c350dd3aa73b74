// A host that links only what a host links (the C and C++ libraries, the
// dynamic loader and the platform library): the instrument's drawing
// libraries come into its process with the bundle and leave with it. It
// runs reload cycles (ReloadCycle.h) and prints its resident memory after
// the first cycles and after the rest:
//
//   morlavine-bare-reload-host BUNDLE.so WARMUP CYCLES
//   -> "resident_kb <after warm-up> <after all cycles> <measured cycles>"
//
// With a text library (HostTextLibrary.cpp) instead, it runs one cycle in
// which that library is loaded once the bundle's view has drawn and draws
// text with the drawing libraries the bundle brought in, holds its fonts
// while the bundle is unloaded and draws the same text again afterwards:
//
//   morlavine-bare-reload-host BUNDLE.so --text-library LIBRARY.so
//   -> "library text drawn the same: yes|no"
//
// Exit 0 when every cycle ran (and the library's text drew the same), 1
// when one failed, 2 on bad arguments, 3 when the drawing libraries were in
// the process beforehand or stayed after a cycle (then the run does not
// show what it is meant to), 4 when the library's text drew differently.
// The lines are flushed as they are printed: a leak checker's report at
// exit ends the process before the C library would flush them.
#include "tests/support/ReloadCycle.h"

namespace {

// The drawing libraries of the bundle's editor that must not be in this
// process except while the bundle is.
const char* const DRAWING_LIBRARIES[] = {"libcairo.so.2", "libfontconfig.so.1", "libfreetype.so.6",
                                         "libpixman-1.so.0"};

bool AnyDrawingLibraryLoaded() {
  for (const char* name : DRAWING_LIBRARIES)
    if (ReloadCycle::IsLoaded(name)) {
      std::fprintf(stderr, "%s is loaded\n", name);
      return true;
    }
  return false;
}

const char* g_textLibraryPath = nullptr;
void* g_textLibrary = nullptr;

// Loads the text library and has it draw; run while the bundle is loaded.
bool BeginLibraryText() {
  g_textLibrary = dlopen(g_textLibraryPath, RTLD_NOW | RTLD_LOCAL);
  if (!g_textLibrary) {
    std::fprintf(stderr, "cannot load %s: %s\n", g_textLibraryPath, dlerror());
    return false;
  }
  auto begin = reinterpret_cast<int (*)()>(dlsym(g_textLibrary, "MorlavineHostTextBegin"));
  return begin && begin();
}

int RunWithTextLibrary(const char* bundle) {
  if (!ReloadCycle::Cycle(bundle, BeginLibraryText)) return 1;
  auto end = reinterpret_cast<int (*)()>(dlsym(g_textLibrary, "MorlavineHostTextEnd"));
  const bool same = end && end();
  std::printf("library text drawn the same: %s\n", same ? "yes" : "no");
  std::fflush(stdout);
  dlclose(g_textLibrary);
  if (AnyDrawingLibraryLoaded()) return 3;
  return same ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[2], "--text-library") == 0) {
    if (AnyDrawingLibraryLoaded()) return 3;
    g_textLibraryPath = argv[3];
    return RunWithTextLibrary(argv[1]);
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BUNDLE.so WARMUP CYCLES\n", argv[0]);
    return 2;
  }
  const char* bundle = argv[1];
  const int warmup = std::atoi(argv[2]);
  const int cycles = std::atoi(argv[3]);
  if (warmup < 0 || cycles < 1) return 2;
  if (AnyDrawingLibraryLoaded()) return 3;
  for (int i = 0; i < warmup; ++i) {
    if (!ReloadCycle::Cycle(bundle)) return 1;
    if (AnyDrawingLibraryLoaded()) return 3;
  }
  const long before = ReloadCycle::ResidentKilobytes();
  for (int i = 0; i < cycles; ++i) {
    if (!ReloadCycle::Cycle(bundle)) return 1;
    if (AnyDrawingLibraryLoaded()) return 3;
  }
  const long after = ReloadCycle::ResidentKilobytes();
  std::printf("resident_kb %ld %ld %d\n", before, after, cycles);
  std::fflush(stdout);
  return 0;
}
