#pragma once
// A pool of fixed-size raw memory blocks for per-voice filter state. It grows
// in doubling steps and gives memory back to the system only as a whole.
// Each growth takes one allocation that its blocks are cut from: the system
// maps pages in only when a block is first written, so blocks that no voice
// ever fills (a patch without filters) cost no memory and no page faults.
//
// Pages are mapped in ahead by writing to each of them: a page the system
// only populated without a write (madvise) can still cost tens of
// microseconds at its first write on a virtual machine, whose host backs
// the page then, and that write would come inside a block.
//
// In test builds (the sanitizers', or with MORLAVINE_GUARD_FREED_MEMORY set
// in the environment) the range of a freed allocation stays reserved for a
// while with no access, so that a stale pointer into it faults rather than
// reaching the memory mapped there next (MemoryPool.cpp).

#include <cstddef>
#include <memory>
#include <vector>

// The calls that map pages in (Touch, TouchHandedOut, MapInBeside,
// TouchSpans) stop early, every few MB, when the build on the calling
// thread is cancelled (CBuildCancel): the pages left out are only not
// mapped in ahead.

// A run of bytes whose pages are to be mapped in ahead of the render.
struct PAGE_SPAN {
  void* start;
  size_t bytes;
};

class CMemoryPool {
 public:
  CMemoryPool();
  ~CMemoryPool();
  CMemoryPool(const CMemoryPool&) = delete;
  CMemoryPool& operator=(const CMemoryPool&) = delete;

  // Frees every block, then preallocates count free blocks of blockSize bytes;
  // count is also the size of the next growth.
  void SetCapacity(unsigned int blockSize, unsigned int count);
  // Adds free blocks (one allocation) until the pool holds total blocks in
  // all, keeping every block it has; the new blocks are handed out after
  // the ones already there (whose pages are more likely mapped in). For the
  // thread that changes what the voices need, so that the render thread
  // does not have to grow the pool. False when the system refused the
  // memory.
  bool Reserve(unsigned int total);
  // Writes to every page of the first bytes of the blocks that Allocate
  // would hand out next (at most count of them; bytes 0 or beyond the block
  // size: the whole blocks), so that the system maps them in now rather
  // than inside a block.
  void Touch(unsigned int count, unsigned int bytes = 0);
  // The same with a span per block in a repeating pattern: the k-th block
  // handed out next gets spans[k % period] bytes written (0 or beyond the
  // block size: the whole block). For blocks taken in a fixed order, some
  // of them for a use that runs through the whole block.
  void Touch(unsigned int count, const unsigned int* spans, unsigned int period);
  // Maps in every page of a block handed out and not yet released, keeping
  // what it holds (each page is rewritten with its own bytes); anything
  // else is ignored. For a block a voice holds already.
  void TouchHandedOut(void* block);
  // Blocks added to a live pool, built on a thread that changes the
  // settings without the engine lock (PrepareGrowth), then taken in under
  // it by swaps and copies of the pool's small lists (AdoptGrowth). What is
  // left in it (the blocks when they were not taken, the lists they
  // replaced) is freed with it, after the lock.
  class CGrowth {
   public:
    CGrowth() = default;
    ~CGrowth();
    CGrowth(const CGrowth&) = delete;
    CGrowth& operator=(const CGrowth&) = delete;
    size_t GetCount() const { return m_count; }

