#pragma once

// Memory running out on request: a test that links the failing_new library gets an operator
// new that fails as it does when memory is used up, in one of three ways, each off until set.

#include <atomic>
#include <cstddef>

namespace durvanik::testing {

struct FailingNew
{
    // While set, every allocation fails, as when the address space is used up.
    static inline std::atomic<bool> all{false};
    // Counts allocations down while above zero; the one that brings it to zero fails (and
    // sets failed), and no other after it.
    static inline std::atomic<long> untilFailure{0};
    static inline std::atomic<bool> failed{false};
    // While not zero, every allocation of this many bytes or more fails, as when memory runs
    // out for a large buffer while small ones still get theirs.
    static inline std::atomic<std::size_t> from{0};
};

} // namespace durvanik::testing
