#pragma once

namespace tarn::testing {

// Makes the `n`-th allocation through operator new from now on (0: the next one) throw
// std::bad_alloc, and only that one, as when one large request finds no room; -1 fails none.
void FailAllocation(long n);
// Whether the allocation set to fail has been reached.
bool AllocationFailed();

}  // namespace tarn::testing