   private:
    friend class CMemoryPool;
    unsigned int m_blockSize = 0;
    std::shared_ptr<char> m_memory;
    char* m_chunk = nullptr;
    size_t m_stride = 0;
    size_t m_count = 0;
    std::vector<void*> m_free;
    std::vector<unsigned char> m_inUse;
  };
  // Without the lock: new blocks of blockSize bytes, enough to bring a pool
  // of held blocks to total, with the pages of the first mapBytes of each
  // mapped in (0: none; beyond the block size: the whole blocks), and lists
  // with room for the grown pool. False when the system refused the memory.
  static bool PrepareGrowth(unsigned int blockSize, size_t held, unsigned int total, CGrowth& growth,
                            unsigned int mapBytes = 0);
  // Under the lock: takes the new blocks in behind the free ones already
  // there (handed out after them), without allocating while the lists
  // prepared hold the pool's blocks. False (nothing changed) when growth
  // was built for another block size or holds nothing.
  bool AdoptGrowth(CGrowth& growth);
  // Adds to out the first bytes of the blocks Allocate would hand out next
  // (at most count, spans as for Touch), for MapIn.
  void CollectNext(unsigned int count, const unsigned int* spans, unsigned int period,
                   std::vector<PAGE_SPAN>& out) const;
  // Maps in the pages of the spans, each from its byte skip on, while
  // another thread may use the memory, without any lock: one byte of each
  // page is rewritten with its own value by an atomic read-modify-write
  // (nothing that thread writes is lost), and the first skip bytes of each
  // span, which that thread may be writing, are not touched. For memory
  // that the caller holds pinned (Pin), so that it stays allocated.
  static void MapInBeside(const std::vector<PAGE_SPAN>& spans, size_t skip);
  // Under the lock: maps in the pages of the spans by rewriting one byte of
  // each page with its own value.
  static void TouchSpans(const std::vector<PAGE_SPAN>& spans);
  // The same for one span; allocates nothing.
  static void MapInSpan(void* start, size_t bytes);
  // The same for the first bytes (0: none; beyond the block size: the whole
  // blocks) of every free block.
  void MapInFree(unsigned int bytes);

  // Under the lock: adds to out (which has room for them: reserve
  // MAX_CHUNKS) a share of every allocation the pool's blocks are cut from,
  // so that they stay allocated until out lets go of them, whatever
  // happens to the pool meanwhile (a set-up call that rebuilds it frees
  // them then, on the thread that held them). Allocates nothing.
  typedef std::vector<std::shared_ptr<char>> PINS;
  static const size_t MAX_CHUNKS = 48;
  void Pin(PINS& out) const;
  // Changes whenever the pool's blocks may be freed or replaced (SetCapacity,
  // ReleaseAll) and moves with them (Swap): a caller that recorded it can
  // tell whether the blocks it saw are still the pool's.
  unsigned long long GetGeneration() const { return m_generation; }

  // Blocks held in all, free and handed out.
  size_t GetTotalCount() const { return m_free.size() + m_usedCount; }
  // Most recently released block first; grows when no block is free. Returns
  // null when the pool has no block and cannot grow.
  void* Allocate();
  // Accepts only blocks currently handed out; anything else is ignored.
  void Release(void* block);
  void ReleaseAll();
  // Exchanges everything (blocks, lists, sizes) with other, allocating and
  // freeing nothing: a pool built on a setting thread goes live under the
  // engine lock in constant time, and the old one is freed there later.
  void Swap(CMemoryPool& other) noexcept;

  unsigned int GetBlockSize() const { return m_blockSize; }
  unsigned int GetGrowthCount() const { return m_growth; }
  size_t GetFreeCount() const { return m_free.size(); }
  size_t GetUsedCount() const { return m_usedCount; }

 private:
  void Grow();
  // Adds up to count new free blocks and makes room in the free list for all.
  void _AddBlocks(unsigned int count);
  // Records a new allocation of count blocks of stride bytes (all free).
  void _AddChunk(std::shared_ptr<char> chunk, size_t stride, size_t count);
  // The block's number among all blocks of the pool; -1 for an address that
  // is not the start of one of its blocks.
  long _IndexOf(const void* block) const;

  struct CHUNK {
    char* base;
    size_t stride;
    size_t count;
    size_t first;  // number of its first block
    std::shared_ptr<char> memory;  // owns base (shared by pins)
  };
  unsigned long long m_generation;
  unsigned int m_blockSize = 0;
  unsigned int m_growth = 0;
  std::vector<void*> m_free;
  // Per block: handed out. Release finds a block's flag from its address in
  // constant time (a voice's end gives back a dozen blocks per sub-voice).
  std::vector<unsigned char> m_inUse;
  size_t m_usedCount = 0;
  std::vector<CHUNK> m_chunks;  // one allocation per growth
};
