// Global operator new and delete for a fuzz target under AddressSanitizer
// that keeps a few freed large blocks for the next request of the same size.
//
// libopenmpt makes every module in one block of over a megabyte. The
// sanitizer's allocator maps each such block afresh and unmaps it on release,
// so every input pays for hundreds of page faults (on this machine about 7 ms,
// where the load itself takes 0.1 ms). A block kept here is handed out again
// instead. While it waits, the whole block is poisoned: a use after delete is
// still reported (as a use after poison), and the block's own red zones stay
// where the sanitizer put them. Small blocks go straight to the sanitizer.
//
// Without AddressSanitizer this file defines nothing: the C library's
// allocator already reuses large blocks.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TAVOLEN_REUSE_LARGE_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVOLEN_REUSE_LARGE_BLOCKS 1
#endif
#endif

#ifdef TAVOLEN_REUSE_LARGE_BLOCKS
#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <mutex>
#include <new>

// The sanitizer's own size of a block it allocated (GCC ships no header for it).
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* at);

namespace {

constexpr size_t kLargeBlock = 64 * 1024;  // smaller blocks are not kept
constexpr int kKeptBlocks = 8;

struct KeptBlock {
  void* at = nullptr;
  size_t size = 0;
  unsigned long lastUse = 0;
};

struct Reuse {
  std::mutex lock;
  KeptBlock kept[kKeptBlocks];
  unsigned long uses = 0;
};

Reuse& Blocks() {
  static Reuse* blocks = new Reuse;  // never destroyed: deletes run until the very end
  return *blocks;
}

// A kept block of exactly `size` bytes, or null.
void* TakeKept(size_t size) {
  Reuse& blocks = Blocks();
  std::lock_guard<std::mutex> hold(blocks.lock);
  for (KeptBlock& block : blocks.kept)
    if (block.at && block.size == size) {
      void* at = block.at;
      block = KeptBlock{};
      ASAN_UNPOISON_MEMORY_REGION(at, size);
      return at;
    }
  return nullptr;
}

void* Allocate(size_t size, size_t alignment, bool throwing) {
  if (size == 0) size = 1;
  void* at = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    if (size >= kLargeBlock) at = TakeKept(size);
    if (!at) at = std::malloc(size);
  } else if (posix_memalign(&at, alignment, size) != 0) {
    at = nullptr;
  }
  if (!at && throwing) throw std::bad_alloc();
  return at;
}

// Keeps a large block (poisoned) in a free slot, or in place of the kept
// block unused the longest, which is freed; frees a small one. Once the slots
// are full, every block kept frees one: an input then frees as many blocks
// as it allocates, and libFuzzer's leak check sees no growth.
void Release(void* at) {
  if (!at) return;
  size_t size = __sanitizer_get_allocated_size(at);
  if (size < kLargeBlock) {
    std::free(at);
    return;
  }
  void* freed = nullptr;
  {
    Reuse& blocks = Blocks();
    std::lock_guard<std::mutex> hold(blocks.lock);
    KeptBlock* slot = &blocks.kept[0];
    for (KeptBlock& block : blocks.kept) {
      if (!block.at) {
        slot = &block;
        break;
      }
      if (block.lastUse < slot->lastUse) slot = &block;
    }
    if (slot->at) {
      freed = slot->at;
      ASAN_UNPOISON_MEMORY_REGION(slot->at, slot->size);
    }
    ASAN_POISON_MEMORY_REGION(at, size);
    *slot = KeptBlock{at, size, ++blocks.uses};
  }
  std::free(freed);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size, 0, true); }
void* operator new[](size_t size) { return Allocate(size, 0, true); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, false); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, false); }
void* operator new(size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<size_t>(alignment), true);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<size_t>(alignment), true);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(alignment), false);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(alignment), false);
}

void operator delete(void* at) noexcept { Release(at); }
void operator delete[](void* at) noexcept { Release(at); }
void operator delete(void* at, size_t) noexcept { Release(at); }
void operator delete[](void* at, size_t) noexcept { Release(at); }
void operator delete(void* at, const std::nothrow_t&) noexcept { Release(at); }
void operator delete[](void* at, const std::nothrow_t&) noexcept { Release(at); }
void operator delete(void* at, std::align_val_t) noexcept { Release(at); }
void operator delete[](void* at, std::align_val_t) noexcept { Release(at); }
void operator delete(void* at, size_t, std::align_val_t) noexcept { Release(at); }
void operator delete[](void* at, size_t, std::align_val_t) noexcept { Release(at); }
void operator delete(void* at, std::align_val_t, const std::nothrow_t&) noexcept { Release(at); }
void operator delete[](void* at, std::align_val_t, const std::nothrow_t&) noexcept { Release(at); }

#endif
