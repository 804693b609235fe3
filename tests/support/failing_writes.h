#pragma once

#include <cstddef>

namespace tarn::testing {

// While it lives, the `nth` positioned write (pwrite) of the process from its creation on fails
// with ENOSPC, as on a full disk; 0 fails none. The writes are counted by an interposer in
// failing_writes.cpp, which a suite using this compiles in.
class FailingWrites {
 public:
  explicit FailingWrites(std::size_t nth);
  ~FailingWrites();
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;
};

}  // namespace tarn::testing
