// Replaces the global allocation functions of the test program; every form goes through malloc
// and free, so memory taken by one form and given back by another still matches.

#include "support/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tarn::testing {

namespace {

// How many allocations still pass before one throws; negative means none is due. From 2, two
// succeed, the third finds 0 and throws, and the -1 it leaves lets later ones through.
std::atomic<long> countdown{-1};
std::atomic<bool> failed{false};

void* Allocate(std::size_t size) {
  // The load keeps an idle counter from being decremented. fetch_sub returns the old value, so
  // among racing threads only one sees 0.
  if (countdown.load(std::memory_order_relaxed) >= 0 && countdown.fetch_sub(1) == 0) {
    failed = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhausted memory here.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// Clears the flag before arming, or another thread's failure could be wiped.
void FailAllocation(long n) {
  failed = false;
  countdown = n;
}

bool AllocationFailed() {
  return failed;
}

}  // namespace tarn::testing

void* operator new(std::size_t size) {
  return tarn::testing::Allocate(size);
}
void* operator new[](std::size_t size) {
  return tarn::testing::Allocate(size);
}
// Counts down like the throwing form, but must catch: an exception leaving noexcept would
// terminate.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return tarn::testing::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return tarn::testing::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
