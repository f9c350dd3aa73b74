#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/MemoryPool.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(POOL_TEST_ADDRESS_SANITIZER)
#define POOL_TEST_ADDRESS_SANITIZER 1
#endif
#ifdef POOL_TEST_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {
namespace memory_pool_test {

// Reserving keeps every block where it is (voices may hold them), brings
// the pool to the total asked for, and hands the blocks it already had out
// first, the new ones after them.
TEST(MemoryPool, ReserveAddsBlocksBehindTheOnesItHas) {
  CMemoryPool pool;
  pool.SetCapacity(5000, 4);
  void* held = pool.Allocate();
  std::memset(held, 0x5A, 5000);
  pool.Touch(100);  // more than it has: only the free ones, nothing changes hands
  EXPECT_EQ(pool.GetFreeCount(), 3u);

  ASSERT_TRUE(pool.Reserve(10));
  EXPECT_EQ(pool.GetTotalCount(), 10u);
  EXPECT_EQ(pool.GetUsedCount(), 1u);
  EXPECT_EQ(static_cast<unsigned char*>(held)[4999], 0x5A);
  ASSERT_TRUE(pool.Reserve(6));  // fewer than it holds: nothing to do
  EXPECT_EQ(pool.GetTotalCount(), 10u);

  std::set<void*> blocks{held};
  std::vector<void*> order;
  for (int i = 0; i < 9; ++i) {
    void* b = pool.Allocate();
    ASSERT_NE(b, nullptr);
    std::memset(b, i, 5000);
    blocks.insert(b);
    order.push_back(b);
  }
  EXPECT_EQ(blocks.size(), 10u);
  EXPECT_EQ(pool.GetTotalCount(), 10u);  // no growth
  // The first three came from the first allocation, next to the held block.
  for (int i = 0; i < 3; ++i) {
    const long distance = static_cast<char*>(order[i]) - static_cast<char*>(held);
    EXPECT_LT(distance < 0 ? -distance : distance, 4 * 5056) << i;
  }
  EXPECT_EQ(static_cast<unsigned char*>(held)[0], 0x5A);
  pool.Release(held);
  EXPECT_EQ(pool.Allocate(), held);  // the most recently released first
}

// Swap hands every block, list and size over whole: blocks handed out
// before go back to the pool that now holds them, and each pool keeps
// working with the other's blocks.
TEST(MemoryPool, SwapExchangesBlocksListsAndSizes) {
  CMemoryPool live, staged;
  live.SetCapacity(100, 4);
  staged.SetCapacity(3000, 8);
  void* held = staged.Allocate();
  void* old = live.Allocate();
  live.Swap(staged);
  EXPECT_EQ(live.GetBlockSize(), 3000u);
  EXPECT_EQ(live.GetGrowthCount(), 8u);
  EXPECT_EQ(live.GetUsedCount(), 1u);
  EXPECT_EQ(live.GetTotalCount(), 8u);
  EXPECT_EQ(staged.GetBlockSize(), 100u);
  EXPECT_EQ(staged.GetTotalCount(), 4u);
  live.Release(old);  // not this pool's block any more: ignored
  EXPECT_EQ(live.GetUsedCount(), 1u);
  live.Release(held);
  EXPECT_EQ(live.GetFreeCount(), 8u);
  staged.Release(old);
  EXPECT_EQ(staged.GetFreeCount(), 4u);
  void* b = live.Allocate();
  EXPECT_EQ(b, held);  // the most recently released
  std::memset(b, 1, 3000);
  CMemoryPool().Swap(staged);  // a temporary frees it
  EXPECT_EQ(staged.GetTotalCount(), 0u);
  EXPECT_EQ(staged.GetBlockSize(), 0u);
}

// Touch maps in the first bytes of the blocks handed out next (the whole
// blocks without a length): it writes within that span only.
TEST(MemoryPool, TouchWritesOnlyTheSpanAskedFor) {
  CMemoryPool pool;
  pool.SetCapacity(9000, 2);
  unsigned char* block = static_cast<unsigned char*>(pool.Allocate());
  std::memset(block, 0x5A, 9000);
  pool.Release(block);  // handed out next
  pool.Touch(1, 100);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[99], 0);
  EXPECT_EQ(block[100], 0x5A);
  EXPECT_EQ(block[8999], 0x5A);
  pool.Touch(1, 20000);  // beyond the block: the whole block
  EXPECT_EQ(block[4096], 0);
  EXPECT_EQ(block[8999], 0);
  EXPECT_EQ(block[5000], 0x5A);  // between pages: left alone
}

