#include "support/failing_writes.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>

// <unistd.h> stays out: it may declare pwrite under another symbol name.

namespace {

std::atomic<std::size_t> failing{0};
std::atomic<std::size_t> counted{0};

using Write = ssize_t (*)(int, const void*, size_t, off64_t);

Write Next(const char* name) {
  return reinterpret_cast<Write>(dlsym(RTLD_NEXT, name));
}

ssize_t Forward(Write next, int fd, const void* data, size_t size, off64_t offset) {
  const std::size_t nth = failing.load();
  if (nth != 0 && counted.fetch_add(1) + 1 == nth) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, data, size, offset);
}

}  // namespace

// Defined in the test executable, these take the place of the C library's, which they call.
extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const Write next = Next("pwrite");
  return Forward(next, fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  static const Write next = Next("pwrite64");
  return Forward(next, fd, data, size, offset);
}

namespace tarn::testing {

FailingWrites::FailingWrites(std::size_t nth) {
  counted = 0;
  failing = nth;
}

FailingWrites::~FailingWrites() {
  failing = 0;
}

}  // namespace tarn::testing
