#pragma once
// Counts heap allocations (every form of the global operator new, and any
// allocator hook that calls CAllocationScope::Note) made on any thread
// while a scope is armed.
//
// The counting operator new lives in AllocationCounter.inc: an executable
// that counts includes it from exactly one of its source files. It is kept
// out of the support library so that no other test executable has its
// operator new replaced (which would also hide new/delete from the address
// sanitizer there).

#include <cstddef>

class CAllocationScope {
 public:
  // Whose allocations count: any thread's, or only the arming thread's (a
  // render thread's, while other threads of the program allocate).
  enum THREADS { ANY_THREAD, THIS_THREAD };
  explicit CAllocationScope(THREADS threads = ANY_THREAD);  // zeroes the counts and arms
  ~CAllocationScope();  // disarms
  CAllocationScope(const CAllocationScope&) = delete;
  CAllocationScope& operator=(const CAllocationScope&) = delete;
  // Allocations counted since this scope armed.
  unsigned long Count() const;
  // Frees of memory (every form of the global operator delete, not null)
  // counted since this scope armed.
  unsigned long Frees() const;
  // The largest single request among them, in bytes (0 for Note).
  std::size_t LargestBytes() const;
  // Counts one allocation made outside operator new (a library's own
  // allocator hook), when armed.
  static void Note();
};
