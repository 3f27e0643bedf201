/*
 * Replaces the global operator new and delete with malloc and free, throwing std::bad_alloc before
 * any allocation when one of FailingNew's settings calls for it.
 */
#include "support/FailingNew.h"

#include <cstdlib>
#include <new>

using durvanik::testing::FailingNew;

void *operator new(std::size_t size)
{
    if (FailingNew::all) {
        throw std::bad_alloc();
    }
    if (FailingNew::untilFailure > 0 && --FailingNew::untilFailure == 0) {
        FailingNew::failed = true;
        throw std::bad_alloc();
    }
    const std::size_t from = FailingNew::from;
    if (from != 0 && size >= from) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhausted memory.
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
