/*
 * Replaces the program's global operator new and delete so that heap allocations can be counted
 * between a start and a stop. The operator new forms go through one of two helpers, which bump a
 * shared atomic counter while a shared flag is on and then take memory from the C heap. Frees are
 * not counted, and allocations on any thread add to the same total.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};

void Count() {
  if (gCounting.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  }
}

void* Allocate(std::size_t size) {
  Count();
  // malloc(0) may return null, which the throwing forms would take for exhaustion and turn into
  // bad_alloc.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  Count();
  const auto align = static_cast<std::size_t>(alignment);
  // Rounds up to a multiple of the alignment, as aligned_alloc asks: 20 bytes at 16 give 35 / 16 *
  // 16 = 32.
  const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded);
}

}  // namespace

namespace benchsupport {

void StartCountingAllocations() {
  // Zeroed before the flag goes up, so no allocation counted in this run is wiped.
  gAllocations = 0;
  gCounting = true;
}

std::uint64_t StopCountingAllocations() {
  gCounting = false;
  return gAllocations.load();
}

bool AllocationCountingWorks() {
  StartCountingAllocations();
  // Calls the operator directly, since a compiler may elide a new expression and its allocation.
  void* probe = ::operator new(16);
  const std::uint64_t counted = StopCountingAllocations();
  ::operator delete(probe);
  return counted == 1;
}

}  // namespace benchsupport

// The replacements pair malloc with free; GCC cannot see that through the inlining.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* p = AllocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
// free releases memory from both malloc and aligned_alloc, so the size and alignment arguments can
// be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