// With a pattern, each block handed out next gets the span of its place in
// the pattern: the whole block where a comb will write it all, the first
// bytes elsewhere.
TEST(MemoryPool, TouchFollowsThePatternOfSpans) {
  CMemoryPool pool;
  pool.SetCapacity(9000, 4);
  std::vector<unsigned char*> next;
  for (int i = 0; i < 4; ++i) next.push_back(static_cast<unsigned char*>(pool.Allocate()));
  for (int i = 3; i >= 0; --i) {  // handed out again in the same order
    std::memset(next[i], 0x5A, 9000);
    pool.Release(next[i]);
  }
  const unsigned int spans[2] = {100, 9000};
  pool.Touch(3, spans, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(next[i][0], 0) << i;
    EXPECT_EQ(next[i][4096], i % 2 ? 0 : 0x5A) << i;
    EXPECT_EQ(next[i][8999], i % 2 ? 0 : 0x5A) << i;
  }
  EXPECT_EQ(next[3][0], 0x5A);  // beyond the count
}

// Pages of [start, start + bytes) the system has mapped in.
size_t ResidentPages(const void* start, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes + page - 1) / page * page;
  std::vector<unsigned char> resident((end - first) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return 0;
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

// A block a voice holds (a comb's delay lines once the sound has changed
// under it) is mapped in whole, every byte kept; a free block, an address
// inside a block and one of no block are left alone.
TEST(MemoryPool, TouchHandedOutMapsInAHeldBlockAndKeepsItsContents) {
  const unsigned int bytes = 1 << 20;  // blocks of their own pages, never written yet
  const size_t pages = bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE));
  CMemoryPool pool;
  pool.SetCapacity(bytes, 2);
  unsigned char* held = static_cast<unsigned char*>(pool.Allocate());
  unsigned char* free = static_cast<unsigned char*>(pool.Allocate());
  pool.Release(free);
  ASSERT_NE(held, nullptr);
  held[0] = 0x5A;
  held[bytes / 2] = 0x6B;
  held[bytes - 1] = 0x7C;
  // A system that backs the pool with huge pages maps it in whole at the
  // first write: what is mapped in can then not tell which block was
  // touched, and only the contents are checked.
  const bool lazy = ResidentPages(held, bytes) < pages / 2 && ResidentPages(free, bytes) < pages / 2;

  pool.TouchHandedOut(free);
  pool.TouchHandedOut(held + 4096);
  int elsewhere = 0;
  pool.TouchHandedOut(&elsewhere);
  pool.TouchHandedOut(nullptr);
  if (lazy) {
    EXPECT_LT(ResidentPages(free, bytes), pages / 2);
    EXPECT_LT(ResidentPages(held, bytes), pages / 2);
  }

  pool.TouchHandedOut(held);
  EXPECT_GE(ResidentPages(held, bytes), pages);
  EXPECT_EQ(held[0], 0x5A);
  EXPECT_EQ(held[bytes / 2], 0x6B);
  EXPECT_EQ(held[bytes - 1], 0x7C);
  if (lazy) {
    EXPECT_LT(ResidentPages(free, bytes), pages / 2);
  }
}

// Release knows a block from its address across every allocation the pool
// made (its first, a reserve, a growth): it takes back handed-out blocks in
// any order, most recent first out again, and ignores a second release, an
// address inside a block and an address of no block.
TEST(MemoryPool, ReleaseKnowsBlocksOfEveryAllocation) {
  CMemoryPool pool;
  pool.SetCapacity(200, 3);
  ASSERT_TRUE(pool.Reserve(5));
  std::vector<void*> out;
  for (int i = 0; i < 7; ++i) out.push_back(pool.Allocate());  // the last two grow the pool
  ASSERT_EQ(pool.GetUsedCount(), 7u);
  EXPECT_EQ(pool.GetTotalCount(), 8u);
  int elsewhere = 0;
  for (void* bogus : {static_cast<void*>(static_cast<char*>(out[2]) + 1), static_cast<void*>(&elsewhere)}) {
    pool.Release(bogus);
    EXPECT_EQ(pool.GetUsedCount(), 7u);
  }
  for (int i : {5, 0, 3, 6, 1}) pool.Release(out[i]);
  pool.Release(out[3]);  // twice
  EXPECT_EQ(pool.GetUsedCount(), 2u);
  EXPECT_EQ(pool.GetFreeCount(), 6u);
  for (int i : {1, 6, 3, 0, 5}) EXPECT_EQ(pool.Allocate(), out[i]);
  EXPECT_EQ(pool.GetUsedCount(), 7u);
}

