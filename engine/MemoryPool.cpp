#include "engine/MemoryPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/BuildCancel.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORLAVINE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(MORLAVINE_ADDRESS_SANITIZER)
#define MORLAVINE_ADDRESS_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORLAVINE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(MORLAVINE_THREAD_SANITIZER)
#define MORLAVINE_THREAD_SANITIZER 1
#endif
#ifdef MORLAVINE_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

const size_t CACHE_LINE = 64;
const size_t CHUNK_ROOM = CMemoryPool::MAX_CHUNKS;  // growths the chunk list holds without reallocating
const size_t PAGE = 4096;

#ifdef MORLAVINE_ADDRESS_SANITIZER
// Under the address sanitizer every block is followed by a poisoned line:
// a write past a block (a filter's, or a clear's) is reported rather than
// landing in the neighbour's memory.
const size_t RED_ZONE = CACHE_LINE;
#else
const size_t RED_ZONE = 0;
#endif

size_t Stride(unsigned int blockSize) {
  return (static_cast<size_t>(blockSize ? blockSize : 1) + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE + RED_ZONE;
}

// Under the address sanitizer, the bytes behind each block of a chunk up
// to the next block: poisoned when the chunk is allocated (poison true),
// lifted again before it is freed, so that a mapping placed there later
// finds no stale poison. Only the gaps: nothing else in a chunk is
// poisoned, and lifting the poison of the whole range would write the
// shadow of every block, mapping in shadow pages the blocks never needed
// (an eighth of the chunk; a page fault for each).
void MarkGaps(char* chunk, size_t stride, size_t count, unsigned int blockSize, bool poison) {
#ifdef MORLAVINE_ADDRESS_SANITIZER
  for (size_t i = 0; i < count; ++i) {
    char* gap = chunk + i * stride + blockSize;
    if (poison)
      ASAN_POISON_MEMORY_REGION(gap, stride - blockSize);
    else
      ASAN_UNPOISON_MEMORY_REGION(gap, stride - blockSize);
  }
#else
  (void)chunk, (void)stride, (void)count, (void)blockSize, (void)poison;
#endif
}

// Freed chunks kept out of reach. With the guard on, a freed chunk's range
// stays reserved with no access, its pages given back to the system, so
// that a stale pointer into it faults at once; unmapped, the range would
// soon be handed to the next mapping (another pool's chunk), where a stale
// access reads or writes that memory unnoticed. The guard is on in builds
// with the address or thread sanitizer, and where the environment variable
// MORLAVINE_GUARD_FREED_MEMORY is set to anything but "0" (the test
// support sets it for every test program, and with it for the bundles they
// load and the programs they start); never otherwise.
//
// The last QUARANTINE_SLOTS chunks freed are kept so, at most
// QUARANTINE_BYTES of address space; the older ones are unmapped. Each
// slot holds a chunk's page number and page count in one word, exchanged
// with relaxed atomics: no lock, so that the frees of two threads are not
// ordered for the thread sanitizer by the guard itself.
const size_t QUARANTINE_SLOTS = 64;
const size_t QUARANTINE_BYTES = size_t(16) << 30;
const unsigned int QUARANTINE_COUNT_BITS = 29;  // pages of a chunk; the rest of the word its page number

std::atomic<uint64_t> g_quarantine[QUARANTINE_SLOTS];
std::atomic<size_t> g_quarantineNext{0};
std::atomic<size_t> g_quarantineBytes{0};

bool FreedChunksGuarded() {
#if defined(MORLAVINE_ADDRESS_SANITIZER) || defined(MORLAVINE_THREAD_SANITIZER)
  return true;
#else
  static const bool guarded = []() {
    const char* v = std::getenv("MORLAVINE_GUARD_FREED_MEMORY");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return guarded;
#endif
}

// Unmaps a chunk a quarantine slot held (0: none).
void UnmapQuarantined(uint64_t slot) {
  if (slot == 0) return;
  const uint64_t pages = slot & ((uint64_t(1) << QUARANTINE_COUNT_BITS) - 1);
  const uintptr_t start = static_cast<uintptr_t>(slot >> QUARANTINE_COUNT_BITS) * PAGE;
  g_quarantineBytes.fetch_sub(pages * PAGE, std::memory_order_relaxed);
  munmap(reinterpret_cast<void*>(start), pages * PAGE);
}

// Replaces the chunk's mapping by one with no access and no memory, and
// keeps it among the most recently freed; false (nothing done) when the
// chunk cannot be kept so.
bool Quarantine(char* chunk, size_t bytes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(chunk);
  const uint64_t pages = (bytes + PAGE - 1) / PAGE;
  const uint64_t page = start / PAGE;
  if (start % PAGE != 0 || pages >= (uint64_t(1) << QUARANTINE_COUNT_BITS) ||
      page >= (uint64_t(1) << (64 - QUARANTINE_COUNT_BITS)))
    return false;
  if (mmap(chunk, pages * PAGE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) ==
      MAP_FAILED)
    return false;
  g_quarantineBytes.fetch_add(pages * PAGE, std::memory_order_relaxed);
  const size_t at = g_quarantineNext.fetch_add(1, std::memory_order_relaxed);
  UnmapQuarantined(g_quarantine[at % QUARANTINE_SLOTS].exchange((page << QUARANTINE_COUNT_BITS) | pages,
                                                                std::memory_order_relaxed));
  // Past the address space allowed, the oldest go (the slots after this
  // one), never the chunk just kept.
  for (size_t k = 1; k < QUARANTINE_SLOTS && g_quarantineBytes.load(std::memory_order_relaxed) > QUARANTINE_BYTES;
       ++k)
    UnmapQuarantined(g_quarantine[(at + k) % QUARANTINE_SLOTS].exchange(0, std::memory_order_relaxed));
  return true;
}

// Frees a chunk of count blocks of blockSize bytes, stride apart, first
// lifting its poison.
void FreeChunk(char* chunk, size_t stride, size_t count, unsigned int blockSize) {
  if (!chunk) return;
  MarkGaps(chunk, stride, count, blockSize, false);
  if (FreedChunksGuarded() && Quarantine(chunk, stride * count)) return;
  munmap(chunk, stride * count);
}

// A new chunk of count blocks of blockSize bytes, stride apart, owned by
// the pointer (and any pins sharing it); null when the system refused it.
// A mapping of its own, whatever its size: its pages are the system's
// until written (as a large malloc's are), it goes back whole when freed,
// and it may take huge pages (AdviseWhole) without touching any other
// allocation's.
std::shared_ptr<char> NewChunk(size_t stride, size_t count, unsigned int blockSize) {
  if (count == 0 || stride > SIZE_MAX / count) return nullptr;
  void* memory = mmap(nullptr, stride * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  char* chunk = static_cast<char*>(memory);
  MarkGaps(chunk, stride, count, blockSize, true);
  try {
    return std::shared_ptr<char>(chunk, [stride, count, blockSize](char* c) { FreeChunk(c, stride, count, blockSize); });
  } catch (const std::bad_alloc&) {
    return nullptr;  // the chunk was freed by its deleter
  }
}

// A chunk whose blocks are all to be mapped in whole (a comb's delay lines
// run through them): the system may back it with huge pages, so that
// mapping it in takes one fault per 2 MB rather than per page (the
// interior of the chunk that huge pages align with; the rest as before).
// Never for a chunk mapped in only at the head of each block: a huge page
// would make all of it resident.
void AdviseWhole(char* chunk, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (chunk && bytes) madvise(chunk, bytes, MADV_HUGEPAGE);
#else
  (void)chunk, (void)bytes;
#endif
}

std::atomic<unsigned long long> g_generation{0};

unsigned long long NextGeneration() { return g_generation.fetch_add(1, std::memory_order_relaxed) + 1; }

// Counts the bytes a loop has mapped in and, every few MB, asks whether the
// build on this thread is cancelled (the loop then stops: the pages left
// out are only not mapped in ahead).
class CCancelPoint {
 public:
  bool Cancelled(size_t bytes) {
    m_bytes += bytes;
    if (m_bytes < CBuildCancel::STRIDE_BYTES) return false;
    m_bytes = 0;
    return CBuildCancel::Requested();
  }

 private:
  size_t m_bytes = 0;
};

// The address sanitizer reads a shadow byte at every access: the pages of
// a span's shadow are mapped in as well, by reading them as its checks do
// (the span's own bytes are not read).
void MapShadow(const void* start, size_t bytes) {
#ifdef MORLAVINE_ADDRESS_SANITIZER
  if (start && bytes) __asan_region_is_poisoned(const_cast<void*>(start), bytes);
#else
  (void)start, (void)bytes;
#endif
}

// Maps in every page of bytes at start by rewriting one byte of each with
// the value it holds: nothing changes.
void RewritePages(void* start, size_t bytes) {
  if (!start || bytes == 0) return;
  volatile char* p = static_cast<char*>(start);
  CCancelPoint cancel;
  for (size_t offset = 0; offset < bytes; offset += PAGE) {
    p[offset] = p[offset];
    if (cancel.Cancelled(PAGE)) return;
  }
  p[bytes - 1] = p[bytes - 1];
  MapShadow(start, bytes);
}

// The same while another thread may write the bytes: an atomic
// read-modify-write that adds nothing to each byte is a write to its page
// that loses none of that thread's. Each page's first byte (or start, in
// the first page) is the one rewritten.
void RewritePagesShared(char* start, size_t bytes) {
  if (!start || bytes == 0) return;
  CCancelPoint cancel;
  const uintptr_t first = reinterpret_cast<uintptr_t>(start);
  const uintptr_t end = first + bytes;
  for (uintptr_t at = first; at < end; at = (at / PAGE + 1) * PAGE) {
    __atomic_fetch_or(reinterpret_cast<unsigned char*>(at), static_cast<unsigned char>(0), __ATOMIC_RELAXED);
    if (cancel.Cancelled(PAGE)) return;
  }
  MapShadow(start, bytes);
}

// The bytes of a block that the k-th of a spans pattern covers.
size_t SpanOf(const unsigned int* spans, unsigned int period, size_t k, unsigned int blockSize) {
  const unsigned int bytes = spans[k % period];
  return (bytes == 0 || bytes > blockSize) ? blockSize : bytes;
}

}  // namespace

CMemoryPool::CGrowth::~CGrowth() = default;

bool CMemoryPool::PrepareGrowth(unsigned int blockSize, size_t held, unsigned int total, CGrowth& growth,
                                unsigned int mapBytes) {
  if (blockSize == 0 || total <= held) return true;
  const size_t count = total - held;
  const size_t stride = Stride(blockSize);
  std::shared_ptr<char> memory = NewChunk(stride, count, blockSize);
  if (!memory) return false;
  char* chunk = memory.get();
  try {
    // Room for every block of the grown pool (and a few growths of the
    // render thread's own): Release never reallocates.
    growth.m_free.reserve(2 * static_cast<size_t>(total));
    growth.m_inUse.reserve(2 * static_cast<size_t>(total));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (mapBytes > 0) {
    // The chunk is this thread's alone until it is adopted.
    const size_t bytes = mapBytes < blockSize ? mapBytes : blockSize;
    if (bytes == blockSize) AdviseWhole(chunk, stride * count);
    for (size_t i = 0; i < count && !CBuildCancel::Requested(); ++i) MapInSpan(chunk + i * stride, bytes);
  }
  growth.m_blockSize = blockSize;
  growth.m_memory = std::move(memory);
  growth.m_chunk = chunk;
  growth.m_stride = stride;
  growth.m_count = count;
  return true;
}

bool CMemoryPool::AdoptGrowth(CGrowth& growth) {
  if (!growth.m_chunk || growth.m_blockSize != m_blockSize || m_chunks.size() >= m_chunks.capacity()) return false;
  const size_t count = growth.m_count;
  const size_t total = GetTotalCount() + count;
  if (growth.m_free.capacity() < total || growth.m_inUse.capacity() < m_inUse.size() + count) return false;
  std::vector<void*>& blocks = growth.m_free;
  blocks.clear();
  // Allocate takes from the back: the new blocks go in front, the first
  // block of the chunk nearest the ones already there.
  for (size_t i = 0; i < count; ++i) blocks.push_back(growth.m_chunk + (count - 1 - i) * growth.m_stride);
  blocks.insert(blocks.end(), m_free.begin(), m_free.end());
  m_free.swap(blocks);
  std::vector<unsigned char>& flags = growth.m_inUse;
  flags.assign(m_inUse.begin(), m_inUse.end());
  flags.resize(m_inUse.size() + count, 0);
  m_inUse.swap(flags);
  m_chunks.push_back(CHUNK{growth.m_chunk, growth.m_stride, count, m_inUse.size() - count, std::move(growth.m_memory)});
  growth.m_memory.reset();
  growth.m_chunk = nullptr;
  growth.m_count = 0;
  return true;
}

void CMemoryPool::CollectNext(unsigned int count, const unsigned int* spans, unsigned int period,
                              std::vector<PAGE_SPAN>& out) const {
  if (!spans || period == 0) return;
  const size_t n = count < m_free.size() ? count : m_free.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t span = SpanOf(spans, period, k, m_blockSize);
    if (span) out.push_back(PAGE_SPAN{m_free[m_free.size() - 1 - k], span});
  }
}

void CMemoryPool::MapInBeside(const std::vector<PAGE_SPAN>& spans, size_t skip) {
  for (const PAGE_SPAN& s : spans) {
    if (s.bytes > skip) RewritePagesShared(static_cast<char*>(s.start) + skip, s.bytes - skip);
    if (CBuildCancel::Requested()) return;  // the pages left out only are not mapped in ahead
  }
}

void CMemoryPool::TouchSpans(const std::vector<PAGE_SPAN>& spans) {
  for (const PAGE_SPAN& s : spans) RewritePages(s.start, s.bytes);
}

void CMemoryPool::MapInSpan(void* start, size_t bytes) { RewritePages(start, bytes); }

void CMemoryPool::Pin(PINS& out) const {
  for (const CHUNK& c : m_chunks)
    if (out.size() < out.capacity()) out.push_back(c.memory);
}

void CMemoryPool::MapInFree(unsigned int bytes) {
  if (bytes == 0) return;
  const size_t span = bytes < m_blockSize ? bytes : m_blockSize;
  if (span == m_blockSize)
    for (const CHUNK& c : m_chunks) AdviseWhole(c.base, c.stride * c.count);
  for (void* block : m_free) {
    MapInSpan(block, span);
    if (CBuildCancel::Requested()) return;
  }
}

CMemoryPool::CMemoryPool() : m_generation(NextGeneration()) {}

CMemoryPool::~CMemoryPool() { ReleaseAll(); }

void CMemoryPool::SetCapacity(unsigned int blockSize, unsigned int count) {
  ReleaseAll();
  m_blockSize = blockSize;
  m_growth = count;
  if (count == 0) return;
  // Reserve room for the in-use list and a few growths up front so that
  // Allocate/Release on the render thread normally need no reallocation.
  m_free.reserve(count * 4);
  m_inUse.reserve(count * 4);
  m_chunks.reserve(CHUNK_ROOM);
  _AddBlocks(count);
}

void CMemoryPool::_AddBlocks(unsigned int count) {
  // Blocks start on cache lines (and so keep malloc's alignment).
  const size_t stride = Stride(m_blockSize);
  // Growth doubles, so the chunk list fills only after more blocks than
  // any address space holds; past that the pool stops growing.
  if (count > 0 && m_chunks.size() < m_chunks.capacity()) {
    // A growth the system cannot give is left out rather than handed out
    // as null delay lines.
    std::shared_ptr<char> chunk = NewChunk(stride, count, m_blockSize);
    if (chunk) {
      char* base = chunk.get();
      _AddChunk(std::move(chunk), stride, count);
      for (unsigned int i = 0; i < count; ++i) m_free.push_back(base + i * stride);
    }
  }
  // The free list may come to hold every block: with room for all of them,
  // Release (which runs when a voice is deleted inside a block) never
  // reallocates.
  const size_t total = GetTotalCount();
  if (m_free.capacity() < total) m_free.reserve(total);
}

void CMemoryPool::_AddChunk(std::shared_ptr<char> chunk, size_t stride, size_t count) {
  char* base = chunk.get();
  m_chunks.push_back(CHUNK{base, stride, count, m_inUse.size(), std::move(chunk)});
  m_inUse.resize(m_inUse.size() + count, 0);
}

long CMemoryPool::_IndexOf(const void* block) const {
  const char* p = static_cast<const char*>(block);
  for (const CHUNK& c : m_chunks) {
    if (p < c.base) continue;
    const size_t offset = static_cast<size_t>(p - c.base);
    if (offset >= c.stride * c.count || offset % c.stride != 0) continue;
    return static_cast<long>(c.first + offset / c.stride);
  }
  return -1;
}

bool CMemoryPool::Reserve(unsigned int total) {
  if (total <= GetTotalCount() || m_blockSize == 0) return true;
  if (m_chunks.size() >= m_chunks.capacity()) return false;
  CGrowth growth;
  return PrepareGrowth(m_blockSize, GetTotalCount(), total, growth) && AdoptGrowth(growth);
}

void CMemoryPool::Touch(unsigned int count, unsigned int bytes) { Touch(count, &bytes, 1); }

void CMemoryPool::Touch(unsigned int count, const unsigned int* spans, unsigned int period) {
  if (!spans || period == 0) return;
  size_t n = count < m_free.size() ? count : m_free.size();
  CCancelPoint cancel;
  for (size_t k = 0; k < n; ++k) {
    const size_t span = SpanOf(spans, period, k, m_blockSize);
    volatile char* block = static_cast<char*>(m_free[m_free.size() - 1 - k]);
    for (size_t offset = 0; offset < span; offset += PAGE) {
      block[offset] = 0;
      if (cancel.Cancelled(PAGE)) return;
    }
    if (span) block[span - 1] = 0;
  }
}

void CMemoryPool::TouchHandedOut(void* block) {
  const long index = block ? _IndexOf(block) : -1;
  if (index < 0 || !m_inUse[static_cast<size_t>(index)]) return;
  RewritePages(block, m_blockSize);
}

void CMemoryPool::Grow() {
  if (m_growth == 0) return;
  _AddBlocks(m_growth);
  m_growth *= 2;
}

void* CMemoryPool::Allocate() {
  if (m_free.empty()) Grow();
  if (m_free.empty()) return nullptr;
  void* block = m_free.back();
  m_free.pop_back();
  m_inUse[static_cast<size_t>(_IndexOf(block))] = 1;
  ++m_usedCount;
  return block;
}

void CMemoryPool::Release(void* block) {
  if (!block) return;
  const long index = _IndexOf(block);
  // Not handed out by this pool (or released twice).
  if (index < 0 || !m_inUse[static_cast<size_t>(index)]) return;
  m_inUse[static_cast<size_t>(index)] = 0;
  --m_usedCount;
  m_free.push_back(block);
}

void CMemoryPool::ReleaseAll() {
  // Each chunk is freed here, or by the last pin that shares it.
  m_chunks.clear();
  m_generation = NextGeneration();
  m_free.clear();
  m_inUse.clear();
  m_usedCount = 0;
}

void CMemoryPool::Swap(CMemoryPool& other) noexcept {
  std::swap(m_generation, other.m_generation);
  std::swap(m_blockSize, other.m_blockSize);
  std::swap(m_growth, other.m_growth);
  m_free.swap(other.m_free);
  m_inUse.swap(other.m_inUse);
  std::swap(m_usedCount, other.m_usedCount);
  m_chunks.swap(other.m_chunks);
}
