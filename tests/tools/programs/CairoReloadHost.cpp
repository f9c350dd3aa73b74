// A host that draws text with cairo and fontconfig itself (HostText.h),
// around reload cycles of the instrument's bundle (ReloadCycle.h): the
// bundle shares the host's copies of those libraries, and what it releases
// as it is unloaded must leave the host's own fonts working.
//
//   morlavine-cairo-reload-host BUNDLE.so CYCLES
//
// Exit 0 when every cycle ran and the host's text drew the same after them
// as before, 1 when a cycle failed, 2 on bad arguments, 4 when the host's
// own fonts did not open or drew differently. The last line is flushed as
// it is printed: a leak checker's report at exit ends the process before the
// C library would flush it.
#include "HostText.h"
#include "tests/support/ReloadCycle.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BUNDLE.so CYCLES\n", argv[0]);
    return 2;
  }
  const int cycles = std::atoi(argv[2]);
  if (cycles < 1) return 2;
  if (!HostText::Begin()) return 4;
  for (int i = 0; i < cycles; ++i)
    if (!ReloadCycle::Cycle(argv[1])) return 1;
  const bool same = HostText::End();
  std::printf("host text drawn the same: %s\n", same ? "yes" : "no");
  std::fflush(stdout);
  return same ? 0 : 4;
}