// Under the address sanitizer the bytes behind every block are poisoned,
// in the chunk the pool starts with, in one built aside and adopted and in
// those it grows by itself: a write past a block is reported, while the
// blocks' own bytes stay usable.
TEST(MemoryPool, UnderTheAddressSanitizerAWritePastABlockIsReportedAndAFreedPoolLeavesNoPoison) {
#ifndef POOL_TEST_ADDRESS_SANITIZER
  GTEST_SKIP() << "not an address-sanitized build";
#else
  for (unsigned int blockSize : {4004u, 4096u}) {
    SCOPED_TRACE(blockSize);
    std::vector<void*> blocks;
    {
      CMemoryPool pool;
      pool.SetCapacity(blockSize, 3);
      ASSERT_TRUE(pool.Reserve(8));  // built aside, adopted
      for (int i = 0; i < 14; ++i) blocks.push_back(pool.Allocate());
      EXPECT_EQ(pool.GetTotalCount(), 17u);  // and grown twice inside (3, then 6)
      for (void* b : blocks) {
        ASSERT_NE(b, nullptr);
        char* c = static_cast<char*>(b);
        EXPECT_EQ(__asan_region_is_poisoned(c, blockSize), nullptr);
        EXPECT_TRUE(__asan_address_is_poisoned(c + blockSize));
        std::memset(c, 0x5A, blockSize);
      }
    }
    // Freed: the poison behind each block is gone with it, or a mapping
    // placed on the range later would be reported when written.
    for (void* b : blocks) EXPECT_EQ(__asan_region_is_poisoned(b, blockSize + 64), nullptr);
  }
#endif
}

// Whether the page at p lies in a mapping of the process (of any access).
bool Mapped(const void* p) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char resident = 0;
  return mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) / page * page), page, &resident) == 0;
}

// In test builds a chunk a pool frees stays reserved with no access and no
// memory: a block read through a pointer kept from before faults, even
// once a pool of the same size has been made since (which the system
// would otherwise map right where the freed one was).
TEST(MemoryPool, ABlockOfAFreedChunkFaultsWhenReadThroughAStalePointer) {
  constexpr unsigned int bytes = 1 << 16;
  {
    CMemoryPool pool;
    pool.SetCapacity(bytes, 4);
    unsigned char* stale = static_cast<unsigned char*>(pool.Allocate());
    std::memset(stale, 0x5A, bytes);
    pool.SetCapacity(bytes, 4);  // frees the chunk, then maps a new one
    std::memset(pool.Allocate(), 0x6B, bytes);
    // The freed range is still reserved and holds no memory: the new
    // chunk, written now, lies elsewhere.
    EXPECT_TRUE(Mapped(stale));
    EXPECT_EQ(ResidentPages(stale, bytes), 0u);
  }
  auto readStale = []() {
    CMemoryPool pool;
    pool.SetCapacity(bytes, 4);
    volatile unsigned char* stale = static_cast<unsigned char*>(pool.Allocate());
    stale[0] = 0x5A;
    pool.SetCapacity(bytes, 4);
    static_cast<unsigned char*>(pool.Allocate())[0] = 0x6B;
    std::fprintf(stderr, "read %d\n", stale[0]);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(readStale(), "");
}

// Only the most recently freed chunks stay reserved (the last 64): once
// enough newer ones were freed, the oldest is unmapped, so that a long run
// of tests keeps its mappings and address space bounded.
TEST(MemoryPool, AFreedChunkIsUnmappedOnceManyNewerOnesWereFreed) {
  std::vector<std::unique_ptr<CMemoryPool>> pools(2 * 64);
  for (auto& p : pools) {
    p.reset(new CMemoryPool);
    p->SetCapacity(4096, 1);
  }
  const void* oldest = pools[0]->Allocate();
  pools[0].reset();
  EXPECT_TRUE(Mapped(oldest));
  for (auto& p : pools) p.reset();
  EXPECT_FALSE(Mapped(oldest));
}

}  // namespace memory_pool_test
}  // namespace
