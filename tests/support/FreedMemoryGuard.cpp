// Linked into every test executable: freed filter memory stays reserved
// with no access for a while (engine/MemoryPool.cpp), so that a stale
// access into it crashes the test instead of reaching the memory mapped
// there next. Set before main, so that the engine, the bundles a test
// loads and the programs it starts all see it; a value the environment
// gives already ("0" turns the guard off) is kept.
#include <cstdlib>

namespace {

const int g_guardFreedMemory = setenv("MORLAVINE_GUARD_FREED_MEMORY", "1", 0);

}  // namespace
