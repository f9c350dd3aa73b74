#pragma once
// Whether every page of a span of memory is resident (mapped in), as the
// system tells it (mincore): what a render writing there would not fault.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline bool AllResident(const void* start, size_t bytes) {
  if (!start || bytes == 0) return true;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) / page * page;
  std::vector<unsigned char> in((end - first) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return false;
  for (unsigned char v : in)
    if (!(v & 1)) return false;
  return true;
}
